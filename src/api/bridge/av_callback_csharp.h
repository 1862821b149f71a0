// av_callback_csharp.h: the completions of a C host's asynchronous requests: each holds the C
// function passed with the request and calls it with the completion's values (a JSON text only for
// the voice-changer list). A null function drops the completion.
// Threads: the facades call OnComplete on the host's main thread.
#pragma once

#include <string>
#include <vector>

#include "api/av_audio_ctrl_callbacks.h"
#include "foundation/adapter/av_callback.h"
#include "kyz/kyz_c_bridge.h"

namespace nskyz {
namespace av {

// The room-type change of DIRUDE_AVRoom_ChangeRoomType.
class AVCallbackCSharp : public AVCallback {
 public:
  // A new completion with one reference in *out; nothing for a null out.
  static void CreateInstance(DIRUDE_ChangeRoomTypeCallback function, AVCallback** out);
  void OnComplete(int result, const std::string& message) override;

 protected:
  explicit AVCallbackCSharp(DIRUDE_ChangeRoomTypeCallback function) : m_function(function) {}
  ~AVCallbackCSharp() override = default;

 private:
  DIRUDE_ChangeRoomTypeCallback m_function;
};

// The end of an accompaniment of DIRUDE_AVAudioCtrl_StartAccompany.
class AVAccompanyCompleteCallbackCSharp : public AVAccompanyCompleteCallbackSafe {
 public:
  explicit AVAccompanyCompleteCallbackCSharp(DIRUDE_AccompanyCompleteCallback function)
      : m_function(function) {}
  void OnComplete(int result, bool isFinished, const std::string& filePath) override;

 protected:
  ~AVAccompanyCompleteCallbackCSharp() override = default;

 private:
  DIRUDE_AccompanyCompleteCallback m_function;
};

// The voice list of DIRUDE_AVAudioCtrl_FetchVoiceChangerList, as
// {"result": result, "voice_list": [names] or null}.
class AVFetchVoiceChangerListCompleteCSharp : public AVFetchVoiceChangerListCallbackSafe {
 public:
  explicit AVFetchVoiceChangerListCompleteCSharp(DIRUDE_VoiceChangerListCallback function)
      : m_function(function) {}
  void OnComplete(int result, int count, const std::vector<std::string>& voices) override;

 protected:
  ~AVFetchVoiceChangerListCompleteCSharp() override = default;

 private:
  DIRUDE_VoiceChangerListCallback m_function;
};

}  // namespace av
}  // namespace nskyz
