// voice_player_4mac.h: KYZVoicePlayer4Mac, the output queue of a voice-message playback: a 16-bit
// mono output queue (platform/audio/audio_queue.h) of three 100 ms buffers that it fills from its
// delegate, pause, continue, a stop after the queued buffers when the data ends, volume and play
// time. Reaching the stopped state always calls the delegate's onPlayEnd as the very last action;
// the delegate may delete this object there.
// Threads: the voice thread only (the queue's callback loop is the loop given at construction).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/audio_queue.h"

namespace nskyz {
namespace av {

constexpr uint32_t kPlayerCacheCount = 3;
constexpr uint32_t kPlayerPerCacheBytes = 3200;

class IJVVoicePlayerDelegate {
 public:
  // PCM for one buffer of at most `bytes`; empty at the end of the data.
  virtual std::vector<uint8_t> getAudioData(uint32_t bytes) = 0;
  virtual void onPlayBegin() = 0;
  virtual void onPlayEnd() = 0;

 protected:
  ~IJVVoicePlayerDelegate() = default;
};

class KYZVoicePlayer4Mac {
 public:
  enum State : uint32_t { kStopped = 0, kPaused = 1, kPlaying = 2 };

  KYZVoicePlayer4Mac(uint32_t sampleRate, AudioQueueCallbackLoop loop);
  // Disposes the queue immediately and forgets the delegate (no onPlayEnd).
  ~KYZVoicePlayer4Mac();
  KYZVoicePlayer4Mac(const KYZVoicePlayer4Mac&) = delete;
  KYZVoicePlayer4Mac& operator=(const KYZVoicePlayer4Mac&) = delete;

  // 0 playing; 1 no delegate; 2 the queue or its buffers could not be set up; 3 it did not start.
  // On 2 and 3 the playback has already ended (onPlayEnd) and this object may be gone.
  int play();
  // 0 paused (also when it already was); -1 stopped; -2 the queue refused.
  int pause();
  // 0 playing again; -1 not paused or the queue refused.
  int continuePlay();
  void stop();
  // Stops once the queued buffers have played.
  void stopWithDelay();
  void setVolume(float volume);
  // Seconds played.
  double getCurrentTime();
  bool playing() const { return m_state != kStopped; }
  void setCacheCount(uint32_t count) { m_cacheCount = count; }
  void setPerCacheSize(uint32_t bytes) { m_perCacheSize = bytes; }
  void setDelegate(IJVVoicePlayerDelegate* delegate) { m_delegate = delegate; }
  AudioQueueRef getAudioQueue() const { return m_queue; }
  uint32_t state() const { return m_state; }

 private:
  static void OnOutput(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer);
  static void OnRunning(void* user, AudioQueueRef queue, uint32_t propertyId);
  // False when filling stopped the player (this object may be gone).
  bool Fill(AudioQueueBufferRef buffer);

  const uint32_t m_sampleRate;
  const AudioQueueCallbackLoop m_loop;
  uint32_t m_state = kStopped;
  uint32_t m_cacheCount = kPlayerCacheCount;
  uint32_t m_perCacheSize = kPlayerPerCacheBytes;
  IJVVoicePlayerDelegate* m_delegate = nullptr;
  AudioQueueRef m_queue = nullptr;
  std::vector<AudioQueueBufferRef> m_buffers;
};

}  // namespace av
}  // namespace nskyz
