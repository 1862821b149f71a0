// log_report_util.h: what the two log uploaders share: the level names, the signed report-info
// query, the conversion of the service's window times, the collection and zipping of a window's
// log files, the removal of old archives, the checks on texts the service sends (archive name
// components, upload URLs) and the redaction of replies before they are logged.
// Threads: reentrant; the file helpers touch only the log folder.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/sys/xp_lock.h"

namespace logreport {

constexpr uint32_t kPollTimerMs = 30000;
constexpr uint32_t kPollTimerId = 0;
constexpr uint64_t kDefaultFetchIntervalMs = 1800000;
constexpr uint64_t kInitiativeGapMs = 600000;
constexpr uint32_t kInitiativeWindowSeconds = 604800;
constexpr uint32_t kMaxReplyBytes = 102400;
constexpr uint32_t kRequestTimeoutMs = 5000;
constexpr uint32_t kSecondTimeoutMs = 10000;
constexpr uint32_t kDaySeconds = 86400;
constexpr uint32_t kMaxWindowSpanSeconds = 604800;     // the start day and seven more
constexpr uint32_t kLastWindowDayStart = 4294362495u;  // 2^32 - 604801
// The 32-letter key the report-info query is signed with. A deployment setting with no value here:
// a key shipped in a client is not a secret, but it stays out of the sources.
constexpr const char* kSigningKeySetting = "LogReport.SigningKey";
constexpr const char* kColourFileName = "divuva_push.config";
constexpr const char* kSystemType = "mac";

// Wall-clock seconds since 1970; tests hand in their own.
using NowFn = uint64_t (*)();
uint64_t SystemNowSeconds();

std::string logLevelConvertToStr(int level);
int logLevelConvertToInt(const std::string& name);

// MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string genMd5String(const std::string& text);

// "UTC<hours>" of the zone's true offset from UTC at `now`; an offset with minutes gives them as a
// decimal fraction of the hour ("UTC5.5", "UTC-9.5", "UTC5.75").
std::string LocalTimeZoneText(time_t now);
// The service's UTC window time as local time: t plus the zone's offset at t itself.
uint64_t gmtTimeToLocalTime(uint64_t seconds);

struct QueryValues {
  std::string appVersion;
  std::string openId;
  std::string appId;
  std::string systemType;
  std::string systemVersion;
};
// The query, every value through url_trim, signed with md5hex(md5hex(query + key)): the text that
// follows the URL's "?", ending in "&sign=" and the signature.
std::string BuildSignedQuery(const QueryValues& values, time_t now, const std::string& key);
// The app info an uploader is given on the caller's thread and reads on its task.
struct AppInfo {
  std::string appId;
  std::string openId;
  std::string appVersion;
};
class AppInfoBox {
 public:
  void Set(AppInfo info) {
    nskyz::av::CXPLockGuard g(m_lock);
    m_info = std::move(info);
  }
  AppInfo Get() const {
    nskyz::av::CXPLockGuard g(m_lock);
    return m_info;
  }

 private:
  mutable nskyz::av::CXPLock m_lock;  // m_info: a second start may set it while the task uploads
  AppInfo m_info KYZ_GUARDED_BY(m_lock);
};

// The signing key setting; empty when the deployment has not set one.
std::string SigningKey();

// Texts the service or the host sends that become part of a file name: letters, digits, ".", "_"
// and "-" only (an empty text passes).
bool IsNameComponent(const std::string& text);
// True for an absolute URL of the https scheme (any case) with a host.
bool IsHttpsUrl(const std::string& url);

// Collects the log files of the local days from start to end (at most eight days), each name once,
// into `names` and zips them into "<folder>/<appId>_<openId>_<seq>.zip". The archive path, or empty
// when no file was found, the window ends before it starts, or a component is refused (logged).
// Empty too, with `names` emptied, no archive left and `failed` set, when the archive did not reach
// the disk whole (a full disk; checked by reading it back, logged): logs that could not be sent, not
// a window without logs.
std::string DealLogFile(const std::string& folder, const std::string& appId, const std::string& openId,
                        const std::string& seq, uint32_t start, uint32_t end, std::vector<std::string>* names,
                        bool* failed = nullptr);
// Deletes the archives this library makes for the app and user ("<appId>_<openId>_<seq>.zip" with
// a seq of name characters) from the log folder; nothing when either id is empty or refused.
void DeleteOldReportFiles(const std::string& appId, const std::string& openId);

// Parses JSON (comments allowed); false for bad text or too deep a nesting, with `out` null.
bool ParseJson(const std::string& text, Json::Value* out);
// The reply as it may be logged: its JSON with every "authorization", "signature" and token member
// emptied and every "url" cut before its query, at any depth; for text that is no JSON only its
// length.
std::string RedactedReply(const std::string& text);

// JSON members as the replies use them. Absent, null, arrays and objects are never taken.
// A string as it is, a number or a boolean in its text form.
bool ReadText(const Json::Value& object, const char* key, std::string* out);
// An integer, or a number cut to one; texts are not numbers.
bool ReadNumber(const Json::Value& object, const char* key, int64_t* out);

// The log writer's folder; empty when logging has no folder.
std::string LogFolder();
// "<folder>/divuva_push.config", without doubling a "/" that ends the folder; empty without folder.
std::string ColourConfigPath();
// Whole file; false when it cannot be opened (`exists` tells a missing file apart).
bool ReadWholeFile(const std::string& path, std::string* out, bool* exists);
// Replaces the file's content, created and kept at mode 0600 whatever the umask; false on failure.
bool WriteOwnerOnlyFile(const std::string& path, const std::string& text);

// The file level of the log writer, and a new file level with the console level kept.
int FileLogLevel();
void SetFileLogLevel(int level);

}  // namespace logreport
