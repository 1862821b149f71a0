/*
 * Builds a new zip archive from files on disk: CreateZipFile opens it, each AddFileToZip streams
 * one file in as a deflated entry, and CloseZipFile writes the closing directory. m_zipFile is set
 * only while an archive is open.
 */
#include "foundation/zip/kyz_zip_archive.h"

#include <zip.h>

#include <cstdio>
#include <cstring>

#include "foundation/log/log_writer.h"

namespace {

constexpr int kDeflate = 8;
constexpr int kDefaultLevel = -1;

}  // namespace

KyzZipArchive::~KyzZipArchive() { CloseZipFile(); }

bool KyzZipArchive::CreateZipFile(const std::string& path) {
  // An archive already open is kept and the call refused.
  if (m_zipFile) return false;
  m_zipFile = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!m_zipFile) KYZ_LOGE("cannot create zip archive %s", path.c_str());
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
  FILE* in = fopen(file.c_str(), "rb");
  if (!in) return false;
  // An empty source file gives false, like an unreadable one.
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
    // A short block means end of file or a read error; ferror tells them apart after the loop.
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
  // False also when nothing was open, as on a second call.
  if (!zip) return false;
  return zipClose(zip, nullptr) == ZIP_OK;
}
