/*
 * Wraps a stdio stream in an object that owns it. Open or Attach puts a stream in, Close and the
 * destructor close it, and Detach hands it out unclosed. Operations on the stream pass through
 * CheckOpened first, which logs and lets them return -1 or false when nothing is open. The static
 * members work on paths alone, and their strutf16 overloads convert the path and call the narrow
 * ones.
 */
#include "foundation/file/file.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/file/file_log.h"
#include "foundation/file/file_util.h"

namespace nskyz {
namespace av {
namespace xp {
namespace io {

namespace {

constexpr int64_t kMaxPlatformIoBytes = INT_MAX;  // one platform read or write moves at most this

constexpr int64_t kStringReadChunkBytes = 1024;

// Index of the last "/" or "\\", -1 when there is none.
int LastSeparator(const char* path) {
  int last = -1;
  for (int i = 0; path[i]; ++i) {
    if (path[i] == '/' || path[i] == '\\') last = i;
  }
  return last;
}

// The stored name with every "\\" turned into "/".
strutf16 StoredName(const char* path) {
  // Only this copy is changed; the open itself uses the path as given.
  strutf8 copy(path);
  for (unsigned int i = 0; i < copy.length(); ++i) {
    if (copy.data()[i] == '\\') copy.data()[i] = '/';
  }
  return strutf16(copy);
}

}  // namespace

CFile::~CFile() { Close(); }

bool CFile::CheckOpened() const {
  if (m_stream) return true;
  KYZ_XPFILE_LOG(1, "illegal operating!");
  return false;
}

bool OpenNamedStream(const char* path, const char* mode, const char* kind, FILE*& stream, strutf16& name) {
  if (!path || !mode) {
    KYZ_XPFILE_LOG(1, "illegal agurment!");
    return false;
  }
  if (stream) {
    KYZ_XPFILE_LOG(2, "CFile object is under used!");
    return false;
  }
  stream = util::kyz_fopen(path, mode);
  if (!stream) {
    KYZ_XPFILE_LOG(4, "failed to open %s[%s]!", kind, path);
    return false;
  }
  // Set only after success, so a refused open leaves the earlier name in place.
  name = StoredName(path);
  return true;
}

bool CFile::Open(const char* path, const char* mode) {
  return OpenNamedStream(path, mode, "file", m_stream, m_name);
}

bool CFile::Open(const strutf16& path, const char* mode) {
  strutf8 utf8(path);
  // A path with text that converts to nothing is a failed conversion. A path that was empty to
  // begin with goes on to the ordinary open.
  if (!path.empty() && utf8.empty()) {
    KYZ_XPFILE_LOG(1, "illegal agurment!");
    return false;
  }
  return Open(utf8.c_str(), mode);
}

int CFile::Close() {
  if (!m_stream) return -1;
  int rc = std::fclose(m_stream);
  // Cleared whatever fclose returned, since the stream may not be used again even after a failure.
  // The stored name remains.
  m_stream = nullptr;
  return rc;
}

int64_t CFile::Read(void* buffer, int64_t n) {
  if (!CheckOpened()) return -1;
  if (!buffer || n <= 0) return 0;
  char* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < n) {
    // A request for 3,000,000,000 bytes becomes one read of 2,147,483,647 and one of 852,516,353.
    size_t want = static_cast<size_t>(std::min(n - done, kMaxPlatformIoBytes));
    size_t got = std::fread(out + done, 1, want, m_stream);
    done += static_cast<int64_t>(got);
    // The caller sees only a count below n, which does not tell the end of the file from an error.
    if (got < want) break;  // end of file or error
  }
  return done;
}

int64_t CFile::Read(strutf8& out, int64_t n) {
  if (!CheckOpened()) return -1;
  int64_t done = 0;
  char chunk[kStringReadChunkBytes];
  while (done < n) {
    size_t want = static_cast<size_t>(std::min(n - done, kStringReadChunkBytes));
    size_t got = std::fread(chunk, 1, want, m_stream);
    // A failed append stops before the count grows, so the result equals the bytes added to out,
    // although the stream has already moved past the chunk.
    if (got > 0 && !out.append(chunk, static_cast<unsigned int>(got))) break;
    done += static_cast<int64_t>(got);
    if (got < want) break;
  }
  return done;
}

int64_t CFile::Write(const void* buffer, int64_t n) {
  if (!CheckOpened()) return -1;
  if (!buffer || n <= 0) return 0;
  const char* in = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < n) {
    size_t want = static_cast<size_t>(std::min(n - done, kMaxPlatformIoBytes));
    size_t put = std::fwrite(in + done, 1, want, m_stream);
    // Unlike Read, a short write is not the end: the rest is tried again until a call writes
    // nothing.
    if (put == 0) break;
    done += static_cast<int64_t>(put);
  }
  return done;
}

bool CFile::Seek(int64_t offset, int whence) {
  if (!CheckOpened()) return false;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // The test guards the table lookup below, where whence is the index.
  if (whence < 0 || whence > 2) return false;
  return fseeko(m_stream, static_cast<off_t>(offset), kWhence[whence]) == 0;
}

int64_t CFile::GetPos() {
  if (!CheckOpened()) return -1;
  return static_cast<int64_t>(ftello(m_stream));
}

// Measures by seeking to the end and back, so the position is unchanged on success. A stream that
// cannot seek gives -1.
int64_t CFile::GetSize() {
  if (!CheckOpened()) return -1;
  off_t here = ftello(m_stream);
  if (here < 0 || fseeko(m_stream, 0, SEEK_END) != 0) return -1;
  off_t size = ftello(m_stream);
  if (fseeko(m_stream, here, SEEK_SET) != 0) return -1;
  return static_cast<int64_t>(size);
}

bool CFile::SetSize(int64_t n) {
  if (!CheckOpened()) return false;
  if (n < 0) return false;
  int64_t size = GetSize();
  if (size < 0) return false;
  if (size == n) return true;
  // ftruncate acts on the descriptor below the stream's buffer, so pending bytes must be written
  // out first or they would land after the cut.
  if (std::fflush(m_stream) != 0) return false;
  // The stream position does not move, so after shrinking it may lie beyond the new end.
  return ftruncate(fileno(m_stream), static_cast<off_t>(n)) == 0;
}

bool CFile::Flush() {
  if (!CheckOpened()) return false;
  return std::fflush(m_stream) == 0;
}

// The stored name is not updated and stays that of the last successful Open. The given stream must
// not be the one already held, because that one is closed first.
void CFile::Attach(FILE* stream) {
  Close();
  m_stream = stream;
}

// From here on the caller has to close the stream.
FILE* CFile::Detach() {
  FILE* stream = m_stream;
  m_stream = nullptr;
  return stream;
}

strutf16 CFile::GetFolderName() const {
  const char16_t* name = m_name.c_str();
  int last = -1;
  for (int i = 0; name[i]; ++i) {
    // One separator is enough to look for, as the stored name has no backslashes.
    if (name[i] == u'/') last = i;
  }
  strutf16 folder;
  // "a/b/c.txt" has its last separator at 3 and gives "a/b"; "/c.txt" has it at 0 and gives an
  // empty name.
  if (last > 0) folder.assign(name, static_cast<unsigned int>(last));
  return folder;
}

strutf8 CFile::GetFileName(const char* path) {
  if (!path) return strutf8();
  int sep = LastSeparator(path);
  // Without a separator sep is -1 and the whole path is returned; "a/b.txt" gives "b.txt", and
  // "a/" gives an empty name.
  return strutf8(path + sep + 1);
}

strutf8 CFile::GetFolderName(const char* path) {
  if (!path) return strutf8();
  int sep = LastSeparator(path);
  return sep <= 0 ? strutf8() : strutf8(path, static_cast<unsigned int>(sep));
}

bool CFile::Stat(const char* path, struct stat* buffer) {
  if (!path || !buffer) return false;
  return stat(path, buffer) == 0;
}

bool CFile::IsExisted(const char* path) {
  if (!path) return false;
  struct stat st;
  if (stat(path, &st) == 0) return true;
  // Other errors, such as a denied search permission, count as existing. stat follows links, so a
  // link whose target is gone counts as absent.
  return errno != ENOENT;
}

// The converted temporary lives until the call returns, which keeps its c_str() valid.
bool CFile::Stat(const strutf16& path, struct stat* buffer) { return Stat(strutf8(path).c_str(), buffer); }
bool CFile::IsExisted(const strutf16& path) { return IsExisted(strutf8(path).c_str()); }
bool CFile::Move(const strutf16& oldPath, const strutf16& newPath) {
  return Move(strutf8(oldPath).c_str(), strutf8(newPath).c_str());
}
bool CFile::Remove(const strutf16& path) { return Remove(strutf8(path).c_str()); }

bool CFile::Move(const char* oldPath, const char* newPath) {
  if (!oldPath || !newPath) return false;
  // An existing file at the new path is replaced; a move to another file system fails, as nothing
  // is copied.
  return std::rename(oldPath, newPath) == 0;
}

bool CFile::Remove(const char* path) {
  if (!path) return false;
  // Also deletes an empty directory.
  return std::remove(path) == 0;
}

}  // namespace io
}  // namespace xp
}  // namespace av
}  // namespace nskyz
