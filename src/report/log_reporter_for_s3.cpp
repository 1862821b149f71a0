#include "report/log_reporter_for_s3.h"

#include "foundation/str/strutf16.h"
#include "foundation/str/strutf8.h"

using nskyz::av::xp::strutf8;
using namespace logreport;

namespace logreport {

Json::Value ColourRecordTraits<LogParamJsonForS3>::ToJson(const LogParamJsonForS3& w) {
  Json::Value v(Json::objectValue);
  v["startTime"] = Json::Int64(w.startTime);
  v["endTime"] = Json::Int64(w.endTime);
  v["region"] = w.region;
  v["url"] = w.url;
  v["host"] = w.host;
  v["signature"] = w.signature;
  v["date"] = w.date;
  v["logLevel"] = w.logLevel;
  v["defaultLogLevel"] = w.defaultLogLevel;
  v["seq"] = w.seq;
  return v;
}

bool ColourRecordTraits<LogParamJsonForS3>::FromJson(const Json::Value& v, LogParamJsonForS3* w) {
  if (!v.isObject() || !v["region"].isString()) return false;
  w->region = v["region"].asString();
  return ReadNumber(v, "startTime", &w->startTime) && ReadNumber(v, "endTime", &w->endTime) &&
         ReadText(v, "url", &w->url) && ReadText(v, "host", &w->host) &&
         ReadText(v, "signature", &w->signature) && ReadText(v, "date", &w->date) &&
         ReadText(v, "logLevel", &w->logLevel) && ReadText(v, "defaultLogLevel", &w->defaultLogLevel) &&
         ReadText(v, "seq", &w->seq);
}

}  // namespace logreport

namespace {

// The upload URL as it may be logged: a presigned query may carry credentials.
std::string UrlForLog(const std::string& url) { return url.substr(0, url.find('?')); }

// The reply's window time, converted and cut to 32 bits as the window keeps it.
int64_t WindowTime(const std::string& text) {
  const long long value = atoll(text.c_str());
  return static_cast<int64_t>(static_cast<uint32_t>(gmtTimeToLocalTime(static_cast<uint64_t>(value))));
}

}  // namespace

LogReporterForS3::~LogReporterForS3() { Shutdown(); }

void LogReporterForS3::ReportLog() {
  if (!Defer<tag_ac_LogReporterForS3DoReportLog>("ReportLog")) DoReportLog();
}

void LogReporterForS3::TimerPoll() {
  if (!Defer<tag_ac_LogReporterForS3DoTimerPoll>("TimerPoll")) DoTimerPoll();
}

void LogReporterForS3::LogReportInitiative(int32_t kind, uint64_t timeMs) {
  if (!Defer<tag_ac_LogReporterForS3DoLogReportInitiative>("LogReportInitiative", kind, timeMs))
    DoLogReportInitiative(kind, timeMs);
}

bool LogReporterForS3::SendReportInfoRequest(const std::string& url) {
  return m_client->DownloadToBuffer(nskyz::av::xp::strutf16(url.c_str()), nullptr);
}

void LogReporterForS3::OnDownloadComplete(nskyz::av::IHttpClient* client, unsigned int result) {
  (void)client;
  if (!Defer<tag_ac_LogReporterForS3DoDownloadComplete>("OnDownloadComplete", result))
    DoDownloadComplete(result);
}

void LogReporterForS3::DoDownloadComplete(unsigned int result) {
  const uint32_t state = m_reporterState;
  KYZ_LOGE("LogReporterForS3 OnDownloadComplete: %d m_reporterState:%d", static_cast<int>(result),
           static_cast<int>(state));
  if (result <= nskyz::av::kHttpsResultNotModified) {
    unsigned char* data = nullptr;
    unsigned int length = 0;
    DownloadedReply(&data, &length);
    switch (state) {
      case kUploadingColour:
        onUploadLogColourFile(true);
        return;
      case kUploadingLog:
        onUploadLogFile(true);
        return;
      case kFetching:
        onFetchLogReportInfo(data, length);
        return;
      default:
        LogInvalidState(state);
        return;
    }
  }
  LogFailedRequest(result, state, state == kFetching || state == kUploadingLog || state == kUploadingColour);
}

void LogReporterForS3::HandleReply(uint32_t state, const unsigned char* data, unsigned int length) {
  m_reporterState = state;
  (void)state;
  onFetchLogReportInfo(data, length);
}

void LogReporterForS3::onFetchLogReportInfo(const unsigned char* data, unsigned int length) {
  std::string text;
  if (!ReplyText(data, length, &text)) return;
  Json::Value root;
  const bool parsed = ParseJson(text, &root);
  // Never the reply itself: it carries the upload signature.
  KYZ_LOGI("onFetchLogReportInfo \n%s", RedactedReply(text).c_str());
  if (!parsed) {
    KYZ_LOGE("Ondownload Complete invalid json string, %u bytes", length);
    m_reporterState = kIdle;
    return;
  }
  if (root.isObject()) {
    if (!ParseReturnValue(root)) {
      m_reporterState = kIdle;
      return;
    }
    const Json::Value& interval = root["interval"];
    int64_t seconds = 0;
    if (!interval.isNull() && ReadNumber(root, "interval", &seconds)) {
      ApplyFetchInterval(seconds);
    }
    m_uploadWindows.clear();
    LogParamJsonForS3 w;
    std::string start, end;
    if (!ReadText(root, "region", &w.region) || !ReadText(root, "url", &w.url) ||
        !ReadText(root, "host", &w.host) || !ReadText(root, "signature", &w.signature) ||
        !ReadText(root, "date", &w.date) || !ReadText(root, "startTime", &start) ||
        !ReadText(root, "endTime", &end)) {
      m_reporterState = kIdle;
      return;
    }
    w.startTime = WindowTime(start);
    w.endTime = WindowTime(end);
    KYZ_LOGE("Ondownload Complete region=%s", w.region.c_str());
    KYZ_LOGE("Ondownload Complete url=%s", UrlForLog(w.url).c_str());
    KYZ_LOGE("Ondownload Complete host=%s", w.host.c_str());
    KYZ_LOGE("Ondownload Complete date=%s", w.date.c_str());
    KYZ_LOGE("Ondownload Complete startTime=%d", static_cast<int>(w.startTime));
    KYZ_LOGE("Ondownload Complete endTime=%d", static_cast<int>(w.endTime));
    if (ReadText(root, "seq", &w.seq)) KYZ_LOGE("Ondownload Complete seq=%s", w.seq.c_str());
    std::string level;
    if (ReadText(root, "logLevel", &level)) {
      w.logLevel = level;
      if (level == kUploadLevel) {
        m_uploadWindows.push_back(w);
      } else {
        w.defaultLogLevel = logLevelConvertToStr(FileLogLevel());
        const std::list<LogParamJsonForS3> received{w};
        saveColourConfigData(received, true);
        enableLogColour(received, m_now());
      }
      KYZ_LOGE("Ondownload Complete seq=%s", w.seq.c_str());
    }
  }
  reportLogInfo();
}

bool LogReporterForS3::SendArchive(const LogParamJsonForS3& w) {
  const nskyz::av::HttpHeaderMap headers{
      {"region", w.region}, {"host", w.host}, {"signature", w.signature}, {"date", w.date}};
  return m_client->UploadFileToS3(strutf8(w.url.c_str()), strutf8(m_archivePath.c_str()), headers);
}
