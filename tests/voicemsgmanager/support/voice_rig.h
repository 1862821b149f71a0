// voice_rig.h: what the manager's tests share: a stand-in codec whose "packets" are 4 bytes per
// 20 ms frame, the virtual device in manual mode at 20 ms periods, a voice thread of the test's own,
// a main-thread queue the test drains, and a sink that writes down the device's events.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/virtual_audio_device.h"
#include "voicemsgaudio/silk_codec_library.h"
#include "voicemsgaudio/voice_thread_helper.h"
#include "voicemsgmanager/ptt_audio_device.h"
#include "voicemsgmanager/ptt_interruption_handler.h"

namespace ptt_test {

// Not SILK: a frame becomes its peak and first sample; decoding gives 320 samples of that peak.
class TinyCodec : public SilkCodecLibrary {
 public:
  int Get_Encoder_Size(int32_t* size) override;
  int InitEncoder(void*, SilkEncControl*) override { return 0; }
  int Encode(void*, const SilkEncControl*, const int16_t* s, int32_t n, uint8_t* out,
             int32_t* bytes) override;
  int Get_Decoder_Size(int32_t* size) override;
  int InitDecoder(void*) override { return 0; }
  int Decode(void*, SilkDecControl* control, int32_t, const uint8_t* packet, int32_t length, int16_t* out,
             int32_t* count) override;
  int Decode_GetError(void*) override { return 0; }
};

class VoiceRig {
 public:
  VoiceRig();
  ~VoiceRig();

  // Everything posted to the voice thread so far has run, and what it posted in turn.
  void Drain();
  // Steps the device's clock and lets the voice thread catch up.
  void Steps(uint32_t periods);
  // Runs what was posted to the main thread.
  void RunMain();
  std::function<void(std::function<void()>)> ToMain();
  // A voice file of the magic and `records` 4-byte records.
  static void WriteVoiceFile(const std::string& path, int records);

  std::shared_ptr<nskyz::av::VoiceThread> thread;
  TinyCodec codec;
  AudioObjectID mic = 0;

 private:
  std::mutex m_lock;
  std::vector<std::function<void()>> m_main;
};

// Writes down each event of a device.
class SinkLog : public nskyz::av::CAudioDataChannel {
 public:
  int OnCaptureData(nskyz::av::EAudioDataType type, const void* data, int length) override;
  void OnCaptureDataOK(int error, bool flag) override;
  void OnPlayDataOK(std::string path, bool flag1, bool flag2, int error) override;
  std::vector<std::string> Events();
  int Records();

 private:
  std::mutex m_lock;
  std::vector<std::string> m_events;
  int m_records = 0;
};

}  // namespace ptt_test

namespace ptt_test {

// A device that answers as told and writes down the engine's calls; the test plays the voice
// thread by calling the engine's CAudioDataChannel side itself.
class FakeDevice : public nskyz::av::IPTTAudioDevice {
 public:
  struct Script {
    int initResult = 0;
    int startRecording = 0;
    int startPlayback = 0;
    int inPeak = 0;
    int outPeak = 0;
  };
  FakeDevice(Script script, std::vector<std::string>* calls) : m_script(script), m_calls(calls) {}
  int Init(nskyz::av::EStremMode mode, nskyz::av::AudioPTTInfo* info) override;
  void UnInit() override;
  int StartPlayback(const std::string& path, int, int voiceType) override;
  int StopPlayback() override;
  int StartRecording() override;
  int StopRecording() override;
  using nskyz::av::IPTTAudioDevice::StopRecording;
  int GetDynamicInVol(int* level) override;
  int SetInGain(int gain) override;
  int GetDynamicOutVol(int* level) override;
  int SetOutGain(int gain) override;

 private:
  Script m_script;
  std::vector<std::string>* m_calls;
};

}  // namespace ptt_test

namespace ptt_test {

// Counts the room engine's pauses and resumes.
class CountingMediaEngine : public nskyz::av::PTTInterruptibleEngine {
 public:
  int InterruptPauseForPtt() override { return ++pauses, 0; }
  int InterruptResumeForPtt() override { return ++resumes, 0; }
  std::atomic<int> pauses{0};
  std::atomic<int> resumes{0};
};

bool FileExists(const std::string& path);

// Completions are plain functions: these write "record <code> <path>" and "play <code> <path>"
// into one list of the process.
void RecordDone(int code, const char* path);
void PlayDone(int code, const char* path);
std::vector<std::string> DoneList();
void ClearDone();

}  // namespace ptt_test
