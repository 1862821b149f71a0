/*
 * Gives the voice manager's tests a controlled world: a tiny codec, a virtual audio device stepped
 * by hand, a scripted device and logs of what happened. A rig installs its codec and device
 * settings for the whole process while it is built and takes them away when destroyed. Steps moves
 * the device clock and then drains the voice thread, while work meant for the main thread waits in
 * a queue until RunMain. Logs written from several threads are read as copies made under their
 * lock.
 */
#include "voicemsgmanager/support/voice_rig.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include <sys/stat.h>

namespace ptt_test {

// The comma expression stores 16 and then yields 0 as the result. Encode and Decode ignore their
// state pointer, so nothing depends on what that memory holds.
int TinyCodec::Get_Encoder_Size(int32_t* size) { return *size = 16, 0; }
int TinyCodec::Get_Decoder_Size(int32_t* size) { return *size = 16, 0; }

// Needs at least one sample, since s[0] is read even when n is 0. Samples -5, 300, -20000 give
// peak 20000 and, on a little-endian machine, the packet 20 4E FB FF.
int TinyCodec::Encode(void*, const SilkEncControl*, const int16_t* s, int32_t n, uint8_t* out,
                      int32_t* bytes) {
  int peak = 0;
  // Widening to int first lets -32768 become 32768 instead of overflowing 16 bits.
  for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  // Capped at 32767 because Decode reads these two bytes back as a signed sample.
  const uint16_t p = static_cast<uint16_t>(std::min(peak, 32767));
  std::memcpy(out, &p, 2);
  std::memcpy(out + 2, &s[0], 2);
  *bytes = 4;
  return 0;
}

int TinyCodec::Decode(void*, SilkDecControl* control, int32_t, const uint8_t* packet, int32_t length,
                      int16_t* out, int32_t* count) {
  // On entry count is the room in out, in samples; on success it becomes the 320 written.
  if (length < 2 || *count < 320) return -1;
  int16_t peak;
  std::memcpy(&peak, packet, 2);
  for (int i = 0; i < 320; ++i) out[i] = peak;
  *count = 320;
  control->moreInternalDecoderFrames = 0;
  control->frameSize = 320;
  return 0;
}

VoiceRig::VoiceRig() : thread(std::make_shared<nskyz::av::VoiceThread>()) {
  SetSilkCodecLibrary(&codec);
  vad::Reset();
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetPeriod(320, 16000);
  // If no device has the default input's name, mic keeps its initial 0.
  for (AudioObjectID id : vad::DeviceIds()) {
    vad::DeviceInfo info;
    if (vad::GetDeviceInfo(id, &info) && info.config.name == vad::kDefaultInputName) mic = id;
  }
}

// Pending voice tasks and then main-thread tasks run while the codec is still installed; the codec
// is a member, so the global pointer to it is cleared before it dies.
VoiceRig::~VoiceRig() {
  Drain();
  RunMain();
  SetSilkCodecLibrary(nullptr);
  thread.reset();
  vad::Reset();
}

void VoiceRig::Drain() {
  // A few rounds: tasks post tasks of their own (a stop's end follows its flushed buffer).
  for (int round = 0; round < 4; ++round) {
    std::promise<void> done;
    ASSERT_TRUE(thread->Post([&] { done.set_value(); }));
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(10)));
  }
}

void VoiceRig::Steps(uint32_t periods) {
  ASSERT_TRUE(vad::Step(periods));
  Drain();
}

// The returned function holds this rig's address, so it must not be called after the rig is gone.
std::function<void(std::function<void()>)> VoiceRig::ToMain() {
  return [this](std::function<void()> task) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_main.push_back(std::move(task));
  };
}

// Tasks run outside the lock, so one may post again through ToMain without deadlock; what it posts
// waits for the next RunMain.
void VoiceRig::RunMain() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    tasks.swap(m_main);
  }
  for (auto& t : tasks) t();
}

void VoiceRig::WriteVoiceFile(const std::string& path, int records) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fwrite("#!SILK_V3", 1, 9, f);
  for (int i = 0; i < records; ++i) {
    // Little-endian length 4, then a packet as Encode makes it: 0x2710 is 10000, followed by a
    // first sample of 0.
    const uint8_t record[6] = {4, 0, 0x10, 0x27, 0, 0};  // peak 10000
    std::fwrite(record, 1, sizeof record, f);
  }
  std::fclose(f);
}

int SinkLog::OnCaptureData(nskyz::av::EAudioDataType type, const void*, int length) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Six bytes are a 2-byte length and a 4-byte packet; data of another type or size is not
  // counted.
  if (type == nskyz::av::kAudioDataSilkRecord && length == 6) ++m_records;
  return 0;
}

void SinkLog::OnCaptureDataOK(int error, bool flag) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_events.push_back("captureOK " + std::to_string(error) + (flag ? " true" : " false"));
}

void SinkLog::OnPlayDataOK(std::string path, bool flag1, bool flag2, int error) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_events.push_back("playOK " + path + (flag1 ? " true" : " false") + (flag2 ? " true " : " false ") +
                     std::to_string(error));
}

std::vector<std::string> SinkLog::Events() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_events;
}

int SinkLog::Records() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_records;
}

}  // namespace ptt_test

namespace ptt_test {

// The call list belongs to the test and must outlive the device; it is appended to without a lock.
int FakeDevice::Init(nskyz::av::EStremMode mode, nskyz::av::AudioPTTInfo*) {
  m_calls->push_back("Init " + std::to_string(static_cast<int>(mode)));
  return m_script.initResult;
}
void FakeDevice::UnInit() { m_calls->push_back("UnInit"); }
int FakeDevice::StartPlayback(const std::string& path, int, int voiceType) {
  m_calls->push_back("StartPlayback " + path + " " + std::to_string(voiceType));
  return m_script.startPlayback;
}
int FakeDevice::StopPlayback() {
  m_calls->push_back("StopPlayback");
  return 0;
}
int FakeDevice::StartRecording() {
  m_calls->push_back("StartRecording");
  return m_script.startRecording;
}
int FakeDevice::StopRecording() {
  m_calls->push_back("StopRecording");
  return 0;
}
// Level queries are not written to the call list, so polling them does not disturb an expected
// sequence.
int FakeDevice::GetDynamicInVol(int* level) {
  *level = m_script.inPeak;
  return 0;
}
int FakeDevice::SetInGain(int gain) {
  m_calls->push_back("SetInGain " + std::to_string(gain));
  return 0;
}
int FakeDevice::GetDynamicOutVol(int* level) {
  *level = m_script.outPeak;
  return 0;
}
int FakeDevice::SetOutGain(int gain) {
  m_calls->push_back("SetOutGain " + std::to_string(gain));
  return 0;
}

}  // namespace ptt_test

namespace ptt_test {

namespace {
std::mutex g_doneLock;
// Callers hold g_doneLock while they use the returned reference.
std::vector<std::string>& Done() {
  static std::vector<std::string> done;
  return done;
}
void AddDone(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_doneLock);
  Done().push_back(line);
}
}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void RecordDone(int code, const char* path) { AddDone("record " + std::to_string(code) + " " + path); }
void PlayDone(int code, const char* path) { AddDone("play " + std::to_string(code) + " " + path); }

std::vector<std::string> DoneList() {
  std::lock_guard<std::mutex> hold(g_doneLock);
  return Done();
}

void ClearDone() {
  std::lock_guard<std::mutex> hold(g_doneLock);
  Done().clear();
}

}  // namespace ptt_test
