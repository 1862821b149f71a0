// The room network processor's media path over arbitrary bytes, through a channel of the fuzzer's
// own: each input is one packet from the server. The first byte picks how it is framed: raw as it
// is, or its remaining bytes as the body of a version 1 or 2 reliable-UDP packet or a stream packet
// of the sub-command the second byte picks (acknowledgements, media of any version, loss requests,
// data-out reports); a set high bit first starts the reliable-UDP sender with packets waiting, so
// that acknowledgements find something to settle. After each packet the clock moves and the
// delivery timer and the sender's timers run.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <vector>

#include "fuzz_processor.h"
#include "signalling/framing/dwk_stream_packet_codec.h"
#include "signalling/network/multi_room_network_impl.h"

using nskyz::av::multi::room::NetworkImpl;
using nskyz::av::multi::room::NetworkImplTestPeer;

namespace {

// Reports an audio delay for audio, keeps nothing.
class DelaySink : public IDWKCsSink {
 public:
  void OnCsStateChanged(EDWKCS_STATE, EDWKCS_STATE) override {}
  void OnRecvScPush(tagScPushPacketRecv*) override {}
  void OnRecvScPBPush(tagPBCmdPacket*) override {}
  void OnRecvStream(tagStreamPacket* packet, int* audioDelay) override {
    if (audioDelay != nullptr) *audioDelay = static_cast<int>(packet->dwSeq % 400);
  }
  void OnRoomEvent(int, int, void*) override {}
};

uint64_t g_now = 1000000;
uint64_t ReadNow(void*) { return g_now; }

constexpr uint64_t kSelf = 0x1122334455667788ull;
constexpr uint16_t kSubCmds[] = {0xA2,  0xA4,  0xA6,  0xA8,  0xAA,  0x1A2, 0x1A4,
                                 0x1A6, 0x1A8, 0x1AA, 0x1F4, 0x1F8, 0x18};

struct Rig {
  tagRoomInfo* room = nullptr;
  DelaySink* sink = nullptr;
  ICoreCsProcessor* processor = nullptr;
};

Rig& TheRig() {
  static Rig* rig = [] {
    auto* r = new Rig();
    r->room = new tagRoomInfo();
    r->room->SetRoomID(1001);
    r->room->SetLocation(7);
    r->room->SetSelfTinyId(kSelf);
    r->room->SetTickSource(nskyz::av::TickSource{&ReadNow, nullptr});
    r->sink = new DelaySink();
    tagRoomSvrInfo server;
    server.dwIp = 0x0100007F;
    server.wPort = 1;
    server.bTcp = 0;
    if (!ICoreCsProcessor::CreateInstance(r->room, &server, r->sink, &r->processor)) abort();
    NetworkImplTestPeer::Run(static_cast<NetworkImpl*>(r->processor), [](NetworkImpl& self) {
      NetworkImplTestPeer::UseChannel(self, new kyz_fuzz::FuzzChannel());
    });
    r->processor->Connect();
    return r;
  }();
  return *rig;
}

template <class Codec, class Record>
std::vector<uint8_t> Frame(Record* record) {
  Codec codec;
  nskyz::av::CBIBuffer out;
  if (!codec.CodeST(record, out)) return {};
  return std::vector<uint8_t>(out.GetNativeBuf(), out.GetNativeBuf() + out.GetSize());
}

std::vector<uint8_t> Packet(const uint8_t* data, size_t size) {
  const uint8_t how = data[0] & 0x03;
  if (how == 0 || size < 2) return std::vector<uint8_t>(data + 1, data + size);
  const uint16_t sub = kSubCmds[data[1] % (sizeof kSubCmds / sizeof kSubCmds[0])];
  const uint8_t* body = data + 2;
  const int n = static_cast<int>(size - 2);
  if (sub == 0x18) {
    nskyz::av::CScopePtr<tagStreamPacket> p;
    p.Attach(new tagStreamPacket());
    p->dwSeq = size;
    p->wSubCmd = sub;
    p->ddwTinyId = data[1];
    p->dwRoomId = 1001;
    p->bufBody.assign(body, n);
    return Frame<CDWKStreamPacketCodec>(p.Get());
  }
  if (sub < 0x100) {
    nskyz::av::CScopePtr<UDTCodecBaseEncode> p;
    p.Attach(new UDTCodecBaseEncode());
    p->dwSeq = size;
    p->wSubCmd = sub;
    p->dwTinyId = data[1];
    p->dwRoomId = 1001;
    p->bufBody.assign(body, n);
    return Frame<UDTCodecBase>(p.Get());
  }
  nskyz::av::CScopePtr<UDTCodecBaseEncode_V2> p;
  p.Attach(new UDTCodecBaseEncode_V2());
  p->dwSeq = size;
  p->wSubCmd = sub;
  p->ddwTinyId = data[1] & 0x0F;
  p->dwRoomId = 1001;
  p->cStreamType = n > 4 ? body[4] : 0;
  // Some of the input as the extension, the rest as the payload.
  const int ext = how == 3 && n > 4 ? body[0] % (n / 2 + 1) : 0;
  p->bufExt.assign(body, ext);
  p->bufBody.assign(body + ext, n - ext);
  return Frame<UDTCodecBase_V2>(p.Get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kyz_fuzz::InitProcessorFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x10000) return 0;
  Rig& rig = TheRig();
  auto* processor = static_cast<NetworkImpl*>(rig.processor);
  const std::vector<uint8_t> packet = Packet(data, size);
  if (data[0] & 0x80) {
    processor->CanStartUDT(true);
    processor->EnableUDTSend(true);
    const uint8_t media[24] = {1, 0, 0, 0, static_cast<uint8_t>(data[0] & 0x07), 1};
    for (int i = 0; i < 3; ++i) processor->SendStream(media, sizeof media, nullptr, 0, media[4]);
  } else if (data[0] & 0x40) {
    processor->EnableUDTSend(false);
  }
  NetworkImplTestPeer::Run(processor, [&](NetworkImpl& self) {
    if (!packet.empty()) NetworkImplTestPeer::Recv(self, packet.data(), packet.size());
    g_now += (data[0] & 0x20) ? 4001 : 10 + size % 50;
    NetworkImplTestPeer::Tick(self);
  });
  return 0;
}
