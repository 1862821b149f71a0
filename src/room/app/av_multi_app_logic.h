// av_multi_app_logic.h: the application-server logic of one room information record: it owns the
// request channel and the current command 0x01 job, and offers entering, switching and redirecting
// to the core context and the room object.
// Threads: the host's main thread. Counted; made by the core context for each enter request.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/obj/av_object.h"
#include "room/app/enter_room_callback.h"
#include "room/info/av_room_multi_info.h"
#include "transport/binary/bi_buf.h"

namespace nskyz {
namespace av {

class ChangeAuthorityCallback;

class AVMultiAppLogic : public AVObject {
 public:
  // A new logic (one reference) in *out; false for a null out.
  static bool CreateInstance(AVRoomMultiInfo* roomInfo, AVMultiAppLogic** out);

  // Starts a new job for entering: false while the current job has a send in flight, or when the
  // job refuses; on success the previous job reports nothing more.
  virtual bool EnterRoom(multi::app::EnterRoomCallback* cb) = 0;
  // Forwarded to the current job; false before the first accepted EnterRoom.
  virtual bool SwitchRoom(tag_bi_buf& authBuffer, const std::string& roomId, bool micFlag,
                          multi::app::EnterRoomCallback* cb) = 0;
  virtual bool Redirect(tag_bi_buf& authBuffer, multi::app::EnterRoomCallback* cb) = 0;
  // Always false; nothing is sent.
  virtual bool ChangeAuthority(uint64_t authBits, const tag_bi_buf& authBuffer,
                               ChangeAuthorityCallback* cb) = 0;

 protected:
  ~AVMultiAppLogic() override = default;
};

}  // namespace av
}  // namespace nskyz
