// av_room_multi_delegate_csharp.h: the room delegate of a C host's enter request: each room result
// and room event becomes a call of the function registered for it in g_RoomDelegate at that moment,
// with C values, and a JSON text only where the function takes one. A missing function drops the
// call (logged where the host would otherwise wonder).
// Threads: the host's main thread (the context facade moves every call there first).
#pragma once

#include <string>
#include <vector>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"

namespace nskyz {
namespace av {

class AVRoomMultiDelegateCSharp : public IAVCoreRoomMultiDelegate {
 public:
  static constexpr int kRoomTypeChangedSubType = 3;
  static constexpr int kDisableAudioEvent = 2000;
  static constexpr int kDisableAudioReason = 65536;

  AVRoomMultiDelegateCSharp() = default;

  void OnEnterRoomComplete(int result, const std::string& message) override;
  void OnExitRoomComplete() override;
  void OnRoomDisconnect(int result, const std::string& message) override;
  void OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) override;
  void OnDeviceStateChangedEvent(int type, const std::string& id, bool on) override;
  void OnRoomEvent(int type, int subType, void* data) override;
  void OnDisableAudioIssue() override;

 protected:
  ~AVRoomMultiDelegateCSharp() override = default;
};

}  // namespace av
}  // namespace nskyz
