// The Opus wrappers against libopus itself: the packets our encoder makes are byte-identical to
// those of a plain libopus encoder set up as the wrapper says it sets itself up, our decoder's PCM
// equals a plain decoder's (concealment included), packet durations follow the frames-per-packet
// setting, and the wrappers' own edge cases (discarding, buffer limits, ignored settings, lost
// packets, oversized requests) behave as stated. Speech is espeak-ng's, resampled by sox.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/opus_dec.h"
#include "codecs/opus_enc.h"
#include "support/codec_speech.h"
#include "support/engine_log_capture.h"

namespace {

using kyz_test::Pcm;
using Packets = std::vector<std::vector<uint8_t>>;

// Both encoders have to run at this rate, or no packet could match.
constexpr int kBitRate = 40000;
// Given to both encoders as the output limit. libopus takes that limit into account when it
// encodes, so different limits could give different bytes.
constexpr int kMaxPacket = 1500;

struct Format {
  int rate;
  int channels;
};
constexpr Format kFormats[] = {{16000, 1}, {16000, 2}, {48000, 1}, {48000, 2}};

// Counts values over all channels: 48000 / 50 * 2 = 1920 for stereo. The wrappers take bytes, so
// their calls use twice this, 3840.
int FrameSamples(const Format& f) { return f.rate / 50 * f.channels; }  // values in one 20 ms frame

// A plain libopus encoder configured as the wrapper configures itself, then its setters.
OpusEncoder* PlainEncoder(const Format& f, int framesPerPacket) {
  // The settings below mirror the wrapper's own. When its setup changes, this has to change with
  // it, or the byte comparison fails. At 16 kHz it means the VOIP mode with complexity 5, at 48
  // kHz the audio mode with complexity 10.
  int err = 0;
  OpusEncoder* e = opus_encoder_create(
      f.rate, f.channels, f.rate <= 24000 ? OPUS_APPLICATION_VOIP : OPUS_APPLICATION_AUDIO, &err);
  opus_encoder_ctl(e, OPUS_SET_COMPLEXITY(f.rate <= 24000 ? 5 : 10));
  opus_encoder_ctl(e, OPUS_SET_INBAND_FEC(0));
  opus_encoder_ctl(e, OPUS_SET_DTX(0));
  opus_encoder_ctl(e, OPUS_SET_PHASE_INVERSION_DISABLED(f.channels > 1 ? 1 : 0));
  opus_encoder_ctl(e, OPUS_SET_BITRATE(kBitRate));
  // The libopus codes for 20, 40, 60, 80 and 100 ms are consecutive, so 2 frames give the 20 ms
  // code plus 1 (40 ms) and 5 give it plus 4 (100 ms). Any other count falls back to 20 ms.
  const int code = framesPerPacket >= 2 && framesPerPacket <= 5 ? OPUS_FRAMESIZE_20_MS - 1 + framesPerPacket
                                                                : OPUS_FRAMESIZE_20_MS;
  opus_encoder_ctl(e, OPUS_SET_EXPERT_FRAME_DURATION(code));
  return e;
}

Packets PlainEncode(const Format& f, int framesPerPacket, const Pcm& pcm) {
  OpusEncoder* e = PlainEncoder(f, framesPerPacket);
  Packets out;
  // One library call takes the audio of a whole packet. For 3 stereo frames at 48 kHz that is a
  // step of 5760 values, passed to opus_encode as 2880 samples per channel. A last incomplete
  // packet is left out.
  const size_t step = static_cast<size_t>(FrameSamples(f) * framesPerPacket);
  for (size_t at = 0; at + step <= pcm.size(); at += step) {
    std::vector<uint8_t> p(kMaxPacket);
    const int n = opus_encode(e, &pcm[at], f.rate / 50 * framesPerPacket, p.data(), kMaxPacket);
    // A failed encode becomes an empty packet, which then shows up as a mismatch.
    p.resize(n > 0 ? static_cast<size_t>(n) : 0);
    out.push_back(p);
  }
  opus_encoder_destroy(e);
  return out;
}

std::unique_ptr<PX::CEncBase> OurEncoder(const Format& f, int framesPerPacket) {
  std::unique_ptr<PX::CEncBase> e(PX::COPUSEnc::CreateEnc(f.rate, f.channels, 200000, 4129));
  e->SetBitRate(kBitRate);
  // Without this call the encoder would discard all it is given, so every test that expects
  // packets goes through here or makes the call itself.
  e->SetPacketSizeInband(framesPerPacket);
  return e;
}

// One EncodeFrame per 20 ms frame, each followed by GetEncoded, as the encoder node drives it.
Packets OurEncode(PX::CEncBase* e, const Format& f, const Pcm& pcm, int maxLen = kMaxPacket) {
  Packets out;
  const size_t step = static_cast<size_t>(FrameSamples(f));
  for (size_t at = 0; at + step <= pcm.size(); at += step) {
    // Copied because EncodeFrame takes a non-const pointer and the speech is used again for the
    // comparison.
    std::vector<int16_t> frame(pcm.begin() + static_cast<long>(at),
                               pcm.begin() + static_cast<long>(at + step));
    e->EncodeFrame(reinterpret_cast<uint8_t*>(frame.data()), static_cast<int>(step * 2));
    std::vector<uint8_t> p(static_cast<size_t>(maxLen));
    // Returns 0 while the packet is still being collected, and those calls add nothing to the
    // list. Frames left over at the end stay in the encoder, which matches PlainEncode dropping an
    // incomplete packet.
    const int n = e->GetEncoded(p.data(), maxLen);
    if (n > 0) {
      p.resize(static_cast<size_t>(n));
      out.push_back(p);
    }
  }
  return out;
}

int DurationMs(const std::vector<uint8_t>& packet, int rate) {
  // For example 1920 samples at 48000 Hz: 1920 * 1000 / 48000 = 40 ms.
  return opus_packet_get_nb_samples(packet.data(), static_cast<opus_int32>(packet.size()), rate) * 1000 /
         rate;
}

// SNR of y against x delayed by about lag samples (the best of lag - 2 .. lag + 2), past the start.
double AlignedSnrDb(const Pcm& x, const Pcm& y, int lag0) {
  double best = -100;
  const size_t n = std::min(x.size(), y.size());
  // lag0 has to be 2 or more, since the lag is cast to an unsigned index. The few lags around it
  // allow for a delay that is not exactly the stated one.
  for (int lag = lag0 - 2; lag <= lag0 + 2; ++lag) {
    double s = 0, e = 0;
    // The first tenth is skipped, as the codec has not settled there; the condition keeps y's
    // index inside the shorter of the two signals.
    for (size_t i = n / 10; i + static_cast<size_t>(lag) < n; ++i) {
      const double d = y[i + static_cast<size_t>(lag)] - static_cast<double>(x[i]);
      s += static_cast<double>(x[i]) * x[i];
      e += d * d;
    }
    // The error energy is held at 1 or more so that identical signals do not divide by zero. An
    // error with a tenth of the signal's energy gives 10 dB.
    best = std::max(best, 10 * std::log10(s / std::max(e, 1.0)));
  }
  return best;
}

TEST(OpusEncoderTest, PacketsAreByteIdenticalToAPlainLibopusEncoder) {
  struct Case {
    Format f;
    int frames;
  };
  // Four formats with 1 and 3 frames make eight cases, and two longer stereo packets are added.
  // Five stereo frames at 48 kHz are 5 * 3840 = 19200 bytes, the buffer size that the log line in
  // EdgeCases shows.
  std::vector<Case> cases;
  for (const Format& f : kFormats)
    for (int frames : {1, 3}) cases.push_back({f, frames});
  cases.push_back({{48000, 2}, 5});  // 100 ms of stereo: the collected audio fills the buffer exactly
  cases.push_back({{16000, 2}, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f.rate << " Hz, " << c.f.channels << " ch, " << c.frames
                                    << " frames");
    const Pcm speech = kyz_test::Speech(c.f.rate, c.f.channels);
    // Without speech both packet lists would be empty and the comparison would pass without
    // testing anything.
    ASSERT_FALSE(speech.empty()) << "espeak-ng and sox make the test speech";
    auto ours = OurEncoder(c.f, c.frames);
    const Packets got = OurEncode(ours.get(), c.f, speech);
    const Packets want = PlainEncode(c.f, c.frames, speech);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "packet " << i;
  }
}

TEST(OpusEncoderTest, RoundTripThroughAPlainDecoderKeepsTheSpeech) {
  // Waveform SNR of the left channel after the codec's delay, speech at 40 kbit/s; measured 15.2, 12.1,
  // 11.8 and 10.5 dB, held here about 3 dB lower.
  struct Case {
    Format f;
    double minSnrDb;
  } cases[] = {{{48000, 1}, 12.0}, {{48000, 2}, 9.0}, {{16000, 1}, 9.0}, {{16000, 2}, 8.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f.rate << " Hz, " << c.f.channels << " ch");
    const Pcm speech = kyz_test::Speech(c.f.rate, c.f.channels);
    auto ours = OurEncoder(c.f, 1);
    const Packets packets = OurEncode(ours.get(), c.f, speech);
    int err = 0;
    OpusDecoder* d = opus_decoder_create(c.f.rate, c.f.channels, &err);
    Pcm decoded;
    for (const auto& p : packets) {
      std::vector<int16_t> buf(5760 * 2);
      const int n = opus_decode(d, p.data(), static_cast<opus_int32>(p.size()), buf.data(), 5760, 0);
      ASSERT_GT(n, 0);
      decoded.insert(decoded.end(), buf.begin(), buf.begin() + n * c.f.channels);
    }
    opus_decoder_destroy(d);
    // The decoded audio lags the input by the encoder's look-ahead.
    OpusEncoder* plain = PlainEncoder(c.f, 1);
    // Asked of a plain encoder, because the wrapper's GetEncodeDelay answers 0 and would leave the
    // signals misaligned.
    opus_int32 lookahead = 0;
    opus_encoder_ctl(plain, OPUS_GET_LOOKAHEAD(&lookahead));
    opus_encoder_destroy(plain);
    const double snr = AlignedSnrDb(kyz_test::Channel(speech, c.f.channels, 0),
                                    kyz_test::Channel(decoded, c.f.channels, 0), lookahead);
    EXPECT_GT(snr, c.minSnrDb);
  }
}

TEST(OpusEncoderTest, FramesPerPacketSetThePacketDuration) {
  const Format f{48000, 2};
  const Pcm speech = kyz_test::Speech(f.rate, f.channels);
  struct Case {
    int frames;
    int ms;
  } cases[] = {{1, 20}, {2, 40}, {3, 60}, {4, 80}, {5, 100}, {7, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames per packet");
    auto e = OurEncoder(f, c.frames);
    // Exactly two packets' worth: for 5 frames, 1920 * 5 * 2 = 19200 values. In the last case 7
    // lies outside 2 to 5, so the packets last 20 ms although seven frames are collected for each.
    const Pcm part(speech.begin(), speech.begin() + FrameSamples(f) * c.frames * 2);
    const Packets packets = OurEncode(e.get(), f, part);
    ASSERT_EQ(packets.size(), 2u);
    for (const auto& p : packets) EXPECT_EQ(DurationMs(p, f.rate), c.ms);
  }
}

TEST(OpusEncoderTest, EdgeCases) {
  const Pcm speech = kyz_test::Speech(48000, 2);
  const Pcm mono = kyz_test::Speech(48000, 1);
  std::vector<uint8_t> out(kMaxPacket);
  // Points at the 20 ms frame with the given index inside the speech, without copying: stereo
  // frame 2 starts at value 960 * 2 * 2 = 3840. The const_cast only suits the EncodeFrame
  // signature.
  auto frame = [&](const Pcm& pcm, int channels, int index) {
    return const_cast<uint8_t*>(
        reinterpret_cast<const uint8_t*>(&pcm[static_cast<size_t>(960 * channels * index)]));
  };
  {
    SCOPED_TRACE("a fresh encoder discards until it is told the packet size");
    kyz_test::EngineLogCapture log;
    std::unique_ptr<PX::CEncBase> e(PX::COPUSEnc::CreateEnc(48000, 1, 200000, 4129));
    e->EncodeFrame(frame(mono, 1, 0), 1920);
    EXPECT_EQ(e->GetEncoded(out.data(), kMaxPacket), 0);
    EXPECT_TRUE(log.Contains("[m_nPacketCount=1]"));
    // The same object works from here on, so the discarded frame before did no lasting harm.
    e->SetPacketSizeInband(1);
    e->EncodeFrame(frame(mono, 1, 1), 1920);
    EXPECT_GT(e->GetEncoded(out.data(), kMaxPacket), 0);
  }
  {
    SCOPED_TRACE("one 1920-byte frame per packet gives a 20 ms packet each time");
    auto e = OurEncoder({48000, 1}, 1);
    // Three rounds, because the count has to go back to zero after each packet; otherwise the
    // second frame would already be one too many.
    for (int i = 0; i < 3; ++i) {
      e->EncodeFrame(frame(mono, 1, i), 1920);
      const int n = e->GetEncoded(out.data(), kMaxPacket);
      ASSERT_GT(n, 0);
      EXPECT_EQ(DurationMs({out.begin(), out.begin() + n}, 48000), 20);
    }
  }
  for (int frames : {3, 4, 5}) {
    SCOPED_TRACE(testing::Message() << frames << " stereo frames of 3840 bytes make one packet");
    auto e = OurEncoder({48000, 2}, frames);
    // Asking too early must return 0 and keep what was collected, or the last frame could not
    // complete a packet of the full length.
    for (int i = 0; i < frames - 1; ++i) {
      e->EncodeFrame(frame(speech, 2, i), 3840);
      EXPECT_EQ(e->GetEncoded(out.data(), kMaxPacket), 0);
    }
    kyz_test::EngineLogCapture log;
    e->EncodeFrame(frame(speech, 2, frames - 1), 3840);
    EXPECT_FALSE(log.Contains("large than sizeof(m_szPCMBuf)")) << "every frame fits";
    const int n = e->GetEncoded(out.data(), kMaxPacket);
    ASSERT_GT(n, 0);
    EXPECT_EQ(DurationMs({out.begin(), out.begin() + n}, 48000), frames * 20);
  }
  {
    SCOPED_TRACE("a sixth stereo frame no longer fits and is dropped; the count still advances");
    kyz_test::EngineLogCapture log;
    auto e = OurEncoder({48000, 2}, 6);
    // Five frames fill the 19200 bytes and the sixth is refused. It still has to be counted: at a
    // count of 5 the encoder would go on waiting and GetEncoded would return 0.
    for (int i = 0; i < 6; ++i) e->EncodeFrame(frame(speech, 2, i), 3840);
    EXPECT_TRUE(log.Contains("m_nPcmSize = 19200 len = 3840 large than sizeof(m_szPCMBuf) = 19200"));
    EXPECT_GT(e->GetEncoded(out.data(), kMaxPacket), 0);
  }
  {
    SCOPED_TRACE("a count past the packet size discards what was collected");
    kyz_test::EngineLogCapture log;
    auto e = OurEncoder({48000, 1}, 1);
    e->EncodeFrame(frame(mono, 1, 0), 1920);
    // Two frames without a GetEncoded between them bring the count to 2 where the packet size is
    // 1, so both are thrown away (2 * 1920 = 3840 bytes in the log). A caller therefore has to ask
    // after each frame.
    e->EncodeFrame(frame(mono, 1, 1), 1920);
    EXPECT_EQ(e->GetEncoded(out.data(), kMaxPacket), 0);
    EXPECT_TRUE(log.Contains("[INFO] COPUSEnc::opus_encode [inputsize=3840], outlen:0, [m_nPacketCount=2]"));
    e->EncodeFrame(frame(mono, 1, 2), 1920);
    EXPECT_GT(e->GetEncoded(out.data(), kMaxPacket), 0) << "collecting starts afresh";
  }
  {
    SCOPED_TRACE("null or empty frames count nothing");
    auto e = OurEncoder({48000, 1}, 1);
    EXPECT_EQ(e->EncodeFrame(nullptr, 1920), 0);
    EXPECT_EQ(e->EncodeFrame(frame(mono, 1, 0), 0), 0);
    EXPECT_EQ(e->EncodeFrame(frame(mono, 1, 0), -5), 0);
    EXPECT_EQ(e->GetEncoded(out.data(), kMaxPacket), 0);
    // This packet proves that the refused calls were not counted: with a packet size of 1, a
    // single stray count would have made this frame the second and discarded it.
    e->EncodeFrame(frame(mono, 1, 0), 1920);
    EXPECT_GT(e->GetEncoded(out.data(), kMaxPacket), 0);
  }
  {
    SCOPED_TRACE("complexity outside 5 to 10 changes nothing");
    const Format f{48000, 1};
    // Left at the complexity the encoder sets for itself at 48 kHz; its packets are the reference
    // for the other three.
    auto plain = OurEncoder(f, 1);
    auto low = OurEncoder(f, 1);
    auto high = OurEncoder(f, 1);
    auto five = OurEncoder(f, 1);
    EXPECT_EQ(low->SetComplexity(4), 0);
    EXPECT_EQ(high->SetComplexity(11), 0);
    EXPECT_EQ(five->SetComplexity(5), OPUS_OK);
    const Packets want = OurEncode(plain.get(), f, mono);
    EXPECT_EQ(OurEncode(low.get(), f, mono), want);
    EXPECT_EQ(OurEncode(high.get(), f, mono), want);
    // The counterpart to the two checks above: if no complexity had any effect, they would pass
    // without meaning anything.
    EXPECT_NE(OurEncode(five.get(), f, mono), want) << "an accepted complexity reaches the library";
  }
  {
    SCOPED_TRACE("fixed answers and logging setters");
    kyz_test::EngineLogCapture log;
    auto e = OurEncoder({16000, 1}, 1);
    EXPECT_EQ(e->GetEncodeDelay(), 0);
    EXPECT_EQ(e->GetEncodeError(), 0);
    EXPECT_EQ(e->SetPacketRedundance(30), 0);
    EXPECT_TRUE(log.Contains("using inbandfec:1 [nPacketRedundance=15] ret:0"));
    // The third argument arrives as the bit rate, so this call also replaces a rate set earlier
    // with SetBitRate.
    EXPECT_EQ(e->SetRSPacketRedundance(3, 1, 24000), 0);
    EXPECT_TRUE(log.Contains("SetBitRate [nBitrate=24000]"));
    // Unlike the refused complexities, which return 0, a bad bit rate is passed on and the
    // library's error comes back to the caller.
    EXPECT_EQ(e->SetBitRate(-7), OPUS_BAD_ARG) << "the library's answer";
    EXPECT_EQ(e->ResetEncoder(), 0);
    EXPECT_EQ(PX::COPUSEnc::CalcOutBufSize(48000, 2, 200000, 4129), 350);
    EXPECT_EQ(PX::COPUSEnc::CanCreateEnc(), 1);
  }
  {
    SCOPED_TRACE("a rate the library refuses gives an encoder that never makes a packet");
    std::unique_ptr<PX::CEncBase> e(PX::COPUSEnc::CreateEnc(44100, 1, 200000, 4129));
    // The pointer is not null although libopus does not support 44100 Hz, so a caller cannot see
    // the failure from CreateEnc alone.
    ASSERT_NE(e, nullptr);
    // Starts after the creation, so whatever was logged there does not count.
    kyz_test::EngineLogCapture log;
    for (int i = 0; i < 3; ++i) {
      e->EncodeFrame(frame(mono, 1, 0), 1764);
      EXPECT_EQ(e->GetEncoded(out.data(), kMaxPacket), 0);
    }
    EXPECT_TRUE(log.Lines().empty()) << "no log line per frame";
  }
}

// What the jitter node does per packet: one DecodeFrame, then 20 ms frames until none remains.
Pcm OurDecode(PX::CDecBase* d, const Format& f, const Packets& packets, std::vector<char>* lostFlags) {
  Pcm out;
  const int frameBytes = FrameSamples(f) * 2;
  for (const auto& p : packets) {
    // A null pointer with length 0 is how a lost packet is reported to the decoder; here an empty
    // entry in the list stands for one.
    d->DecodeFrame(p.empty() ? nullptr : const_cast<uint8_t*>(p.data()), static_cast<int>(p.size()));
    // Five rounds cover 100 ms, so a 120 ms packet would not be read out in full. The packets used
    // here hold one or two frames.
    for (int i = 0; i < 5; ++i) {
      std::vector<int16_t> frame(static_cast<size_t>(FrameSamples(f)));
      int remaining = -1;
      char lost = -1;
      const int n = d->GetDecoded(reinterpret_cast<uint8_t*>(frame.data()), frameBytes, &remaining, &lost);
      // Happens when there is nothing to give, for instance after a loss with no packet before it.
      if (n == 0) break;
      EXPECT_EQ(n, frameBytes);
      out.insert(out.end(), frame.begin(), frame.end());
      // One flag per 20 ms frame, not per packet: a lost 40 ms packet adds two.
      lostFlags->push_back(lost);
      if (remaining == 0) break;
    }
  }
  return out;
}

Pcm PlainDecode(const Format& f, const Packets& packets) {
  int err = 0;
  OpusDecoder* d = opus_decoder_create(f.rate, f.channels, &err);
  Pcm out;
  for (const auto& p : packets) {
    std::vector<int16_t> buf(5760 * 2);
    int n;
    if (p.empty()) {
      opus_int32 last = 0;
      // A lost packet carries no length of its own, so it is taken to last as long as the one
      // before. Until a packet was decoded this is 0, and the loss then yields no audio.
      opus_decoder_ctl(d, OPUS_GET_LAST_PACKET_DURATION(&last));
      n = last > 0 ? opus_decode(d, nullptr, 0, buf.data(), last, 1) : 0;
    } else {
      n = opus_decode(d, p.data(), static_cast<opus_int32>(p.size()), buf.data(), 5760, 0);
    }
    if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n * f.channels);
  }
  opus_decoder_destroy(d);
  return out;
}

TEST(OpusDecoderTest, OutputEqualsAPlainLibopusDecoderWithLossesConcealed) {
  for (const Format& f : kFormats) {
    for (int frames : {1, 2}) {
      SCOPED_TRACE(testing::Message() << f.rate << " Hz, " << f.channels << " ch, " << frames * 20 << " ms");
      const Pcm speech = kyz_test::Speech(f.rate, f.channels);
      Packets packets = PlainEncode(f, frames, speech);
      size_t lostCount = 0;
      // Losses at 5, 12, 19 and so on: single ones, with good packets before the first so that a
      // duration is known and each loss has something to be concealed from.
      for (size_t i = 5; i < packets.size(); i += 7, ++lostCount) packets[i].clear();
      std::unique_ptr<PX::CDecBase> d(PX::COPUSDec::CreateDec(f.rate, f.channels, 200000, 4129));
      std::vector<char> lost;
      const Pcm got = OurDecode(d.get(), f, packets, &lost);
      const Pcm want = PlainDecode(f, packets);
      ASSERT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want);
      // A concealed packet has to fill its full time, so the length is the same as if nothing had
      // been lost.
      EXPECT_EQ(got.size(), packets.size() * static_cast<size_t>(FrameSamples(f) * frames));
      size_t concealed = 0;
      for (char c : lost) concealed += c == 1;
      EXPECT_EQ(concealed, lostCount * static_cast<size_t>(frames));
    }
  }
}

TEST(OpusDecoderTest, EdgeCases) {
  const Format f{48000, 1};
  // Two frames per packet at 48 kHz mono: each decodes to 40 ms, or 3840 bytes, the number the
  // requests below are built on.
  const Packets packets40 = PlainEncode(f, 2, kyz_test::Speech(48000, 1));
  std::vector<uint8_t> out(8000);
  int remaining = -1;
  char lost = -1;
  {
    SCOPED_TRACE("a loss before any packet sets the flag and produces nothing");
    PX::COPUSDec d(48000, 1);
    EXPECT_EQ(d.DecodeFrame(nullptr, 0), 0);
    EXPECT_EQ(d.GetDecoded(out.data(), 1920, &remaining, &lost), 0);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(remaining, 0);
  }
  {
    SCOPED_TRACE("a loss after a 40 ms packet conceals 40 ms");
    PX::COPUSDec d(48000, 1);
    d.DecodeFrame(const_cast<uint8_t*>(packets40[0].data()), static_cast<int>(packets40[0].size()));
    EXPECT_EQ(d.GetDecoded(out.data(), 1920, &remaining, &lost), 1920);
    // Half of the 3840 bytes is still held, so remaining is not 0, which tells the caller to ask
    // again before the next packet.
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(d.GetDecoded(out.data(), 1920, &remaining, &lost), 1920);
    EXPECT_EQ(remaining, 0);
    // With a null pointer a negative length counts as a loss just like 0. The request that follows
    // takes all 40 ms at once, so requests need not be 20 ms long.
    d.DecodeFrame(nullptr, -1);
    EXPECT_EQ(d.GetDecoded(out.data(), 3840, &remaining, &lost), 3840);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(d.GetDecoded(out.data(), 1, &remaining, &lost), 0);
  }
  {
    SCOPED_TRACE("too large a request returns 0 with the flag and 0 remaining; so does 0");
    PX::COPUSDec d(48000, 1);
    d.DecodeFrame(const_cast<uint8_t*>(packets40[0].data()), static_cast<int>(packets40[0].size()));
    // 3841 is one byte more than is held. Such a request is refused as a whole and not filled in
    // part, and both outputs are written all the same.
    for (int len : {3841, 0, -4}) {
      remaining = -1;
      lost = -1;
      EXPECT_EQ(d.GetDecoded(out.data(), len, &remaining, &lost), 0) << len;
      EXPECT_EQ(remaining, 0);
      EXPECT_EQ(lost, 0);
    }
    EXPECT_EQ(d.GetDecoded(out.data(), 3840, &remaining, &lost), 3840) << "nothing was taken";
  }
  {
    SCOPED_TRACE("reset drops the held audio but keeps the lost flag; a bad packet keeps what was held");
    PX::COPUSDec d(48000, 1);
    d.DecodeFrame(const_cast<uint8_t*>(packets40[0].data()), static_cast<int>(packets40[0].size()));
    // Not a valid Opus packet. The failed decode must leave the 3840 bytes of the good packet in
    // place, which the next request shows by taking them all.
    uint8_t junk[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(d.DecodeFrame(junk, 3), 0);
    EXPECT_EQ(d.GetDecoded(out.data(), 3840, &remaining, &lost), 3840);
    d.DecodeFrame(nullptr, 0);
    EXPECT_EQ(d.ResetDecoder(), 0);
    EXPECT_EQ(d.GetDecoded(out.data(), 1920, &remaining, &lost), 0);
    // The loss came before the reset, so a caller that resets the decoder still sees it reported
    // on the next request.
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(d.GetDecodeDelay(), 0);
    EXPECT_EQ(d.Geterror(), -1);
  }
  {
    SCOPED_TRACE("a decoder the library refuses decodes nothing");
    // libopus does not support 44100 Hz, so the object exists without a working decoder; its calls
    // have to return 0 instead of failing harder.
    PX::COPUSDec d(44100, 1);
    EXPECT_EQ(d.DecodeFrame(const_cast<uint8_t*>(packets40[0].data()), static_cast<int>(packets40[0].size())),
              0);
    EXPECT_EQ(d.GetDecoded(out.data(), 1764, &remaining, &lost), 0);
  }
  // Again rate * 4 / 50 whatever the channel count: 3840 is twice what 20 ms of mono needs at 48
  // kHz, while 1280 is exactly 20 ms of stereo at 16 kHz.
  EXPECT_EQ(PX::COPUSDec::CalcInBufSize(48000, 1, 200000, 4129), 3840);
  EXPECT_EQ(PX::COPUSDec::CalcInBufSize(16000, 2, 200000, 4129), 1280);
}

}  // namespace
