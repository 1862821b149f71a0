// The codec-translation object with libopus as the peer on both sides: Opus frames of one setting
// go in (made by a plain libopus encoder), frames of another come out and are decoded by a plain
// libopus decoder. Checked: the output lasts as long as the input (within one frame), a 1 kHz tone
// stays a clean 1 kHz tone through the rate and channel conversion, the output time stamps follow
// the input's and advance by each frame's real duration, the headers carry the target's setting;
// and the failures: refused settings, malformed frames, a caller buffer too small, a full queue.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "codecs/pyxo_codec_translate.h"
#include "support/codec_speech.h"
#include "support/engine_log_capture.h"

namespace {

using kyz_test::Pcm;
using PX::_CodecDataHeader;

// Not zero, so output stamps counted from zero instead of from the input's would fail the checks.
constexpr uint64_t kFirstStamp = 5000000;  // 0.5 s
constexpr uint64_t kFrameTicks = 200000;   // 20 ms in 100-ns units

struct Setting {
  uint32_t codec, rate, channels;
};

// Everything not set here is zero, including the time stamp and the payload length, which the
// callers and Frame fill in. uSamplesPerFrame counts one channel only: 48000 / 50 = 960 for mono
// and stereo alike.
_CodecDataHeader Header(const Setting& s, uint32_t bitRate, uint32_t reserved = 0) {
  _CodecDataHeader h;
  memset(&h, 0, sizeof h);
  h.uHeaderLen = 40;
  h.uStrmType = s.codec;
  h.uSampleRate = s.rate;
  h.uChannels = s.channels;
  h.uBitRate = bitRate;
  h.uSamplesPerFrame = s.rate / 50;
  h.uReserved = reserved;
  return h;
}

// Takes the header by value and sets the payload length in that copy, so the caller's header keeps
// whatever length it had. The result is 40 header bytes followed by the payload, the form
// TransLateCodec reads.
std::vector<uint8_t> Frame(PX::CPYXOCodecTransLate& t, _CodecDataHeader h,
                           const std::vector<uint8_t>& payload) {
  h.uPayLoadLen = static_cast<uint32_t>(payload.size());
  std::vector<uint8_t> f(40);
  uint32_t len = 0;
  EXPECT_EQ(t.EncodeHeader(h, f.data(), 40, &len), 0);
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// 20 ms Opus frames with their headers, stamped from kFirstStamp.
std::vector<std::vector<uint8_t>> OpusFrames(const Setting& s, const Pcm& pcm, uint32_t bitRate) {
  int err = 0;
  OpusEncoder* e = opus_encoder_create(static_cast<int>(s.rate), static_cast<int>(s.channels),
                                       OPUS_APPLICATION_AUDIO, &err);
  opus_encoder_ctl(e, OPUS_SET_BITRATE(static_cast<opus_int32>(bitRate)));
  // Used only for its EncodeHeader; no audio passes through this object.
  PX::CPYXOCodecTransLate t;
  std::vector<std::vector<uint8_t>> frames;
  // Counts interleaved values, 48000 / 50 * 2 = 1920 for stereo, while opus_encode below is given
  // samples per channel, 960. A last piece shorter than one frame is left out.
  const size_t step = s.rate / 50 * s.channels;
  for (size_t at = 0; at + step <= pcm.size(); at += step) {
    std::vector<uint8_t> p(1500);
    const int n = opus_encode(e, &pcm[at], static_cast<int>(s.rate / 50), p.data(), 1500);
    p.resize(static_cast<size_t>(n));
    _CodecDataHeader h = Header(s, bitRate);
    // frames.size() is still the index of the frame being built, as the push comes after: the
    // third frame gets 5000000 + 2 * 200000 = 5400000.
    h.uTimeStamp = kFirstStamp + frames.size() * kFrameTicks;
    frames.push_back(Frame(t, h, p));
  }
  opus_encoder_destroy(e);
  return frames;
}

struct Output {
  _CodecDataHeader header;
  std::vector<uint8_t> frame;  // header and payload as taken
};

// Takes every waiting frame.
void Drain(PX::CPYXOCodecTransLateInterface* t, std::vector<Output>* out) {
  // The return value steers the loop: 2 means a frame was taken and more are waiting, 0 that the
  // frame taken was the last, 1 that there was none. Any other value fails the assertion, which
  // leaves only this helper and not the calling test.
  for (;;) {
    Output o;
    o.frame.resize(4096);
    const int r = t->GetOneFrameEncodedData(o.frame.data(), 4096, &o.header);
    if (r == 1) return;
    ASSERT_TRUE(r == 0 || r == 2) << r;
    // Cuts the buffer to the real frame, so that frame.size() can be summed and the bytes can be
    // fed to another translator as input.
    o.frame.resize(40 + o.header.uPayLoadLen);
    out->push_back(o);
    if (r == 0) return;
  }
}

// The target is a copy because TransLateCodec wants a non-const pointer. Draining after each input
// keeps the output queue short, so nothing is dropped for lack of room; a test that wants a full
// queue must call TransLateCodec itself.
std::vector<Output> Translate(PX::CPYXOCodecTransLateInterface* t, _CodecDataHeader target,
                              const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<Output> out;
  for (const auto& f : frames) {
    const int r = t->TransLateCodec(&target, const_cast<uint8_t*>(f.data()), static_cast<uint32_t>(f.size()));
    EXPECT_TRUE(r == 0 || r == 1) << r;
    Drain(t, &out);
  }
  return out;
}

Pcm PlainDecode(const Setting& s, const std::vector<Output>& frames) {
  int err = 0;
  // One decoder serves the whole sequence, since Opus carries state from packet to packet; a new
  // one per frame would spoil the tone.
  OpusDecoder* d = opus_decoder_create(static_cast<int>(s.rate), static_cast<int>(s.channels), &err);
  Pcm pcm;
  for (const Output& o : frames) {
    // 5760 samples per channel are 120 ms at 48 kHz, the longest packet Opus allows, so any valid
    // packet fits at any rate used here.
    std::vector<int16_t> buf(5760 * 2);
    const int n = opus_decode(d, o.frame.data() + 40, static_cast<opus_int32>(o.header.uPayLoadLen),
                              buf.data(), 5760, 0);
    EXPECT_GT(n, 0);
    if (n > 0) pcm.insert(pcm.end(), buf.begin(), buf.begin() + n * static_cast<int>(s.channels));
  }
  opus_decoder_destroy(d);
  return pcm;
}

// Fits a sine of hz to the second half of one channel: how much of the signal it explains (dB).
double ToneSnrDb(const Pcm& pcm, int channels, int channel, int rate, double hz) {
  // Only the second half is measured, which leaves out the codec's start-up.
  const Pcm x = kyz_test::Channel(pcm, channels, channel);
  // Sums for a least-squares fit of a * sin + b * cos. With both terms free the phase does not
  // matter, so the delay of codec and resampler needs no correction.
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  const size_t from = x.size() / 2;
  for (size_t n = from; n < x.size(); ++n) {
    const double s = std::sin(2 * M_PI * hz * n / rate), c = std::cos(2 * M_PI * hz * n / rate);
    ss += s * s, sc += s * c, cc += c * c, ys += x[n] * s, yc += x[n] * c;
  }
  // The two normal equations solved by Cramer's rule; det is nonzero as long as the samples span
  // different phases of the tone.
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double sig = 0, res = 0;
  for (size_t n = from; n < x.size(); ++n) {
    const double fit = a * std::sin(2 * M_PI * hz * n / rate) + b * std::cos(2 * M_PI * hz * n / rate);
    sig += fit * fit;
    res += (x[n] - fit) * (x[n] - fit);
  }
  // The residual is held at 1 or more so that a perfect fit does not divide by zero. A fitted tone
  // with 1000 times the energy of the rest gives 30 dB.
  return 10 * std::log10(sig / std::max(res, 1.0));
}

// The checks every translation here must pass: setting, stamps, duration and the tone.
void ExpectTranslation(const std::vector<Output>& out, const Setting& to, uint32_t bitRate, uint32_t reserved,
                       size_t inputFrames, uint64_t firstStamp) {
  // Written as size + 1 to avoid an unsigned subtraction below zero. For 50 input frames, 49 or 50
  // outputs pass.
  ASSERT_GE(out.size() + 1, inputFrames) << "within one frame of the input";
  ASSERT_LE(out.size(), inputFrames);
  for (size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    const _CodecDataHeader& h = out[i].header;
    EXPECT_EQ(h.uHeaderLen, 40u);
    EXPECT_EQ(h.uStrmType, to.codec);
    EXPECT_EQ(h.uSampleRate, to.rate);
    EXPECT_EQ(h.uChannels, to.channels);
    EXPECT_EQ(h.uBitRate, bitRate);
    EXPECT_EQ(h.uSamplesPerFrame, to.rate / 50);
    EXPECT_EQ(h.uReserved, reserved);
    EXPECT_EQ(h.uTimeStamp, firstStamp + i * kFrameTicks);
    // Reads the duration from the Opus packet itself, so a header that claims 320 samples over a
    // packet of another length is caught.
    EXPECT_EQ(opus_packet_get_nb_samples(out[i].frame.data() + 40, static_cast<opus_int32>(h.uPayLoadLen),
                                         static_cast<opus_int32>(to.rate)),
              static_cast<int>(to.rate / 50));
  }
  const Pcm pcm = PlainDecode(to, out);
  const double inputSamples = static_cast<double>(inputFrames) * to.rate / 50;
  // pcm holds interleaved values, hence the division. 50 input frames sent to 16 kHz should give
  // 16000 samples, give or take 320.
  EXPECT_NEAR(static_cast<double>(pcm.size() / to.channels), inputSamples, to.rate / 50.0);
  for (uint32_t c = 0; c < to.channels; ++c) {
    SCOPED_TRACE(testing::Message() << "channel " << c);
    // 1 kHz explains the output to within the codec's noise (measured 33 to 38 dB); 900 and 1100 Hz
    // explain nothing (below -55 dB).
    EXPECT_GT(
        ToneSnrDb(pcm, static_cast<int>(to.channels), static_cast<int>(c), static_cast<int>(to.rate), 1000),
        20);
    // The neighbouring frequencies guard against a pitch shift, which a wrong rate conversion
    // would cause, and show that the fit does not report a high value for just any signal.
    EXPECT_LT(
        ToneSnrDb(pcm, static_cast<int>(to.channels), static_cast<int>(c), static_cast<int>(to.rate), 900),
        -10);
    EXPECT_LT(
        ToneSnrDb(pcm, static_cast<int>(to.channels), static_cast<int>(c), static_cast<int>(to.rate), 1100),
        -10);
  }
}

TEST(CodecTranslateTest, OpusStereo48kToMono16kAndBackKeepsDurationToneAndStamps) {
  const Setting stereo48{4129, 48000, 2}, mono16{4129, 16000, 1};
  const auto frames = OpusFrames(stereo48, kyz_test::Tone(48000, 2, 1000, 1.0), 64000);
  ASSERT_EQ(frames.size(), 50u);
  std::unique_ptr<PX::CPYXOCodecTransLateInterface> down(PX::CPYXOCodecTransLate::CreateInstance());
  // The target asks for 24000 but the input runs at 64000, and the higher of the two is used, so
  // the output headers must say 64000. The first output is due at 5000000 + 200000 = 5200000, one
  // frame after the first input stamp.
  const std::vector<Output> out = Translate(down.get(), Header(mono16, 24000, 0x5A), frames);
  // Each output frame is stamped with the input stamp of the samples that complete it.
  ExpectTranslation(out, mono16, 64000, 0x5A, frames.size(), kFirstStamp + kFrameTicks);

  // Back: the translator's own output frames are input of the same form.
  std::vector<std::vector<uint8_t>> again;
  for (const Output& o : out) again.push_back(o.frame);
  std::unique_ptr<PX::CPYXOCodecTransLateInterface> up(PX::CPYXOCodecTransLate::CreateInstance());
  // Here the target's 96000 is above the input's 64000 and wins. The second pass moves the stamps
  // by another frame, to 5400000, and the reserved value comes from the new target, 7, not from
  // the 0x5A in the incoming frames.
  const std::vector<Output> back = Translate(up.get(), Header(stereo48, 96000, 7), again);
  ExpectTranslation(back, stereo48, 96000, 7, again.size(), kFirstStamp + 2 * kFrameTicks);
}

TEST(CodecTranslateTest, AChangeOfInputRateOrChannelsTakesANewDecoder) {
  const Setting stereo48{4129, 48000, 2}, mono16{4129, 16000, 1}, stereo16{4129, 16000, 2};
  auto frames = OpusFrames(stereo48, kyz_test::Tone(48000, 2, 1000, 0.5), 64000);
  const auto second = OpusFrames(mono16, kyz_test::Tone(16000, 1, 1000, 1.0), 32000);
  for (size_t i = 0; i < second.size(); ++i) {
    std::vector<uint8_t> f = second[i];
    // Continues the stamps of the first part: frames grows with each push, so after 25 stereo
    // frames the first mono one gets 5000000 + 25 * 200000 = 10000000. The stamp sits at byte 28
    // of the header, eight bytes long.
    const uint64_t stamp = kFirstStamp + (frames.size()) * kFrameTicks;
    memcpy(f.data() + 28, &stamp, 8);
    frames.push_back(f);
  }
  kyz_test::EngineLogCapture log;
  std::unique_ptr<PX::CPYXOCodecTransLateInterface> t(PX::CPYXOCodecTransLate::CreateInstance());
  const std::vector<Output> out = Translate(t.get(), Header(stereo16, 24000), frames);
  // Each input format makes its decoder once, not once per frame, and the encoder is made once for
  // the whole run, because the target never changes.
  EXPECT_EQ(log.Matching("CreateDecCodec nSampleRate:48000 nCh:2").size(), 1u);
  EXPECT_EQ(log.Matching("CreateDecCodec nSampleRate:16000 nCh:1").size(), 1u);
  EXPECT_EQ(log.Matching("CreateEncCodec").size(), 1u);
  ASSERT_GE(out.size() + 1, frames.size());
  const Pcm pcm = PlainDecode(stereo16, out);
  // 75 input frames at 320 samples each are 24000 samples per channel, with one frame of tolerance
  // across the switch.
  EXPECT_NEAR(static_cast<double>(pcm.size() / 2), frames.size() * 320.0, 320.0);
  // Channel 1 is the right one, so this also shows that mono input reaches both sides of the
  // stereo output.
  EXPECT_GT(ToneSnrDb(pcm, 2, 1, 16000, 1000), 20) << "the last 0.75 s, all from the second decoder";
}

TEST(CodecTranslateTest, SettingsWithoutACodecAreRefused) {
  const auto opus = OpusFrames({4129, 48000, 2}, kyz_test::Tone(48000, 2, 1000, 0.04), 64000);
  PX::CPYXOCodecTransLate t;
  std::vector<uint8_t> aac = opus[0];
  const uint32_t aacCodec = 4108;
  // Overwrites the codec id at byte 4 and leaves the Opus payload as it is: the refusal comes from
  // the missing decoder, so the payload is never judged.
  memcpy(aac.data() + 4, &aacCodec, 4);
  // The first case asks for another bit rate (12000 against 64000) and is still refused as the
  // same setting: only codec, rate and channels make a setting different. The AAC cases hold only
  // while no plug-in is registered.
  struct Case {
    const char* what;
    _CodecDataHeader target;
    const std::vector<uint8_t>* in;
    // All refusals return -1, so the log text is what tells which check stopped the call.
    const char* log;
  } cases[] = {
      {"same setting", Header({4129, 48000, 2}, 12000), &opus[0],
       "same Codec Setting,we will not do translate"},
      {"AAC target without the plug-in", Header({4108, 48000, 2}, 24000), &opus[0],
       "[Error]CreateEncCodec Error"},
      {"AAC input without the plug-in", Header({4129, 48000, 2}, 24000), &aac, "[Error]CreateDecCodec Error"},
      {"no row for PCM", Header({4097, 48000, 2}, 24000), &opus[0],
       "Cannot find this Decoder,this codec = 4097"},
      {"no row for 44.1 kHz", Header({4129, 44100, 2}, 24000), &opus[0],
       "Cannot find this Decoder,this codec = 4129"},
  };
  // One translator goes through all the cases, so a refusal that left it in a bad state would show
  // in the later cases or in the good setting at the end.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    kyz_test::EngineLogCapture log;
    EXPECT_EQ(
        t.TransLateCodec(&c.target, const_cast<uint8_t*>(c.in->data()), static_cast<uint32_t>(c.in->size())),
        -1);
    EXPECT_TRUE(log.Contains(c.log));
  }
  _CodecDataHeader mono = Header({4129, 48000, 1}, 24000);
  EXPECT_EQ(
      t.TransLateCodec(&mono, const_cast<uint8_t*>(opus[0].data()), static_cast<uint32_t>(opus[0].size())), 0)
      << "a good setting still translates";
}

TEST(CodecTranslateTest, MalformedFramesFailAndLeaveTheObjectWorking) {
  const auto opus = OpusFrames({4129, 48000, 2}, kyz_test::Tone(48000, 2, 1000, 0.1), 64000);
  PX::CPYXOCodecTransLate t;
  _CodecDataHeader target = Header({4129, 16000, 1}, 24000);
  // Builds a frame with one wrong header field. The edit runs after the true payload length is
  // set, so it can replace that too; fields that Frame or EncodeHeader may set themselves are
  // written into the finished bytes afterwards.
  auto withHeader = [&](void (*edit)(_CodecDataHeader*), size_t payload) {
    _CodecDataHeader h = Header({4129, 48000, 2}, 64000);
    h.uPayLoadLen = static_cast<uint32_t>(payload);
    edit(&h);
    std::vector<uint8_t> f = Frame(t, h, std::vector<uint8_t>(payload, 0x55));
    if (h.uHeaderLen != 40) memcpy(f.data(), &h.uHeaderLen, 4);
    // Frame puts the real length into its own copy of the header, so a false one survives only if
    // bytes 36 to 39 are overwritten here.
    if (h.uPayLoadLen != payload) memcpy(f.data() + 36, &h.uPayLoadLen, 4);
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    uint32_t len;  // 0: the frame's size
    // Two cases turn on 32-bit arithmetic: 40 + 0xFFFFFFF8 wraps to 32, less than the 60 bytes
    // given, and 0x40000000 samples * 2 channels * 2 bytes wraps to 0. For the block limit, 2881 *
    // 2 * 2 = 11524, while 2880 would give 11520.
    const char* log;
  } cases[] = {
      {"39 bytes", std::vector<uint8_t>(opus[0].begin(), opus[0].begin() + 39), 0,
       "nInBufBytesLen is small 39"},
      {"header length 44", withHeader([](_CodecDataHeader* h) { h->uHeaderLen = 44; }, 20), 0,
       "DecodeHeader Err"},
      {"header length 36", withHeader([](_CodecDataHeader* h) { h->uHeaderLen = 36; }, 20), 0,
       "sEncHeader.uHeaderLen = 36,MinHeaderLen = 40"},
      {"payload length off by one", withHeader([](_CodecDataHeader* h) { h->uPayLoadLen = 21; }, 20), 0,
       "Len is not match uPayLoadLen 21"},
      {"payload length wrapping the sum",
       withHeader([](_CodecDataHeader* h) { h->uPayLoadLen = 0xFFFFFFF8u; }, 20), 0, "Len is not match"},
      {"empty payload", withHeader([](_CodecDataHeader*) {}, 0), 0, "nEncodebufLen 0"},
      {"payload above a scratch block", withHeader([](_CodecDataHeader*) {}, 11521), 0,
       "nEncodebufLen 11521"},
      {"no samples per frame", withHeader([](_CodecDataHeader* h) { h->uSamplesPerFrame = 0; }, 20), 0,
       "FrameBytesSize ＝ 0"},
      {"frame above a scratch block", withHeader([](_CodecDataHeader* h) { h->uSamplesPerFrame = 2881; }, 20),
       0, "FrameBytesSize ＝ 11524"},
      {"frame size overflowing 32 bits",
       withHeader([](_CodecDataHeader* h) { h->uSamplesPerFrame = 0x40000000; }, 20), 0,
       "[Error]Decode Error"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture per case, so a line logged by an earlier case cannot satisfy this one.
    kyz_test::EngineLogCapture log;
    const uint32_t len = c.len ? c.len : static_cast<uint32_t>(c.frame.size());
    EXPECT_EQ(t.TransLateCodec(&target, c.frame.data(), len), -1);
    EXPECT_TRUE(log.Contains(c.log));
  }
  EXPECT_EQ(
      t.TransLateCodec(nullptr, const_cast<uint8_t*>(opus[0].data()), static_cast<uint32_t>(opus[0].size())),
      -1);
  EXPECT_EQ(t.TransLateCodec(&target, nullptr, 100), -1);
  // The object that refused all of the above still has to translate five good frames, with at most
  // one output missing.
  std::vector<Output> out = Translate(&t, target, opus);
  EXPECT_GE(out.size() + 1, opus.size());
}

TEST(CodecTranslateTest, TakingAFrameChecksTheCallerBufferBeforeConsumingAnything) {
  const auto opus = OpusFrames({4129, 48000, 2}, kyz_test::Tone(48000, 2, 1000, 0.06), 64000);
  PX::CPYXOCodecTransLate t;
  _CodecDataHeader target = Header({4129, 16000, 1}, 24000);
  std::vector<uint8_t> out(4096);
  _CodecDataHeader h;
  {
    kyz_test::EngineLogCapture log;
    // An empty queue is answered with 1, not with an error: the caller should feed more input and
    // ask again.
    EXPECT_EQ(t.GetOneFrameEncodedData(out.data(), 4096, &h), 1);
    EXPECT_TRUE(log.Contains("EDataCodecErrorCodeNeedFillData"));
  }
  // Nothing is taken between these calls, so three frames are waiting when the refusals below
  // begin.
  for (const auto& f : opus)
    ASSERT_EQ(t.TransLateCodec(&target, const_cast<uint8_t*>(f.data()), static_cast<uint32_t>(f.size())), 0);
  EXPECT_EQ(t.GetOneFrameEncodedData(out.data(), 48, &h), -1);
  EXPECT_EQ(t.GetOneFrameEncodedData(nullptr, 4096, &h), -1);
  EXPECT_EQ(t.GetOneFrameEncodedData(out.data(), 4096, nullptr), -1);
  // Cleared so that the payload length read below can only come from the next call.
  memset(&h, 0, sizeof h);
  // 49 bytes hold the 40-byte header and 9 of payload. The call fails but still fills in the
  // header, so a caller can size its buffer to 40 + uPayLoadLen and try again.
  EXPECT_EQ(t.GetOneFrameEncodedData(out.data(), 49, &h), -1) << "the payload does not fit";
  const uint32_t payload = h.uPayLoadLen;
  EXPECT_GT(payload, 9u) << "the header tells the caller what it needs";
  std::vector<Output> taken;
  Drain(&t, &taken);
  ASSERT_EQ(taken.size(), 3u) << "nothing was lost by the refusals";
  // The same length as reported by the refused call: the frame stayed at the head of the queue.
  EXPECT_EQ(taken[0].header.uPayLoadLen, payload);
  EXPECT_EQ(taken[0].header.uTimeStamp, kFirstStamp + kFrameTicks);
  EXPECT_EQ(taken[2].header.uTimeStamp, kFirstStamp + 3 * kFrameTicks);
}

TEST(CodecTranslateTest, AFullOutputQueueDropsWholeFramesOnly) {
  const auto opus = OpusFrames({4129, 16000, 1}, kyz_test::Speech(16000, 1), 32000);
  // The queue fills only with enough input; 100 frames are 2 s of speech. At 510000 bit/s a 20 ms
  // packet can reach 510000 / 8 / 50 = 1275 bytes.
  ASSERT_GE(opus.size(), 100u);
  PX::CPYXOCodecTransLate t;
  // The encoder takes the higher of the two bit rates: near-maximal packets fill the queue fast.
  _CodecDataHeader target = Header({4129, 48000, 2}, 510000);
  kyz_test::EngineLogCapture log;
  // Each call has to return 0 even when its output finds no room, so a caller learns of the loss
  // from the log and not from the result.
  for (const auto& f : opus)
    ASSERT_EQ(t.TransLateCodec(&target, const_cast<uint8_t*>(f.data()), static_cast<uint32_t>(f.size())), 0);
  EXPECT_TRUE(log.Contains("output queue full"));
  std::vector<Output> taken;
  Drain(&t, &taken);
  ASSERT_GT(taken.size(), 10u);
  ASSERT_LT(taken.size(), opus.size());
  size_t bytes = 0;
  // If only part of a frame had been queued, the next header would be read from the wrong place;
  // the fixed header fields and the packet duration would then fail here.
  for (const Output& o : taken) {
    EXPECT_EQ(o.header.uHeaderLen, 40u);
    EXPECT_EQ(o.header.uStrmType, 4129u);
    EXPECT_EQ(
        opus_packet_get_nb_samples(o.frame.data() + 40, static_cast<opus_int32>(o.header.uPayLoadLen), 48000),
        960);
    bytes += o.frame.size();
  }
  EXPECT_LE(bytes, static_cast<size_t>(PX::CPYXOCodecTransLate::kQueueBytes));
  // Stamps go on with the input after the drop.
  std::vector<Output> more = Translate(&t, target, {opus.back()});
  // The queue was emptied just before, so one frame in gives one frame out again.
  ASSERT_EQ(more.size(), 1u);
  EXPECT_GT(more[0].header.uTimeStamp, taken.back().header.uTimeStamp);
}

TEST(CodecTranslateTest, AProducerAndAConsumerThreadShareOneObject) {
  const auto opus = OpusFrames({4129, 48000, 2}, kyz_test::Tone(48000, 2, 1000, 0.6), 64000);
  std::unique_ptr<PX::CPYXOCodecTransLateInterface> t(PX::CPYXOCodecTransLate::CreateInstance());
  _CodecDataHeader target = Header({4129, 16000, 1}, 24000);
  // Written by the producer after its last call and read by the consumer; it is the only signal
  // between the two apart from the translator itself.
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (const auto& f : opus)
      t->TransLateCodec(&target, const_cast<uint8_t*>(f.data()), static_cast<uint32_t>(f.size()));
    done = true;
  });
  std::vector<Output> taken;
  for (;;) {
    // Read before draining, not after: if it is already true, all frames were queued before the
    // Drain below starts. Read afterwards, a frame queued between the two steps could be left
    // behind.
    const bool finished = done.load();
    Drain(t.get(), &taken);
    if (finished) {
      Drain(t.get(), &taken);
      break;
    }
    std::this_thread::yield();
  }
  // The thread uses opus, target, done and t by reference, so it must end before they go away and
  // before the object is destroyed.
  producer.join();
  ASSERT_EQ(taken.size(), opus.size());
  // Together with the count this shows that no frame was lost, doubled or swapped between the
  // threads: output i carries the stamp of input i plus one frame.
  for (size_t i = 0; i < taken.size(); ++i)
    EXPECT_EQ(taken[i].header.uTimeStamp, kFirstStamp + (i + 1) * kFrameTicks);
  // release() hands the object over, as the unique_ptr would otherwise delete it a second time.
  PX::CPYXOCodecTransLate::DestroyInstance(t.release());
  EXPECT_EQ(PX::CPYXOCodecTransLate::DestroyInstance(nullptr), 0);
}

TEST(CodecTranslateTest, AacFrameSizesAndDefaults) {
  EXPECT_EQ(PX::GetSamplesCountPerFrame(4106), 1920);
  EXPECT_EQ(PX::GetSamplesCountPerFrame(4107), 2048);
  EXPECT_EQ(PX::GetSamplesCountPerFrame(4108), 1024);
  // Opus has no fixed count here and gives 0, so the result must not be used as a divisor without
  // a check.
  EXPECT_EQ(PX::GetSamplesCountPerFrame(4129), 0);
}

}  // namespace
