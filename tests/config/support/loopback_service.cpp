#include "config/support/loopback_service.h"

#include "config/host_manager.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/mainthread/main_thread_help.h"
#include "platform/http/url_settings.h"
#include "tools/testservice/app/app_packet.h"

namespace kyz_test {

void ReportRecorder::SetNodeInternal(int type, int path, int node, int64_t value) {
  (void)type;
  std::lock_guard<std::mutex> g(m_mu);
  m_nodes.push_back({path, node, value});
}

void ReportRecorder::Mark01Begin() {
  std::lock_guard<std::mutex> g(m_mu);
  m_begins++;
}

void ReportRecorder::Mark01End() {
  std::lock_guard<std::mutex> g(m_mu);
  m_ends++;
}

void ReportRecorder::SetPublicIp(const std::string& ip) {
  std::lock_guard<std::mutex> g(m_mu);
  m_ip = ip;
}

std::string ReportRecorder::GetPublicIp() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_ip;
}

std::vector<ReportRecorder::Node> ReportRecorder::Nodes() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_nodes;
}

int ReportRecorder::Marks(bool begin) {
  std::lock_guard<std::mutex> g(m_mu);
  return begin ? m_begins : m_ends;
}

void ReportRecorder::Clear() {
  std::lock_guard<std::mutex> g(m_mu);
  m_nodes.clear();
  m_begins = 0;
  m_ends = 0;
}

ReportRecorder& Reports() {
  static ReportRecorder* recorder = [] {
    auto* r = new ReportRecorder();
    nskyz::av::AVReportHook::Install(r);
    return r;
  }();
  return *recorder;
}

LoopbackService::LoopbackService() {
  nskyz::av::MainThreadHelp::GetInstance()->Init();
  Reports().Clear();
  m_server.AddListener(nskyz::testservice::HttpsServer::kTrusted);
  m_server.AddListener(nskyz::testservice::HttpsServer::kTrusted);
  m_started = m_server.Start();
  nskyz::platform::UrlSettings::SetTrustedRootsPem(m_server.RootPem());
  nskyz::platform::UrlSettings::SetRequestObserver([this](const nskyz::platform::UrlRequest& r) {
    std::lock_guard<std::mutex> g(m_mu);
    m_seen.push_back(r);
  });
  auto* settings = nskyz::av::UserConfigManager::GetInstance();
  settings->SetValue("Host.Default.App", AppHost());
  settings->SetValue("Host.Default.Retry", RetryHost());
  nskyz::av::HostManager::GetInstance()->loadHostSettings();
  nskyz::av::HostManager::GetInstance()->setRegion("DEFAULT");
  nskyz::av::AVContextStartParam param;
  param.sdk_app_id = kTestAppId;
  param.account_type = "0";
  param.app_id_at3rd = std::to_string(kTestAppId);
  param.identifier = kTestIdentifier;
  param.open_id = "open1";
  nskyz::av::AVContextInfoInternal::SetStartParam(param);
}

LoopbackService::~LoopbackService() {
  m_server.Stop();
  nskyz::platform::UrlSettings::SetRequestObserver(nullptr);
  nskyz::platform::UrlSettings::SetTrustedRootsPem("");
  auto* settings = nskyz::av::UserConfigManager::GetInstance();
  settings->ClearValue("Host.Default.App");
  settings->ClearValue("Host.Default.Retry");
  nskyz::av::HostManager::GetInstance()->loadHostSettings();
}

std::vector<nskyz::platform::UrlRequest> LoopbackService::Seen() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_seen;
}

void LoopbackService::ClearSeen() {
  std::lock_guard<std::mutex> g(m_mu);
  m_seen.clear();
}

std::string EnterRequestPacket(uint16_t sequence) {
  using nskyz::testservice::AppRequestPacket;
  using nskyz::testservice::EnterRequestBody;
  EnterRequestBody body;
  body.relationType = 6;
  body.timestamp = 0x65F1A2B3;
  body.tlvs[1] = std::string(1, '\x01');
  body.tlvs[4] = std::string(1, '\x07');
  body.tlvs[5] = std::string(1, '\x01');
  body.tlvs[11] = std::string("\x00\x00\x05\x78", 4);
  body.tlvs[12] = std::string(8, '\xFF');
  body.tlvs[14] = std::string(1, '\x00');
  body.tlvs[15] = "\xAA\xBB\xCC";
  body.tlvs[21] = std::string(1, '\x01');
  body.tlvs[22] = std::string("\x00\x01\x02\x03", 4);
  body.tlvs[36] = "123";
  body.tlvs[37] = std::string(1, '\x01');
  body.tlvs[38] = "open1";
  body.requestIndex = 1;
  AppRequestPacket packet;
  packet.headerWord2 = 462;
  packet.sequence = sequence;
  packet.command = 1;
  packet.tinyId = 1234;
  packet.roomKey = "abc";
  packet.roomId = 1001;
  packet.body = nskyz::testservice::BuildEnterRequestBody(body);
  return nskyz::testservice::BuildAppRequestPacket(packet);
}

}  // namespace kyz_test
