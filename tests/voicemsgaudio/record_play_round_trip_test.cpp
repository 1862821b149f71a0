// A recording made from the virtual microphone into a voice file and played back into the virtual
// speaker. Over a stand-in codec that carries the PCM unchanged (it is no SILK): what the speaker
// plays is what the microphone captured, record for record. Over the library's own SILK codec: a
// spoken sentence (espeak-ng, 16 kHz mono by sox) played from a WAV into the microphone comes back
// into the speaker's WAV; the voice file is read here byte by byte with each packet's table of
// contents, the WAV by sox. Checked: the magic and one 20 ms frame per record, the played length
// against the sentence, the 20 ms energy envelopes after alignment; the delay is printed. A tone in
// the last part of a capture buffer, recorded and decoded back, shows that a stop keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/virtual_audio_device.h"
#include "silk/pyxo_skp_silk_sdk_api.h"
#include "support/log_file_capture.h"
#include "support/sox_wav.h"
#include "support/speech.h"
#include "voicemsgaudio/jv_silk_codec.h"
#include "voicemsgaudio/jv_silk_file.h"
#include "voicemsgaudio/silk_codec_library.h"
#include "voicemsgaudio/silk_player_mac.h"
#include "voicemsgaudio/silk_recorder_4mac.h"

namespace {

using nskyz::av::JVSilkFile;
using nskyz::av::VoiceThread;
constexpr int kRate = 16000;
constexpr int kFrame = 320;

class CarryCodec : public SilkCodecLibrary {
 public:
  int Get_Encoder_Size(int32_t* size) override { return *size = 16, 0; }
  int InitEncoder(void*, SilkEncControl*) override { return 0; }
  int Encode(void*, const SilkEncControl*, const int16_t* s, int32_t n, uint8_t* out,
             int32_t* bytes) override {
    if (*bytes < 2 * n) return -1;
    std::memcpy(out, s, 2 * n);
    *bytes = 2 * n;
    return 0;
  }
  int Get_Decoder_Size(int32_t* size) override { return *size = 16, 0; }
  int InitDecoder(void*) override { return 0; }
  int Decode(void*, SilkDecControl* c, int32_t, const uint8_t* p, int32_t length, int16_t* out,
             int32_t* count) override {
    const int32_t n = std::min(length / 2, *count);
    std::memcpy(out, p, 2 * n);
    *count = n;
    c->moreInternalDecoderFrames = 0;
    return 0;
  }
  int Decode_GetError(void*) override { return 0; }
};

// Writes what the recorder delivers into a voice file, as the audio engine does.
class FileWriter : public nskyz::av::silk4MacRecorderDelegate {
 public:
  explicit FileWriter(const std::string& path) : file(path, nskyz::av::kSilkUsageWrite) {
    file.openFile();
    file.writeSilkHeader();
  }
  void onRecordError(int) override { ++errors; }
  void onRecorderFinishi(bool) override {
    file.closeFile();
    finished.set_value();
  }
  void onRecordTimeUpdate(float) override {}
  void onReceiveRecordData(const void* record, int length) override {
    const uint8_t* r = static_cast<const uint8_t*>(record);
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

// 20 ms energies in dB.
std::vector<double> Envelope(const std::vector<int16_t>& x, size_t from) {
  std::vector<double> e;
  for (size_t s = from; s + kFrame <= x.size(); s += kFrame) {
    double sum = 0;
    for (size_t i = s; i < s + kFrame; ++i) sum += double(x[i]) * x[i];
    e.push_back(10 * std::log10(sum / kFrame + 1.0));
  }
  return e;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

AudioObjectID DeviceNamed(const std::string& name) {
  for (AudioObjectID id : vad::DeviceIds()) {
    vad::DeviceInfo info;
    if (vad::GetDeviceInfo(id, &info) && info.config.name == name) return id;
  }
  return 0;
}

// The virtual devices on a manual clock of `period` frames at `rate`, and a voice thread; both are
// put back at the end.
class Rig {
 public:
  Rig(uint32_t period, int rate) {
    vad::Reset();
    vad::SetClockMode(vad::ClockMode::kManual);
    vad::SetPeriod(period, rate);
  }
  ~Rig() {
    thread.reset();
    vad::Reset();
  }
  // Returns once the voice thread ran everything posted before.
  void Drain() {
    std::promise<void> done;
    thread->Post([&] { done.set_value(); });
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(20)));
  }
  // Records `periods` device periods into the voice file at `path`: with `eachPeriod` the voice
  // thread catches up after every period (a capture buffer goes back to the queue only once it
  // is encoded), else once after all.
  void Record(const std::string& path, uint32_t periods, bool agcAndNs, bool eachPeriod) {
    FileWriter writer(path);
    {
      nskyz::av::SilkRecorder4Mac recorder(&writer, nullptr, thread);
      if (!agcAndNs) recorder.setAgcAndNsxEnable(false);
      recorder.startRecord();
      ASSERT_NO_FATAL_FAILURE(Drain());
      for (uint32_t i = 0; i < periods; ++i) {
        ASSERT_TRUE(vad::Step(1));
        if (eachPeriod) {
          ASSERT_NO_FATAL_FAILURE(Drain());
        }
      }
      if (!eachPeriod) {
        ASSERT_NO_FATAL_FAILURE(Drain());
      }
      recorder.stop();
      ASSERT_EQ(std::future_status::ready, writer.finished.get_future().wait_for(std::chrono::seconds(20)));
    }
    EXPECT_EQ(0, writer.errors);
  }
  // Plays the voice file at `path` for `periods` device periods, with `untilEnd` only until the
  // player reports its end.
  void Play(const std::string& path, uint32_t periods, bool untilEnd, Ends* ends) {
    auto player = std::make_unique<nskyz::av::KYZSilkPlayerMac>(nullptr, thread);
    player->setDelegate(ends);
    thread->Post([&] { player->play({path, 0, 0}); });
    ASSERT_NO_FATAL_FAILURE(Drain());
    for (uint32_t i = 0; i < periods && !(untilEnd && !ends->codes.empty()); ++i) {
      ASSERT_TRUE(vad::Step(1));
      ASSERT_NO_FATAL_FAILURE(Drain());
    }
    thread->Post([&] { player.reset(); });
    ASSERT_NO_FATAL_FAILURE(Drain());
  }

  std::shared_ptr<VoiceThread> thread = std::make_shared<VoiceThread>();
};

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The voice file at `path` decoded by the library's SILK codec, record by record.
void DecodeVoiceFile(const std::string& path, size_t* records, std::vector<int16_t>* decoded) {
  const std::vector<uint8_t> bytes = FileBytes(path);
  ASSERT_GE(bytes.size(), 9u);
  nskyz::av::JVSilkCodec decoder;
  decoder.silkSampleRate = kRate;
  decoder.silkSamplesPerFrame = kFrame;
  ASSERT_TRUE(decoder.setDecodeParam());
  *records = 0;
  for (size_t at = 9; at + 2 <= bytes.size(); ++*records) {
    const size_t length = bytes[at] | (bytes[at + 1] << 8);
    ASSERT_LE(at + 2 + length, bytes.size());
    const auto pcm = decoder.decode(&bytes[at + 2], length, false);
    ASSERT_TRUE(pcm.has_value()) << "record " << *records;
    const int16_t* p = reinterpret_cast<const int16_t*>(pcm->data());
    decoded->insert(decoded->end(), p, p + pcm->size() / 2);
    at += 2 + length;
  }
}

// The delay (in steps of 8 samples, up to `maxDelay`, leaving `needed` samples of `x` after it) at
// which the envelope of `x` follows `reference` best, and that correlation in `best`.
size_t Align(const std::vector<int16_t>& reference, const std::vector<int16_t>& x, size_t needed,
             size_t maxDelay, double* best) {
  const std::vector<double> ref = Envelope(reference, 0);
  *best = -2;
  size_t delay = 0;
  for (size_t d = 0; d + needed <= x.size() && d <= maxDelay; d += 8) {
    const double c = Correlation(ref, Envelope(x, d));
    if (c > *best) *best = c, delay = d;
  }
  return delay;
}

TEST(RecordPlayRoundTripTest, TheSpeakerPlaysWhatTheMicrophoneCaptured) {
  kyz_test::LogFileCapture capture("round_trip");
  CarryCodec codec;
  SetSilkCodecLibrary(&codec);
  Rig rig(320, 16000);
  const AudioObjectID mic = DeviceNamed(vad::kDefaultInputName);
  const AudioObjectID speaker = DeviceNamed(vad::kDefaultOutputName);
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 3000);
  std::vector<int16_t> voice(16000 * 3);
  for (auto& s : voice)
    s = static_cast<int16_t>(std::lround(std::fmax(-32000, std::fmin(32000, noise(rng)))));
  ASSERT_TRUE(vad::SetInputMemory(mic, voice.data(), voice.size(), 1, false));
  ASSERT_TRUE(vad::SetOutputMemory(speaker, 16000 * 4));

  const std::string path = capture.Root() + "/round.silk";
  ASSERT_NO_FATAL_FAILURE(rig.Record(path, 100, false, false));  // 2 s: four full buffers
  double seconds = 0;
  ASSERT_TRUE(nskyz::av::KYZSilkPlayerMac::getSilkFileParam(path, &seconds));
  EXPECT_NEAR(2.0, seconds, 1e-6);

  Ends ends;
  ASSERT_NO_FATAL_FAILURE(rig.Play(path, 110, false, &ends));
  EXPECT_EQ((std::vector<int>{0}), ends.codes);
  std::vector<int16_t> stereo(2 * 16000 * 4);
  const size_t frames = vad::ReadOutputMemory(speaker, stereo.data(), 16000 * 4);
  ASSERT_GE(frames, 32000u);
  for (size_t i = 0; i < 32000; ++i) ASSERT_EQ(voice[i], stereo[2 * i]) << "sample " << i;
  SetSilkCodecLibrary(DefaultSilkCodecLibrary());
}

// A 1 kHz tone only in the last 0.3 s, after 1 s of silence: it lies in the buffer the queue was
// still filling at the stop. The voice file, decoded by the library's SILK codec, holds one record
// per 20 ms captured and the tone at its level (within 3 dB) in its last 0.28 s.
TEST(RecordPlayRoundTripTest, TheBufferFilledAtTheStopReachesTheVoiceFile) {
  kyz_test::LogFileCapture capture("silk_tail_round_trip");
  const size_t quiet = kRate, tone = kRate * 3 / 10;
  const double amplitude = 8000, toneHz = 1000;
  std::vector<int16_t> mic(quiet + tone, 0);
  for (size_t i = 0; i < tone; ++i)
    mic[quiet + i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * toneHz * i / kRate)));
  Rig rig(kFrame, kRate);
  ASSERT_TRUE(vad::SetInputMemory(DeviceNamed(vad::kDefaultInputName), mic.data(), mic.size(), 1, false));
  const std::string path = capture.Root() + "/tail.silk";
  ASSERT_NO_FATAL_FAILURE(rig.Record(path, static_cast<uint32_t>(mic.size() / kFrame), false, true));

  std::vector<int16_t> decoded;
  size_t records = 0;
  ASSERT_NO_FATAL_FAILURE(DecodeVoiceFile(path, &records, &decoded));
  EXPECT_EQ(mic.size() / kFrame, records);
  ASSERT_EQ(mic.size(), decoded.size());
  // The tone's amplitude from its 1 kHz component, one frame after its start (the codec's delay).
  auto level = [&](size_t from, size_t to) {
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
      re += decoded[i] * std::cos(2 * M_PI * toneHz * i / kRate);
      im += decoded[i] * std::sin(2 * M_PI * toneHz * i / kRate);
    }
    return 2 * std::hypot(re, im) / (to - from);
  };
  const double tail = level(quiet + kFrame, decoded.size());
  const double before = level(0, quiet);
  std::printf("[ tail ] 1 kHz amplitude %.0f in the last %.0f ms (captured %.0f), %.0f before\n", tail,
              1000.0 * (decoded.size() - quiet - kFrame) / kRate, amplitude, before);
  EXPECT_NEAR(0.0, 20 * std::log10(tail / amplitude), 3.0);
  EXPECT_LT(before, amplitude / 100);
}

TEST(RecordPlayRoundTripTest, ASpokenSentenceComesBackThroughTheSilkCodec) {
  kyz_test::LogFileCapture capture("silk_speech_round_trip");
  // The sentence as spoken: a stop keeps the buffer the queue was still filling.
  const std::vector<int16_t> speech = kyz_test::SpokenSentence(0, kRate);
  ASSERT_GT(speech.size(), static_cast<size_t>(kRate));
  const std::string inWav = capture.Root() + "/sentence.wav";
  const std::string outWav = capture.Root() + "/played.wav";
  const std::string path = capture.Root() + "/sentence.silk";
  ASSERT_TRUE(kyz_test::MakeWav(inWav, speech, kRate, 1));

  Rig rig(kFrame, kRate);
  const AudioObjectID mic = DeviceNamed(vad::kDefaultInputName);
  const AudioObjectID speaker = DeviceNamed(vad::kDefaultOutputName);
  ASSERT_TRUE(vad::SetInputWavFile(mic, inWav.c_str(), false));

  // Record the sentence's periods, whole, with the library's own codec.
  const uint32_t periods = static_cast<uint32_t>((speech.size() + kFrame - 1) / kFrame);
  ASSERT_NO_FATAL_FAILURE(rig.Record(path, periods, true, true));

  // The file: the magic, then records of one 20 ms SILK frame each.
  const std::vector<uint8_t> bytes = FileBytes(path);
  ASSERT_GE(bytes.size(), 9u);
  EXPECT_EQ("#!SILK_V3", std::string(bytes.begin(), bytes.begin() + 9));
  size_t records = 0, at = 9;
  while (at + 2 <= bytes.size()) {
    const int length = bytes[at] | (bytes[at + 1] << 8);
    ASSERT_GT(length, 0) << "record " << records;
    ASSERT_LE(at + 2 + length, bytes.size()) << "record " << records;
    PYXO_SKP_Silk_TOC_struct toc;
    PYXO_SKP_Silk_SDK_get_TOC(&bytes[at + 2], length, &toc);
    EXPECT_EQ(0, toc.corrupt) << "record " << records;
    EXPECT_EQ(1, toc.framesInPacket) << "record " << records;
    at += 2 + length;
    ++records;
  }
  EXPECT_EQ(bytes.size(), at) << "nothing after the last record";
  const double sentenceMs = 1000.0 * speech.size() / kRate;
  std::printf("[ voice file ] %zu records, %zu bytes, %.1f kbit/s; sentence %.0f ms\n", records, bytes.size(),
              8.0 * (bytes.size() - 9) / (records * 20.0), sentenceMs);
  EXPECT_NEAR(sentenceMs, 20.0 * records, 40.0);

  // Play it into the speaker's WAV until the player reports the end.
  ASSERT_TRUE(vad::SetOutputWavFile(speaker, outWav.c_str()));
  Ends ends;
  ASSERT_NO_FATAL_FAILURE(rig.Play(path, periods + 100, true, &ends));
  EXPECT_EQ((std::vector<int>{0}), ends.codes);
  ASSERT_TRUE(vad::CloseOutputFile(speaker));
  const std::vector<int16_t> stereo = kyz_test::ReadWavWithSox(outWav);
  std::vector<int16_t> played(stereo.size() / 2);
  for (size_t i = 0; i < played.size(); ++i) played[i] = stereo[2 * i];

  // Align on the envelopes: the played copy starts later by the speaker's and codec's delay.
  double best = -2;
  const size_t delay = Align(speech, played, speech.size() / 2 + 1, kRate / 2, &best);
  // The played length: from the aligned start to the last sample the player delivered.
  size_t end = played.size();
  while (end > delay && played[end - 1] == 0) --end;
  const double playedMs = 1000.0 * (end - delay) / kRate;
  std::printf(
      "[ played ] %zu samples in the WAV, delay %.1f ms, played %.0f ms of %.0f, envelope correlation %.3f\n",
      played.size(), 1000.0 * delay / kRate, playedMs, sentenceMs, best);
  EXPECT_GE(best, 0.9);
  EXPECT_NEAR(sentenceMs, playedMs, 40.0);
}

// Five seconds recorded on a device clocked at 48 kHz (what a game's machine runs) make a voice file
// of five seconds at the recorder's 16 kHz, with the sentence that the microphone played once in it
// at its own pitch and pace: the device's frames are converted to the queue's rate.
TEST(RecordPlayRoundTripTest, FiveSecondsOnA48kHzDeviceAreFiveSecondsOfVoice) {
  kyz_test::LogFileCapture capture("silk_48k_round_trip");
  constexpr int kDeviceRate = 48000;
  const std::vector<int16_t>& at48k = kyz_test::SpokenSentence(1, kDeviceRate);
  const std::vector<int16_t>& at16k = kyz_test::SpokenSentence(1, kRate);
  ASSERT_GT(at48k.size(), static_cast<size_t>(kDeviceRate));
  ASSERT_LT(at48k.size(), static_cast<size_t>(4 * kDeviceRate));
  // Half a second of silence, the sentence once, silence to the end.
  std::vector<int16_t> mic(kDeviceRate / 2, 0);
  mic.insert(mic.end(), at48k.begin(), at48k.end());
  mic.resize(6 * kDeviceRate, 0);

  Rig rig(480, kDeviceRate);
  ASSERT_TRUE(vad::SetInputMemory(DeviceNamed(vad::kDefaultInputName), mic.data(), mic.size(), 1, false));
  const std::string path = capture.Root() + "/five.silk";
  // Five seconds of the device clock, stepped as fast as the voice thread keeps up.
  ASSERT_NO_FATAL_FAILURE(rig.Record(path, 500, false, true));

  std::vector<int16_t> decoded;
  size_t records = 0;
  ASSERT_NO_FATAL_FAILURE(DecodeVoiceFile(path, &records, &decoded));
  const double fileMs = 20.0 * records;
  std::printf("[ 48 kHz device ] 5000 ms recorded, voice file %.0f ms\n", fileMs);
  EXPECT_NEAR(5000.0, fileMs, 40.0);

  // The sentence once: its envelope found where the microphone played it, and silence after it.
  double best = -2;
  const size_t delay = Align(at16k, decoded, at16k.size(), kRate, &best);
  const size_t after = delay + at16k.size() + kRate / 10;
  const double tail = after < decoded.size() ? kyz_test::Rms(decoded, after) : 0;
  std::printf(
      "[ 48 kHz device ] sentence at %.0f ms, envelope correlation %.3f, RMS after it %.1f (sentence %.0f)\n",
      1000.0 * delay / kRate, best, tail, kyz_test::Rms(at16k));
  EXPECT_GE(best, 0.9);
  EXPECT_NEAR(500.0, 1000.0 * delay / kRate, 60.0);
  EXPECT_LT(tail, kyz_test::Rms(at16k) / 30);
}

}  // namespace
