// av_core_room_multi_delegate.h: the room-callback holder: a room delegate bound to one host (the
// context facade) and one member function per room callback. A callback reaches its function while
// both the host and the function are set; Clear unbinds the host, so calls still queued reach nothing.
// Threads: the callbacks may come from any thread and call the host on that thread; bind and clear
// on the host's thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"

namespace nskyz {
namespace av {

template <class Host>
class AVCoreRoomMultiDelegate : public IAVCoreRoomMultiDelegate {
 public:
  struct Bindings {
    void (Host::*onEnterRoomComplete)(int, const std::string&) = nullptr;
    void (Host::*onExitRoomComplete)() = nullptr;
    void (Host::*onRoomDisconnect)(int, const std::string&) = nullptr;
    void (Host::*onEndpointsUpdateInfo)(int, const std::vector<std::string>&) = nullptr;
    void (Host::*onDeviceStateChangedEvent)(int, const std::string&, bool) = nullptr;
    void (Host::*onRoomEvent)(int, int, void*) = nullptr;
    void (Host::*onDisableAudioIssue)() = nullptr;
  };

  explicit AVCoreRoomMultiDelegate(Host* host) : m_host(host) {}

  void Bind(const Bindings& bindings) { m_bindings = bindings; }
  void Clear() { m_host.store(nullptr, std::memory_order_release); }

  void OnEnterRoomComplete(int result, const std::string& message) override {
    Call(m_bindings.onEnterRoomComplete, result, message);
  }
  void OnExitRoomComplete() override { Call(m_bindings.onExitRoomComplete); }
  void OnRoomDisconnect(int result, const std::string& message) override {
    Call(m_bindings.onRoomDisconnect, result, message);
  }
  void OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) override {
    const std::vector<std::string> copy(ids);
    Call(m_bindings.onEndpointsUpdateInfo, eventId, copy);
  }
  void OnDeviceStateChangedEvent(int type, const std::string& id, bool on) override {
    const std::string copy(id);
    Call(m_bindings.onDeviceStateChangedEvent, type, copy, on);
  }
  void OnRoomEvent(int type, int subType, void* data) override {
    Call(m_bindings.onRoomEvent, type, subType, data);
  }
  void OnDisableAudioIssue() override { Call(m_bindings.onDisableAudioIssue); }

 protected:
  ~AVCoreRoomMultiDelegate() override = default;

 private:
  template <class Method, class... A>
  void Call(Method method, A&&... args) {
    Host* host = m_host.load(std::memory_order_acquire);
    if (host && method) (host->*method)(std::forward<A>(args)...);
  }

  std::atomic<Host*> m_host;  // not counted; cleared by the host before it goes
  Bindings m_bindings;        // set once, before the holder is handed out
};

}  // namespace av
}  // namespace nskyz
