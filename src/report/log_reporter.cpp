#include "report/log_reporter.h"

#include "config/host_manager.h"
#include "foundation/str/strutf8.h"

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

LogReporter::~LogReporter() { Shutdown(); }

void LogReporter::ReportLog() {
  if (!Defer<tag_ac_LogReporterDoReportLog>("ReportLog")) DoReportLog();
}

void LogReporter::TimerPoll() {
  if (!Defer<tag_ac_LogReporterDoTimerPoll>("TimerPoll")) DoTimerPoll();
}

void LogReporter::LogReportInitiative(int32_t kind, uint64_t timeMs) {
  if (!Defer<tag_ac_LogReporterDoLogReportInitiative>("LogReportInitiative", kind, timeMs))
    DoLogReportInitiative(kind, timeMs);
}

void LogReporter::LogReportInitiativeForLogPathChange() {
  if (!Defer<tag_ac_LogReporterDoLogPathChange>("LogReportInitiativeForLogPathChange")) DoLogPathChange();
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

void LogReporter::fetchLogReportInfoInitiative() {
  if (NowMs() - m_lastInitiativeMs < kInitiativeGapMs) return;
  m_lastInitiativeMs = NowMs();
  m_reporterState = kFetchingInitiative;
  requestReportInfo(nskyz::av::HostManager::GetInstance()->getFetchLogReportInitiativeUrl());
}

bool LogReporter::SendReportInfoRequest(const std::string& url) {
  static const unsigned char kBody[] = {'{', '}'};
  return m_client->Upload(strutf8(url.c_str()), kBody, 2);
}

void LogReporter::OnDownloadComplete(nskyz::av::IHttpClient* client, unsigned int result) {
  (void)client;
  if (!Defer<tag_ac_LogReporterDoDownloadComplete>("OnDownloadComplete", result)) DoDownloadComplete(result);
}

void LogReporter::DoDownloadComplete(unsigned int result) {
  const uint32_t state = m_reporterState;
  if (result <= nskyz::av::kHttpsResultNotModified) {
    unsigned char* data = nullptr;
    unsigned int length = 0;
    DownloadedReply(&data, &length);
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
        LogInvalidState(state);
        return;
    }
  }
  LogFailedRequest(result, state,
                   state == kFetching || state == kFetchingInitiative || state == kUploadingLog ||
                       state == kUploadingColour);
}

void LogReporter::HandleReply(uint32_t state, const unsigned char* data, unsigned int length) {
  m_reporterState = state;
  if (state == kFetchingInitiative)
    onFetchLogReportInfoInitiative(data, length);
  else
    onFetchLogReportInfo(data, length);
}

void LogReporter::onFetchLogReportInfo(const unsigned char* data, unsigned int length) {
  std::string text;
  if (!ReplyText(data, length, &text)) return;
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
        ApplyFetchInterval(interval);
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
  std::string text;
  if (!ReplyText(data, length, &text)) return;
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

template <class W>
bool LogReporter::SendArchive(const W& w) {
  return m_client->UploadFileToBlb(strutf8(UploadUrl(w).c_str()), strutf8(m_archivePath.c_str()),
                                   strutf8(w.authorization.c_str()));
}
