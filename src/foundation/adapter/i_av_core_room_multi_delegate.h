// i_av_core_room_multi_delegate.h: the room delegate interface the room client reports through.
// Threads: the room client calls it on its own threads; AVRoomCallbackOnMainThreadProxy moves the
// enter completion to the main thread.
#pragma once

#include <string>
#include <vector>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class IAVCoreRoomMultiDelegate : public AVObject {
 public:
  virtual void OnEnterRoomComplete(int result, const std::string& message) = 0;
  virtual void OnExitRoomComplete() = 0;
  virtual void OnRoomDisconnect(int result, const std::string& message) = 0;
  virtual void OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) = 0;
  virtual void OnDeviceStateChangedEvent(int type, const std::string& id, bool on) = 0;
  virtual void OnRoomEvent(int type, int subType, void* data) = 0;
  virtual void OnDisableAudioIssue() = 0;

 protected:
  ~IAVCoreRoomMultiDelegate() override = default;
};

}  // namespace av
}  // namespace nskyz
