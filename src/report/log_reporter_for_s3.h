// log_reporter_for_s3.h: the log uploader of the S3 regions ("AWS", "AWS_TEST"). The same cycle as
// LogReporter, with a GET for the report-info request, a flat reply describing one window with its
// S3 upload parameters, and the archive sent with a signed PUT. A reply window whose "logLevel" is
// "LOG_LEVEL_NON-STANING" is an upload window; any other level makes it a colouring window. No
// initiative request: a change of the log folder starts nothing here.
// Threads: as LogReporter: GetInstance and SetAppInfo on the caller's thread, the entry points move
// themselves to the task ("sdk_task_default"), where everything else runs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "config/av_https_client.h"
#include "report/log_colour_config.h"
#include "report/log_report_util.h"
#include "report/log_reporter_base.h"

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

class LogReporterForS3
    : public logreport::ReporterBase<LogReporterForS3, LogParamJsonForS3, LogParamJsonForS3> {
 public:
  enum State : uint32_t {
    kIdle = 0,
    kFetching = 1,
    kUploadingLog = 3,
    kUploadingColour = 4,
  };
  // The reply level that marks an upload window (spelled so by the service).
  static constexpr const char* kUploadLevel = "LOG_LEVEL_NON-STANING";

  LogReporterForS3() = default;
  ~LogReporterForS3() override;

  void ReportLog();
  void TimerPoll();
  // Accepted and without effect.
  void LogReportInitiative(int32_t kind, uint64_t timeMs);
  void OnDownloadComplete(nskyz::av::IHttpClient* client, unsigned int result) override;

  // Tests and fuzzing: handles a reply body as if the request of `state` had just succeeded, on the
  // calling thread (while nothing runs on the task).
  void HandleReply(uint32_t state, const unsigned char* data, unsigned int length);

  void DoDownloadComplete(unsigned int result);

 private:
  friend class logreport::ReporterBase<LogReporterForS3, LogParamJsonForS3, LogParamJsonForS3>;

  bool SendReportInfoRequest(const std::string& url);
  void onFetchLogReportInfo(const unsigned char* data, unsigned int length);

  static std::string UploadUrl(const LogParamJsonForS3& w) { return w.url; }
  static std::pair<uint32_t, uint32_t> Span(const LogParamJsonForS3& w) {
    return {static_cast<uint32_t>(w.startTime), static_cast<uint32_t>(w.endTime)};
  }
  bool SendArchive(const LogParamJsonForS3& w);
  void OnUploadsDone() {}
};

KYZ_AC_CLASS(LogReporterForS3);
KYZ_AC_RECORD(LogReporterForS3, DoReportLog);
KYZ_AC_RECORD(LogReporterForS3, DoTimerPoll);
KYZ_AC_RECORD(LogReporterForS3, DoLogReportInitiative);
KYZ_AC_RECORD(LogReporterForS3, DoDownloadComplete);
