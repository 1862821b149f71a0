// av_room_multi_chorus.h: the room object's chorus record. A chorus joins two members into a
// singing pair: the inviter starts it with a partner, the partner accepts or declines, either side
// stops; both sides exchange their chorus status once a second as peer data.
// Threads: a plain record of the room object, read and written on the host's main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/timer/av_timer.h"

namespace nskyz {
namespace av {

struct ChorusInfoStruct {
  // Chorus statuses, own and partner, and "chorusStatus" on the wire.
  enum : int {
    kNone = 0,
    kInviterStarted = 3,
    kInviterStopping = 4,
    kInviterCloseFailed = 5,
    kInviteeInvited = 7,
    kInviteeAccepted = 8,
    kInviteeDeclined = 9,
    kInviteeAcknowledgesStop = 10,
    kInviteeStopping = 11,
  };
  // The last partner message tick after a silence was reported.
  static constexpr uint64_t kSilenceReported = 1;

  // The partner's tiny id as decimal text; empty means no chorus.
  std::string accompanierOpenid;
  uint64_t accompanierOpeniduint64 = 0;
  int selfStatus = kNone;
  int peerStatus = kNone;
  // The inviter's wall-clock ms when it started; the invitee adopts it.
  uint64_t chorusId = 0;
  // The server time stamp of the last partner message that changed the partner status.
  uint64_t peerStatusTime = 0;
  // Timer ticks left before the final step; -1 unlimited.
  int resendBudget = 0;
  // 0 before the chorus runs, 1 after a silence was reported, else the ms of the last partner message.
  uint64_t lastPeerMessageTick = 0;

  // Stores the partner text and its number (0 when it is not one).
  void updataAccompanierOpenid(const std::string& text);
  void Reset() { *this = ChorusInfoStruct(); }
};

// The chorus timer; stopped when the room object goes.
struct ChorusTimerHolder {
  AVScopePtr<AVTimer> timer;
  ~ChorusTimerHolder() {
    if (timer) timer->Stop();
  }
};

}  // namespace av
}  // namespace nskyz
