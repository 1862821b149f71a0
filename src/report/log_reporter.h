// log_reporter.h: the log uploader of every region but the S3 ones. At start and then every fetch
// interval (30 minutes unless the service names another) it asks the log service, with a signed
// request, whether logs are wanted; for each upload window of the reply it zips the log files of the
// window's local days and uploads the archive to the object storage the window names, then removes
// the archive. The same reply carries colouring windows, which raise the file log level while they
// are open and have their logs uploaded, and then deleted, once they have ended. After a change of the
// log folder it asks the initiative endpoint for one window of the last seven days.
// Threads:
// - any thread: GetInstance, SetAppInfo (the context calls it right before ReportLog), and the
//   entry points ReportLog, TimerPoll, LogReportInitiative, LogReportInitiativeForLogPathChange and
//   OnDownloadComplete, which move themselves to the task;
// - the task ("sdk_task_default"): everything else, and every member but the app info, which is
//   kept under its own lock because a later start may set it while the task uploads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "config/av_https_client.h"
#include "report/log_colour_config.h"
#include "report/log_report_util.h"
#include "report/log_reporter_base.h"

// One upload window of a reply.
struct LogParamJson {
  uint32_t logStartTime = 0;  // local seconds
  uint32_t logEndTime = 0;
  std::string seq;
  std::string host;  // the upload URL is host followed by path
  std::string authorization;
  std::string path;
};

// One colouring window, as kept in the colouring file.
struct LogColourParamJson {
  uint32_t logStartTime = 0;
  uint32_t logEndTime = 0;  // open while start <= now < end
  std::string seq;
  std::string host;
  std::string authorization;
  std::string path;
  std::string logLevel;         // applied while open
  std::string defaultLogLevel;  // the file level when the window arrived, restored after it
};

namespace logreport {
template <>
struct ColourRecordTraits<LogColourParamJson> {
  static Json::Value ToJson(const LogColourParamJson& w);
  static bool FromJson(const Json::Value& v, LogColourParamJson* w);
  static int64_t Start(const LogColourParamJson& w) { return w.logStartTime; }
  static int64_t End(const LogColourParamJson& w) { return w.logEndTime; }
  static const std::string& Level(const LogColourParamJson& w) { return w.logLevel; }
  static const std::string& DefaultLevel(const LogColourParamJson& w) { return w.defaultLogLevel; }
};
}  // namespace logreport

class LogReporter : public logreport::ReporterBase<LogReporter, LogParamJson, LogColourParamJson> {
 public:
  enum State : uint32_t {
    kIdle = 0,
    kFetching = 1,
    kFetchingInitiative = 2,
    kUnused = 3,
    kUploadingLog = 4,
    kUploadingColour = 5,
  };

  // The process's uploader comes from GetInstance; tests make their own.
  LogReporter() = default;
  ~LogReporter() override;

  void ReportLog();
  void TimerPoll();
  // Accepted and without effect (the audio-control facade calls it when a device is enabled).
  void LogReportInitiative(int32_t kind, uint64_t timeMs);
  void LogReportInitiativeForLogPathChange();
  void OnDownloadComplete(nskyz::av::IHttpClient* client, unsigned int result) override;

  // Tests and fuzzing: handles a reply body as if the request of `state` had just succeeded, on the
  // calling thread (while nothing runs on the task).
  void HandleReply(uint32_t state, const unsigned char* data, unsigned int length);

  // The bodies the entry points run on the task (public for the call records).
  void DoLogPathChange();
  void DoDownloadComplete(unsigned int result);

 private:
  friend class logreport::ReporterBase<LogReporter, LogParamJson, LogColourParamJson>;

  // Report-info exchange.
  void fetchLogReportInfoInitiative();
  void checkLogReportForLogPathChange();
  bool SendReportInfoRequest(const std::string& url);
  void onFetchLogReportInfo(const unsigned char* data, unsigned int length);
  void onFetchLogReportInfoInitiative(const unsigned char* data, unsigned int length);

  // Both window types name their upload by host and path, with an authorization.
  template <class W>
  static std::string UploadUrl(const W& w) {
    return w.host + w.path;
  }
  template <class W>
  static std::pair<uint32_t, uint32_t> Span(const W& w) {
    return {w.logStartTime, w.logEndTime};
  }
  template <class W>
  bool SendArchive(const W& w);
  void OnUploadsDone() { checkLogReportForLogPathChange(); }

  uint64_t m_lastInitiativeMs = 0;
  bool m_folderChanged = false;
  bool m_uploadsListed = false;
};

KYZ_AC_CLASS(LogReporter);
KYZ_AC_RECORD(LogReporter, DoReportLog);
KYZ_AC_RECORD(LogReporter, DoTimerPoll);
KYZ_AC_RECORD(LogReporter, DoLogReportInitiative);
KYZ_AC_RECORD(LogReporter, DoLogPathChange);
KYZ_AC_RECORD(LogReporter, DoDownloadComplete);

// The context's start picks one of the two uploaders by region.
#include "report/log_reporter_for_s3.h"  // NOLINT(build/include_order)
