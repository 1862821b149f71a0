/*
 * Runs one configuration update twice against a private log folder, which also holds the cache,
 * and turns the pair of status codes into an exit code. RunTarnUpdateDemo sets up the folder and
 * the loopback service, then calls RunOnce with the service up and again after stopping it. Each
 * RunOnce builds a new control, hands it a StatusSink and polls this thread until the sink is
 * marked done or 20 seconds pass. The order matters: the second run relies on what the first left
 * in the folder, so the folder and client settings stay in place until both have finished.
 */
#include "tarn_update_demo.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app_request_demo.h"
#include "config/av_config_value.h"
#include "config/av_core_cloud_tarn_engine_ctrl.h"
#include "foundation/adapter/av_callback.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_scope_ptr.h"
#include "tools/testservice/app/app_server.h"
#include "tools/testservice/app/client_setup.h"
#include "tools/testservice/app/tarn_service.h"

namespace {

using Clock = std::chrono::steady_clock;
using nskyz::av::AVConfigValue;
using nskyz::av::AVCoreCloudTarnEngineCtrl;

// Receives the status bits on the main thread, inside a Poll.
class StatusSink : public nskyz::av::AVCallback {
 public:
  void OnComplete(int code, const std::string&) override {
    status = code;
    done = true;
  }
  bool done = false;  // main thread only
  int status = 0;

 protected:
  ~StatusSink() override = default;
};

// Each bit is tested on its own, so a read part and a download part can be joined, while a status
// with none of these bits gives an empty text.
std::string Describe(int status) {
  std::string text;
  if (status & nskyz::av::kTarnReadOk) text += "read ok";
  if (status & nskyz::av::kTarnReadFailed) text += "read failed";
  if (status & nskyz::av::kTarnUpdateOk) text += ", downloaded";
  if (status & nskyz::av::kTarnUpdateFailed) text += ", download failed";
  return text;
}

// A member that is not held as Int32 yields -1, which the report line prints like any other
// figure.
int Member(const AVConfigValue& object, const char* name) {
  const AVConfigValue v = object.GetMember(name);
  return v.type == nskyz::av::AVConfigValueType_Int32 ? v.AsInt32() : -1;
}

// One start: a control, its update sequence polled to its end, the figures it then serves.
int RunOnce(const char* label) {
  AVCoreCloudTarnEngineCtrl* raw = nullptr;
  nskyz::av::AVContextStartParam param;
  param.sdk_app_id = nskyz::testservice::kSampleAppId;
  param.account_type = "0";
  param.app_id_at3rd = std::to_string(nskyz::testservice::kSampleAppId);
  param.identifier = nskyz::testservice::kSampleIdentifier;
  if (!AVCoreCloudTarnEngineCtrl::CreateInstance(param, &raw)) return -1;
  AVScopePtr<AVCoreCloudTarnEngineCtrl> control;
  control.Attach(raw);
  AVScopePtr<StatusSink> sink;
  sink.Attach(new StatusSink());
  const auto started = Clock::now();
  control->TryUpdateParamOnlyOnce(sink.get());
  int polls = 0;
  // The callback runs inside Poll on this thread, so a blocking wait here would never see it; for
  // the same reason done needs no lock.
  while (!sink->done && Clock::now() < started + std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
    // Counted after Poll returns, so an outcome delivered by the very first Poll is reported as
    // "poll 1".
    polls++;
  }
  if (!sink->done) {
    std::printf("tarn %s: no outcome within 20 s\n", label);
    return -1;
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  const AVConfigValue audio = control->GetRoleAudioValue(control->MatchRoleName(1));
  std::printf(
      "tarn %s: status 0x%04X (%s) in poll %d, %.1f ms after the call; role \"%s\" audio %d Hz, %d kbps\n",
      label, sink->status, Describe(sink->status).c_str(), polls, ms, control->MatchRoleName(1).c_str(),
      Member(audio, "sample_rate"), Member(audio, "kbps"));
  // Released explicitly so that the control is let go before the worker is drained; left to the
  // scope's end, it would go afterwards.
  control.reset();
  DrainWorker();
  return sink->status;
}

}  // namespace

int RunTarnUpdateDemo() {
  // The cache goes to the log folder: a private one for the demo's run.
  char folder[] = "/tmp/kyz_demo_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  LogWriter* log = LogWriter::GetInstance();
  const std::string previousLogDir = log->GetLogFileDir();
  log->SetLogPath(folder);

  nskyz::testservice::AppServer server;
  server.AddListener();
  server.AddListener();
  if (!server.Start()) {
    std::printf("tarn: could not start the loopback service\n");
    return 1;
  }
  nskyz::testservice::ServeTarn(server, 200, nskyz::testservice::SampleTarnDocument(5, "0x4"));
  nskyz::testservice::PointClientAt(server);
  std::printf("tarn: the loopback service answers GET %s on %s\n", nskyz::testservice::kTarnPath,
              server.HostPort(0).c_str());

  const int first = RunOnce("start 1");
  const auto requests = server.Requests();
  if (!requests.empty())
    std::printf("tarn:   the service was asked %s?%s\n", requests[0].path.c_str(), requests[0].query.c_str());
  const std::string cache = std::string(folder) + "/av_control_config_" +
                            std::to_string(nskyz::testservice::kSampleAppId) + ".config";
  struct stat st;
  // Only informative: if no file has this name the line is left out and the exit code is
  // unchanged.
  if (stat(cache.c_str(), &st) == 0) {
    std::printf("tarn:   cache %s: %lld bytes\n", cache.c_str(), static_cast<long long>(st.st_size));
  }
  server.Stop();
  const int second = RunOnce("start 2, service stopped");

  nskyz::testservice::ResetClientSettings();
  // Done before the removal below, so that the log has moved back to its earlier folder, if it had
  // one, when this one is deleted.
  if (!previousLogDir.empty()) log->SetLogPath(previousLogDir);
  if (std::system(("rm -rf '" + std::string(folder) + "'").c_str()) != 0)
    std::printf("tarn: %s stays\n", folder);
  // Both codes must match exactly; the -1 of a failed or timed-out run matches neither, so it
  // gives 1.
  return first == 0x0101 && second == 0x0102 ? 0 : 1;
}
