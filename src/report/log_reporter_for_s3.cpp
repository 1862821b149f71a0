#include "report/log_reporter_for_s3.h"

#include <cstdio>

#include "config/host_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/str/strutf16.h"
#include "foundation/str/strutf8.h"
#include "platform/sysinfo/client_info.h"
#include "voiceutil/ptt_util.h"

using nskyz::av::CXPTaskBase;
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

LogReporterForS3* g_instance = nullptr;  // made on the host's main thread by the context's start

// The upload URL as it may be logged: a presigned query may carry credentials.
std::string UrlForLog(const std::string& url) { return url.substr(0, url.find('?')); }

// The reply's window time, converted and cut to 32 bits as the window keeps it.
int64_t WindowTime(const std::string& text) {
  const long long value = atoll(text.c_str());
  return static_cast<int64_t>(static_cast<uint32_t>(gmtTimeToLocalTime(static_cast<uint64_t>(value))));
}

}  // namespace

LogReporterForS3* LogReporterForS3::GetInstance() {
  if (!g_instance) g_instance = new LogReporterForS3();
  return g_instance;
}

void LogReporterForS3::DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

// The timers are killed from the destructor's thread too.
LogReporterForS3::LogReporterForS3() : CXPTimer(1) {
  nskyz::av::av_create_httpsclient(&m_client);
  SetTimerTask(m_task.GetTask());
}

LogReporterForS3::~LogReporterForS3() {
  KillTimer(kAllTimers);
  if (m_client) {
    m_client->SetSink(nullptr);
    m_client->Release();
  }
}

bool LogReporterForS3::OnTask() const {
  CXPTaskBase* task = m_task.GetTask();
  return !task || task->IsCurrentThread();
}

void LogReporterForS3::SetAppInfo(std::string appId, std::string openId, std::string appVersion) {
  m_appInfo.Set(AppInfo{std::move(appId), std::move(openId), std::move(appVersion)});
  deleteOldReportFile();
}

void LogReporterForS3::ReportLog() {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task.GetTask(),
                          MakeAsynCall<tag_ac_LogReporterForS3DoReportLog>(this, "ReportLog"));
    return;
  }
  DoReportLog();
}

void LogReporterForS3::DoReportLog() {
  SetTimer(kPollTimerMs, kPollTimerId, 0);
  if (!m_client || m_reporterState != kIdle) return;
  m_client->SetSink(this);
  m_client->SetRequestTimeout(kRequestTimeoutMs, kSecondTimeoutMs, 0);
  dealLogColourLocalConfig();
  if (m_colourWindows.empty())
    fetchLogReportInfo();
  else
    reportLogColourFile();
}

void LogReporterForS3::OnTimer(unsigned int id) {
  (void)id;
  TimerPoll();
}

void LogReporterForS3::TimerPoll() {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task.GetTask(),
                          MakeAsynCall<tag_ac_LogReporterForS3DoTimerPoll>(this, "TimerPoll"));
    return;
  }
  DoTimerPoll();
}

void LogReporterForS3::DoTimerPoll() {
  if (!m_client || m_reporterState != kIdle) return;
  dealLogColourLocalConfig();
  if (!m_colourWindows.empty()) {
    reportLogColourFile();
    return;
  }
  if (NowMs() - m_lastFetchMs >= m_fetchIntervalMs) fetchLogReportInfo();
}

void LogReporterForS3::LogReportInitiative(int32_t kind, uint64_t timeMs) {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_LogReporterForS3DoLogReportInitiative>(
                                                this, "LogReportInitiative", kind, timeMs));
    return;
  }
  DoLogReportInitiative(kind, timeMs);
}

void LogReporterForS3::DoLogReportInitiative(int32_t kind, uint64_t timeMs) {
  (void)kind;
  (void)timeMs;
}

void LogReporterForS3::fetchLogReportInfo() {
  m_lastFetchMs = NowMs();
  m_reporterState = kFetching;
  requestReportInfo(nskyz::av::HostManager::GetInstance()->getFetchLogReportUrl());
}

void LogReporterForS3::requestReportInfo(const std::string& url) {
  const time_t now = static_cast<time_t>(m_now());
  m_systemType = kSystemType;
  m_systemVersion = ClientInfo::GetInstance()->getOSVersion();
  const std::string key = SigningKey();
  if (key.empty()) {
    FailToStart("the log report signing key is not set");
    return;
  }
  const AppInfo info = m_appInfo.Get();
  QueryValues values{info.appVersion, info.openId, info.appId, m_systemType, m_systemVersion};
  const std::string full = url + BuildSignedQuery(values, now, key);
  if (!m_client->DownloadToBuffer(nskyz::av::xp::strutf16(full.c_str()), nullptr))
    FailToStart("report-info request not started");
}

void LogReporterForS3::FailToStart(const char* what) {
  KYZ_LOGE("%s", what);
  DoDownloadComplete(nskyz::av::kHttpsResultFailure);
}

void LogReporterForS3::OnDownloadComplete(nskyz::av::IHttpClient* client, unsigned int result) {
  (void)client;
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_LogReporterForS3DoDownloadComplete>(
                                                this, "OnDownloadComplete", result));
    return;
  }
  DoDownloadComplete(result);
}

void LogReporterForS3::DoDownloadComplete(unsigned int result) {
  const uint32_t state = m_reporterState;
  KYZ_LOGE("LogReporterForS3 OnDownloadComplete: %d m_reporterState:%d", static_cast<int>(result),
           static_cast<int>(state));
  if (result <= nskyz::av::kHttpsResultNotModified) {
    unsigned char* data = nullptr;
    unsigned int length = 0;
    if (!m_client || !m_client->GetDownloadedBuffer(&data, &length)) {
      data = nullptr;
      length = 0;
    }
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
        KYZ_LOGE("http request success, but state is invalid. state=%d", static_cast<int>(state));
        m_reporterState = kIdle;
        return;
    }
  }
  KYZ_LOGE("get log info failed. dwErrorCode %d , dwStatusCode %d. state=%d", static_cast<int>(result),
           m_client ? m_client->GetStatusCode() : 0, static_cast<int>(state));
  if (state != kFetching && state != kUploadingLog && state != kUploadingColour)
    KYZ_LOGE("http request failed, but state is invalid. state=%d", static_cast<int>(state));
  m_reporterState = kIdle;
}

void LogReporterForS3::HandleReply(uint32_t state, const unsigned char* data, unsigned int length) {
  m_reporterState = state;
  (void)state;
  onFetchLogReportInfo(data, length);
}

bool LogReporterForS3::ParseReturnValue(const Json::Value& root) {
  const Json::Value& code = root["code"];
  if (code.isNull()) {
    KYZ_LOGE("Ondownload Complete have no sec code");
    return false;
  }
  if (!code.isInt()) {
    KYZ_LOGE("Ondownload Complete code is not int");
    return false;
  }
  if (code.asInt() == 0) return true;
  std::string error = "Unknown";
  const Json::Value& message = root["message"];
  if (!message.isNull()) {
    KYZ_LOGE("Ondownload Complete code is not in json string");
    if (message.isString())
      error = message.asString();
    else
      KYZ_LOGE("Ondownload Complete code is not int");
  }
  KYZ_LOGE("Ondownload Complete code is not 0, nCode=%d, strError=%s", code.asInt(), error.c_str());
  return false;
}

void LogReporterForS3::onFetchLogReportInfo(const unsigned char* data, unsigned int length) {
  if (!data || length == 0 || length > kMaxReplyBytes) {
    KYZ_LOGE("return data empty.");
    m_reporterState = kIdle;
    return;
  }
  const std::string text(reinterpret_cast<const char*>(data), length);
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
      // A negative interval is no interval; a huge one is cut where the milliseconds still fit.
      if (seconds > 0)
        m_fetchIntervalMs = static_cast<uint64_t>(std::min<int64_t>(seconds, INT64_MAX / 1000)) * 1000;
      KYZ_LOGE("FetchTimeInterval=%llu", static_cast<unsigned long long>(m_fetchIntervalMs.load()));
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

void LogReporterForS3::reportLogInfo() {
  while (!m_uploadWindows.empty()) {
    const LogParamJsonForS3 window = m_uploadWindows.front();
    m_uploadWindows.pop_front();
    m_currentSeq = window.seq;
    if (!IsHttpsUrl(window.url)) {
      KYZ_LOGE("log upload window %s refused: its upload URL is not https",
               nskyz::av::url_trim(window.seq).c_str());
      continue;
    }
    m_archivePath =
        dealLogFile(static_cast<uint32_t>(window.startTime), static_cast<uint32_t>(window.endTime));
    if (m_archivePath.empty()) continue;
    uploadLogFile(window);
    return;
  }
  m_reporterState = kIdle;
}

std::string LogReporterForS3::dealLogFile(uint32_t start, uint32_t end) {
  const AppInfo info = m_appInfo.Get();
  return DealLogFile(LogFolder(), info.appId, info.openId, m_currentSeq, start, end, &m_zippedNames);
}

void LogReporterForS3::uploadLogFile(const LogParamJsonForS3& window) {
  m_reporterState = kUploadingLog;
  const nskyz::av::HttpHeaderMap headers{{"region", window.region},
                                         {"host", window.host},
                                         {"signature", window.signature},
                                         {"date", window.date}};
  if (!m_client->UploadFileToS3(strutf8(window.url.c_str()), strutf8(m_archivePath.c_str()), headers))
    FailToStart("log archive upload not started");
}

void LogReporterForS3::onUploadLogFile(bool success) {
  (void)success;
  m_reporterState = kIdle;
  if (remove(m_archivePath.c_str()) != 0) KYZ_LOGE("onUploadLogFile remove temp zip file failed");
  reportLogInfo();
}

void LogReporterForS3::deleteOldReportFile() {
  const AppInfo info = m_appInfo.Get();
  DeleteOldReportFiles(info.appId, info.openId);
}

void LogReporterForS3::dealLogColourLocalConfig() {
  logreport::dealLogColourLocalConfig(&m_colourWindows, m_now());
}

void LogReporterForS3::reportLogColourFile() {
  while (!m_colourWindows.empty()) {
    const LogParamJsonForS3 window = m_colourWindows.front();
    m_colourWindows.pop_front();
    m_currentSeq = window.seq;
    if (!IsHttpsUrl(window.url)) {
      // Kept, it would be tried again at every check; its logs stay.
      KYZ_LOGE("log colour window %s dropped: its upload URL is not https",
               nskyz::av::url_trim(window.seq).c_str());
      removeColourWindow<LogParamJsonForS3>(window.seq);
      continue;
    }
    m_archivePath =
        dealLogFile(static_cast<uint32_t>(window.startTime), static_cast<uint32_t>(window.endTime));
    if (m_archivePath.empty()) {
      // Nothing to send counts as sent; the loop goes on rather than recursing once per window.
      CompleteColourUpload(true);
      continue;
    }
    m_reporterState = kUploadingColour;
    const nskyz::av::HttpHeaderMap headers{{"region", window.region},
                                           {"host", window.host},
                                           {"signature", window.signature},
                                           {"date", window.date}};
    if (!m_client->UploadFileToS3(strutf8(window.url.c_str()), strutf8(m_archivePath.c_str()), headers))
      FailToStart("log colour archive upload not started");
    return;
  }
  m_reporterState = kIdle;
  fetchLogReportInfo();
}

void LogReporterForS3::onUploadLogColourFile(bool success) {
  CompleteColourUpload(success);
  reportLogColourFile();
}

void LogReporterForS3::CompleteColourUpload(bool success) {
  KYZ_LOGE("onUploadLogColourFile :%s", success ? "sucess" : "failed");
  m_reporterState = kIdle;
  if (m_archivePath.empty() || remove(m_archivePath.c_str()) != 0)
    KYZ_LOGE("onUploadLogColourFile remove temp zip file failed");
  if (success) {
    removeColourWindow<LogParamJsonForS3>(m_currentSeq);
    if (!m_zippedNames.empty()) LogWriter::GetInstance()->DeleteFiles(m_zippedNames);
  }
}
