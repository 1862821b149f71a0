// Peer data another member sent, as the room object receives it (room event 405, sub-type 1): the
// text is any bytes; whatever it holds, it is parsed and handed on by its "eventID" or dropped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/log/log_writer.h"
#include "room/multi/av_room_multi_impl.h"
#include "signalling/records/kyz_c2c_data.h"

namespace {

// One room object for the whole run, without session, room information or delegate.
nskyz::av::AVRoomMultiImpl* Room() {
  static nskyz::av::AVRoomMultiImpl* room =
      new nskyz::av::AVRoomMultiImpl(nullptr, nullptr, nullptr, nullptr);
  return room;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nskyz::av::KYZ_C2CDATA received;
  received.u64SrcUin = 0xB2;
  received.data.assign(reinterpret_cast<const char*>(data), size);
  Room()->RoomLogic_OnRoomEvent(405, 1, &received);
  return 0;
}
