// av_room_manager_proxy.h: the room-manager facade: one member asks another (or "ALL") to switch its
// microphone, speaker, capture, playback, sending or receiving, to report a device state, or forbids
// its own device operations. Each call is checked and becomes one room-operator message to the
// receiver; the answer reaches the host later as event 6000. The local audio is not touched.
// Threads: the host's main thread (AV_ERR_NOT_ON_MAIN_THREAD elsewhere).
#pragma once

#include <string>

namespace nskyz {
namespace av {

class AVRoomManagerProxy {
 public:
  static constexpr const char* kAllMembers = "ALL";

  // False (logged) for the own open id.
  static bool CheckReceiverID(const char* receiver);

  int EnableAudioCaptureDevice(bool enable, const char* receiver);
  int EnableAudioPlayDevice(bool enable, const char* receiver);
  int EnableAudioSend(bool enable, const char* receiver);
  int EnableAudioRecv(bool enable, const char* receiver);
  int EnableMic(bool enable, const char* receiver);
  int EnableSpeaker(bool enable, const char* receiver);
  int GetMicState(const char* receiver);
  int GetSpeakerState(const char* receiver);
  int ForbidUserOperation(bool forbid, const char* receiver);

 private:
  // The checks in their order, then the message. `guardAll` refuses "ALL" with true.
  int Send(const char* name, int operateType, bool value, const char* receiver, bool guardAll);
};

}  // namespace av
}  // namespace nskyz
