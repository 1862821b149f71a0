// A recording made from the virtual microphone into a voice file and played back into the virtual
// speaker, over a stand-in codec that carries the PCM unchanged (it is no SILK): what the speaker
// plays is what the microphone captured, record for record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <vector>

#include "platform/audio/virtual_audio_device.h"
#include "support/log_file_capture.h"
#include "voicemsg/audio/jv_silk_file.h"
#include "voicemsg/audio/silk_codec_library.h"
#include "voicemsg/audio/silk_player_mac.h"
#include "voicemsg/audio/silk_recorder_4mac.h"

namespace {

using nskyz::av::JVSilkFile;
using nskyz::av::VoiceThread;

class CarryCodec : public SilkCodecLibrary {
 public:
  // The codec keeps no state, but its callers allocate what this reports, so the size is not zero.
  int Get_Encoder_Size(int32_t* size) override { return *size = 16, 0; }
  int InitEncoder(void*, SilkEncControl*) override { return 0; }
  int Encode(void*, const SilkEncControl*, const int16_t* s, int32_t n, uint8_t* out,
             int32_t* bytes) override {
    // bytes comes in as the room in out and goes back as the packet's length, two bytes for each
    // sample.
    if (*bytes < 2 * n) return -1;
    std::memcpy(out, s, 2 * n);
    *bytes = 2 * n;
    return 0;
  }
  int Get_Decoder_Size(int32_t* size) override { return *size = 16, 0; }
  int InitDecoder(void*) override { return 0; }
  int Decode(void*, SilkDecControl* c, int32_t, const uint8_t* p, int32_t length, int16_t* out,
             int32_t* count) override {
    // Takes the smaller of the samples in the packet and the room the caller has.
    const int32_t n = std::min(length / 2, *count);
    std::memcpy(out, p, 2 * n);
    *count = n;
    // Zero tells the player that the packet holds no further frame, so one call uses it up.
    c->moreInternalDecoderFrames = 0;
    return 0;
  }
  int Decode_GetError(void*) override { return 0; }
};

// Writes what the recorder delivers into a voice file, as the audio engine does.
class FileWriter : public nskyz::av::silk4MacRecorderDelegate {
 public:
  // The header has to be in the file before the first record is appended.
  explicit FileWriter(const std::string& path) : file(path, nskyz::av::kSilkUsageWrite) {
    file.openFile();
    file.writeSilkHeader();
  }
  void onRecordError(int) override { ++errors; }
  void onRecorderFinishi(bool) override {
    // The file is closed before the promise is kept, so whoever waits on the future finds it
    // complete.
    file.closeFile();
    finished.set_value();
  }
  void onRecordTimeUpdate(float) override {}
  void onReceiveRecordData(const void* record, int length) override {
    const uint8_t* r = static_cast<const uint8_t*>(record);
    // A record starts with its packet's length, low byte first: a packet of 640 bytes comes as 80
    // 02 and then the data, 642 bytes in all. The prefix is left out of the writeFrame call.
    const size_t packet = static_cast<size_t>(r[0] | (r[1] << 8));
    ASSERT_EQ(static_cast<size_t>(length), packet + 2);
    file.writeFrame(r + 2, packet);
  }
  JVSilkFile file;
  int errors = 0;
  std::promise<void> finished;
};

class Ends : public nskyz::av::KYZSilkPlayerMacDelegate {
 public:
  void onPlayBegin(std::string&) override {}
  void onPlayEnd(std::string&, nskyz::av::KYZSilkPlayerMacError error) override { codes.push_back(error); }
  std::vector<int> codes;
};

TEST(RecordPlayRoundTripTest, TheSpeakerPlaysWhatTheMicrophoneCaptured) {
  kyz_test::LogFileCapture capture("round_trip");
  CarryCodec codec;
  SetSilkCodecLibrary(&codec);
  vad::Reset();
  // With the manual clock audio moves only in Step. A period is 320 frames at 16 kHz, so one step
  // is 20 ms.
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetPeriod(320, 16000);
  AudioObjectID mic = 0, speaker = 0;
  for (AudioObjectID id : vad::DeviceIds()) {
    vad::DeviceInfo info;
    vad::GetDeviceInfo(id, &info);
    if (info.config.name == vad::kDefaultInputName) mic = id;
    if (info.config.name == vad::kDefaultOutputName) speaker = id;
  }
  // The fixed seed makes a failure repeat. Noise, unlike a tone, has no period, so a lost or
  // shifted record cannot match by chance. The clamp to 32000 keeps the samples within int16_t.
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 3000);
  std::vector<int16_t> voice(16000 * 3);
  for (auto& s : voice)
    s = static_cast<int16_t>(std::lround(std::fmax(-32000, std::fmin(32000, noise(rng)))));
  ASSERT_TRUE(vad::SetInputMemory(mic, voice.data(), voice.size(), 1, false));
  ASSERT_TRUE(vad::SetOutputMemory(speaker, 16000 * 4));
  auto thread = std::make_shared<VoiceThread>();
  // Posts a task and waits for it, so that what was posted to the voice thread earlier has run.
  auto drain = [&] {
    std::promise<void> done;
    thread->Post([&] { done.set_value(); });
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(10)));
  };

  const std::string path = capture.Root() + "/round.silk";
  FileWriter writer(path);
  {
    nskyz::av::SilkRecorder4Mac recorder(&writer, nullptr, thread);
    recorder.setAgcAndNsxEnable(false);
    recorder.startRecord();
    // Recording has to be set up on the voice thread before the clock moves, or the first periods
    // would be missed.
    drain();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(vad::Step(1));  // 2 s: four full buffers
    // Lets the thread take the buffers captured so far before the stop is asked for.
    drain();
    recorder.stop();
    ASSERT_EQ(std::future_status::ready, writer.finished.get_future().wait_for(std::chrono::seconds(10)));
  }
  EXPECT_EQ(0, writer.errors);
  double seconds = 0;
  ASSERT_TRUE(nskyz::av::KYZSilkPlayerMac::getSilkFileParam(path, &seconds));
  // 100 steps of 20 ms, read back from the file's records.
  EXPECT_NEAR(2.0, seconds, 1e-6);

  Ends ends;
  auto player = std::make_unique<nskyz::av::KYZSilkPlayerMac>(nullptr, thread);
  player->setDelegate(&ends);
  thread->Post([&] { player->play({path, 0, 0}); });
  drain();
  // The recording takes 100 steps; the ten extra ones let the player run dry and report its end.
  // The drain after each step gives it time to refill before the next period.
  for (int i = 0; i < 110; ++i) {
    ASSERT_TRUE(vad::Step(1));
    drain();
  }
  // Exactly one end is reported, with code 0.
  EXPECT_EQ((std::vector<int>{0}), ends.codes);
  std::vector<int16_t> stereo(2 * 16000 * 4);
  const size_t frames = vad::ReadOutputMemory(speaker, stereo.data(), 16000 * 4);
  ASSERT_GE(frames, 32000u);
  // The speaker's frames are stereo, so sample i of the mono recording is compared with the first
  // channel at 2 * i. 32000 samples are the 2 s that were recorded.
  for (size_t i = 0; i < 32000; ++i) ASSERT_EQ(voice[i], stereo[2 * i]) << "sample " << i;
  // The player is destroyed on the thread it played on, and the drain waits for that before the
  // thread itself is released.
  thread->Post([&] { player.reset(); });
  drain();
  thread.reset();
  // The codec is a local object, so the library must stop pointing at it before the test returns.
  SetSilkCodecLibrary(nullptr);
  vad::Reset();
}

}  // namespace
