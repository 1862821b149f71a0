// av_room_operator_poll_callback.h: IMManagerPollCallBack, the main-thread handling of every accepted
// room-operator message: it drops stale and malformed requests, applies an allowed request to the
// local audio control and answers it, and delivers requests and acknowledgements to the host as
// event 6000.
// Threads: one process-wide instance, never destroyed. handleRoomOperator may be called on any
// thread and always queues the handling for a later poll; everything else and the per-sender
// stamps belong to the host's main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <json/json.h>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

// The server time stamps of one sender's last request of each operate type.
struct ManangerTimeStamp {
  uint64_t stamps[9] = {};
};

class IMManagerPollCallBack : public AVObject, public CAsynCall {
 public:
  // The host event of the room-operator messages.
  static constexpr int kRoomOperatorEvent = 6000;

  static IMManagerPollCallBack* GetInstance();

  // Queues handleRoomOperatorOnMainThread with a copy of `message` (it runs in a later poll).
  void handleRoomOperator(Json::Value& message);
  void handleRoomOperatorOnMainThread(Json::Value message);
  // Runs the time-out check on the main thread (at once when already there).
  void CleanTimeoutCacheOnMainThread();
  // Event 6000 with a copy of `message` whose ids are open ids.
  void doCallBack(Json::Value& message, int unused = 0);
  // doCallBack in a later poll.
  void PostCallBack(Json::Value message);
  void DeliverOnMainThread(Json::Value message) { doCallBack(message); }
  // Forgets every sender's stamps (a new room).
  void ClearStamps() { m_stamps.clear(); }

 protected:
  IMManagerPollCallBack() = default;
  ~IMManagerPollCallBack() override = default;

 private:
  // 0, AV_ERR_INVALID_ARGUMENT for a value that is not a bool, AV_ERR_STALE_REQUEST for a stamp not later
  // than the last one of its type from that sender; records the stamp either way.
  int CheckRequest(const Json::Value& message, const std::string& sender, int type, uint64_t timeStamp);
  // Applies the request to the audio control; the value read back for the state queries.
  static bool Apply(int type, bool value);

  std::map<std::string, ManangerTimeStamp> m_stamps;
};

KYZ_AC_CLASS(IMManagerPollCallBack);
KYZ_AC_RECORD(IMManagerPollCallBack, handleRoomOperatorOnMainThread);
KYZ_AC_RECORD(IMManagerPollCallBack, CleanTimeoutCacheOnMainThread);
KYZ_AC_RECORD(IMManagerPollCallBack, DeliverOnMainThread);

}  // namespace av
}  // namespace nskyz
