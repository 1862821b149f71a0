// The room network processor's receive dispatch over arbitrary bytes, through a channel of the
// fuzzer's own: each input arrives as one received packet while a binary and a protocol-message
// command wait for replies (an odd first byte gives a binary input the waiting command's sequence
// and reply sub-command, so replies match); pushes are acknowledged, and a last byte 0xFF closes the
// channel, completing what waits, before the next input connects again.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <vector>

#include "fuzz_processor.h"
#include "signalling/framing/generic_cmd_codec.h"
#include "signalling/network/multi_room_network_impl.h"

using nskyz::av::multi::room::NetworkImpl;
using nskyz::av::multi::room::NetworkImplTestPeer;

namespace {

class AckingSink : public IDWKCsSink {
 public:
  void OnCsStateChanged(EDWKCS_STATE, EDWKCS_STATE) override {}
  void OnRecvScPush(tagScPushPacketRecv* push) override {
    tagScPushDataReply* ack = new tagScPushDataReply(static_cast<uint16_t>(push->wSubCmd + 1));
    if (processor) processor->ReplyScPush(push, ack, nullptr);
    ack->Release();
  }
  void OnRecvScPBPush(tagPBCmdPacket* push) override {
    tagScPushDataReply* ack = new tagScPushDataReply(static_cast<uint16_t>(push->dwSubCmd + 1));
    if (processor) processor->ReplyScPBPush(push, ack, nullptr);
    ack->Release();
  }
  void OnRecvStream(tagStreamPacket*, int*) override {}
  void OnRoomEvent(int, int, void*) override {}

  IDWKCsProcessor* processor = nullptr;  // the fuzzer's thread sets it once
};

class IgnoringCallback : public IDWKCsCmdCallback {
 public:
  void OnCallback(EDWKCALLBACK_RESULT, tagCsCmdDataSend*, tagCsCmdDataReply*) override {}
};

struct Rig {
  tagRoomInfo* room = nullptr;
  AckingSink* sink = nullptr;
  IgnoringCallback* callback = nullptr;
  ICoreCsProcessor* processor = nullptr;
};

Rig& TheRig() {
  static Rig* rig = [] {
    auto* r = new Rig();
    r->room = new tagRoomInfo();
    r->room->SetRoomID(1001);
    r->room->SetLocation(7);
    r->room->SetSelfTinyId(0x1122334455667788ull);
    const uint8_t sig[] = {0xAB, 0xCD};
    r->room->SetSignature(sig, 2);
    r->sink = new AckingSink();
    r->callback = new IgnoringCallback();
    tagRoomSvrInfo server;
    server.dwIp = 0x0100007F;
    server.wPort = 1;
    server.bTcp = 0;
    if (!ICoreCsProcessor::CreateInstance(r->room, &server, r->sink, &r->processor)) abort();
    r->sink->processor = r->processor;
    NetworkImplTestPeer::Run(static_cast<NetworkImpl*>(r->processor), [](NetworkImpl& self) {
      NetworkImplTestPeer::UseChannel(self, new kyz_fuzz::FuzzChannel());
    });
    return r;
  }();
  return *rig;
}

void Wait(Rig& rig, uint16_t sub, uint16_t replySub, bool pb) {
  tagCsCmdDataSend* send = new tagCsCmdDataSend();
  send->wSubCmd = sub;
  send->wReplySubCmd = replySub;
  auto* codec = new Cs0xXX_0xXX::CCmdCodec();
  const bool accepted = pb ? rig.processor->SendPBCsCmd(send, codec, false, rig.callback)
                           : rig.processor->SendCsCmd(send, codec, false, rig.callback);
  if (!accepted) delete codec;
  send->Release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kyz_fuzz::InitProcessorFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x20000) return 0;
  Rig& rig = TheRig();
  auto* processor = static_cast<NetworkImpl*>(rig.processor);
  if (processor->GetCsState() != EDWKCS_STATE_CONNECTED) processor->Connect();
  std::vector<uint8_t> packet(data, data + size);
  NetworkImplTestPeer::Run(processor, [&](NetworkImpl& self) {
    Wait(rig, 0x0B, 0x0C, false);
    Wait(rig, 0x403, 0x404, true);
    if ((packet[0] & 1) && size >= 9) {
      const uint32_t seq = NetworkImplTestPeer::PendingSeq(self, 0x0C);
      packet[0] = 0x02;
      packet[3] = 0;
      packet[4] = 0;
      packet[5] = static_cast<uint8_t>(seq >> 8);
      packet[6] = static_cast<uint8_t>(seq);
      packet[7] = 0x00;
      packet[8] = 0x0C;
    }
    NetworkImplTestPeer::Recv(self, packet.data(), packet.size());
    if (data[size - 1] == 0xFF) NetworkImplTestPeer::Close(self);
    rig.processor->RemoveCsCmdCallback(rig.callback);
  });
  return 0;
}
