// kyz_zip_archive.h: the writer of zip archives. A new archive is created, whole files are added as
// deflated entries with no date and no attributes, and the archive is closed.
// Threads: one instance is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>

class KyzZipArchive {
 public:
  static constexpr int kCopyBlockBytes = 4096;

  KyzZipArchive() = default;
  // Closes an archive still open.
  ~KyzZipArchive();
  KyzZipArchive(const KyzZipArchive&) = delete;
  KyzZipArchive& operator=(const KyzZipArchive&) = delete;

  // Creates the archive at path (owner-only; never blocks, only a regular file is replaced). False when it
  // cannot be created or an archive of this object is still open.
  bool CreateZipFile(const std::string& path);
  // The whole file as one entry of that name. False when no archive is open, the file is missing,
  // empty or cannot be read; an entry opened before the failure stays in the archive, empty.
  bool AddFileToZip(const std::string& file, const std::string& entryName);
  // Writes the central directory and closes; false when that failed or no archive was open. The
  // archive is forgotten either way.
  bool CloseZipFile();

  // Whether the file at path is a whole archive of exactly `entries` entries, each of which reads
  // back with its recorded size and CRC.
  static bool CheckZipFile(const std::string& path, size_t entries);

 private:
  void* m_zipFile = nullptr;   // minizip's zipFile
  bool m_writeFailed = false;  // a write of the open archive failed; the rest was skipped
};
