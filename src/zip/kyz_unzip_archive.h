// kyz_unzip_archive.h: the unpacker of zip archives. An archive is opened, every entry is
// extracted under one folder, and the archive is closed. Entry names are outside input: an archive
// with an absolute name, a ".." component, an empty component, a name that is not UTF-8 or a link
// entry is refused whole and nothing is written, and so is one of more than 10,000 entries or more
// than 1 GiB unpacked. "\" in a name separates folders like "/". Files are created without
// following links already in the folder and take the entry's date.
// Threads: one instance is used by one thread at a time.
#pragma once

#include <string>

namespace nskyz {
namespace av {

class KyzUnZipArchive {
 public:
  KyzUnZipArchive() = default;
  ~KyzUnZipArchive() { CloseUnzipFile(); }
  KyzUnZipArchive(const KyzUnZipArchive&) = delete;
  KyzUnZipArchive& operator=(const KyzUnZipArchive&) = delete;

  // Closes an archive still open first. False when the file is missing or not a zip archive.
  bool OpenUnzipFile(const std::string& path);
  // Every entry under folder (made when missing), replacing existing files when overwrite is set
  // and keeping them otherwise. False, with nothing written, when no archive is open or an entry
  // name is refused; false when an entry cannot be read or written (entries before it stay).
  bool UpzipFileToFile(const std::string& folder, bool overwrite);
  void CloseUnzipFile();

 private:
  void* m_pZip = nullptr;  // minizip's unzFile
};

}  // namespace av
}  // namespace nskyz
