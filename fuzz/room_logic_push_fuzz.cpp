// Server pushes into a room logic in the room, through its processor's receive path: each input is
// one push, binary or protocol-message, of a sub-command the input picks (mostly the handled ones)
// with the rest of the input as its body, so member pushes carry arbitrary counts, sequences and
// kinds of change, and QoS pushes arbitrary reliable-UDP parameters. Acknowledgements go to a
// channel that keeps nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "fuzz_input.h"
#include "fuzz_processor.h"
#include "roomlogic/base/i_dwk_room_sink.h"
#include "roomlogic/logic/dwk_room_logic.h"
#include "tools/testservice/room/room_pb_packet.h"
#include "tools/testservice/room/room_push_codec.h"

using nskyz::av::multi::room::NetworkImpl;
using nskyz::av::multi::room::NetworkImplTestPeer;

namespace {

// Set as the room's own id and also put in each push head, so the two match.
constexpr uint64_t kSelf = 0x1122334455667788ull;
constexpr uint32_t kRoom = 1001;
// Repeated entries are weights: 0x19 takes three of the eight places, and 0x11B below takes two of
// five.
constexpr uint16_t kBinary[] = {0x19, 0x19, 0x19, 0x23, 0x2D, 0x62, 0x7F, 0x2C};
constexpr uint32_t kPB[] = {0x11B, 0x11B, 0x14F, 0x199, 0x31F};

// Gives the room logic a sink to report to and ignores every event, so a run depends only on the
// logic's own handling.
class NullRoomSink : public IDWKRoomSink {
 public:
  void OnStateChanged(AVObject*, EDWKROOM_STATE, EDWKROOM_STATE) override {}
  void OnUserDelete(AVObject*, nskyz::av::bi_array*) override {}
  void OnUserInfoUpdate(AVObject*, nskyz::av::bi_array*) override {}
  void OnUserJoin(AVObject*, nskyz::av::bi_array*) override {}
  void OnUserPosChanged(AVObject*, nskyz::av::bi_array*) override {}
  void OnChangeAbilityOption(AVObject*, tagDWKAbilityOption*) override {}
  void OnHelloBegin(AVObject*, tagHelloSend*) override {}
  void OnHelloEnd(AVObject*, uint32_t, uint32_t) override {}
  void OnRecvQosPush(AVObject*, tagAudioControl*, tagVideoControl*, tagNetControl*) override {}
  void OnUserNetStateNotify(AVObject*, nskyz::av::bi_array*) override {}
  void OnSelfAudioBeSelected(AVObject*, uint8_t) override {}
  void OnRecvOtherScPush(AVObject*, tagScPushPacketRecv*) override {}
  void OnRecvStream(AVObject*, tagStreamPacket*) override {}
  void OnServerRefused(AVObject*, uint16_t, EDWKCSRET_CODE) override {}
  void OnConnectBreakup(AVObject*) override {}
  void OnConnectResume(AVObject*) override {}
  void OnServerKickOut(AVObject*, uint8_t) override {}
  void OnRecvIpRedirectScPush(AVObject*, const nskyz::av::xp::strutf8&, uint32_t, uint32_t) override {}
  void OnIpRedirectStatus(int, int) override {}
  void OnRoomSwitchStart() override {}
  void OnRoomSwitchStatus(int, uint32_t, int) override {}
  void OnNeedSyncAudioBanRequest() override {}
  void OnRoomEvent(AVObject*, int, int, void*) override {}
  void OnRoomTypeChanged(AVObject*, int, int) override {}
  void OnRoomUserUpdate(AVObject*, uint32_t, uint32_t, uint32_t) override {}
  void OnAudioStreamsNumUpdate(AVObject*) override {}
  void OnUinPositionChanged(uint64_t, float, float, float) override {}
  void OnSelfPositionChanged(const float*, const float*, const float*, const float*, uint32_t) override {}
};

// Lives for the whole process. The sequence rises by one per push across inputs, so a push is not
// mistaken for a repeat of an earlier one.
struct Rig {
  CDWKRoomLogic* logic = nullptr;
  NetworkImpl* processor = nullptr;  // the room logic holds it
  uint32_t seq = 0x10001;
};

// Builds the room once, on first use, and aborts if any part of it cannot be made. Later inputs
// meet the state that earlier ones left in the logic, so a failure may depend on more than the
// last input.
Rig& TheRig() {
  static Rig* rig = [] {
    auto* r = new Rig();
    r->logic = new CDWKRoomLogic();
    tagRoomSvrInfo server;
    server.dwIp = 0x0100007F;
    server.wPort = 1;
    server.bTcp = 0;
    const uint8_t sig[] = {0xAB, 0xCD};
    auto* sink = new NullRoomSink();
    if (!r->logic->Create(kRoom, &server, 1, sig, sizeof sig, nullptr, sink)) abort();
    // Drops the reference held here once Create has been given the sink.
    sink->Release();
    r->logic->GetRoomInfo()->SetSelfTinyId(kSelf);
    if (!r->logic->CreateCsProcessor(false, nullptr)) abort();
    r->processor = static_cast<NetworkImpl*>(r->logic->GetCsProcessor().get());
    // The fuzzer's channel has to be in place before Connect below, so that connecting uses it.
    NetworkImplTestPeer::Run(r->processor, [](NetworkImpl& self) {
      NetworkImplTestPeer::UseChannel(self, new kyz_fuzz::FuzzChannel());
    });
    r->processor->Connect();
    // Sets the state directly, without an enter command and its reply, so pushes meet a logic that
    // is already in the room.
    r->logic->SetRoomState(EDWKROOM_IN_ROOM);
    return r;
  }();
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kyz_fuzz::InitProcessorFuzzing();
  // The fuzzer's thread is the main thread: the poll after each input runs what was moved there.
  nskyz::av::MainThreadHelp::GetInstance()->Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x10000) return 0;
  Rig& rig = TheRig();
  kyz_fuzz::Reader in{data, size};
  // Reading the first byte moves the reader on, so the body copied next is the rest of the input;
  // a one-byte input gives an empty body.
  const uint8_t pick = in.U8();
  const std::vector<uint8_t> body(in.p, in.p + in.n);
  std::vector<uint8_t> packet;
  // Bit 0x80 chooses the framing and bit 0x40 a raw sub-command instead of one from the table. So
  // 0x05 sends binary 0x62, 0x45 sends binary 0x45, 0x84 (132, remainder 2) sends protocol-message
  // 0x14F and 0xC5 sends protocol-message 0xC5.
  if ((pick & 0x80) == 0) {
    const uint16_t sub = (pick & 0x40) != 0 ? static_cast<uint16_t>(pick) : kBinary[pick % 8];
    packet = nskyz::testservice::EncodeRoomPush(rig.seq++, sub, kSelf, kRoom, body);
  } else {
    nskyz::testservice::RoomPBHead head;
    head.seq = rig.seq++;
    head.subCmd = (pick & 0x40) != 0 ? static_cast<uint32_t>(pick) : kPB[pick % 5];
    head.tinyId = kSelf;
    head.roomId = kRoom;
    packet = nskyz::testservice::EncodeRoomPBPacket(head, body);
  }
  // An empty result means there is no packet to deliver; the sequence number has been used up all
  // the same.
  if (packet.empty()) return 0;
  // The packet is captured by reference, so Run must finish the call before this function returns.
  NetworkImplTestPeer::Run(rig.processor, [&](NetworkImpl& self) {
    NetworkImplTestPeer::Recv(self, packet.data(), packet.size());
  });
  // Runs what the push moved to the main thread before the input ends, so its effects, and any
  // crash in them, fall within the input that caused them.
  nskyz::av::MainThreadHelp::GetInstance()->Poll();
  return 0;
}
