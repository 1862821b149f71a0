// av_context_age_audio_logic.h: the room session's audio logic as the speaker age detector needs it
// (the microphone's data format and data callback), looked up in the context at every call, so no
// reference to the audio logic outlives the call; AV_ERR_ROOM_NOT_EXIST when the context has none.
// Threads: the main thread (the detector enables and disables there).
#pragma once

#include "age/age_audio_logic.h"
#include "foundation/result/av_result_codes.h"

namespace nskyz {
namespace av {

class AVCoreContext;

class AVContextAgeAudioLogic : public IAVAgeAudioLogicSource, public IAVAgeAudioLogic {
 public:
  explicit AVContextAgeAudioLogic(AVCoreContext* context) : m_context(context) {}
  ~AVContextAgeAudioLogic() override = default;

  // This object while the context's room session has an audio logic, else null.
  IAVAgeAudioLogic* GetAudioLogic() override;
  int SetAudioDataFormat(int type, CPYXODataInterface::audio_param* format) override;
  int RegAudioDataCb(int type, CPYXODataInterface::DataCallback callback, void* user, int fadeMs) override;
  int UnregAudioDataCb(int type, CPYXODataInterface::DataCallback callback, int fadeMs) override;

 private:
  AVCoreContext* const m_context;
};

}  // namespace av
}  // namespace nskyz
