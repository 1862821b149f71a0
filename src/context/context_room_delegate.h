// context_room_delegate.h: the room delegate the context gives each room object it makes. It is the
// context's room-delegate adapter, except that the room's enter and exit answers carry the attempt
// the room object was made for, so a late answer of a room already let go cannot complete a newer
// attempt.
// Threads: called on the room object's threads; the host methods move to the main thread themselves.
#pragma once

#include <string>

#include "context/av_core_room_multi_delegate_adapter.h"

namespace nskyz {
namespace av {

template <class Host>
class ContextRoomDelegate : public AVCoreRoomMultiDelegateAdapter<Host> {
 public:
  explicit ContextRoomDelegate(int attempt) : m_attempt(attempt) {}

  void OnEnterRoomComplete(int result, const std::string& message) override {
    this->Forward([&](Host* host) { host->OnRoomEnterAnswer(m_attempt, result, message); });
  }
  void OnExitRoomComplete() override {
    this->Forward([&](Host* host) { host->OnRoomExitAnswer(m_attempt, 0, std::string()); });
  }
  void OnRoomDisconnect(int result, const std::string& message) override {
    this->Forward([&](Host* host) { host->OnRoomExitAnswer(m_attempt, result, message); });
  }

 protected:
  ~ContextRoomDelegate() override = default;

 private:
  const int m_attempt;
};

}  // namespace av
}  // namespace nskyz
