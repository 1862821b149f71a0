// av_audio_ctrl_callbacks.h: the completion interfaces of the audio control's asynchronous
// operations: an accompaniment or hardware-delay test that ended, and the outside voice changer's
// list of voices.
// Threads: the audio control completes them on the host's main thread.
#pragma once

#include <string>
#include <vector>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class AVAccompanyCompleteCallbackSafe : public AVRefCount {
 public:
  virtual void OnComplete(int result, bool isFinished, const std::string& filePath) = 0;

 protected:
  ~AVAccompanyCompleteCallbackSafe() override = default;
};

class AVFetchVoiceChangerListCallbackSafe : public AVRefCount {
 public:
  virtual void OnComplete(int result, int count, const std::vector<std::string>& voices) = 0;

 protected:
  ~AVFetchVoiceChangerListCallbackSafe() override = default;
};

}  // namespace av
}  // namespace nskyz
