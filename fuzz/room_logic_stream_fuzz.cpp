// Received media into a room logic in the room: each input is a run of packets, each from one of a
// few senders (so that known senders, repeated uuids and rewinds occur), with a media type the
// input picks (mostly audio, audio with a position and position packets), an arbitrary sender
// sequence, extension block and payload. Between packets the clock moves and the 500 ms check may
// run, so custom data also expires; the team, the team switch, the lists and the player's position
// change on the way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "fuzz_input.h"
#include "fuzz_room_sink.h"
#include "roomlogic/logic/dwk_room_logic.h"

namespace {

constexpr uint64_t kSelf = 0x1122334455667788ull;
constexpr uint32_t kRoom = 1001;
constexpr uint8_t kTypes[] = {1, 1, 1, 10, 10, 200, 200, 2, 7, 9};
constexpr uint64_t kSenders[] = {11, 12, 13, kSelf};

uint64_t g_now = 1000000;
uint64_t Now(void*) { return g_now; }

CDWKRoomLogic& TheLogic() {
  static CDWKRoomLogic* logic = [] {
    auto* l = new CDWKRoomLogic();
    l->SetTickSource(nskyz::av::TickSource{&Now, nullptr});
    tagRoomSvrInfo server;
    server.dwIp = 0x0100007F;
    server.wPort = 1;
    const uint8_t sig[] = {0xAB, 0xCD};
    auto* sink = new kyz_fuzz::NullRoomSink();
    if (!l->Create(kRoom, &server, 1, sig, sizeof sig, nullptr, sink)) abort();
    sink->Release();
    l->GetRoomInfo()->SetSelfTinyId(kSelf);
    l->SetRoomState(EDWKROOM_IN_ROOM);  // no processor: nothing goes out
    return l;
  }();
  return *logic;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The fuzzer's thread is the main thread: the events reach the sink at once.
  nskyz::av::MainThreadHelp::GetInstance()->Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x10000) return 0;
  CDWKRoomLogic& logic = TheLogic();
  kyz_fuzz::Reader in{data, size};
  while (in.n > 0) {
    const uint8_t control = in.U8();
    switch (control >> 5) {
      case 0:
        logic.SetTeamId(control & 3);
        break;
      case 1:
        logic.EnableTeam3DVoice((control & 1) != 0);
        break;
      case 2: {
        const std::string id = std::to_string(kSenders[control % 4]);
        if ((control & 8) != 0) {
          logic.AddSpatializerBlacklist(id.c_str());
        } else {
          logic.RemoveSameTeamSpatializer(id.c_str());
          logic.AddSameTeamSpatializer(id.c_str());
        }
        break;
      }
      case 3:
        g_now += in.U16();
        logic.OnTimer(CDWKRoomLogic::kCheckTimerId);
        break;
      case 4: {
        const int32_t position[3] = {static_cast<int16_t>(in.U16()), static_cast<int16_t>(in.U16()),
                                     static_cast<int16_t>(in.U16())};
        const float axis[3] = {1, 0, 0};
        logic.UpdateSelfPosition(position, axis, axis, axis);
        break;
      }
      default: {
        nskyz::av::CScopePtr<tagStreamPacket> p;
        p.Attach(new tagStreamPacket());
        p->ddwTinyId = kSenders[control % 4];
        p->dwSeq = in.U32();
        p->dwStreamCounter = in.U32();
        const size_t extLen = in.U8();
        const size_t bodyLen = in.U16() % 0x900;
        std::vector<uint8_t> ext(extLen);
        for (uint8_t& b : ext) b = in.U8();
        std::vector<uint8_t> body(bodyLen);
        for (uint8_t& b : body) b = in.U8();
        if (body.size() > 4) body[4] = kTypes[body[4] % sizeof kTypes];
        if (!ext.empty()) p->bufExt.assign(ext.data(), static_cast<int>(ext.size()));
        if (!body.empty()) p->bufBody.assign(body.data(), static_cast<int>(body.size()));
        int delay = 0;
        logic.CsSink_OnRecvStream(0, p.Get(), &delay);
        if (p->bufBody.len > body.size()) abort();  // a packet never grows
        break;
      }
    }
  }
  nskyz::av::MainThreadHelp::GetInstance()->Poll();
  return 0;
}
