#include "api/bridge/audio_data_callback_cs.h"

std::atomic<AudioDataCallbackCs*> AudioDataCallbackCs::m_audioDataCallback{nullptr};

AudioDataCallbackCs* AudioDataCallbackCs::Instance() {
  AudioDataCallbackCs* holder = m_audioDataCallback.load(std::memory_order_acquire);
  if (!holder) {
    holder = new AudioDataCallbackCs();
    m_audioDataCallback.store(holder, std::memory_order_release);
  }
  return holder;
}

void AudioDataCallbackCshap(AUDIO_DATA_TYPE type, nskyz::av::KYZAudioFrame* frame, void* userData) {
  if (!frame || !userData) return;
  DIRUDE_AudioDataCallback function = static_cast<AudioDataCallbackCs*>(userData)->Get();
  if (!function) return;
  function(static_cast<int>(type), frame->timeStamp, static_cast<int>(frame->sampleRate),
           static_cast<int>(frame->channelNum), static_cast<int>(frame->bits),
           static_cast<int>(frame->length), frame->data);
}
