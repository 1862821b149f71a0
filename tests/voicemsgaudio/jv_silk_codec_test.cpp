/*
 * Checks JVSilkCodec, the wrapper that cuts PCM into frames for a SILK codec and turns packets
 * back into PCM. Most tests hand it a FakeCodec, which steers results and records the buffers,
 * rooms and control records passed down; the last ones run the library's own codec on a spoken
 * sentence. Encoding goes from setEncodeParam through encode to a callback that gets each packet
 * and its running number. Decoding goes from setDecodeParam to decode, which returns PCM or no
 * value. The installed codec library is process-wide state, so the test that swaps it puts the
 * default back.
 */
#include "voicemsgaudio/jv_silk_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "kyz/kyz_types.h"
#include "silk/pyxo_skp_silk_sdk_api.h"
#include "support/log_file_capture.h"
#include "support/speech.h"

namespace {

using nskyz::av::JVSilkCodec;
using Bytes = std::vector<uint8_t>;

// A stand-in for the codec that records what the wrapper hands it. Its "packet" is the frame's
// first sample and sample count, so the tests can follow each frame; it is no SILK bitstream.
class FakeCodec : public SilkCodecLibrary {
 public:
  int Get_Encoder_Size(int32_t* size) override { return *size = 48, 0; }
  int InitEncoder(void*, SilkEncControl* control) override {
    // Apart from the 24000 internal rate, the values filled in below differ from those
    // setEncodeParam is expected to leave, so a field the wrapper forgets to set shows up in the
    // control test.
    ++encoderInits;
    *control = SilkEncControl{24000, 24000, 480, 25000, 5, 10, 1, 1};  // the codec's own defaults
    return initEncoderResult;
  }
  int Encode(void*, const SilkEncControl* control, const int16_t* samples, int32_t count, uint8_t* out,
             int32_t* bytes) override {
    // Counted before the comparison with `failOnCall`, so calls are numbered from 1 and the
    // initial 0 never selects one.
    ++encodeCalls;
    seenControl = *control;
    // `*bytes` is in and out: on entry the room in `out`, on return the packet size.
    budgets.push_back(*bytes);
    frames.emplace_back(samples, samples + count);
    if (encodeCalls == failOnCall) return -1;
    std::memcpy(out, &samples[0], 2);
    // Two bytes of sample and four of count make the 6-byte packet the tests expect; a nonzero
    // `claimBytes` changes only the reported size, not what is written.
    std::memcpy(out + 2, &count, 4);
    *bytes = claimBytes ? claimBytes : 6;
    return 0;
  }
  int Get_Decoder_Size(int32_t* size) override { return *size = 32, 0; }
  int InitDecoder(void*) override { return ++decoderInits, 0; }
  // Writes `frameSamples` samples (the call number) per call, `framesInPacket` frames per packet.
  int Decode(void*, SilkDecControl* control, int32_t lostFlag, const uint8_t*, int32_t, int16_t* out,
             int32_t* sampleCount) override {
    ++decodeCalls;
    decodeRooms.push_back(*sampleCount);
    decodeRates.push_back(control->API_sampleRate);
    EXPECT_EQ(0, lostFlag);
    // Never writes past the room: with `frameSamples` 960 and a room of 320 it writes 320, while
    // `claimSamples` can still report another figure.
    const int n = std::min(frameSamples, *sampleCount);
    for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(decodeCalls);
    *sampleCount = claimSamples ? claimSamples : n;
    ++frameInPacket;
    // Tells the caller whether to call again for this packet. With `framesInPacket` 2 the first
    // call leaves 1 and the second 0, and the counter then restarts for the next packet.
    control->moreInternalDecoderFrames = frameInPacket < framesInPacket ? 1 : 0;
    if (frameInPacket >= framesInPacket) frameInPacket = 0;
    return decodeResult;
  }
  int Decode_GetError(void*) override { return 0x77; }

  int initEncoderResult = 0;
  int encoderInits = 0;
  int encodeCalls = 0;
  int failOnCall = 0;
  int32_t claimBytes = 0;
  SilkEncControl seenControl{};
  std::vector<int32_t> budgets;
  std::vector<std::vector<int16_t>> frames;
  int decoderInits = 0;
  int decodeCalls = 0;
  int frameSamples = 320;
  int framesInPacket = 1;
  int frameInPacket = 0;
  int32_t claimSamples = 0;
  int decodeResult = 0;
  std::vector<int32_t> decodeRooms;
  std::vector<int32_t> decodeRates;
};

// Samples counting up from `first`, as PCM bytes.
Bytes Ramp(int first, int n) {
  Bytes b(static_cast<size_t>(n) * 2);
  for (int i = 0; i < n; ++i) {
    const int16_t s = static_cast<int16_t>(first + i);
    std::memcpy(&b[2 * i], &s, 2);
  }
  return b;
}

// The recorder's settings.
void RecorderSettings(JVSilkCodec& c) {
  c.silkSampleRate = 16000;
  c.silkBitRate = 15000;
  c.silkSamplesPerFrame = 320;
  c.silkDurationPreFrame = 20;
  // Suppression is on by default and would alter the samples; with it off, frames reach the codec
  // as given.
  c.encodeEnableNsx = false;
}

// The fake is handed over by pointer and has to outlive the wrapper. That holds because wrappers
// are locals of the test body, and the fixture is destroyed after it.
class SilkCodecTest : public ::testing::Test {
 protected:
  SilkCodecTest() : m_capture("silk_codec") {}
  bool Logged(const std::string& text) { return m_capture.Text().find(text) != std::string::npos; }
  kyz_test::LogFileCapture m_capture;
  FakeCodec m_fake;
};

TEST_F(SilkCodecTest, DefaultsAndTheEncoderControlRecord) {
  JVSilkCodec codec(&m_fake);
  EXPECT_EQ(8000u, codec.silkSampleRate);
  EXPECT_EQ(25000u, codec.silkBitRate);
  EXPECT_EQ(20u, codec.silkDurationPreFrame);
  EXPECT_EQ(160u, codec.silkSamplesPerFrame);
  EXPECT_FALSE(codec.encodeEnableAgc);
  EXPECT_TRUE(codec.encodeEnableNsx);
  EXPECT_EQ(0, codec.codecStatus());
  RecorderSettings(codec);
  ASSERT_TRUE(codec.setEncodeParam());
  const SilkEncControl* c = codec.encoderControl();
  ASSERT_NE(nullptr, c);
  const int32_t fields[8] = {
      c->API_sampleRate, c->maxInternalSampleRate, c->packetSize, c->bitRate, c->packetLossPercentage,
      c->complexity,     c->useInBandFEC,          c->useDTX};
  // Loss, complexity, FEC and DTX come out as 0, 2, 0, 0 and not as the fake's 5, 10, 1, 1, so the
  // wrapper overrides the codec's own defaults.
  const int32_t expected[8] = {16000, 24000, 320, 15000, 0, 2, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], fields[i]) << "field " << i;
  // In bytes: 320 samples of 2 bytes.
  EXPECT_EQ(640u, codec.frameBufferLength());
  EXPECT_TRUE(
      Logged("PTT_silk, setEncodeParam, API_sampleRate:16000, bitRate:15000, enableAgc:0, enableNsx:0, "
             "frameBufferLength:640"))
      << m_capture.Text();
  // Gain control only sets its start value.
  codec.encodeEnableAgc = true;
  ASSERT_TRUE(codec.setEncodeParam());
  EXPECT_EQ(65535, codec.stgain());
}

TEST_F(SilkCodecTest, FramesTheInputIntoPacketsAndCountsThem) {
  JVSilkCodec codec(&m_fake);
  RecorderSettings(codec);
  ASSERT_TRUE(codec.setEncodeParam());
  std::vector<uint64_t> counts;
  auto keep = [&](JVSilkCodec::Packet&& p, uint64_t n) {
    EXPECT_EQ(6u, p.size());
    counts.push_back(n);
  };
  const Bytes half = Ramp(0, 8000);
  EXPECT_EQ(25u, codec.encode(half.data(), half.size(), 8000, keep));
  ASSERT_EQ(25u, counts.size());
  for (uint64_t i = 0; i < 25; ++i) EXPECT_EQ(i + 1, counts[i]);
  EXPECT_EQ(25u, codec.encode(half.data(), half.size(), 8000, keep));
  // 8000 samples are exactly 25 frames, and numbering runs on over calls, so the second call
  // starts with packet 26.
  EXPECT_EQ(26u, counts[25]);
  EXPECT_EQ(50u, counts.back());
  ASSERT_EQ(50u, m_fake.frames.size());
  for (const auto& f : m_fake.frames) ASSERT_EQ(320u, f.size());
  // The ramp value equals the sample index, so the second frame has to start at 320; an overlap or
  // gap would show here.
  EXPECT_EQ(320, m_fake.frames[1][0]);
  EXPECT_EQ(640, m_fake.budgets[0]);
  EXPECT_EQ(15000, m_fake.seenControl.bitRate);
}

TEST_F(SilkCodecTest, PartFramesWaitForTheNextCall) {
  JVSilkCodec codec(&m_fake);
  RecorderSettings(codec);
  ASSERT_TRUE(codec.setEncodeParam());
  const Bytes one = {0x34};
  // Half a sample cannot be buffered. The ramp check below also shows the byte was dropped, as
  // keeping it would shift all later samples by one byte.
  EXPECT_EQ(0u, codec.encode(one.data(), 1, 0, nullptr));
  EXPECT_EQ(0u, codec.frameBufferedSamples());
  const Bytes first = Ramp(1, 100);
  const Bytes second = Ramp(101, 220);
  EXPECT_EQ(0u, codec.encode(first.data(), first.size(), 100, nullptr));
  // 100 + 220 samples complete exactly one frame, whose contents have to run on unbroken over the
  // seam between the two calls.
  EXPECT_EQ(1u, codec.encode(second.data(), second.size(), 220, nullptr));
  ASSERT_EQ(1u, m_fake.frames.size());
  for (int i = 0; i < 320; ++i) ASSERT_EQ(i + 1, m_fake.frames[0][i]);
  EXPECT_EQ(1u, codec.frameCount());

  // A new setEncodeParam drops waiting samples and starts counting afresh.
  const Bytes some = Ramp(5000, 200);
  codec.encode(some.data(), some.size(), 200, nullptr);
  ASSERT_TRUE(codec.setEncodeParam());
  EXPECT_EQ(0u, codec.frameBufferedSamples());
  EXPECT_EQ(0u, codec.frameCount());
  const Bytes frame = Ramp(9000, 320);
  std::vector<uint64_t> counts;
  codec.encode(frame.data(), frame.size(), 320,
               [&](JVSilkCodec::Packet&&, uint64_t n) { counts.push_back(n); });
  EXPECT_EQ((std::vector<uint64_t>{1}), counts);
  // Had the 200 waiting samples survived, this frame would start with 5000.
  EXPECT_EQ(9000, m_fake.frames.back()[0]);
}

TEST_F(SilkCodecTest, AFailedFrameIsDroppedAndTheRestGoOn) {
  JVSilkCodec codec(&m_fake);
  RecorderSettings(codec);
  ASSERT_TRUE(codec.setEncodeParam());
  // The second of 25 frames fails. Encoding goes on, and the failed frame uses up no number, so
  // the last packet is number 24.
  m_fake.failOnCall = 2;
  std::vector<uint64_t> counts;
  const Bytes half = Ramp(0, 8000);
  EXPECT_EQ(24u, codec.encode(half.data(), half.size(), 8000,
                              [&](JVSilkCodec::Packet&&, uint64_t n) { counts.push_back(n); }));
  EXPECT_EQ(24u, counts.back());
  // A codec that claims more bytes than the room it was given: that packet is not believed.
  m_fake.claimBytes = 641;
  EXPECT_EQ(0u, codec.encode(Ramp(0, 320).data(), 640, 320, nullptr));
}

TEST_F(SilkCodecTest, NoiseSuppressionRunsOnEachFrameBeforeEncoding) {
  // White noise: the suppressor lowers it once it has learnt it.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 800);
  Bytes pcm(16000 * 2);
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    const int16_t s = static_cast<int16_t>(std::lround(noise(rng)));
    std::memcpy(&pcm[2 * i], &s, 2);
  }
  auto energy = [](const std::vector<int16_t>& f) {
    double e = 0;
    for (int16_t s : f) e += double(s) * s;
    return e;
  };
  // Both settings run over the same noise; the pass without suppression is the control that ties
  // the drop to the suppressor.
  for (bool ns : {false, true}) {
    FakeCodec fake;
    JVSilkCodec codec(&fake);
    RecorderSettings(codec);
    codec.encodeEnableNsx = ns;
    ASSERT_TRUE(codec.setEncodeParam());
    EXPECT_EQ(ns, codec.hasNoiseSuppressor());
    EXPECT_EQ(50u, codec.encode(pcm.data(), pcm.size(), 16000, nullptr));
    double in = 0, out = 0;
    // Only the second half of the one-second input is measured, frames 25 to 49, which leaves the
    // suppressor the first 500 ms to learn the noise.
    for (int f = 25; f < 50; ++f) {
      std::vector<int16_t> original(320);
      std::memcpy(original.data(), &pcm[f * 640], 640);
      in += energy(original);
      out += energy(fake.frames[f]);
    }
    if (ns) {
      EXPECT_LT(10 * std::log10(out / in), -6.0)
          << "the suppressor lowers stationary noise by more than 6 dB";
    } else {
      EXPECT_DOUBLE_EQ(in, out) << "frames pass unchanged";
    }
  }
}

TEST_F(SilkCodecTest, WithoutACodecNothingIsEncodedOrDecoded) {
  ASSERT_NE(nullptr, GetSilkCodecLibrary()) << "the library's own codec is there from the start";
  EXPECT_EQ(DefaultSilkCodecLibrary(), GetSilkCodecLibrary());
  // Wrappers built without an argument now find no codec, until another is installed.
  SetSilkCodecLibrary(nullptr);
  JVSilkCodec codec;
  EXPECT_EQ(IZKW_ERR_PLUGIN_NOT_AVAILABLE, codec.codecStatus());
  RecorderSettings(codec);
  EXPECT_FALSE(codec.setEncodeParam());
  EXPECT_TRUE(Logged("PTT_silk, setEncodeParam, no SILK codec installed (7014)")) << m_capture.Text();
  const Bytes half = Ramp(0, 8000);
  EXPECT_EQ(0u, codec.encode(half.data(), half.size(), 8000, nullptr));
  EXPECT_FALSE(codec.setDecodeParam());
  EXPECT_TRUE(Logged("PTT_silk, setDecodeParam, no SILK codec installed (7014)"));
  const Bytes packet = {1, 2, 3};
  EXPECT_FALSE(codec.decode(packet.data(), packet.size(), false).has_value());

  // The codec installed later is the one new wrappers take.
  SetSilkCodecLibrary(&m_fake);
  JVSilkCodec installed;
  EXPECT_EQ(0, installed.codecStatus());
  RecorderSettings(installed);
  EXPECT_TRUE(installed.setEncodeParam());
  // Has to be put back before the test ends: the pointer would otherwise refer to the destroyed
  // `m_fake`, and the tests that build a wrapper without an argument rely on the default codec.
  SetSilkCodecLibrary(DefaultSilkCodecLibrary());

  m_fake.initEncoderResult = -3;
  JVSilkCodec failing(&m_fake);
  RecorderSettings(failing);
  EXPECT_FALSE(failing.setEncodeParam());
}

TEST_F(SilkCodecTest, DecodesOnePacketIntoTheCallersRoomOnly) {
  const Bytes packet = {9, 9, 9};
  struct Case {
    const char* name;
    int frameSamples;
    int framesInPacket;
    int32_t claimSamples;
    std::vector<int32_t> rooms;  // what each decoder call was given
    size_t samples;
  };
  // The room is 320 samples per packet and shrinks by what each call wrote: 160 after a first half
  // frame, 0 once full. Calls go on without room so that the decoder reaches the packet's end, but
  // they stop at five, so ten samples a call give 50.
  const Case cases[] = {
      {"one frame", 320, 1, 0, {320}, 320},
      {"two half frames", 160, 2, 0, {320, 160}, 320},
      {"three frames: the later ones get no room", 320, 3, 0, {320, 0, 0}, 320},
      {"higher rate stops at the room", 960, 1, 0, {320}, 320},
      {"a decoder claiming more than it may write", 320, 1, 5000, {320}, 320},
      {"a decoder that never ends its packet", 10, 1000, 0, {320, 310, 300, 290, 280}, 50},
  };
  for (const Case& c : cases) {
    FakeCodec fake;
    fake.frameSamples = c.frameSamples;
    fake.framesInPacket = c.framesInPacket;
    fake.claimSamples = c.claimSamples;
    JVSilkCodec codec(&fake);
    codec.silkSampleRate = 16000;
    codec.silkSamplesPerFrame = 320;
    ASSERT_TRUE(codec.setDecodeParam()) << c.name;
    auto pcm = codec.decode(packet.data(), packet.size(), false);
    ASSERT_TRUE(pcm.has_value()) << c.name;
    EXPECT_EQ(c.samples * 2, pcm->size()) << c.name;
    EXPECT_EQ(c.rooms, fake.decodeRooms) << c.name;
    EXPECT_EQ(16000, fake.decodeRates[0]);
    std::vector<int16_t> s(pcm->size() / 2);
    std::memcpy(s.data(), pcm->data(), pcm->size());
    // The fake writes its call number, so a 1 in front means no later frame overwrote the first.
    EXPECT_EQ(1, s.front()) << c.name;
  }
}

TEST_F(SilkCodecTest, DecoderRefusalsAndErrors) {
  JVSilkCodec codec(&m_fake);
  codec.silkSampleRate = 16000;
  codec.silkSamplesPerFrame = 320;
  const Bytes packet = {1, 2};
  EXPECT_FALSE(codec.decode(packet.data(), packet.size(), false).has_value()) << "no decoder yet";
  ASSERT_TRUE(codec.setDecodeParam());
  codec.silkSampleRate = 8000;
  EXPECT_FALSE(codec.setDecodeParam());
  EXPECT_EQ(16000, codec.decoderControl()->API_sampleRate) << "the first decoder is kept";
  EXPECT_EQ(1, m_fake.decoderInits);
  // With true as the third argument decode gives no value; like the empty packet below, it never
  // reaches the codec, as the call count shows.
  EXPECT_FALSE(codec.decode(packet.data(), packet.size(), true).has_value());
  EXPECT_FALSE(codec.decode(packet.data(), 0, false).has_value());
  EXPECT_EQ(0, m_fake.decodeCalls);

  // An error is logged and what came out is kept; nothing out means none.
  m_fake.decodeResult = -10;
  m_capture.Mark();
  // -10 printed as unsigned 32-bit hex is 0xfffffff6. The 320 samples delivered along with the
  // error are still returned.
  EXPECT_EQ(640u, codec.decode(packet.data(), packet.size(), false).value().size());
  EXPECT_TRUE(Logged("PTT_silk PYXO_SKP_Silk_SDK_Decode ret:0xfffffff6, error:0x77, outSamples:320"))
      << m_capture.Text();
  m_fake.frameSamples = 0;
  EXPECT_FALSE(codec.decode(packet.data(), packet.size(), false).has_value());
}

}  // namespace

// The library's own codec behind the wrapper, on a spoken sentence.
class SilkCodecOwnCodecTest : public SilkCodecTest {
 protected:
  static std::vector<int16_t> Sentence() { return kyz_test::SpokenSentence(1, 16000); }
  // A packet of the SILK interface itself, `frames` 20 ms frames of the sentence from `first`.
  static Bytes SdkPacket(const std::vector<int16_t>& pcm, size_t first, int frames) {
    SKP_int32 size = 0;
    PYXO_SKP_Silk_SDK_Get_Encoder_Size(&size);
    std::vector<uint8_t> state(static_cast<size_t>(size));
    PYXO_SKP_SILK_SDK_EncControlStruct c;
    PYXO_SKP_Silk_SDK_InitEncoder(state.data(), &c);
    // Replaces the defaults InitEncoder filled in. A packet size of 640 for two frames makes the
    // encoder hold the packet back until the second frame is in.
    c = {16000, 24000, 320 * frames, 15000, 0, 2, 0, 0};
    Bytes out(1024);
    SKP_int16 n = 0;
    for (int f = 0; f < frames; ++f) {
      // In and out, so it is reset for each call: room on entry, packet length on return. Only the
      // last call's length counts, when the packet is complete.
      n = 1024;
      EXPECT_EQ(0, PYXO_SKP_Silk_SDK_Encode(state.data(), &c, &pcm[first + 320 * f], 320, out.data(), &n));
    }
    out.resize(static_cast<size_t>(n));
    return out;
  }
};

TEST_F(SilkCodecOwnCodecTest, EncodesAndDecodesTheRecordersFrames) {
  const std::vector<int16_t> speech = Sentence();
  ASSERT_GE(speech.size(), 16000u);
  JVSilkCodec encoder;
  RecorderSettings(encoder);
  ASSERT_TRUE(encoder.setEncodeParam());
  std::vector<JVSilkCodec::Packet> packets;
  EXPECT_EQ(50u, encoder.encode(reinterpret_cast<const uint8_t*>(speech.data()), 32000, 16000,
                                [&](JVSilkCodec::Packet&& p, uint64_t) { packets.push_back(std::move(p)); }));
  JVSilkCodec decoder;
  decoder.silkSampleRate = 16000;
  decoder.silkSamplesPerFrame = 320;
  ASSERT_TRUE(decoder.setDecodeParam());
  double in = 0, out = 0;
  // One decoder takes all packets in order, since SILK carries state from frame to frame.
  for (size_t i = 0; i < packets.size(); ++i) {
    ASSERT_FALSE(packets[i].empty());
    ASSERT_LE(packets[i].size(), 640u);
    auto pcm = decoder.decode(packets[i].data(), packets[i].size(), false);
    ASSERT_TRUE(pcm.has_value()) << "packet " << i;
    ASSERT_EQ(640u, pcm->size()) << "packet " << i;
    for (size_t k = 0; k < 320; ++k) {
      int16_t s;
      std::memcpy(&s, pcm->data() + 2 * k, 2);
      out += double(s) * s;
      in += double(speech[320 * i + k]) * speech[320 * i + k];
    }
  }
  // The codec is lossy and delays the signal, so samples cannot be compared one by one; within 3
  // dB means between about half and double the energy.
  EXPECT_NEAR(10 * std::log10(out / in), 0.0, 3.0) << "the decoded second keeps the sentence's energy";
}

TEST_F(SilkCodecOwnCodecTest, APacketLargerThanTheFrameIsCutAtTheRoom) {
  const std::vector<int16_t> speech = Sentence();
  ASSERT_GE(speech.size(), 16000u);
  const Bytes twoFrames = SdkPacket(speech, 3200, 2);
  const Bytes next = SdkPacket(speech, 3840, 1);
  ASSERT_FALSE(twoFrames.empty());
  // The same packet decoded whole by the interface, for reference.
  SKP_int32 size = 0;
  PYXO_SKP_Silk_SDK_Get_Decoder_Size(&size);
  std::vector<uint8_t> state(static_cast<size_t>(size));
  PYXO_SKP_Silk_SDK_InitDecoder(state.data());
  PYXO_SKP_SILK_SDK_DecControlStruct dc{16000, 0, 0, 0, 0};
  std::vector<int16_t> whole(PYXO_SKP_SILK_MAX_DECODED_SAMPLES);
  SKP_int16 n = 0;
  // One call returns only the packet's first frame, 320 samples, and sets
  // `moreInternalDecoderFrames` to announce the second. That first frame is the reference.
  ASSERT_EQ(0, PYXO_SKP_Silk_SDK_Decode(state.data(), &dc, 0, twoFrames.data(),
                                        static_cast<SKP_int32>(twoFrames.size()), whole.data(), &n));
  ASSERT_EQ(320, n);
  ASSERT_EQ(1, dc.moreInternalDecoderFrames);

  JVSilkCodec codec;
  codec.silkSampleRate = 16000;
  codec.silkSamplesPerFrame = 320;
  ASSERT_TRUE(codec.setDecodeParam());
  m_capture.Mark();
  auto pcm = codec.decode(twoFrames.data(), twoFrames.size(), false);
  ASSERT_TRUE(pcm.has_value());
  ASSERT_EQ(640u, pcm->size()) << "the first frame only";
  EXPECT_EQ(0, std::memcmp(pcm->data(), whole.data(), 640));
  // The second frame found no room, which logs an error but does not cost the caller the first
  // frame.
  EXPECT_TRUE(Logged("PTT_silk PYXO_SKP_Silk_SDK_Decode ret:0x80001000")) << m_capture.Text();
  EXPECT_EQ(0, codec.decoderControl()->moreInternalDecoderFrames) << "the packet was finished";
  auto after = codec.decode(next.data(), next.size(), false);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(640u, after->size()) << "the next record decodes whole";

  // A rate above the one the frame was sized for: nothing fits, nothing comes out.
  JVSilkCodec high;
  // 20 ms at 48000 Hz are 960 samples against a room of 320. Unlike the fake, which fills the room
  // in part, this decoder delivers nothing, so decode returns no value.
  high.silkSampleRate = 48000;
  high.silkSamplesPerFrame = 320;
  ASSERT_TRUE(high.setDecodeParam());
  m_capture.Mark();
  EXPECT_FALSE(high.decode(next.data(), next.size(), false).has_value());
  EXPECT_TRUE(Logged("PTT_silk PYXO_SKP_Silk_SDK_Decode ret:0x80001000")) << m_capture.Text();
}
