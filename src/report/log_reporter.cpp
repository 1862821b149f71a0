#include "report/log_reporter.h"

#include <cstdio>

#include "config/host_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/str/strutf8.h"
#include "platform/sysinfo/client_info.h"
#include "voiceutil/ptt_util.h"

using nskyz::av::CXPTaskBase;
using nskyz::av::xp::strutf8;
using namespace logreport;

namespace logreport {

Json::Value ColourRecordTraits<LogColourParamJson>::ToJson(const LogColourParamJson& w) {
  Json::Value v(Json::objectValue);
  v["logStartTime"] = Json::UInt(w.logStartTime);
  v["logEndTime"] = Json::UInt(w.logEndTime);
  v["seq"] = w.seq;
  v["host"] = w.host;
  v["authorization"] = w.authorization;
  v["path"] = w.path;
  v["logLevel"] = w.logLevel;
  v["defaultLogLevel"] = w.defaultLogLevel;
  return v;
}

bool ColourRecordTraits<LogColourParamJson>::FromJson(const Json::Value& v, LogColourParamJson* w) {
  if (!v.isObject() || !v["seq"].isString()) return false;
  int64_t start = 0, end = 0;
  if (!ReadNumber(v, "logStartTime", &start) || !ReadNumber(v, "logEndTime", &end)) return false;
  w->seq = v["seq"].asString();
  w->logStartTime = static_cast<uint32_t>(start);
  w->logEndTime = static_cast<uint32_t>(end);
  return ReadText(v, "host", &w->host) && ReadText(v, "authorization", &w->authorization) &&
         ReadText(v, "path", &w->path) && ReadText(v, "logLevel", &w->logLevel) &&
         ReadText(v, "defaultLogLevel", &w->defaultLogLevel);
}

}  // namespace logreport

namespace {
LogReporter* g_instance = nullptr;  // made on the host's main thread by the context's start
}  // namespace

LogReporter* LogReporter::GetInstance() {
  if (!g_instance) g_instance = new LogReporter();
  return g_instance;
}

void LogReporter::DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

// The timers are killed from the destructor's thread too.
LogReporter::LogReporter() : CXPTimer(1) {
  nskyz::av::av_create_httpsclient(&m_client);
  SetTimerTask(m_task.GetTask());
}

LogReporter::~LogReporter() {
  KillTimer(kAllTimers);
  if (m_client) {
    m_client->SetSink(nullptr);
    m_client->Release();
  }
}

bool LogReporter::OnTask() const {
  CXPTaskBase* task = m_task.GetTask();
  return !task || task->IsCurrentThread();
}

void LogReporter::SetAppInfo(std::string appId, std::string openId, std::string appVersion) {
  m_appInfo.Set(AppInfo{std::move(appId), std::move(openId), std::move(appVersion)});
  deleteOldReportFile();
}

void LogReporter::ReportLog() {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_LogReporterDoReportLog>(this, "ReportLog"));
    return;
  }
  DoReportLog();
}

void LogReporter::DoReportLog() {
  SetTimer(kPollTimerMs, kPollTimerId, 0);
  if (!m_client || m_reporterState != kIdle) return;
  m_client->SetSink(this);
  m_client->SetRequestTimeout(kRequestTimeoutMs, kSecondTimeoutMs, 0);
  dealLogColourLocalConfig();
  if (!m_colourWindows.empty())
    reportLogColourFile();
  else
    fetchLogReportInfo();
}

void LogReporter::OnTimer(unsigned int id) {
  (void)id;
  TimerPoll();
}

void LogReporter::TimerPoll() {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_LogReporterDoTimerPoll>(this, "TimerPoll"));
    return;
  }
  DoTimerPoll();
}

void LogReporter::DoTimerPoll() {
  if (!m_client || m_reporterState != kIdle) return;
  dealLogColourLocalConfig();
  if (!m_colourWindows.empty()) {
    reportLogColourFile();
    return;
  }
  if (NowMs() - m_lastFetchMs >= m_fetchIntervalMs) fetchLogReportInfo();
}

void LogReporter::LogReportInitiative(int32_t kind, uint64_t timeMs) {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_LogReporterDoLogReportInitiative>(
                                                this, "LogReportInitiative", kind, timeMs));
    return;
  }
  DoLogReportInitiative(kind, timeMs);
}

void LogReporter::DoLogReportInitiative(int32_t kind, uint64_t timeMs) {
  (void)kind;
  (void)timeMs;
}

void LogReporter::LogReportInitiativeForLogPathChange() {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_LogReporterDoLogPathChange>(
                                                this, "LogReportInitiativeForLogPathChange"));
    return;
  }
  DoLogPathChange();
}

void LogReporter::DoLogPathChange() {
  const AppInfo info = m_appInfo.Get();
  if (info.appId.empty() || info.openId.empty()) return;
  deleteOldReportFile();
  m_folderChanged = true;
  checkLogReportForLogPathChange();
}

void LogReporter::checkLogReportForLogPathChange() {
  if (!m_folderChanged || m_reporterState != kIdle) return;
  m_folderChanged = false;
  if (!m_uploadsListed) return;
  m_uploadsListed = false;
  fetchLogReportInfoInitiative();
}

void LogReporter::fetchLogReportInfo() {
  m_lastFetchMs = NowMs();
  m_reporterState = kFetching;
  requestReportInfo(nskyz::av::HostManager::GetInstance()->getFetchLogReportUrl());
}

void LogReporter::fetchLogReportInfoInitiative() {
  if (NowMs() - m_lastInitiativeMs < kInitiativeGapMs) return;
  m_lastInitiativeMs = NowMs();
  m_reporterState = kFetchingInitiative;
  requestReportInfo(nskyz::av::HostManager::GetInstance()->getFetchLogReportInitiativeUrl());
}

void LogReporter::requestReportInfo(const std::string& url) {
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
  static const unsigned char kBody[] = {'{', '}'};
  if (!m_client->Upload(strutf8(full.c_str()), kBody, 2)) FailToStart("report-info request not started");
}

void LogReporter::FailToStart(const char* what) {
  KYZ_LOGE("%s", what);
  DoDownloadComplete(nskyz::av::kHttpsResultFailure);
}

void LogReporter::OnDownloadComplete(nskyz::av::IHttpClient* client, unsigned int result) {
  (void)client;
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_LogReporterDoDownloadComplete>(
                                                this, "OnDownloadComplete", result));
    return;
  }
  DoDownloadComplete(result);
}

void LogReporter::DoDownloadComplete(unsigned int result) {
  const uint32_t state = m_reporterState;
  if (result <= nskyz::av::kHttpsResultNotModified) {
    unsigned char* data = nullptr;
    unsigned int length = 0;
    if (!m_client || !m_client->GetDownloadedBuffer(&data, &length)) {
      data = nullptr;
      length = 0;
    }
    switch (state) {
      case kFetching:
        onFetchLogReportInfo(data, length);
        return;
      case kFetchingInitiative:
        onFetchLogReportInfoInitiative(data, length);
        return;
      case kUploadingLog:
        onUploadLogFile(false);
        return;
      case kUploadingColour:
        onUploadLogColourFile(true);
        return;
      default:
        KYZ_LOGE("http request success, but state is invalid. state=%d", static_cast<int>(state));
        m_reporterState = kIdle;
        return;
    }
  }
  KYZ_LOGE("get log info failed. dwErrorCode %d , dwStatusCode %d. state=%d", static_cast<int>(result),
           m_client ? m_client->GetStatusCode() : 0, static_cast<int>(state));
  if (state != kFetching && state != kFetchingInitiative && state != kUploadingLog &&
      state != kUploadingColour)
    KYZ_LOGE("http request failed, but state is invalid. state=%d", static_cast<int>(state));
  m_reporterState = kIdle;
}

void LogReporter::HandleReply(uint32_t state, const unsigned char* data, unsigned int length) {
  m_reporterState = state;
  if (state == kFetchingInitiative)
    onFetchLogReportInfoInitiative(data, length);
  else
    onFetchLogReportInfo(data, length);
}

bool LogReporter::ParseReturnValue(const Json::Value& root) {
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

void LogReporter::onFetchLogReportInfo(const unsigned char* data, unsigned int length) {
  if (!data || length == 0 || length > kMaxReplyBytes) {
    KYZ_LOGE("return data empty.");
    m_reporterState = kIdle;
    return;
  }
  const std::string text(reinterpret_cast<const char*>(data), length);
  Json::Value root;
  if (!ParseJson(text, &root)) {
    KYZ_LOGE("Ondownload Complete invalid json string, %u bytes", length);
    m_reporterState = kIdle;
    return;
  }
  KYZ_LOGI("onFetchLogReportInfo \n%s", RedactedReply(text).c_str());
  if (root.isObject()) {
    if (!ParseReturnValue(root)) {
      m_reporterState = kIdle;
      return;
    }
    const Json::Value& body = root["data"];
    if (!body.isNull() && !body.isObject()) {
      KYZ_LOGE("there is no data sec, return");
      m_reporterState = kIdle;
      return;
    }
    if (body.isObject()) {
      const Json::Value& user = body["userInfo"];
      std::string text;
      if (user.isObject()) {
        if (ReadText(user, "sdkAppId", &text)) KYZ_LOGE("Ondownload Complete sdkAppId=%s", text.c_str());
        if (ReadText(user, "openId", &text)) KYZ_LOGE("Ondownload Complete openId=%s", text.c_str());
      }
      m_uploadWindows.clear();
      const Json::Value& uploads = body["blbInfo"];
      if (uploads.isArray()) {
        for (Json::ArrayIndex i = 0; i < uploads.size(); ++i) {
          const Json::Value& e = uploads[i];
          if (e.isNull()) continue;
          LogParamJson w;
          int64_t start = 0, end = 0;
          if (!ReadText(e, "host", &w.host) || !ReadText(e, "authorization", &w.authorization) ||
              !ReadText(e, "path", &w.path) || !ReadNumber(e, "logStartTime", &start) ||
              !ReadNumber(e, "logEndTime", &end) || !e["seq"].isString())
            continue;
          w.seq = e["seq"].asString();
          w.logStartTime = static_cast<uint32_t>(gmtTimeToLocalTime(static_cast<uint64_t>(start)));
          w.logEndTime = static_cast<uint32_t>(gmtTimeToLocalTime(static_cast<uint64_t>(end)));
          KYZ_LOGE("Ondownload Complete host=%s path=%s seq=%s logStartTime=%u logEndTime=%u", w.host.c_str(),
                   w.path.c_str(), w.seq.c_str(), w.logStartTime, w.logEndTime);
          m_uploadWindows.push_back(w);
        }
        m_uploadsListed = uploads.size() > 0;
      }
      int64_t interval = 0;
      if (!body["interval"].isNull() && ReadNumber(body, "interval", &interval) &&
          !body["interval"].isBool()) {
        // A negative interval is no interval; a huge one is cut where the milliseconds still fit.
        if (interval > 0)
          m_fetchIntervalMs = static_cast<uint64_t>(std::min<int64_t>(interval, INT64_MAX / 1000)) * 1000;
        KYZ_LOGE("FetchTimeInterval=%llu", static_cast<unsigned long long>(m_fetchIntervalMs.load()));
      }
      const Json::Value& colours = body["logLevel"];
      if (colours.isArray()) {
        std::list<LogColourParamJson> received;
        for (Json::ArrayIndex i = 0; i < colours.size(); ++i) {
          const Json::Value& e = colours[i];
          if (e.isNull() || !e.isObject() || !e["seq"].isString()) continue;
          LogColourParamJson w;
          int64_t start = 0, end = 0;
          w.seq = e["seq"].asString();
          if (!ReadText(e, "host", &w.host) || !ReadText(e, "authorization", &w.authorization) ||
              !ReadText(e, "path", &w.path) || !ReadNumber(e, "logStartTime", &start) ||
              !ReadNumber(e, "logEndTime", &end) || !e["logLevel"].isString())
            continue;
          w.logLevel = e["logLevel"].asString();
          w.logStartTime = static_cast<uint32_t>(gmtTimeToLocalTime(static_cast<uint64_t>(start)));
          w.logEndTime = static_cast<uint32_t>(gmtTimeToLocalTime(static_cast<uint64_t>(end)));
          w.defaultLogLevel = logLevelConvertToStr(FileLogLevel());
          received.push_back(w);
        }
        if (!received.empty()) {
          saveColourConfigData(received, true);
          enableLogColour(received, m_now());
        }
      }
    }
  }
  reportLogInfo();
}

void LogReporter::onFetchLogReportInfoInitiative(const unsigned char* data, unsigned int length) {
  if (!data || length == 0 || length > kMaxReplyBytes) {
    KYZ_LOGE("return data empty.");
    m_reporterState = kIdle;
    return;
  }
  const std::string text(reinterpret_cast<const char*>(data), length);
  Json::Value root;
  if (!ParseJson(text, &root)) {
    KYZ_LOGE("Ondownload Complete invalid json string");
    m_reporterState = kIdle;
    return;
  }
  if (!root.isObject()) {
    reportLogInfo();
    return;
  }
  if (!ParseReturnValue(root)) {
    m_reporterState = kIdle;
    return;
  }
  const Json::Value& body = root["data"];
  if (body.isNull()) {
    reportLogInfo();
    return;
  }
  if (!body.isObject()) {
    KYZ_LOGE("there is no data sec, return");
    m_reporterState = kIdle;
    return;
  }
  LogParamJson w;
  if (!body["seq"].isString() || !ReadText(body, "host", &w.host) ||
      !ReadText(body, "authorization", &w.authorization) || !ReadText(body, "path", &w.path)) {
    m_reporterState = kIdle;
    return;
  }
  w.seq = body["seq"].asString();
  const uint32_t now = static_cast<uint32_t>(m_now());
  w.logStartTime = now - kInitiativeWindowSeconds;
  w.logEndTime = now;
  m_uploadWindows.push_back(w);
  reportLogInfo();
}

void LogReporter::reportLogInfo() {
  while (!m_uploadWindows.empty()) {
    const LogParamJson window = m_uploadWindows.front();
    m_uploadWindows.pop_front();
    m_currentSeq = window.seq;
    if (!IsHttpsUrl(window.host + window.path)) {
      KYZ_LOGE("log upload window %s refused: its upload URL is not https",
               nskyz::av::url_trim(window.seq).c_str());
      continue;
    }
    m_archivePath = dealLogFile(window.logStartTime, window.logEndTime);
    if (m_archivePath.empty()) continue;
    uploadLogFile(window);
    return;
  }
  m_reporterState = kIdle;
  checkLogReportForLogPathChange();
}

std::string LogReporter::dealLogFile(uint32_t start, uint32_t end) {
  const AppInfo info = m_appInfo.Get();
  return DealLogFile(LogFolder(), info.appId, info.openId, m_currentSeq, start, end, &m_zippedNames);
}

void LogReporter::uploadLogFile(const LogParamJson& window) {
  m_reporterState = kUploadingLog;
  const std::string url = window.host + window.path;
  if (!m_client->UploadFileToBlb(strutf8(url.c_str()), strutf8(m_archivePath.c_str()),
                                 strutf8(window.authorization.c_str())))
    FailToStart("log archive upload not started");
}

void LogReporter::onUploadLogFile(bool success) {
  (void)success;
  m_reporterState = kIdle;
  if (remove(m_archivePath.c_str()) != 0) KYZ_LOGE("onUploadLogFile remove temp zip file failed");
  reportLogInfo();
}

void LogReporter::deleteOldReportFile() {
  const AppInfo info = m_appInfo.Get();
  DeleteOldReportFiles(info.appId, info.openId);
}

void LogReporter::dealLogColourLocalConfig() {
  logreport::dealLogColourLocalConfig(&m_colourWindows, m_now());
}

void LogReporter::reportLogColourFile() {
  while (!m_colourWindows.empty()) {
    const LogColourParamJson window = m_colourWindows.front();
    m_colourWindows.pop_front();
    m_currentSeq = window.seq;
    const std::string url = window.host + window.path;
    if (!IsHttpsUrl(url)) {
      // Kept, it would be tried again at every check; its logs stay.
      KYZ_LOGE("log colour window %s dropped: its upload URL is not https",
               nskyz::av::url_trim(window.seq).c_str());
      removeColourWindow<LogColourParamJson>(window.seq);
      continue;
    }
    m_archivePath = dealLogFile(window.logStartTime, window.logEndTime);
    if (m_archivePath.empty()) {
      // Nothing to send counts as sent; the loop goes on rather than recursing once per window.
      CompleteColourUpload(true);
      continue;
    }
    m_reporterState = kUploadingColour;
    if (!m_client->UploadFileToBlb(strutf8(url.c_str()), strutf8(m_archivePath.c_str()),
                                   strutf8(window.authorization.c_str())))
      FailToStart("log colour archive upload not started");
    return;
  }
  m_reporterState = kIdle;
  fetchLogReportInfo();
}

void LogReporter::onUploadLogColourFile(bool success) {
  CompleteColourUpload(success);
  reportLogColourFile();
}

void LogReporter::CompleteColourUpload(bool success) {
  KYZ_LOGE("onUploadLogColourFile :%s", success ? "sucess" : "failed");
  m_reporterState = kIdle;
  if (m_archivePath.empty() || remove(m_archivePath.c_str()) != 0)
    KYZ_LOGE("onUploadLogColourFile remove temp zip file failed");
  if (success) {
    removeColourWindow<LogColourParamJson>(m_currentSeq);
    if (!m_zippedNames.empty()) LogWriter::GetInstance()->DeleteFiles(m_zippedNames);
  }
}
