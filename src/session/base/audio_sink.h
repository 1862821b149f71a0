// audio_sink.h: where a session's audio logic reports devices starting and stopping, members
// starting and stopping to speak, and audio data problems the engine reported. The room session
// implements it.
// Threads: called on the audio logic's worker task (devices, speaking) and on engine threads (data
// issues), always under the audio logic's sink lock; an implementation must not call back into
// the audio logic's sink setters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class IAudioSink : public AVObject {
 public:
  virtual void OnDeviceStart(std::string name, int code) = 0;
  virtual void OnDeviceStop(std::string name, int code) = 0;
  // Tiny ids that started and stopped speaking; the last two lists are always empty here.
  virtual void OnUserSwitch(std::vector<uint64_t> started, std::vector<uint64_t> stopped,
                            std::vector<uint64_t> third, std::vector<uint64_t> fourth) = 0;
  // 0: the engine gets no audio data; 1: too little.
  virtual void OnDetectAudioDataIssue(uint32_t kind) = 0;

 protected:
  ~IAudioSink() override = default;
};

// What the audio logic asks of its session beyond the room logic's interface: the audio category
// that every device update gives the engine as its scene. A session that lacks it counts as 0.
class IAudioLogicSession {
 public:
  virtual int GetAudioCategory() = 0;

 protected:
  virtual ~IAudioLogicSession() = default;
};

}  // namespace av
}  // namespace nskyz
