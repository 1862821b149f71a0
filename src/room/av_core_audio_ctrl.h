// av_core_audio_ctrl.h: what the room client asks of the audio control: whether the user's audio is
// sent, and the chorus accompaniment that the audio control runs beside the room's chorus. The audio
// control implements it; the core context hands it out through its hooks (util::AcquireAVCoreAudioCtrl).
// Threads: the host's main thread; the implementation answers 1007 elsewhere.
#pragma once

#include <string>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class AVCoreAudioCtrl : public AVObject {
 public:
  // False when the room has no audio logic.
  virtual bool IsAudioSendEnabled() = 0;
  // 1201 without a room, 65536 without an audio logic, else the audio logic's result.
  virtual int StartChorusVocalAccompaniment(const std::string& tinyIdText) = 0;
  virtual int StopChorusVocalAccompaniment() = 0;
  // Sends the microphone state again after the room connection moved (switch or redirect).
  virtual void ForceSyncMicState() {}

 protected:
  ~AVCoreAudioCtrl() override = default;
};

}  // namespace av
}  // namespace nskyz
