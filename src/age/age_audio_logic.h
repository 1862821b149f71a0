// age_audio_logic.h: what the age detector needs of the room session's audio logic (the
// microphone's data format and data callback) and of the running context (that audio logic, or
// none without a room session). The context implements the source; AVAgeObserverAudioLogic gives
// the audio logic over the engine's data observer.
// Threads: the main thread.
#pragma once

#include "engine/observer/pyxo_data_interface.h"

namespace nskyz {
namespace av {

class IAVAgeAudioLogic {
 public:
  virtual int SetAudioDataFormat(int type, CPYXODataInterface::audio_param* format) = 0;
  virtual int RegAudioDataCb(int type, CPYXODataInterface::DataCallback callback, void* user, int fadeMs) = 0;
  virtual int UnregAudioDataCb(int type, CPYXODataInterface::DataCallback callback, int fadeMs) = 0;

 protected:
  virtual ~IAVAgeAudioLogic() = default;
};

class IAVAgeAudioLogicSource {
 public:
  // The audio logic of the room session, valid until the caller returns; null without one.
  virtual IAVAgeAudioLogic* GetAudioLogic() = 0;

 protected:
  virtual ~IAVAgeAudioLogicSource() = default;
};

// The audio logic's data calls over the engine's data observer.
class AVAgeObserverAudioLogic : public IAVAgeAudioLogic {
 public:
  explicit AVAgeObserverAudioLogic(CPYXODataInterface* observer) : m_observer(observer) {}
  ~AVAgeObserverAudioLogic() override = default;

  int SetAudioDataFormat(int type, CPYXODataInterface::audio_param* format) override {
    return m_observer->SetOutputFormat(type, format);
  }
  int RegAudioDataCb(int type, CPYXODataInterface::DataCallback callback, void* user, int fadeMs) override {
    return m_observer->reg(type, callback, user, fadeMs);
  }
  int UnregAudioDataCb(int type, CPYXODataInterface::DataCallback callback, int fadeMs) override {
    return m_observer->unreg(type, callback, fadeMs);
  }

 private:
  CPYXODataInterface* const m_observer;
};

}  // namespace av
}  // namespace nskyz
