// sys_file.h: an open stdio file owned by one object; closed on destruction.
// Threads: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdio>

namespace PX {

class CSysFile {
 public:
  CSysFile() = default;
  ~CSysFile() { Close(); }
  CSysFile(const CSysFile&) = delete;
  CSysFile& operator=(const CSysFile&) = delete;

  // Closes any open file, then opens path with the C mode string; 0 or -1. Only a regular file
  // opens, and the open never blocks (a FIFO, a device or a directory at the path gives -1).
  int Open(const char* path, const char* mode);
  // 0, or -1 when what was written did not all reach the file (a full disk).
  int Close();
  bool IsOpen() const { return m_pFile != nullptr; }
  // Bytes moved; 0 without a file. A write moves all n bytes or reports 0 (a full disk).
  size_t Read(void* dst, size_t n);
  size_t Write(const void* src, size_t n);
  // 0 or -1, as fseek.
  int Seek(long offset, int whence);
  FILE* GetFile() const { return m_pFile; }

 private:
  FILE* m_pFile = nullptr;
};

}  // namespace PX
