// file.h: a small file class over the platform's streams.
// Threads: a CFile is used by one thread at a time; the static members may be called from any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "foundation/str/strutf16.h"
#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {
namespace xp {
namespace io {

class CFile {
 public:
  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // False for a null path or mode, when a file is already open (that one stays open) or when the
  // platform refuses; the name is stored with every "\" turned into "/".
  bool Open(const char* path, const char* mode);
  bool Open(const strutf16& path, const char* mode);
  bool IsOpened() const { return m_stream != nullptr; }
  // The platform's result (0 on success); -1 when nothing is open.
  int Close();

  // Reads until n bytes or the end of the file; the bytes read, -1 when not open.
  int64_t Read(void* buffer, int64_t n);
  // Appends up to n bytes, read in chunks of 1,024; the bytes read, -1 when not open.
  int64_t Read(strutf8& out, int64_t n);
  // Writes until done or the platform writes nothing; the bytes written, -1 when not open.
  int64_t Write(const void* buffer, int64_t n);
  // whence: 0 begin, 1 current, 2 end.
  bool Seek(int64_t offset, int whence);
  int64_t GetPos();
  int64_t GetSize();
  bool SetSize(int64_t n);
  bool Flush();

  // Closes the current stream and adopts the given one.
  void Attach(FILE* stream);
  // Gives the stream away without closing it.
  FILE* Detach();

  // The name stored at open time, every "\" turned into "/".
  const strutf16& GetFileName() const { return m_name; }
  // The stored name up to its last separator.
  strutf16 GetFolderName() const;

  // The text after the last "/" or "\".
  static strutf8 GetFileName(const char* path);
  // The text before the last "/" or "\", without it; empty when there is none.
  static strutf8 GetFolderName(const char* path);
  static bool Stat(const char* path, struct stat* buffer);
  static bool Stat(const strutf16& path, struct stat* buffer);
  // True unless the platform reports that no such entry exists.
  static bool IsExisted(const char* path);
  static bool IsExisted(const strutf16& path);
  static bool Move(const char* oldPath, const char* newPath);
  static bool Move(const strutf16& oldPath, const strutf16& newPath);
  static bool Remove(const char* path);
  static bool Remove(const strutf16& path);

 private:
  bool CheckOpened() const;

  FILE* m_stream = nullptr;
  strutf16 m_name;
};

// The open of CFile and CDirectory: a stream on path, whose name is kept with every "\\" turned
// into "/". False with a log line (kind names the object in it) for a null argument, a stream
// already open or a failed open.
bool OpenNamedStream(const char* path, const char* mode, const char* kind, FILE*& stream, strutf16& name);

}  // namespace io
}  // namespace xp
}  // namespace av
}  // namespace nskyz
