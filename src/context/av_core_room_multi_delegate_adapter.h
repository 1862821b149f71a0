// av_core_room_multi_delegate_adapter.h: the room delegate the context gives the room object. A
// disconnect reaches the host as an exit completion with its code and text, an exit as one with 0 and
// an empty text; the device-state notice is not the context's and is dropped.
// Threads: called on the room object's threads; the host methods move to the main thread themselves.
#pragma once

#include <string>
#include <vector>

#include "context/av_context_adapter.h"
#include "foundation/adapter/i_av_core_room_multi_delegate.h"

namespace nskyz {
namespace av {

template <class Host>
class AVCoreRoomMultiDelegateAdapter : public IAVCoreRoomMultiDelegate, public AVContextAdapterBase<Host> {
 public:
  AVCoreRoomMultiDelegateAdapter() = default;

  void OnEnterRoomComplete(int result, const std::string& message) override {
    this->Forward([&](Host* host) { host->OnEnterRoomComplete(result, message); });
  }
  void OnExitRoomComplete() override {
    this->Forward([&](Host* host) { host->OnExitRoomComplete(); });
  }
  void OnRoomDisconnect(int result, const std::string& message) override {
    this->Forward([&](Host* host) { host->OnExitRoomCompleteInternal(result, message); });
  }
  void OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) override {
    std::vector<std::string> copy(ids);
    this->Forward([&](Host* host) { host->OnEndpointsUpdateInfo(eventId, copy); });
  }
  void OnDeviceStateChangedEvent(int, const std::string&, bool) override {
    this->Forward([](Host*) {});
  }
  void OnRoomEvent(int type, int subType, void* data) override {
    this->Forward([&](Host* host) { host->OnRoomEvent(type, subType, data); });
  }
  void OnDisableAudioIssue() override {
    this->Forward([](Host* host) { host->OnDisableAudioIssue(); });
  }

 protected:
  ~AVCoreRoomMultiDelegateAdapter() override = default;
};

}  // namespace av
}  // namespace nskyz
