// Feeds arbitrary server bytes to the receive paths of both speech-recognition clients (the room's
// real-time channel and the voice messages' streaming client): the upgrade reply, WebSocket frames
// and the JSON results, in pieces of at most 512 bytes as the TCP channel delivers them. Half the
// inputs start after an accepted upgrade, so frames and results are reached. Results go to the
// main-thread queue, which is drained after each input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "fuzz_input.h"
#include "voicemsg/av_asr_channel.h"
#include "voicemsgmanager/ptt_socket_client.h"

using namespace nskyz::av;

namespace {

class QuietDelegate : public IAVCoreRoomMultiDelegate {
 public:
  void OnEnterRoomComplete(int, const std::string&) override {}
  void OnExitRoomComplete() override {}
  void OnRoomDisconnect(int, const std::string&) override {}
  void OnEndpointsUpdateInfo(int, const std::vector<std::string>&) override {}
  void OnDeviceStateChangedEvent(int, const std::string&, bool) override {}
  void OnRoomEvent(int, int, void* data) override {
    if (!data) __builtin_trap();
  }
  void OnDisableAudioIssue() override {}
};

class QuietResults : public IPTTHttpClientEvent {
 public:
  void OnFinish(const std::string&, int, const std::string&, const std::string&) override {}
};

const char kAccept[] =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: x\r\n\r\n";

// The input in pieces: a length byte (1 to 512 after scaling), then that many bytes.
template <class Feed>
void Deliver(const std::string& stream, kyz_fuzz::Reader& cut, Feed feed) {
  size_t at = 0;
  while (at < stream.size()) {
    const size_t piece = 1 + (static_cast<size_t>(cut.U16()) % 512);
    const size_t n = std::min(piece, stream.size() - at);
    feed(reinterpret_cast<const uint8_t*>(stream.data() + at), static_cast<int>(n));
    at += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = [] {
    MainThreadHelp::GetInstance()->Init();
    return true;
  }();
  (void)init;
  if (size < 1) return 0;
  const bool upgraded = (data[0] & 1) != 0;
  std::string stream(upgraded ? kAccept : "");
  stream.append(reinterpret_cast<const char*>(data + 1), size - 1);
  kyz_fuzz::Reader cut{data, size};

  AVASRChannel* channel = AVASRChannel::Create();
  QuietDelegate* delegate = new QuietDelegate();
  channel->SetManualKeepAlive(true);
  channel->setLogging((data[0] & 2) != 0);
  channel->setCallBack(delegate);
  Deliver(stream, cut, [&](const uint8_t* p, int n) { channel->Channel_OnRecv(p, n); });
  channel->Release();

  PTTSocketClient* client = PTTSocketClient::Create();
  QuietResults results;
  client->SetManualTimer(true);
  client->SetCallback(&results);
  kyz_fuzz::Reader cut2{data, size};
  Deliver(stream, cut2, [&](const uint8_t* p, int n) { client->Channel_OnRecv(p, n); });
  client->Release();

  while (!MainThreadHelp::GetInstance()->Poll()) {
  }
  delegate->Release();
  return 0;
}
