#include "engineos/sys_file.h"

#include "foundation/file/file_util.h"

namespace PX {

int CSysFile::Open(const char* path, const char* mode) {
  Close();
  if (path == nullptr || mode == nullptr) return -1;
  // What the engine writes (recordings, packet dumps) is the user's: created for the owner only.
  m_pFile = nskyz::av::util::OpenPrivateFile(path, mode);
  return m_pFile ? 0 : -1;
}

int CSysFile::Close() {
  if (m_pFile == nullptr) return 0;
  // What the buffer still holds reaches the disk here: a full disk shows as a failed close.
  const bool ok = nskyz::av::util::FinishWrittenFile(m_pFile);
  m_pFile = nullptr;
  return ok ? 0 : -1;
}

size_t CSysFile::Read(void* dst, size_t n) { return m_pFile && dst ? fread(dst, 1, n, m_pFile) : 0; }

size_t CSysFile::Write(const void* src, size_t n) {
  return m_pFile && src && nskyz::av::util::WriteFully(m_pFile, src, n) ? n : 0;
}

int CSysFile::Seek(long offset, int whence) { return m_pFile ? fseek(m_pFile, offset, whence) : -1; }

}  // namespace PX
