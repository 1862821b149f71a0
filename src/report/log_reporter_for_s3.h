// log_reporter_for_s3.h: the log uploader of the S3 regions ("AWS", "AWS_TEST"). The same cycle as
// LogReporter, with a GET for the report-info request, a flat reply describing one window with its
// S3 upload parameters, and the archive sent with a signed PUT. A reply window whose "logLevel" is
// "LOG_LEVEL_NON-STANING" is an upload window; any other level makes it a colouring window. No
// initiative request: a change of the log folder starts nothing here.
// Threads: as LogReporter: GetInstance and SetAppInfo on the caller's thread, the entry points move
// themselves to the task ("sdk_task_default"), where everything else runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "config/av_https_client.h"
#include "foundation/call/asyn_call.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/timer/xp_timer.h"
#include "report/log_colour_config.h"
#include "report/log_report_util.h"

// One upload window or colouring window of the S3 uploader.
struct LogParamJsonForS3 {
  int64_t startTime = 0;  // local seconds
  int64_t endTime = 0;
  std::string region;
  std::string url;  // the whole upload URL
  std::string host;
  std::string signature;  // sent as "Authorization"
  std::string date;       // sent as "x-amz-date"
  std::string logLevel;
  std::string defaultLogLevel;
  std::string seq;
};

namespace logreport {
template <>
struct ColourRecordTraits<LogParamJsonForS3> {
  static Json::Value ToJson(const LogParamJsonForS3& w);
  static bool FromJson(const Json::Value& v, LogParamJsonForS3* w);
  static int64_t Start(const LogParamJsonForS3& w) { return w.startTime; }
  static int64_t End(const LogParamJsonForS3& w) { return w.endTime; }
  static const std::string& Level(const LogParamJsonForS3& w) { return w.logLevel; }
  static const std::string& DefaultLevel(const LogParamJsonForS3& w) { return w.defaultLogLevel; }
};
}  // namespace logreport

class LogReporterForS3 : public nskyz::av::IHttpClientSink,
                         public nskyz::av::CAsynCall,
                         public nskyz::av::CXPTimer {
 public:
  enum State : uint32_t {
    kIdle = 0,
    kFetching = 1,
    kUploadingLog = 3,
    kUploadingColour = 4,
  };
  // The reply level that marks an upload window (spelled so by the service).
  static constexpr const char* kUploadLevel = "LOG_LEVEL_NON-STANING";

  static LogReporterForS3* GetInstance();
  static void DestroyInstance();

  LogReporterForS3();
  ~LogReporterForS3() override;

  void SetAppInfo(std::string appId, std::string openId, std::string appVersion);
  void ReportLog();
  void TimerPoll();
  // Accepted and without effect.
  void LogReportInitiative(int32_t kind, uint64_t timeMs);
  void OnDownloadComplete(nskyz::av::IHttpClient* client, unsigned int result) override;
  void OnTimer(unsigned int id) override;

  void SetClock(logreport::NowFn now) { m_now = now ? now : logreport::SystemNowSeconds; }
  uint32_t ReporterState() const { return m_reporterState.load(); }
  uint64_t FetchIntervalMs() const { return m_fetchIntervalMs.load(); }
  nskyz::av::CXPTaskBase* Task() const { return m_task.GetTask(); }
  // Tests and fuzzing: handles a reply body as if the request of `state` had just succeeded, on the
  // calling thread (while nothing runs on the task).
  void HandleReply(uint32_t state, const unsigned char* data, unsigned int length);

  void DoReportLog();
  void DoTimerPoll();
  void DoLogReportInitiative(int32_t kind, uint64_t timeMs);
  void DoDownloadComplete(unsigned int result);

 private:
  bool OnTask() const;
  uint64_t NowMs() const { return m_now() * 1000; }

  void fetchLogReportInfo();
  void requestReportInfo(const std::string& url);
  bool ParseReturnValue(const Json::Value& root);
  void onFetchLogReportInfo(const unsigned char* data, unsigned int length);
  void FailToStart(const char* what);

  void reportLogInfo();
  std::string dealLogFile(uint32_t start, uint32_t end);
  void uploadLogFile(const LogParamJsonForS3& window);
  void onUploadLogFile(bool success);
  void deleteOldReportFile();

  void dealLogColourLocalConfig();
  void reportLogColourFile();
  void onUploadLogColourFile(bool success);
  // onUploadLogColourFile without going on to the next window.
  void CompleteColourUpload(bool success);

  nskyz::av::CXPTaskShared m_task{0};
  nskyz::av::AVHttpsClient* m_client = nullptr;  // one reference, released by the destructor
  logreport::NowFn m_now = logreport::SystemNowSeconds;

  logreport::AppInfoBox m_appInfo;
  std::string m_systemVersion = "unkown";
  std::string m_systemType;
  std::string m_archivePath;
  std::string m_currentSeq;
  std::list<LogParamJsonForS3> m_uploadWindows;
  std::list<LogParamJsonForS3> m_colourWindows;  // ended, waiting for their upload
  std::vector<std::string> m_zippedNames;
  std::atomic<uint32_t> m_reporterState{kIdle};
  std::atomic<uint64_t> m_fetchIntervalMs{logreport::kDefaultFetchIntervalMs};
  uint64_t m_lastFetchMs = 0;
};

KYZ_AC_CLASS(LogReporterForS3);
KYZ_AC_RECORD(LogReporterForS3, DoReportLog);
KYZ_AC_RECORD(LogReporterForS3, DoTimerPoll);
KYZ_AC_RECORD(LogReporterForS3, DoLogReportInitiative);
KYZ_AC_RECORD(LogReporterForS3, DoDownloadComplete);
