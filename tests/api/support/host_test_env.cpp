#include "api/support/host_test_env.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "api/zkw_context_imp.h"
#include "config/host_manager.h"
#include "context/av_context_proxy.h"
#include "foundation/context/user_config_manager.h"
#include "support/unresolvable_host.h"
#include "tools/testservice/app/client_setup.h"
#include "tools/testservice/app/tarn_service.h"
#include "voicemsgaudio/voice_thread_helper.h"
#include "voicemsgmanager/ptt_manager.h"

namespace hosttest {

void PrintTo(const Event& event, std::ostream* os) {
  *os << event.id << " " << ::testing::PrintToString(event.text);
}

Json::Value ParseJson(const std::string& text) {
  Json::Value v;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors)) return Json::Value();
  return v;
}

void RecordingHostDelegate::DeliverEvent(int eventId, const char* json) {
  std::lock_guard<std::mutex> g(m_mu);
  m_events.push_back({eventId, json ? json : "(null)", kyz_test::OnMainThread(), kyz_test::InPoll()});
}

std::vector<Event> RecordingHostDelegate::Events() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_events;
}

size_t RecordingHostDelegate::Count() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_events.size();
}

std::vector<Event> RecordingHostDelegate::Take() {
  std::lock_guard<std::mutex> g(m_mu);
  std::vector<Event> out;
  out.swap(m_events);
  return out;
}

namespace {

constexpr const char* kVoiceHostSetting = "Host.Default.Voice";

// Until a recording the stop ended has closed its file, then what the voice thread still holds.
void DrainVoiceThread() {
  // A recording or playback a test left running ends here, so its queue is disposed before exit.
  nskyz::av::PTTManager::GetInstance()->StopRecord();
  nskyz::av::PTTManager::GetInstance()->StopPlay();
  const auto end = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
  while (nskyz::av::PTTManager::GetInstance()->IsRecording() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int i = 0; i < 3; ++i) {
    std::promise<void> done;
    if (!nskyz::av::VoiceThreadHelper::thread()->Post([&] { done.set_value(); })) return;
    done.get_future().wait_for(std::chrono::seconds(20));
  }
}

}  // namespace

HostTestEnv::HostTestEnv() {
  kyz_test::InitSchedTestProcess();
  m_server.AddListener(nskyz::testservice::HttpsServer::kTrusted);
  m_server.AddListener(nskyz::testservice::HttpsServer::kTrusted);
  EXPECT_TRUE(m_server.Start());
  nskyz::testservice::PointClientAt(m_server);
  // The voice-message host the sweeps reach is no host at all, and its lookup never leaves the
  // machine.
  nskyz::av::UserConfigManager::GetInstance()->SetValue(kVoiceHostSetting, kyz_test::kUnresolvableHost);
  nskyz::av::HostManager::GetInstance()->loadHostSettings();
  nskyz::testservice::ServeTarn(m_server, 200, nskyz::testservice::SampleTarnDocument(3));
  m_server.SetServiceAnswer("VideoCCSvc.opensdkhttp_emp", "not a configuration");
  sdk_match = true;
  DIVUVA_DEBUG = false;
  m_context = IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION);
  m_context->SetZKWDelegate(&m_delegate);
}

HostTestEnv::~HostTestEnv() {
  m_context->Uninit();
  m_context->SetZKWDelegate(nullptr);
  kyz_test::SettleMainAndWorker();
  // A voice message the stop ended finishes on the voice thread: its capture queue goes there.
  DrainVoiceThread();
  // The next test starts from a new facade, as a host's process would.
  nskyz::av::AVContextProxy::DestroyInstance();
  kyz_test::SettleMainAndWorker();
  m_server.Stop();
  kyz_test::SettleMainAndWorker();
  nskyz::testservice::ResetClientSettings();
  nskyz::av::UserConfigManager::GetInstance()->ClearValue(kVoiceHostSetting);
  nskyz::av::HostManager::GetInstance()->loadHostSettings();
  sdk_match = true;
}

int HostTestEnv::CountContaining(const std::string& text) {
  int n = 0;
  for (const kyz_test::LogLine& line : m_log.Lines()) {
    if (line.message.find(text) != std::string::npos) n++;
  }
  return n;
}

}  // namespace hosttest

namespace hosttest {

std::vector<std::string> HostTestEnv::Messages() {
  std::vector<std::string> out;
  for (const kyz_test::LogLine& line : m_log.Lines()) out.push_back(line.message);
  return out;
}

}  // namespace hosttest
