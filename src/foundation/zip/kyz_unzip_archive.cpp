/*
 * Unpacks a whole zip archive below one folder in two passes over its list of entries. ReadEntries
 * first collects and checks every name, so one refused entry stops the job before anything is
 * created on disk. The second pass goes through the archive again in the same order, keeping the
 * collected list and the archive's cursor in step while MakeParents and ExtractCurrent create
 * folders and files. The archive has to be opened with OpenUnzipFile first.
 */
#include "foundation/zip/kyz_unzip_archive.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <string>
#include <vector>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

constexpr size_t kMaxNameBytes = 4096;
// Applied to a Unix mode: 0120777 masked with 0170000 leaves 0120000, a symbolic link.
constexpr uint32_t kUnixFileTypeMask = 0170000;
constexpr uint32_t kUnixLinkType = 0120000;
constexpr int kMadeByUnix = 3;

struct Entry {
  std::string name;
  bool directory = false;
};

// A name made only of plain components below the folder.
bool IsSafeName(const std::string& name) {
  // Refuses absolute names and any backslash, so '/' is the only separator the loop below has to
  // know.
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\\') != std::string::npos) return false;
  // The file calls take c_str(), which ends at a NUL; the path used would then be shorter than the
  // name checked.
  if (name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    const bool last = end == name.size();
    // "a/../b" and "a//b" are refused. "dir/" passes: after "dir" start equals the size and the
    // loop ends without an empty part.
    if (part == "." || part == ".." || (part.empty() && !last)) return false;
    start = end + 1;
  }
  return true;
}

// An existing path counts as success, since many entries share the same parents.
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// Every folder of the relative path below root, the last component only when it is a folder too.
bool MakeParents(const std::string& root, const std::string& relative, bool includeLast) {
  // Goes from the outermost folder inwards because mkdir makes one level at a time: "a/b/c.txt"
  // makes root/a, then root/a/b.
  size_t pos = 0;
  while (true) {
    const size_t slash = relative.find('/', pos);
    if (slash == std::string::npos) break;
    if (!MakeFolder(root + "/" + relative.substr(0, slash))) return false;
    pos = slash + 1;
  }
  if (includeLast) {
    std::string whole = relative;
    while (!whole.empty() && whole.back() == '/') whole.pop_back();
    if (!whole.empty() && !MakeFolder(root + "/" + whole)) return false;
  }
  return true;
}

bool ReadEntries(unzFile zip, std::vector<Entry>* entries) {
  int r = unzGoToFirstFile(zip);
  while (r == UNZ_OK) {
    unz_file_info info;
    std::vector<char> name(kMaxNameBytes + 1, 0);
    if (unzGetCurrentFileInfo(zip, &info, name.data(), kMaxNameBytes, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    // A longer name was cut off by the buffer, so it is refused rather than used in part.
    if (info.size_filename > kMaxNameBytes) {
      KYZ_LOGE("zip entry name too long (%lu bytes)", static_cast<unsigned long>(info.size_filename));
      return false;
    }
    Entry e;
    // Copies by length, not up to the first NUL, so that IsSafeName sees the full name.
    e.name.assign(name.data(), info.size_filename);
    // The upper half of external_fa is read as a Unix mode only when the high byte of the version
    // says Unix made the entry.
    const bool unixMade = (info.version >> 8) == kMadeByUnix;
    if (unixMade && ((info.external_fa >> 16) & kUnixFileTypeMask) == kUnixLinkType) {
      KYZ_LOGE("zip entry %s is a link: archive refused", e.name.c_str());
      return false;
    }
    if (!IsSafeName(e.name)) {
      KYZ_LOGE("zip entry name refused: %s", e.name.c_str());
      return false;
    }
    // back() needs a name that is not empty, which IsSafeName has just ensured.
    e.directory = e.name.back() == '/';
    entries->push_back(std::move(e));
    r = unzGoToNextFile(zip);
  }
  // Only a regular end of the list is success; another code means it could not be read to its end.
  return r == UNZ_END_OF_LIST_OF_FILE;
}

bool ExtractCurrent(unzFile zip, const std::string& path, bool overwrite) {
  // O_NOFOLLOW refuses a symbolic link already standing at the final component. O_EXCL leaves an
  // existing file alone, so of two entries with the same name the first stays; with O_TRUNC the
  // later one wins.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  const int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) {
    if (!overwrite && errno == EEXIST) return true;  // kept as it is
    KYZ_LOGE("zip entry cannot be written: %s (errno %d)", path.c_str(), errno);
    return false;
  }
  bool ok = unzOpenCurrentFile(zip) == UNZ_OK;
  std::vector<char> buf(64 * 1024);
  while (ok) {
    const int n = unzReadCurrentFile(zip, buf.data(), static_cast<unsigned>(buf.size()));
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    // write may take fewer bytes than asked, so the rest is offered again.
    for (int done = 0; done < n;) {
      const ssize_t w = write(fd, buf.data() + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += static_cast<int>(w);
    }
  }
  // A damaged entry fails its CRC check here.
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
  close(fd);
  if (!ok) KYZ_LOGE("zip entry cannot be read: %s", path.c_str());
  return ok;
}

}  // namespace

bool KyzUnZipArchive::OpenUnzipFile(const std::string& path) {
  CloseUnzipFile();
  m_pZip = unzOpen64(path.c_str());
  if (!m_pZip) KYZ_LOGE("cannot open zip archive %s", path.c_str());
  return m_pZip != nullptr;
}

bool KyzUnZipArchive::UpzipFileToFile(const std::string& folder, bool overwrite) {
  unzFile zip = static_cast<unzFile>(m_pZip);
  if (!zip || folder.empty()) return false;
  std::vector<Entry> entries;
  if (!ReadEntries(zip, &entries)) return false;
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // Makes only the last component of the folder; its parent has to exist already.
  if (!MakeFolder(root)) return false;
  // ReadEntries left the cursor at the end of the list.
  int r = unzGoToFirstFile(zip);
  for (const Entry& e : entries) {
    // Tests the previous step only when another entry is due, so reaching the end after the last
    // one is no error.
    if (r != UNZ_OK) return false;
    if (!MakeParents(root, e.name, e.directory)) return false;
    if (!e.directory && !ExtractCurrent(zip, root + "/" + e.name, overwrite)) return false;
    r = unzGoToNextFile(zip);
  }
  return true;
}

void KyzUnZipArchive::CloseUnzipFile() {
  if (m_pZip) unzClose(static_cast<unzFile>(m_pZip));
  m_pZip = nullptr;
}

}  // namespace av
}  // namespace nskyz
