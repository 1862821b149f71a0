#include "zip/kyz_zip_archive.h"

#include <unzip.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"

namespace {

constexpr int kDeflate = 8;
constexpr int kDefaultLevel = -1;

// minizip's stdio functions, except that the archive opens as every file the library writes for a
// host: without blocking, regular files only, owner-only when created; and its writes and its
// close are the checked ones.
voidpf OpenArchive(voidpf, const void* filename, int mode) {
  const char* path = static_cast<const char*>(filename);
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ)
    return nskyz::av::util::kyz_fopen(path, "rb");
  if (mode & ZLIB_FILEFUNC_MODE_EXISTING) return nskyz::av::util::kyz_fopen(path, "r+b");
  if (mode & ZLIB_FILEFUNC_MODE_CREATE) return nskyz::av::util::OpenPrivateFile(path, "wb");
  return nullptr;
}

// A failed write is noted in the archive object and the rest is skipped, but minizip is told it
// succeeded: its own failure paths leak what they allocated. The close then reports the failure.
uLong WriteArchive(voidpf opaque, voidpf stream, const void* buf, uLong size) {
  bool* failed = static_cast<bool*>(opaque);
  if (failed && *failed) return size;
  if (nskyz::av::util::WriteFully(static_cast<FILE*>(stream), buf, size)) return size;
  if (!failed) return 0;
  *failed = true;
  return size;
}

int CloseArchive(voidpf, voidpf stream) {
  return nskyz::av::util::FinishWrittenFile(static_cast<FILE*>(stream)) ? 0 : EOF;
}

zlib_filefunc64_def ArchiveFunctions(bool* writeFailed) {
  zlib_filefunc64_def functions;
  fill_fopen64_filefunc(&functions);
  functions.zopen64_file = OpenArchive;
  functions.zwrite_file = WriteArchive;
  functions.zclose_file = CloseArchive;
  functions.opaque = writeFailed;
  return functions;
}

}  // namespace

KyzZipArchive::~KyzZipArchive() { CloseZipFile(); }

bool KyzZipArchive::CreateZipFile(const std::string& path) {
  if (m_zipFile) return false;
  m_writeFailed = false;
  zlib_filefunc64_def functions = ArchiveFunctions(&m_writeFailed);
  m_zipFile = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (!m_zipFile) KYZ_LOGE("cannot create zip archive %s (%s)", path.c_str(), std::strerror(errno));
  return m_zipFile != nullptr;
}

bool KyzZipArchive::AddFileToZip(const std::string& file, const std::string& entryName) {
  zipFile zip = static_cast<zipFile>(m_zipFile);
  if (!zip) return false;
  zip_fileinfo info;
  memset(&info, 0, sizeof info);  // no date, no attributes
  if (zipOpenNewFileInZip(zip, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, kDeflate,
                          kDefaultLevel) != ZIP_OK)
    return false;
  FILE* in = nskyz::av::util::kyz_fopen(file.c_str(), "rb");
  if (!in) return false;
  if (fseek(in, 0, SEEK_END) != 0 || ftell(in) <= 0) {
    fclose(in);
    return false;
  }
  rewind(in);
  char block[kCopyBlockBytes];
  bool ok = true;
  while (true) {
    const size_t n = fread(block, 1, sizeof block, in);
    if (n > 0 && zipWriteInFileInZip(zip, block, static_cast<unsigned>(n)) != ZIP_OK) ok = false;
    if (n < sizeof block) break;
  }
  if (ferror(in)) ok = false;
  fclose(in);
  if (!ok) return false;
  return zipCloseFileInZip(zip) == ZIP_OK;
}

bool KyzZipArchive::CloseZipFile() {
  zipFile zip = static_cast<zipFile>(m_zipFile);
  m_zipFile = nullptr;
  if (!zip) return false;
  const bool closed = zipClose(zip, nullptr) == ZIP_OK;
  return closed && !m_writeFailed;
}

bool KyzZipArchive::CheckZipFile(const std::string& path, size_t entries) {
  zlib_filefunc64_def functions = ArchiveFunctions(nullptr);
  unzFile zip = unzOpen2_64(path.c_str(), &functions);
  if (!zip) return false;
  // Every entry is read whole: its size and CRC are checked against the central directory.
  bool ok = true;
  size_t count = 0;
  char block[kCopyBlockBytes];
  for (int r = unzGoToFirstFile(zip); ok && r == UNZ_OK; r = unzGoToNextFile(zip)) {
    ++count;
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
      ok = false;
      break;
    }
    int n = 0;
    while ((n = unzReadCurrentFile(zip, block, sizeof block)) > 0) {
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK || n < 0) ok = false;
  }
  unzClose(zip);
  return ok && count == entries;
}
