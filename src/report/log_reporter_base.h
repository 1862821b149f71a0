// log_reporter_base.h: the cycle both log uploaders share. Every few seconds, and at each start, it
// uploads the colouring windows that have ended and otherwise asks the log service, once a fetch
// interval, whether logs are wanted; each upload window of the reply has its log files zipped and
// sent, and the archive removed. The uploader supplies the request, the reply's reading and the
// upload itself:
//   bool SendReportInfoRequest(const std::string& url);
//   void DoDownloadComplete(unsigned int result);
//   void OnUploadsDone();  // after the last upload window
//   static std::string UploadUrl(const W&);
//   static std::pair<uint32_t, uint32_t> Span(const W&);  // local seconds
//   bool SendArchive(const W&);
// for each window type W, plus the states kIdle (0), kFetching, kUploadingLog and kUploadingColour.
// Threads: as the uploaders: SetAppInfo on any thread, everything else on the task.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "config/av_https_client.h"
#include "config/host_manager.h"
#include "foundation/call/asyn_call.h"
#include "foundation/log/log_writer.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/timer/xp_timer.h"
#include "platform/sysinfo/client_info.h"
#include "pttutil/ptt_util.h"
#include "report/log_colour_config.h"
#include "report/log_report_util.h"

namespace logreport {

template <class Derived, class UploadWindow, class ColourWindow>
class ReporterBase : public nskyz::av::IHttpClientSink,
                     public nskyz::av::CAsynCall,
                     public nskyz::av::CXPTimer {
 public:
  // The process's uploader, made on the host's main thread by the context's start; tests make their
  // own.
  static Derived* GetInstance() {
    if (!s_instance) s_instance = new Derived();
    return s_instance;
  }
  static void DestroyInstance() {
    delete s_instance;
    s_instance = nullptr;
  }

  void SetAppInfo(std::string appId, std::string openId, std::string appVersion) {
    m_appInfo.Set(AppInfo{std::move(appId), std::move(openId), std::move(appVersion)});
    deleteOldReportFile();
  }
  void OnTimer(unsigned int id) override {
    (void)id;
    self()->TimerPoll();
  }

  // Tests: the wall clock in seconds (call before ReportLog), and reads of the task's state.
  void SetClock(NowFn now) { m_now = now ? now : SystemNowSeconds; }
  uint32_t ReporterState() const { return m_reporterState.load(); }
  uint64_t FetchIntervalMs() const { return m_fetchIntervalMs.load(); }
  nskyz::av::CXPTaskBase* Task() const { return m_task.GetTask(); }

  // The bodies the entry points run on the task (public for the call records).
  void DoReportLog() {
    SetTimer(kPollTimerMs, kPollTimerId, 0);
    if (!m_client || m_reporterState != Derived::kIdle) return;
    m_client->SetSink(this);
    m_client->SetRequestTimeout(kRequestTimeoutMs, kSecondTimeoutMs, 0);
    // An over-long report-info reply is cut off while it arrives; one byte past the bound still gets
    // here, so the check on the reply names it.
    m_client->SetReplyLimit(kMaxReplyBytes + 1);
    dealLogColourLocalConfig();
    if (!m_colourWindows.empty())
      reportLogColourFile();
    else
      fetchLogReportInfo();
  }
  void DoTimerPoll() {
    if (!m_client || m_reporterState != Derived::kIdle) return;
    dealLogColourLocalConfig();
    if (!m_colourWindows.empty()) {
      reportLogColourFile();
      return;
    }
    if (NowMs() - m_lastFetchMs >= m_fetchIntervalMs) fetchLogReportInfo();
  }
  // Accepted and without effect.
  void DoLogReportInitiative(int32_t kind, uint64_t timeMs) {
    (void)kind;
    (void)timeMs;
  }

 protected:
  // The timers are killed from the destructor's thread too.
  ReporterBase() : CXPTimer(1) {
    nskyz::av::av_create_httpsclient(&m_client);
    SetTimerTask(m_task.GetTask());
  }
  ~ReporterBase() override = default;

  // Called first by the uploader's destructor, while the uploader is whole: no timer or reply
  // reaches it afterwards.
  void Shutdown() {
    KillTimer(kAllTimers);
    if (m_client) {
      m_client->SetSink(nullptr);
      m_client->Release();
      m_client = nullptr;
    }
  }

  bool OnTask() const {
    nskyz::av::CXPTaskBase* task = m_task.GetTask();
    return !task || task->IsCurrentThread();
  }
  // Off the task, queues the call of `Record` and returns true; on it, returns false for the caller
  // to run the body at once.
  template <class Record, class... A>
  bool Defer(const char* name, A&&... args) {
    if (OnTask()) return false;
    nskyz::av::CXPTaskBase::PushTask(m_task.GetTask(),
                                     MakeAsynCall<Record>(self(), name, std::forward<A>(args)...));
    return true;
  }
  uint64_t NowMs() const { return m_now() * 1000; }

  void fetchLogReportInfo() {
    m_lastFetchMs = NowMs();
    m_reporterState = Derived::kFetching;
    requestReportInfo(nskyz::av::HostManager::GetInstance()->getFetchLogReportUrl());
  }
  void requestReportInfo(const std::string& url) {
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
    if (!self()->SendReportInfoRequest(url + BuildSignedQuery(values, now, key)))
      FailToStart("report-info request not started");
  }
  // A request the client would not start ends as a failed one, so the uploader does not stay busy.
  void FailToStart(const char* what) {
    KYZ_LOGE_ROUTINE("%s", what);
    self()->DoDownloadComplete(nskyz::av::kHttpsResultFailure);
  }
  // The body of a finished request, or none.
  void DownloadedReply(unsigned char** data, unsigned int* length) {
    if (!m_client || !m_client->GetDownloadedBuffer(data, length)) {
      *data = nullptr;
      *length = 0;
    }
  }
  void LogFailedRequest(unsigned int result, uint32_t state, bool known) {
    KYZ_LOGE_ROUTINE("get log info failed. dwErrorCode %d , dwStatusCode %d. state=%d",
                     static_cast<int>(result), m_client ? m_client->GetStatusCode() : 0,
                     static_cast<int>(state));
    if (!known) KYZ_LOGE("http request failed, but state is invalid. state=%d", static_cast<int>(state));
    m_reporterState = Derived::kIdle;
  }
  void LogInvalidState(uint32_t state) {
    KYZ_LOGE("http request success, but state is invalid. state=%d", static_cast<int>(state));
    m_reporterState = Derived::kIdle;
  }

  // The reply as text; false, and idle again, when it is empty or too large.
  bool ReplyText(const unsigned char* data, unsigned int length, std::string* text) {
    if (!data || length == 0 || length > kMaxReplyBytes) {
      KYZ_LOGE("return data empty.");
      m_reporterState = Derived::kIdle;
      return false;
    }
    text->assign(reinterpret_cast<const char*>(data), length);
    return true;
  }
  static bool ParseReturnValue(const Json::Value& root) {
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
  // A reply's interval in seconds.
  void ApplyFetchInterval(int64_t seconds) {
    // A negative interval is no interval; a huge one is cut where the milliseconds still fit.
    if (seconds > 0)
      m_fetchIntervalMs = static_cast<uint64_t>(std::min<int64_t>(seconds, INT64_MAX / 1000)) * 1000;
    KYZ_LOGE("FetchTimeInterval=%llu", static_cast<unsigned long long>(m_fetchIntervalMs.load()));
  }

  // Upload windows.
  void reportLogInfo() {
    while (!m_uploadWindows.empty()) {
      const UploadWindow window = m_uploadWindows.front();
      m_uploadWindows.pop_front();
      m_currentSeq = window.seq;
      if (!IsHttpsUrl(Derived::UploadUrl(window))) {
        KYZ_LOGE("log upload window %s refused: its upload URL is not https",
                 nskyz::av::url_trim(window.seq).c_str());
        continue;
      }
      bool failed = false;
      m_archivePath = dealLogFile(window, &failed);
      if (failed) {
        // As a failed upload: the window is gone, the others wait for the next reply.
        m_reporterState = Derived::kUploadingLog;
        FailToStart("log archive not made: upload window not sent");
        return;
      }
      if (m_archivePath.empty()) continue;
      m_reporterState = Derived::kUploadingLog;
      if (!self()->SendArchive(window)) FailToStart("log archive upload not started");
      return;
    }
    m_reporterState = Derived::kIdle;
    self()->OnUploadsDone();
  }
  template <class W>
  std::string dealLogFile(const W& window, bool* failed) {
    const std::pair<uint32_t, uint32_t> span = Derived::Span(window);
    const AppInfo info = m_appInfo.Get();
    return DealLogFile(LogFolder(), info.appId, info.openId, m_currentSeq, span.first, span.second,
                       &m_zippedNames, failed);
  }
  void onUploadLogFile(bool success) {
    (void)success;
    m_reporterState = Derived::kIdle;
    if (remove(m_archivePath.c_str()) != 0) KYZ_LOGE("onUploadLogFile remove temp zip file failed");
    reportLogInfo();
  }
  void deleteOldReportFile() {
    const AppInfo info = m_appInfo.Get();
    DeleteOldReportFiles(info.appId, info.openId);
  }

  // Colouring windows.
  void dealLogColourLocalConfig() { logreport::dealLogColourLocalConfig(&m_colourWindows, m_now()); }
  // The windows that end in one run leave the file together: one read and one rewrite, however many
  // there are.
  void reportLogColourFile() {
    while (!m_colourWindows.empty()) {
      const ColourWindow window = m_colourWindows.front();
      m_colourWindows.pop_front();
      m_currentSeq = window.seq;
      if (!IsHttpsUrl(Derived::UploadUrl(window))) {
        // Kept, it would be tried again at every check; its logs stay.
        KYZ_LOGE("log colour window %s dropped: its upload URL is not https",
                 nskyz::av::url_trim(window.seq).c_str());
        m_endedSeqs.push_back(window.seq);
        continue;
      }
      bool failed = false;
      m_archivePath = dealLogFile(window, &failed);
      if (failed) {
        // As a failed upload: the window and its logs stay in the file for a later check, the
        // windows after it wait for that check too.
        KYZ_LOGE("log colour window %s kept: its archive could not be made",
                 nskyz::av::url_trim(window.seq).c_str());
        RemoveEndedWindows();
        m_reporterState = Derived::kIdle;
        return;
      }
      if (m_archivePath.empty()) {
        // Nothing to send counts as sent; the loop goes on rather than recursing once per window.
        CompleteColourUpload(true);
        continue;
      }
      RemoveEndedWindows();
      m_reporterState = Derived::kUploadingColour;
      if (!self()->SendArchive(window)) FailToStart("log colour archive upload not started");
      return;
    }
    RemoveEndedWindows();
    m_reporterState = Derived::kIdle;
    fetchLogReportInfo();
  }
  void onUploadLogColourFile(bool success) {
    CompleteColourUpload(success);
    reportLogColourFile();
  }
  // onUploadLogColourFile without going on to the next window; the window leaves the file with the
  // others of the run (RemoveEndedWindows).
  void CompleteColourUpload(bool success) {
    KYZ_LOGE("onUploadLogColourFile :%s", success ? "sucess" : "failed");
    m_reporterState = Derived::kIdle;
    if (m_archivePath.empty() || remove(m_archivePath.c_str()) != 0)
      KYZ_LOGE("onUploadLogColourFile remove temp zip file failed");
    if (success) {
      m_endedSeqs.push_back(m_currentSeq);
      if (!m_zippedNames.empty()) LogWriter::GetInstance()->DeleteFiles(m_zippedNames);
    }
  }
  void RemoveEndedWindows() {
    removeColourWindows<ColourWindow>(m_endedSeqs);
    m_endedSeqs.clear();
  }

  nskyz::av::CXPTaskShared m_task{0};
  nskyz::av::AVHttpsClient* m_client = nullptr;  // one reference, released by Shutdown
  NowFn m_now = SystemNowSeconds;

  AppInfoBox m_appInfo;
  std::string m_systemVersion = "unkown";
  std::string m_systemType;
  std::string m_archivePath;
  std::string m_currentSeq;
  std::list<UploadWindow> m_uploadWindows;
  std::list<ColourWindow> m_colourWindows;  // ended, waiting for their upload
  std::vector<std::string> m_endedSeqs;     // done in this run, still in the file
  std::vector<std::string> m_zippedNames;
  std::atomic<uint32_t> m_reporterState{0};  // kIdle
  std::atomic<uint64_t> m_fetchIntervalMs{kDefaultFetchIntervalMs};
  uint64_t m_lastFetchMs = 0;

 private:
  static inline Derived* s_instance = nullptr;

  Derived* self() { return static_cast<Derived*>(this); }
};

}  // namespace logreport
