/*
 * Moves the client's process-wide settings to a loopback server and back, and builds a sample
 * command for requests. PointClientAt reads the server's ports, so the server must be started
 * first.
 */
#include "tools/testservice/app/client_setup.h"

#include "config/host_manager.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/user_config_manager.h"
#include "platform/http/url_settings.h"
#include "tools/testservice/app/app_packet.h"

namespace nskyz {
namespace testservice {

namespace {
constexpr const char* kAppHostSetting = "Host.Default.App";
constexpr const char* kRetryHostSetting = "Host.Default.Retry";
}  // namespace

void PointClientAt(const HttpsServer& server) {
  platform::UrlSettings::SetTrustedRootsPem(server.RootPem());
  auto* settings = av::UserConfigManager::GetInstance();
  settings->SetValue(kAppHostSetting, server.HostPort(0));
  // Port(1) is 0 when there is no second listener, and the retry host then falls back to listener
  // 0.
  settings->SetValue(kRetryHostSetting, server.HostPort(server.Port(1) ? 1 : 0));
  // Loaded only after both values are written, so the host manager does not work from the earlier
  // ones.
  av::HostManager::GetInstance()->loadHostSettings();
  av::HostManager::GetInstance()->setRegion("DEFAULT");
  av::AVContextStartParam param;
  param.sdk_app_id = kSampleAppId;
  param.account_type = "0";
  param.app_id_at3rd = std::to_string(kSampleAppId);
  param.identifier = kSampleIdentifier;
  param.open_id = "open1";
  av::AVContextInfoInternal::SetStartParam(param);
}

// Undoes the roots and the two hosts only; the region and the start parameters stay as
// PointClientAt left them.
void ResetClientSettings() {
  platform::UrlSettings::SetTrustedRootsPem("");
  auto* settings = av::UserConfigManager::GetInstance();
  settings->ClearValue(kAppHostSetting);
  settings->ClearValue(kRetryHostSetting);
  av::HostManager::GetInstance()->loadHostSettings();
}

std::string SampleEnterCommand(uint16_t sequence) {
  EnterRequestBody body;
  body.relationType = 6;
  body.timestamp = 0x65F1A2B3;
  body.tlvs[1] = std::string(1, '\x01');
  body.tlvs[4] = std::string(1, '\x07');
  body.tlvs[5] = std::string(1, '\x01');
  // The length is given because the value starts with zero bytes: built from the bare literal, the
  // string would end at the first one and be empty.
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
  packet.command = kAppCommandEnter;
  packet.tinyId = 1234;
  packet.roomKey = "abc";
  packet.roomId = 1001;
  // The body is serialised first because the packet carries it as finished bytes.
  packet.body = BuildEnterRequestBody(body);
  return BuildAppRequestPacket(packet);
}

}  // namespace testservice
}  // namespace nskyz
