/*
 * Unpacks a zip archive into a folder with minizip, in two passes over the same handle. The first
 * pass reads every entry's name, date, type and claimed size and refuses the whole archive on a
 * bad one, before anything is written. The second walks the entries again in the same order, makes
 * the folders and inflates the files, stopping at the first failure with earlier entries already
 * on disk. OpenUnzipFile must succeed before UpzipFileToFile, and the handle stays open until
 * CloseUnzipFile or the next open.
 */
#include "zip/kyz_unzip_archive.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <ctime>
#include <string>
#include <vector>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

constexpr size_t kMaxNameBytes = 4096;
constexpr uint32_t kUnixFileTypeMask = 0170000;
constexpr uint32_t kUnixLinkType = 0120000;
constexpr int kMadeByUnix = 3;
// Limits of what one archive may unpack to: a small archive can claim or inflate to far more.
constexpr size_t kMaxEntries = 10000;
// 1 GiB for the archive as a whole, not per entry; it bounds both the claimed sizes and the bytes
// really written.
constexpr uint64_t kMaxUnpackedBytes = 1ull << 30;

struct Entry {
  std::string name;
  bool directory = false;
  tm_unz date{};
};

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, at most U+10FFFF.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int more = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The sequence must end inside the string: with size 5, a two-byte lead at index 4 gives 4 + 1
    // >= 5 and is refused before s[5] is read as data.
    if (i + more >= s.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Indexed by the number of continuation bytes, this is the least code point that needs that
    // length. The bytes C0 AF decode to 0x2F, below 0x80, so a slash hidden in an overlong form is
    // refused.
    static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

// A name made only of plain components below the folder.
bool IsSafeName(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  if (name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  // "a/../b" fails at its second part and "a//b" at its empty one. "a/" passes, since start
  // becomes 2, the size of the name, and the loop ends.
  while (start < name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    const bool last = end == name.size();
    if (part == "." || part == ".." || (part.empty() && !last)) return false;
    start = end + 1;
  }
  return true;
}

// Makes one level only, so parents must come first. EEXIST counts as success because entries share
// folders and the target may already be there.
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// Every folder of the relative path below root, the last component only when it is a folder too.
bool MakeParents(const std::string& root, const std::string& relative, bool includeLast) {
  size_t pos = 0;
  while (true) {
    // For "a/b/c.txt" this makes root/a and then root/a/b; "c.txt" has no slash after it and is
    // left to the caller.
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

// Entries are stored in archive order with none skipped, because the second pass pairs them with
// minizip's cursor by position.
bool ReadEntries(unzFile zip, std::vector<Entry>* entries) {
  uint64_t unpacked = 0;
  int r = unzGoToFirstFile(zip);
  while (r == UNZ_OK) {
    if (entries->size() >= kMaxEntries) {
      KYZ_LOGE("zip archive holds more than %zu entries: archive refused", kMaxEntries);
      return false;
    }
    unz_file_info info;
    // The spare zero byte keeps the name terminated even when it fills all 4096 bytes.
    std::vector<char> name(kMaxNameBytes + 1, 0);
    if (unzGetCurrentFileInfo(zip, &info, name.data(), kMaxNameBytes, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    // size_filename is the full length even when the copy was cut short, so this check must
    // precede the assign below, which would otherwise read past the buffer.
    if (info.size_filename > kMaxNameBytes) {
      KYZ_LOGE("zip entry name too long (%lu bytes)", static_cast<unsigned long>(info.size_filename));
      return false;
    }
    Entry e;
    e.name.assign(name.data(), info.size_filename);
    if (!IsUtf8(e.name)) {
      KYZ_LOGE("zip entry name is not UTF-8: archive refused");
      return false;
    }
    // Some writers separate folders with a backslash.
    for (char& c : e.name)
      if (c == '\\') c = '/';
    e.date = info.tmu_date;
    // Adding up the claimed sizes refuses an oversized archive early; ExtractCurrent counts the
    // real bytes again.
    unpacked += info.uncompressed_size;
    if (unpacked > kMaxUnpackedBytes) {
      KYZ_LOGE("zip archive unpacks to more than %llu bytes: archive refused",
               static_cast<unsigned long long>(kMaxUnpackedBytes));
      return false;
    }
    const bool unixMade = (info.version >> 8) == kMadeByUnix;
    // The high byte of the version field names the system that made the entry, and for Unix the
    // file mode sits in the upper 16 bits of external_fa. Mode 0120777 masked with 0170000 gives
    // 0120000, a link.
    if (unixMade && ((info.external_fa >> 16) & kUnixFileTypeMask) == kUnixLinkType) {
      KYZ_LOGE("zip entry %s is a link: archive refused", e.name.c_str());
      return false;
    }
    // Must run after backslashes became slashes, so that "..\x" is judged as "../x" and refused.
    // It also refuses an empty name, which back() below relies on.
    if (!IsSafeName(e.name)) {
      KYZ_LOGE("zip entry name refused: %s", e.name.c_str());
      return false;
    }
    e.directory = e.name.back() == '/';
    entries->push_back(std::move(e));
    r = unzGoToNextFile(zip);
  }
  // Only a walk that reached the end of the list counts; any other code means the directory could
  // not be read through.
  return r == UNZ_END_OF_LIST_OF_FILE;
}

// The entry's date, read in the local zone, as the file's modification time.
void SetDate(const std::string& path, const tm_unz& date) {
  struct tm t {};
  t.tm_sec = static_cast<int>(date.tm_sec);
  t.tm_min = static_cast<int>(date.tm_min);
  t.tm_hour = static_cast<int>(date.tm_hour);
  t.tm_mday = static_cast<int>(date.tm_mday);
  t.tm_mon = static_cast<int>(date.tm_mon);
  // minizip gives the full year while struct tm counts from 1900, so 2024 becomes 124. The month
  // is zero-based in both.
  t.tm_year = static_cast<int>(date.tm_year) - 1900;
  // Lets mktime work out whether daylight saving applied on that date.
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  if (when == static_cast<time_t>(-1)) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time alone; only the modification time is set.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = when;
  times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    KYZ_LOGE("Failed to set attributes of %s", path.c_str());
}

// `budget` is what the archive may still unpack to; the sizes an entry claims are not trusted.
bool ExtractCurrent(unzFile zip, const std::string& path, bool overwrite, uint64_t* budget,
                    const tm_unz& date) {
  // Without overwrite, O_EXCL makes an existing file fail with EEXIST, which counts as success
  // below. If an archive repeats a name, the first entry is then kept; with overwrite the last one
  // wins. O_NOFOLLOW refuses to write through a link at the file's own name.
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
    // Checked before the write and the subtraction, so the unsigned budget cannot wrap below zero.
    if (static_cast<uint64_t>(n) > *budget) {
      KYZ_LOGE("zip archive unpacks to more than %llu bytes: extraction stopped",
               static_cast<unsigned long long>(kMaxUnpackedBytes));
      ok = false;
      break;
    }
    *budget -= static_cast<uint64_t>(n);
    // write may take fewer bytes than asked, so the loop goes on from the first unwritten byte.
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
  if (!ok) {
    KYZ_LOGE("zip entry cannot be read: %s", path.c_str());
    return false;
  }
  // Comes after the last write, which would itself move the modification time.
  SetDate(path, date);
  return true;
}

}  // namespace

bool KyzUnZipArchive::OpenUnzipFile(const std::string& path) {
  // Releases an archive opened earlier, so one object can be used for several in turn.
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
  if (!MakeFolder(root)) return false;
  uint64_t budget = kMaxUnpackedBytes;
  // ReadEntries left the cursor at the end of the list, so it is rewound to match entries[0].
  int r = unzGoToFirstFile(zip);
  for (const Entry& e : entries) {
    // Tests the move made at the end of the previous round; the end-of-list code after the last
    // entry is therefore never taken for a failure.
    if (r != UNZ_OK) return false;
    if (!MakeParents(root, e.name, e.directory)) return false;
    if (!e.directory) {
      const std::string path = root + "/" + e.name;
      if (!ExtractCurrent(zip, path, overwrite, &budget, e.date)) return false;
    }
    r = unzGoToNextFile(zip);
  }
  return true;
}

void KyzUnZipArchive::CloseUnzipFile() {
  if (m_pZip) unzClose(static_cast<unzFile>(m_pZip));
  // Clearing the handle makes a second close do nothing and a later UpzipFileToFile return false.
  m_pZip = nullptr;
}

}  // namespace av
}  // namespace nskyz
