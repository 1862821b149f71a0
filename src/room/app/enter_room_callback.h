// enter_room_callback.h: the receiver of one enter, switch or redirect series of command 0x01: the
// room key and servers of the first answer that lists servers, or the failure that ended the series.
// Threads: called on the host's main thread. The arguments live only for the call; a receiver copies
// what it keeps.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/obj/av_object.h"
#include "room/info/av_room_multi_info.h"
#include "transport/binary/bi_buf.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

class EnterRoomCallback : public AVObject {
 public:
  // `result` is the packet's result as the server sent it; the receiver judges it.
  virtual void OnSuccess(int result, tag_bi_buf* roomKey, RoomServerInfo* servers, unsigned int count) = 0;
  virtual void OnError(int code, const std::string& errorInfo) = 0;

 protected:
  ~EnterRoomCallback() override = default;
};

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
