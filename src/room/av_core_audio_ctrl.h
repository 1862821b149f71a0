// av_core_audio_ctrl.h: what the room client asks of the audio control: the local member's device
// and stream switches and their states, the forbid flag that locks the host's own switches, the
// microphone-state report to the room, and the chorus accompaniment that the audio control runs
// beside the room's chorus. The audio control implements it; the core context hands it out through
// its hooks (util::AcquireAVCoreAudioCtrl).
// Threads: the switches, queries, flag and microphone-state calls on any thread (the audio logic
// applies the switches on its own task); the chorus accompaniment on the host's main thread
// (AV_ERR_NOT_ON_MAIN_THREAD elsewhere).
#pragma once

#include <string>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class AVCoreAudioCtrl : public AVObject {
 public:
  // The error of a host switch while the forbid flag is set.
  static constexpr int kErrForbidOperator = 6999;

  // The switches as the room itself drives them (room-operator requests, chorus): they act whatever
  // the forbid flag says. AV_ERR_ROOM_NOT_EXIST without an entered room, AV_ERR_UNKNOWN without an audio
  // logic, else 0.
  virtual int EnableAudioCaptureDevice(bool enable) = 0;
  virtual int EnableAudioPlayDevice(bool enable) = 0;
  virtual int EnableAudioSend(bool enable) = 0;
  virtual int EnableAudioRecv(bool enable) = 0;
  // The audio logic's states; false when the room has no audio logic.
  virtual bool IsAudioCaptureDeviceEnabled() = 0;
  virtual bool IsAudioPlayDeviceEnabled() = 0;
  virtual bool IsAudioSendEnabled() = 0;
  virtual bool IsAudioRecvEnabled() = 0;
  // While set, the host's own device and stream switches answer kErrForbidOperator without acting.
  virtual bool getForbidOperator() = 0;
  virtual void setForbidOperator(bool forbid) = 0;
  // Marks the microphone state to be reported to the room at the next check.
  virtual void ForceSyncMicState() = 0;
  // After each heartbeat: reports the microphone state (capture device and send stream both on)
  // through the room logic while a report is owed.
  virtual void CheckAudioMicState() = 0;
  // AV_ERR_NOT_ON_MAIN_THREAD off the main thread, AV_ERR_ROOM_NOT_EXIST without a room, AV_ERR_UNKNOWN
  // without an audio logic, else the audio logic's result.
  virtual int StartChorusVocalAccompaniment(const std::string& tinyIdText) = 0;
  virtual int StopChorusVocalAccompaniment() = 0;

 protected:
  ~AVCoreAudioCtrl() override = default;
};

}  // namespace av
}  // namespace nskyz
