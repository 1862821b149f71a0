// silk_recorder_4mac.h: SilkRecorder4Mac, one voice-message recording session: the capture queue
// (CVoiceRecorder4Mac), the recording gain, the level, the SILK encoder and the records, each
// handed to the delegate framed as a voice-file record (2-byte little-endian length, packet).
// Threads: startRecord, stop, notifyTimeout and the accessors may be called from any thread; start,
// stop, capture, encoding and the delegate's data, time and finish events run on the voice thread.
// A stop encodes every buffer captured before it, then finishes; starts, stops and the clean-up
// posted meanwhile wait for that finish.
// Errors reach the delegate through the main-thread poster given at construction; the delegate is
// read when the posted error runs, so a delegate cleared before then hears nothing. Destroying the
// recorder clears the delegate and leaves the clean-up to the voice thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "voicemsgaudio/voice_thread_helper.h"

namespace nskyz {
namespace av {

constexpr int kRecordErrorSetUp = 4098;
constexpr int kRecordErrorRecording = 4099;
constexpr int kRecordErrorStart = 4100;
constexpr int kRecordErrorNotRecording = 4104;
constexpr int kRecordErrorPauseState = 1003;
constexpr int kRecordErrorQueue = 65536;
constexpr double kRecordMaxSeconds = 59.0;
constexpr float kRecordPacketSeconds = 0.02f;

class silk4MacRecorderDelegate {
 public:
  virtual void onRecordError(int code) = 0;
  virtual void onRecorderFinishi(bool timedOut) = 0;
  virtual void onRecordTimeUpdate(float seconds) = 0;
  virtual void onReceiveRecordData(const void* record, int length) = 0;

 protected:
  ~silk4MacRecorderDelegate() = default;
};

class SilkRecorder4Mac {
 public:
  // Runs a task on the host's main thread.
  using MainPoster = std::function<void(std::function<void()>)>;

  // A null thread is the process-wide voice thread.
  SilkRecorder4Mac(silk4MacRecorderDelegate* delegate, MainPoster toMain,
                   std::shared_ptr<VoiceThread> voiceThread = nullptr);
  ~SilkRecorder4Mac();
  SilkRecorder4Mac(const SilkRecorder4Mac&) = delete;
  SilkRecorder4Mac& operator=(const SilkRecorder4Mac&) = delete;

  // Posts the start to the voice thread; true.
  bool startRecord();
  // Posts the stop to the voice thread.
  void stop();
  void notifyTimeout();
  // 0, or AV_ERR_VOICE_RECORD_NOT_START not recording, AV_ERR_HAS_IN_THE_STATE already paused (not paused),
  // AV_ERR_UNKNOWN the queue refused. They reach the capture queue directly: call them while no start or stop
  // is under way (a stop lasts until the finish event).
  int PauseRecording();
  int ResumeRecording();
  void setAgcAndNsxEnable(bool enable);
  void setNeedSavePcmFile(bool save);

  int recordLevel() const;
  int recordGain() const;
  void setRecordGain(int gain);
  bool isRecording() const;
  double maxRecordTime() const;
  // Stores the smaller of seconds and 59.
  void setMaxRecordTime(double seconds);
  void setRecorderDelegate(silk4MacRecorderDelegate* delegate);
  silk4MacRecorderDelegate* recorderDelegate() const;

  // The capture settings of the next start.
  unsigned silkSampleRate = 16000;
  unsigned silkBitRate = 15000;

  struct Session;

 private:
  std::shared_ptr<Session> m_session;
};

}  // namespace av
}  // namespace nskyz
