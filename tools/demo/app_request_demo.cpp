#include "app_request_demo.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "config/host_manager.h"
#include "config/im_channel.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/mainthread/main_thread_help.h"
#include "platform/http/url_settings.h"
#include "tools/testservice/app/app_packet.h"
#include "tools/testservice/app/app_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Receives the channel's outcome on the main thread, inside a Poll.
class AnswerSink : public nskyz::av::MultiVideoCsCmdCallback {
 public:
  void OnSuccess(const nskyz::av::CBIBuffer& data) override {
    done = true;
    ok = true;
    if (!data.IsEmpty()) body.assign(reinterpret_cast<const char*>(data.GetNativeBuf()), data.GetSize());
  }
  void OnError(int c, const std::string& m) override {
    done = true;
    code = c;
    message = m;
  }
  bool done = false;  // main thread only
  bool ok = false;
  int code = 0;
  std::string message;
  std::string body;
};

std::string EnterCommand() {
  nskyz::testservice::EnterRequestBody body;
  body.relationType = 6;
  body.timestamp = static_cast<uint32_t>(std::time(nullptr));
  body.tlvs[1] = std::string(1, '\x01');
  body.tlvs[4] = std::string(1, '\x07');
  body.tlvs[5] = std::string(1, '\x01');
  body.tlvs[11] = std::string("\x00\x00\x05\x78", 4);
  body.tlvs[12] = std::string(8, '\xFF');
  body.tlvs[14] = std::string(1, '\x00');
  body.tlvs[21] = std::string(1, '\x01');
  body.tlvs[36] = "demo-room";
  body.tlvs[37] = std::string(1, '\x01');
  body.requestIndex = 1;
  nskyz::testservice::AppRequestPacket packet;
  packet.headerWord2 = 462;
  packet.sequence = 1;
  packet.command = nskyz::testservice::kAppCommandEnter;
  packet.tinyId = 1234567;
  packet.roomId = 1001;
  packet.body = nskyz::testservice::BuildEnterRequestBody(body);
  return nskyz::testservice::BuildAppRequestPacket(packet);
}

}  // namespace

int RunAppRequestDemo() {
  nskyz::testservice::AppServer server;
  server.AddListener();
  server.AddListener();
  if (!server.Start()) {
    std::printf("app server: could not start the loopback service\n");
    return 1;
  }
  nskyz::testservice::EnterAnswer answer = server.GetEnterAnswer();
  answer.servers[0].port = 4000;
  server.SetEnterAnswer(answer);
  // The client trusts the service's own root, and the default region points at its two listeners.
  nskyz::platform::UrlSettings::SetTrustedRootsPem(server.RootPem());
  auto* settings = nskyz::av::UserConfigManager::GetInstance();
  settings->SetValue("Host.Default.App", server.HostPort(0));
  settings->SetValue("Host.Default.Retry", server.HostPort(1));
  nskyz::av::HostManager::GetInstance()->loadHostSettings();
  nskyz::av::AVContextStartParam start;
  start.sdk_app_id = 1400;
  start.app_id_at3rd = "1400";
  start.identifier = "1234567";
  nskyz::av::AVContextInfoInternal::SetStartParam(start);

  nskyz::av::IMChannel* channel = nullptr;
  if (!nskyz::av::IMChannel::GetInstance(&channel)) return 1;
  auto* sink = new AnswerSink();
  const std::string command = EnterCommand();
  nskyz::av::CBIBuffer payload;
  payload.CopyFrom(reinterpret_cast<const unsigned char*>(command.data()), static_cast<uint32_t>(command.size()));
  std::printf("app server: listening on %s and %s; sending command 0x01 (%zu bytes)\n", server.HostPort(0).c_str(),
              server.HostPort(1).c_str(), command.size());
  const auto sent = Clock::now();
  channel->MultiVideoAppRequest(channel, payload, sink, 1, false);

  int polls = 0;
  const auto deadline = sent + std::chrono::seconds(20);
  while (!sink->done && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
    polls++;
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  int result = 1;
  if (!sink->done) {
    std::printf("app server: no answer within 20 s\n");
  } else if (!sink->ok) {
    std::printf("app server: failed after %.1f ms: code %d \"%s\"\n", ms, sink->code, sink->message.c_str());
  } else {
    nskyz::testservice::AppRequestPacket head;
    nskyz::testservice::EnterAnswer got;
    std::string why;
    if (!nskyz::testservice::ParseEnterAnswerPacket(sink->body, head, got, why)) {
      std::printf("app server: the answer does not read: %s\n", why.c_str());
    } else {
      std::printf("app server: 0x%02X received in poll %d, %.1f ms after the call: result %u, room key \"%s\", "
                  "hash type %u\n",
                  head.command, polls, ms, got.result, got.roomKey.c_str(), got.hashType);
      for (const auto& s : got.servers) {
        std::printf("app server:   room server %u.%u.%u.%u:%u %s\n", s.address[0], s.address[1], s.address[2],
                    s.address[3], s.port, (s.flags & 1) ? "TCP" : "UDP");
      }
      result = head.command == nskyz::testservice::kAppCommandEnterAnswer ? 0 : 1;
    }
  }
  sink->Release();
  channel->Release();
  nskyz::platform::UrlSettings::SetTrustedRootsPem("");
  return result;
}
