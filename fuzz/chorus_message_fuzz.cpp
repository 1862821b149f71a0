// Chorus messages another member sent, as the room object receives them (peer data with "eventID"
// 0): the first byte picks the chorus the object is in (none, inviting, invited, accepted) and the
// sender, the rest is the message text. Whatever it holds, the message is taken or dropped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "room/multi/av_room_multi_impl.h"
#include "signalling/records/kyz_c2c_data.h"

namespace {

// A room object without session or delegate whose chorus timer and routes go nowhere.
class FuzzRoom : public nskyz::av::AVRoomMultiImpl {
 public:
  FuzzRoom() : AVRoomMultiImpl(nullptr, nullptr, nullptr, nullptr) {}
  int SetServerAudioRoute(nskyz::av::IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE, std::list<std::string>&,
                          nskyz::av::IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE, std::list<std::string>&, int) override {
    return 0;
  }
  int GetServerAudioRoute(nskyz::av::IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE&, std::list<std::string>&,
                          nskyz::av::IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE&, std::list<std::string>&) override {
    return 0;
  }

 protected:
  void RunChorusTimer(bool) override {}
  ~FuzzRoom() override = default;
};

const char* const kInvitation = "{\"eventID\":0,\"chorusStatus\":3,\"UUID\":77}";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  AVScopePtr<FuzzRoom> holder;
  holder.Attach(new FuzzRoom());
  FuzzRoom* room = holder.get();
  const uint8_t mode = data[0];
  nskyz::av::KYZ_C2CDATA received;
  received.u64SrcUin = 0xB2;
  received.u64Value5 = mode >> 4;
  if ((mode & 3) == 1) {
    room->StartChorus("178");
    room->OnChorusAudioRouteEvent(nskyz::av::AVRoomMultiImpl::kChorusRouteStart, 0, "");
  } else if ((mode & 3) >= 2) {
    nskyz::av::KYZ_C2CDATA invitation = received;
    invitation.data = kInvitation;
    room->RoomLogic_OnRoomEvent(405, 1, &invitation);
    if ((mode & 3) == 3) room->StartChorusVocalAccompaniment("178");
  }
  if (mode & 4) received.u64SrcUin = 0xB3;
  received.data.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  room->RoomLogic_OnRoomEvent(405, 1, &received);
  room->OnChorusTimerOnMainThread(nullptr);
  return 0;
}
