// voice_recorder_4mac.h: CVoiceRecorder4Mac, the capture queue of a voice-message recording: a
// 16-bit mono input queue (platform/audio/audio_queue.h) whose filled buffers reach the data
// callback, the captured time, pause and resume, and a stop that flushes the queue, lets the buffers
// already handed to the callback loop reach the data callback, disposes the queue and then calls
// the stop callback as its very last action (the callback may delete this object).
// Threads: created, started, stopped and called back on the voice thread (the queue's callback loop
// is the loop given at construction); not for other threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/audio_queue.h"

namespace nskyz {
namespace av {

constexpr float kRecorderDefaultCacheSeconds = 0.5f;
constexpr float kRecorderMaxCacheSeconds = 2.0f;
constexpr double kRecorderCaptureRateHz = 16000.0;
constexpr uint32_t kRecorderCompressedFramesPerPacket = 1024;

class CRecorderBase {
 public:
  // The captured bytes, their packet count, the packet descriptions and the queue.
  using DataCallback = std::function<void(const uint8_t* bytes, uint32_t length, uint32_t packets,
                                          const void* packetDescriptions, AudioQueueRef queue)>;
  using Callback = std::function<void()>;

  virtual void setRecorderCacheTime(float seconds) = 0;
  virtual float getRecordTime() = 0;
  virtual void setRecordCallback(DataCallback callback) = 0;
  virtual void setRecordStopCallback(Callback callback) = 0;
  virtual void SetReadyCallback(Callback callback) = 0;
  // 0 capturing; 1 no data callback; 2 the queue could not be created, given buffers or started;
  // 3 a sample rate of 0.
  virtual int startRecord() = 0;
  virtual bool isInputAvaliable() = 0;
  virtual void stopRecord() = 0;
  virtual AudioStreamBasicDescription getAudioFormatDescription() = 0;
  virtual void setDelegate(void* delegate) = 0;
  virtual ~CRecorderBase() = default;
  virtual bool PauseRecording() = 0;
  virtual bool ResumeRecording() = 0;
};

class CVoiceRecorder4Mac : public CRecorderBase {
 public:
  // audioFormat 0: linear PCM; 1: compressed packets of 1024 frames (record time only).
  CVoiceRecorder4Mac(uint16_t sampleRate, int32_t audioFormat, AudioQueueCallbackLoop loop);
  // Releases the callbacks and disposes the queue immediately.
  ~CVoiceRecorder4Mac() override;
  CVoiceRecorder4Mac(const CVoiceRecorder4Mac&) = delete;
  CVoiceRecorder4Mac& operator=(const CVoiceRecorder4Mac&) = delete;

  void setRecorderCacheTime(float seconds) override;
  float getRecordTime() override { return m_recordTime; }
  void setRecordCallback(DataCallback callback) override { m_dataCallback = std::move(callback); }
  void setRecordStopCallback(Callback callback) override { m_stopCallback = std::move(callback); }
  void SetReadyCallback(Callback callback) override { m_readyCallback = std::move(callback); }
  int startRecord() override;
  bool isInputAvaliable() override { return true; }
  int isMicroPhoneAccessable() { return 2; }
  bool activeAudioSessionAndSetMode() { return isInputAvaliable(); }
  // Flushes the queue unless it is gone; once the callback loop has delivered the flushed buffer
  // (a task posted behind it), stops and disposes the queue and calls the stop callback last.
  // Without a loop all of it happens inside the call. A stop while one waits does nothing; a start
  // or the destructor abandons a waiting stop, whose callback then never runs.
  void stopRecord() override;
  AudioStreamBasicDescription getAudioFormatDescription() override { return m_format; }
  void setDelegate(void* delegate) override { m_delegate = delegate; }
  bool PauseRecording() override;
  bool ResumeRecording() override;
  AudioQueueRef getAudioQueue() const { return m_queue; }
  // The buffers a start allocates and their size in bytes.
  uint32_t bufferCount() const;
  uint32_t bufferBytes() const;

 private:
  static void OnInput(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer,
                      const AudioTimeStamp* start, uint32_t packets, const void* descriptions);
  void DisposeQueue();
  void EndStop();

  const uint16_t m_sampleRate;
  const int32_t m_audioFormat;
  const AudioQueueCallbackLoop m_loop;
  float m_cacheTime = kRecorderDefaultCacheSeconds;
  float m_recordTime = 0;
  DataCallback m_dataCallback;
  Callback m_stopCallback;
  Callback m_readyCallback;
  AudioQueueRef m_queue = nullptr;
  bool m_disposed = false;
  AudioStreamBasicDescription m_format{};
  bool m_stopping = false;
  void* m_delegate = nullptr;
  std::vector<uint8_t> m_copy;  // the captured bytes handed to the data callback, reused
  // Set while a stop waits on the callback loop; its posted end holds a weak copy, so the end does
  // nothing once this object is gone or has started again.
  std::shared_ptr<int> m_stopPending;
};

}  // namespace av
}  // namespace nskyz
