#include "report/log_report_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

#include "foundation/context/user_config_manager.h"
#include "foundation/file/file_util.h"
#include "foundation/hash/md5_hash.h"
#include "foundation/log/log_writer.h"
#include "json/json_reader.h"
#include "pttutil/ptt_util.h"
#include "zip/kyz_zip_archive.h"

namespace logreport {

namespace {

constexpr const char* kLogPrefix = "DIRUDE";
constexpr const char* kLogExtension = "log";
constexpr const char* kSideFilePrefix = "rovkt";
constexpr const char* kSideFileExtension = "trelk";
constexpr int kMaxJsonDepth = 64;

bool IsNameChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
         c == '-';
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsSecretKey(const std::string& key) {
  const std::string k = Lower(key);
  return k == "authorization" || k == "signature" || k.find("token") != std::string::npos;
}

void Redact(Json::Value* v) {
  if (v->isObject()) {
    for (const std::string& name : v->getMemberNames()) {
      Json::Value& member = (*v)[name];
      if (IsSecretKey(name)) {
        member = "";
      } else if (Lower(name) == "url" && member.isString()) {
        // A presigned URL carries its credentials in the query.
        const std::string url = member.asString();
        member = url.substr(0, url.find('?'));
      } else {
        Redact(&member);
      }
    }
  } else if (v->isArray()) {
    for (Json::ArrayIndex i = 0; i < v->size(); ++i) Redact(&(*v)[i]);
  }
}

}  // namespace

uint64_t SystemNowSeconds() { return static_cast<uint64_t>(time(nullptr)); }

std::string logLevelConvertToStr(int level) {
  switch (level) {
    case 1:
      return "LOG_LEVEL_ERROR";
    case 2:
      return "LOG_LEVEL_INFO";
    case 3:
      return "LOG_LEVEL_DEBUG";
    case 4:
      return "LOG_LEVEL_VERBOSE";
    default:
      return "LOG_LEVEL_NONE";
  }
}

int logLevelConvertToInt(const std::string& name) {
  if (name == "LOG_LEVEL_ERROR") return 1;
  if (name == "LOG_LEVEL_INFO") return 2;
  if (name == "LOG_LEVEL_DEBUG") return 3;
  if (name == "LOG_LEVEL_VERBOSE") return 4;
  return -1;
}

std::string genMd5String(const std::string& text) {
  unsigned char digest[kMd5DigestBytes];
  Md5HashBuffer(digest, text.data(), static_cast<unsigned long>(text.size()));
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

std::string LocalTimeZoneText(time_t now) {
  struct tm local;
  if (!localtime_r(&now, &local)) return "UTC0";
  const long offset = local.tm_gmtoff;
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  std::string text = "UTC";
  if (offset < 0) text += "-";
  text += std::to_string(minutes / 60);
  const long rest = minutes % 60;
  if (rest != 0) {
    // A fraction of the hour in decimal, without trailing zeros (30 -> ".5", 45 -> ".75").
    char fraction[16];
    snprintf(fraction, sizeof fraction, "%.4f", rest / 60.0);
    std::string f(fraction + 1);  // drop the leading "0"
    while (!f.empty() && f.back() == '0') f.pop_back();
    text += f;
  }
  return text;
}

uint64_t gmtTimeToLocalTime(uint64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local;
  if (!localtime_r(&t, &local)) return seconds;
  return seconds + static_cast<uint64_t>(static_cast<int64_t>(local.tm_gmtoff));
}

std::string BuildSignedQuery(const QueryValues& v, time_t now, const std::string& key) {
  using nskyz::av::url_trim;
  const std::string time = url_trim(std::to_string(static_cast<unsigned long>(now)));
  std::string query = "kyzVersion=" + url_trim(v.appVersion);
  query += "&localTime=" + time;
  query += "&localTimeZone=" + url_trim(LocalTimeZoneText(now));
  query += "&openId=" + url_trim(v.openId);
  query += "&sdkAppId=" + url_trim(v.appId);
  query += "&systemType=" + url_trim(v.systemType);
  query += "&systemVersion=" + url_trim(v.systemVersion);
  query += "&time=" + time;
  const std::string signature = genMd5String(genMd5String(query + key));
  return query + "&sign=" + signature;
}

std::string SigningKey() {
  return nskyz::av::UserConfigManager::GetInstance()->GetValue(kSigningKeySetting, "");
}

bool IsNameComponent(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return IsNameChar(static_cast<unsigned char>(c)); });
}

bool IsHttpsUrl(const std::string& url) {
  if (Lower(url.substr(0, 8)) != "https://") return false;
  const size_t hostEnd = url.find_first_of("/?#", 8);
  const std::string host = url.substr(8, hostEnd == std::string::npos ? std::string::npos : hostEnd - 8);
  return !host.empty() && host.find('@') == std::string::npos &&
         std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

std::string DealLogFile(const std::string& folder, const std::string& appId, const std::string& openId,
                        const std::string& seq, uint32_t start, uint32_t end, std::vector<std::string>* names,
                        bool* failed) {
  names->clear();
  if (failed) *failed = false;
  // A window that ends before it starts holds no time, whatever its days.
  if (folder.empty() || end < start) return std::string();
  const time_t startTime = static_cast<time_t>(start);
  struct tm local;
  if (!localtime_r(&startTime, &local)) return std::string();
  const int64_t midnight =
      static_cast<int64_t>(start) - local.tm_sec - local.tm_min * 60 - local.tm_hour * 3600;
  if (midnight < 0 || midnight > static_cast<int64_t>(end) ||
      midnight > static_cast<int64_t>(kLastWindowDayStart))
    return std::string();
  const uint32_t d0 = static_cast<uint32_t>(midnight);
  for (uint64_t t = d0; t <= end && t <= static_cast<uint64_t>(d0) + kMaxWindowSpanSeconds;
       t += kDaySeconds) {
    const std::string log = LogWriter::GenLogFileName(static_cast<time_t>(t), kLogPrefix, kLogExtension);
    const std::string day[] = {
        log, log + LogWriter::GenLogFileSuffix(1), log + LogWriter::GenLogFileSuffix(2),
        LogWriter::GenLogFileName(static_cast<time_t>(t), kSideFilePrefix, kSideFileExtension)};
    for (const std::string& name : day) {
      // With fewer rotated files kept the suffixes are empty: a file is zipped once.
      if (std::find(names->begin(), names->end(), name) != names->end()) continue;
      if (access((folder + "/" + name).c_str(), F_OK) == 0) names->push_back(name);
    }
  }
  if (names->empty()) return std::string();
  if (appId.empty() || openId.empty() || !IsNameComponent(appId) || !IsNameComponent(openId) ||
      !IsNameComponent(seq)) {
    KYZ_LOGE(
        "log archive name refused: app id, open id and seq may hold only letters, digits, \".\", \"_\", "
        "\"-\"");
    names->clear();
    return std::string();
  }
  const std::string path = folder + "/" + appId + "_" + openId + "_" + seq + ".zip";
  KyzZipArchive zip;
  // A log file that is empty or unreadable leaves its entry empty, as before; what is checked is
  // that the archive itself reached the disk whole.
  bool ok = zip.CreateZipFile(path);
  if (ok) {
    for (const std::string& name : *names) zip.AddFileToZip(folder + "/" + name, name);
  }
  ok = zip.CloseZipFile() && ok;
  // Checked before it is sent: an archive that a full disk cut short is no upload.
  if (!ok || !KyzZipArchive::CheckZipFile(path, names->size())) {
    KYZ_LOGE("log archive %s could not be written whole (a full disk?): not uploaded", path.c_str());
    remove(path.c_str());
    names->clear();
    if (failed) *failed = true;
    return std::string();
  }
  return path;
}

void DeleteOldReportFiles(const std::string& appId, const std::string& openId) {
  if (appId.empty() || openId.empty() || !IsNameComponent(appId) || !IsNameComponent(openId)) return;
  const std::string folder = LogFolder();
  if (folder.empty()) return;
  std::vector<std::string> found;
  nskyz::av::util::FindFiles(found, folder, "*.zip");
  const std::string prefix = appId + "_" + openId + "_";
  std::vector<std::string> names;
  for (const std::string& name : found) {
    if (name.size() < prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string seq = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (IsNameComponent(seq)) names.push_back(name);
  }
  if (!names.empty()) LogWriter::GetInstance()->DeleteFiles(names);
}

bool ParseJson(const std::string& text, Json::Value* out) {
  nskyz::av::JsonReadLimits limits;
  limits.maxDepth = kMaxJsonDepth;
  return nskyz::av::ReadJson(text, out, limits) == nskyz::av::JsonReadResult::kOk;
}

std::string RedactedReply(const std::string& text) {
  Json::Value root;
  if (!ParseJson(text, &root)) return "<" + std::to_string(text.size()) + " bytes, not JSON>";
  Redact(&root);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, root);
}

bool ReadText(const Json::Value& object, const char* key, std::string* out) {
  if (!object.isObject()) return false;
  const Json::Value& v = object[key];
  if (v.isString()) {
    *out = v.asString();
    return true;
  }
  if (v.isBool()) {
    *out = v.asBool() ? "true" : "false";
    return true;
  }
  if (v.isInt64()) {
    *out = std::to_string(v.asInt64());
    return true;
  }
  if (v.isUInt64()) {
    *out = std::to_string(v.asUInt64());
    return true;
  }
  if (v.isDouble()) {
    *out = Json::Value(v.asDouble()).toStyledString();
    while (!out->empty() && (out->back() == '\n')) out->pop_back();
    return true;
  }
  return false;
}

bool ReadNumber(const Json::Value& object, const char* key, int64_t* out) {
  if (!object.isObject()) return false;
  const Json::Value& v = object[key];
  if (v.isInt64()) {
    *out = v.asInt64();
    return true;
  }
  if (v.isUInt64()) {
    *out = static_cast<int64_t>(v.asUInt64());
    return true;
  }
  if (v.isDouble()) {
    const double d = v.asDouble();
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return false;
    *out = static_cast<int64_t>(d);
    return true;
  }
  return false;
}

std::string LogFolder() {
  LogWriter* writer = LogWriter::s_logWriter.load();
  return writer ? writer->GetLogFileDir() : std::string();
}

std::string ColourConfigPath() {
  std::string folder = LogFolder();
  if (folder.empty()) return folder;
  if (folder.back() != '/') folder += '/';
  return folder + kColourFileName;
}

bool ReadWholeFile(const std::string& path, std::string* out, bool* exists) {
  out->clear();
  *exists = false;
  FILE* f = nskyz::av::util::kyz_fopen(path.c_str(), "rb");
  if (!f) {
    *exists = errno != ENOENT;
    return false;
  }
  *exists = true;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) out->append(block, n);
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
}

bool WriteOwnerOnlyFile(const std::string& path, const std::string& text) {
  const int fd =
      nskyz::av::util::OpenRegularFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    KYZ_LOGE("cannot write %s (errno %d)", path.c_str(), errno);
    return false;
  }
  // The file holds upload authorizations: owner only, also when it existed or the umask is loose.
  bool ok = fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
  }
  if (close(fd) != 0) ok = false;
  if (!ok) {
    // A file cut short by a full disk would be read back as a broken one: none is better.
    KYZ_LOGE("cannot write %s (errno %d): removed", path.c_str(), errno);
    unlink(path.c_str());
  }
  return ok;
}

int FileLogLevel() {
  int file = LOG_LEVEL_NONE, console = LOG_LEVEL_NONE;
  LogWriter::GetInstance()->GetLogLevel(&file, &console);
  return file;
}

void SetFileLogLevel(int level) {
  int file = LOG_LEVEL_NONE, console = LOG_LEVEL_NONE;
  LogWriter::GetInstance()->GetLogLevel(&file, &console);
  LogWriter::GetInstance()->SetLogLevel(level, console);
}

}  // namespace logreport
