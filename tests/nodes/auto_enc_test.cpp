// The encoder node, driven frame by frame on real Opus: row selection, packets of several frames
// and their time stamps, end of stream, the coding properties and reconfiguration. The AAC rows
// are tried with a scripted codec that registers itself as the AAC plug-in, in a process of its
// own (whether the plug-in exists is decided once per process).
#include "nodes/auto_enc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "engine/stream/pcm_strm_type.h"
#include "engineos/load_lib.h"
#include "foundation/result/av_result_codes.h"
#include "support/codec_speech.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"
#include "support/fresh_process.h"

namespace {

using PX::CAutoEnc;
using PX::CDatBuf;
using PX::CRefPtr;

// The engine counts these time stamps in units of 100 ns, so 200000 is one 20 ms frame, which is
// also why the driver takes rate / 50 samples per channel.
constexpr int kFrame100n = 200000;

// Create hands back a reference through its out-parameter and Attach adopts it, so the returned
// holder is what releases the type.
CRefPtr<PX::CPCMStrmType> Pcm(int rate, int channels) {
  PX::CPCMStrmType* t = nullptr;
  PX::CPCMStrmType::Create(&t, rate, channels, 16, kFrame100n);
  CRefPtr<PX::CPCMStrmType> held;
  held.Attach(t);
  return held;
}

// Makes a zeroed buffer that holds exactly the given number of bytes. Zero is allowed: the block
// is still created and set, but there is nothing to clear. The local reference to the block is
// released after SetBlk, because from then on the buffer keeps the block alive.
CRefPtr<CDatBuf> Buffer(int bytes) {
  CDatBuf* b = nullptr;
  PX::CDatBuf::Create(&b);
  CRefPtr<CDatBuf> held;
  held.Attach(b);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, bytes);
  if (bytes > 0) memset(blk->GetData(), 0, static_cast<size_t>(bytes));
  held->SetBlk(blk, 0, bytes);
  blk->Release();
  return held;
}

struct Out {
  int answer;
  CRefPtr<CDatBuf> buf;
};

// Drives one node without a graph, as the capture thread would: a frame in, then its output.
class Driver {
 public:
  // The tone lasts 2 seconds, which is exactly 100 frames of 20 ms. Input relies on that when it
  // wraps the frame index at 100.
  Driver(CAutoEnc& enc, int rate, int channels) : m_enc(enc), m_rate(rate), m_channels(channels) {
    m_tone = kyz_test::Tone(rate, channels, 440.0, 2.0);
  }

  // Sends one frame and returns the node's answer without judging it, so tests can also use it for
  // input that must be refused. Without samples of its own it sends the next piece of the tone. A
  // buffer passed in must hold at least rate / 50 x channels samples, for example 320 at 16 kHz
  // mono. The frame number advances on every call, including end of stream and refused frames.
  int Input(uint32_t flags = 0, const std::vector<int16_t>* samples = nullptr) {
    const int n = m_rate / 50 * m_channels;
    CRefPtr<CDatBuf> in = Buffer(n * 2);
    uint8_t* data = nullptr;
    in->GetBuf(&data, nullptr);
    if (samples) {
      memcpy(data, samples->data(), static_cast<size_t>(n) * 2);
    } else {
      memcpy(data, m_tone.data() + (m_frame % 100) * n, static_cast<size_t>(n) * 2);
    }
    in->SetFlags(flags);
    // Frame 0 gets TS0 200000 and TS2 1000, frame 1 gets 400000 and 1020. TS2 runs in milliseconds
    // and starts away from zero, so a test can tell it from a time that was never set.
    in->SetTS0(kFrame100n * (m_frame + 1));
    in->SetTS2(1000 + 20 * m_frame);
    ++m_frame;
    return m_enc.ProcessInput(0, in.get());
  }
  Out Output() {
    // 1060 bytes is the size the node itself asks for in GetOutputBufReq.
    Out o{0, Buffer(1060)};
    o.answer = m_enc.ProcessOutput(0, o.buf.get());
    return o;
  }
  // A frame in and its output; the input's answer must be 0.
  Out Step(uint32_t flags = 0) {
    EXPECT_EQ(0, Input(flags));
    return Output();
  }
  // Answers until the first packet.
  std::vector<int> AnswersUntilPacket() {
    std::vector<int> answers;
    // The limit of ten frames leaves room for the largest packet, five frames, and makes a node
    // that never delivers end in a failed comparison instead of an endless loop.
    for (int i = 0; i < 10; ++i) {
      answers.push_back(Step().answer);
      if (answers.back() == 3) break;
    }
    return answers;
  }
  int Frame() const { return m_frame; }

 private:
  CAutoEnc& m_enc;
  int m_rate;
  int m_channels;
  int m_frame = 0;
  std::vector<int16_t> m_tone;
};

// Gives the node its input format and then starts it, in that order, since the codec row is chosen
// from the format. The function returns void because the ASSERT macros need that.
void Open(CAutoEnc& enc, int rate, int channels) {
  CRefPtr<PX::CPCMStrmType> t = Pcm(rate, channels);
  ASSERT_EQ(0, enc.SetInputType(0, t.get()));
  ASSERT_EQ(0, enc.StartParser());
}

// Asks the node for its current output type and returns the codec number, or -1 if there is none.
// In that case rate and channels keep the caller's values. The type arrives with a reference of
// its own, so it is released after the details have been read.
int OutputCodec(CAutoEnc& enc, int* rate = nullptr, int* channels = nullptr) {
  PX::CParStrmType* t = nullptr;
  if (enc.GetOutputType(0, 0, &t) != 0 || !t) return -1;
  const int codec = t->GetType();
  if (rate) *rate = t->GetDetails()->nSampleRate;
  if (channels) *channels = t->GetDetails()->nChannels;
  t->Release();
  return codec;
}

TEST(AutoEnc, PicksTheFirstRowOfTheFormatWhoseCodecCanBeMade) {
  kyz_test::EngineLogCapture quiet;
  struct Case {
    int rate, channels, requested;
    int rate_out, channels_out;
  };
  // Without the AAC plug-in every AAC request falls back to the Opus row of its format.
  const Case cases[] = {{48000, 1, 4108, 48000, 1},
                        {48000, 2, 4107, 48000, 2},
                        {16000, 1, 4129, 16000, 1},
                        {16000, 2, 4106, 16000, 2},
                        {48000, 2, 4129, 48000, 2}};
  for (const Case& c : cases) {
    CAutoEnc enc;
    enc.SetCodec(c.requested, false);
    Open(enc, c.rate, c.channels);
    int rate = 0, channels = 0;
    EXPECT_EQ(PX::kCodecOpus, OutputCodec(enc, &rate, &channels)) << c.requested;
    EXPECT_EQ(c.rate_out, rate);
    EXPECT_EQ(c.channels_out, channels);
    // The chosen codec is also published in the engine-wide statistics object, which outlives each
    // node in this loop.
    EXPECT_EQ(PX::kCodecOpus, PX::CPYXOEngineStat::GetInstance()->GetEncoderCodec());
    Driver d(enc, c.rate, c.channels);
    const Out o = d.Step();
    // The packet size was left at its default of one frame, so the very first frame already gives
    // a packet.
    EXPECT_EQ(3, o.answer);
    EXPECT_GT(o.buf->GetLen(), 0);
    // The request is stored apart from the codec in use: after falling back to Opus the node still
    // reports the number that was asked for, so a later selection can start from it again.
    EXPECT_EQ(c.requested, enc.GetCodec());
    enc.StopParser();
  }
}

TEST(AutoEnc, FormatWithoutARowGivesNoCodecAndRefusesEveryFrame) {
  kyz_test::EngineLogCapture log;
  CAutoEnc enc;
  CRefPtr<PX::CPCMStrmType> t = Pcm(44100, 1);
  // No row has 44100 Hz, so the refusal shows at three points: when the type is set, in the node
  // error and at the start. Frames sent anyway get an error on input and answer 4 on output, and
  // repeating them does not change that.
  EXPECT_EQ(-1, enc.SetInputType(0, t.get()));
  EXPECT_EQ(-1, enc.GetError());
  EXPECT_EQ(-1, enc.StartParser());
  EXPECT_TRUE(log.Contains("[ERROR] CAutoEnc::SelectCodec CurrentInType null ptr"));
  Driver d(enc, 44100, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(PX::kFWErrNullPointer, d.Input());
    EXPECT_EQ(4, d.Output().answer);
  }
  // Only the bits of the null-pointer code are compared, so other bits left in the node error,
  // such as those of the earlier -1, do not matter.
  EXPECT_EQ(PX::kFWErrNullPointer, enc.GetError() & PX::kFWErrNullPointer);
}

TEST(AutoEnc, PacketSizeOutsideOneToFiveStoresFive) {
  kyz_test::EngineLogCapture quiet;
  struct Case {
    int frames, stored;
  };
  // Values from 1 to 5 are kept as they are; zero, negative and larger values all become 5, rather
  // than being moved to the nearest limit.
  const Case cases[] = {{0, 5}, {-3, 5}, {9, 5}, {3, 3}, {1, 1}, {5, 5}};
  for (const Case& c : cases) {
    CAutoEnc enc;
    enc.SetPacketSizeInband(c.frames, false);
    Open(enc, 16000, 1);
    Driver d(enc, 16000, 1);
    // A packet of n frames needs n - 1 empty answers before it. A request of 9 is stored as 5, so
    // the expected list is four times kNoPacket and then 3.
    std::vector<int> expected(static_cast<size_t>(c.stored - 1), CAutoEnc::kNoPacket);
    expected.push_back(3);
    EXPECT_EQ(expected, d.AnswersUntilPacket()) << c.frames;
    // The second packet carries the properties, with the stored frames per packet.
    Out o{0, nullptr};
    // Each pass overwrites the result, so after the loop it holds the answer to the last frame,
    // the one that completes the second packet.
    for (int i = 0; i < c.stored; ++i) o = d.Step();
    EXPECT_EQ(3, o.answer);
    EXPECT_TRUE(o.buf->GetFlags() & 0x400) << c.frames;
    EXPECT_EQ(c.stored, o.buf->GetPacketSizeInband()) << c.frames;
  }
}

TEST(AutoEnc, ThreeFramesPerPacketGiveTwoEmptyAnswersThenAPacketDatedAtItsFirstFrame) {
  kyz_test::EngineLogCapture quiet;
  CAutoEnc enc;
  enc.SetPacketSizeInband(3, false);
  Open(enc, 48000, 1);
  Driver d(enc, 48000, 1);
  std::vector<int64_t> ts0;
  // Twelve frames make four packets, completed by frames with TS0 of 3, 6, 9 and 12 frame lengths.
  // Going back two frames from the last three gives 4, 7 and 10.
  for (int packet = 0; packet < 4; ++packet) {
    EXPECT_EQ(CAutoEnc::kNoPacket, d.Step().answer);
    EXPECT_EQ(CAutoEnc::kNoPacket, d.Step().answer);
    const Out o = d.Step();
    ASSERT_EQ(3, o.answer);
    // 0x80 marks a type announcement and 0x400 the coding properties. They come with the first and
    // second packet only, so they are masked out to compare what all four packets share.
    EXPECT_EQ(0x2004u, o.buf->GetFlags() & ~0x480u);
    ts0.push_back(o.buf->GetTS0());
  }
  // Frame k carries TS0 (k + 1) x 20 ms. The first packet is dated at its last frame (the previous
  // packet had one frame); from the second on each is dated at its first frame.
  EXPECT_EQ((std::vector<int64_t>{3 * kFrame100n, 4 * kFrame100n, 7 * kFrame100n, 10 * kFrame100n}), ts0);
}

TEST(AutoEnc, EndOfStreamGivesAnEmptyBufferFlaggedTwoAndIsNotEncoded) {
  kyz_test::EngineLogCapture quiet;
  CAutoEnc enc;
  enc.SetPacketSizeInband(3, false);
  Open(enc, 48000, 1);
  Driver d(enc, 48000, 1);
  EXPECT_EQ(CAutoEnc::kNoPacket, d.Step().answer);
  // The end-of-stream buffer still contains a full frame of tone, so the empty output shows that
  // the flag decides and not the length. It is sent while a packet of three frames has only one.
  const Out eos = d.Step(PX::DATBUF_FLAG_EOS);
  EXPECT_EQ(3, eos.answer);
  EXPECT_EQ(0x2u, eos.buf->GetFlags());
  EXPECT_EQ(0, eos.buf->GetLen());
  EXPECT_EQ(nullptr, eos.buf->PeekStrmType());
  // This was the driver's frame 1, so its capture time is 1000 + 20 and passes through to the
  // output.
  EXPECT_EQ(1000 + 20, eos.buf->GetTS2());
  // The end of stream did not count as a frame of the packet.
  EXPECT_EQ(CAutoEnc::kNoPacket, d.Step().answer);
  // One frame before the end of stream and two after it make the three frames of the packet. Had
  // the end of stream been counted, the previous step would already have delivered.
  EXPECT_EQ(3, d.Step().answer);
}

TEST(AutoEnc, EndOfStreamWithoutCaptureTimeTakesTheClock) {
  kyz_test::EngineLogCapture quiet;
  kyz_test::FakeEngineClock clock(1700000000000000LL, 77000000);
  CAutoEnc enc;
  Open(enc, 48000, 1);
  Driver d(enc, 48000, 1);
  // The buffer is built by hand because the driver would stamp a capture time on it. This one has
  // neither data nor TS2.
  CRefPtr<CDatBuf> in = Buffer(0);
  in->SetFlags(PX::DATBUF_FLAG_EOS);
  ASSERT_EQ(0, enc.ProcessInput(0, in.get()));
  const Out eos = d.Output();
  // The clock's second value, 77000000 microseconds, appears as 77000 milliseconds. The first
  // value would have given a much larger number.
  EXPECT_EQ(77000, eos.buf->GetTS2());
}

TEST(AutoEnc, PropertiesRideOnTheSecondPacketAfterEachReconfiguration) {
  kyz_test::EngineLogCapture log;
  CAutoEnc enc;
  enc.SetComplexity(2, false);
  enc.SetPacketRedundance(15, false);
  Open(enc, 48000, 1);
  Driver d(enc, 48000, 1);
  Out first = d.Step();
  ASSERT_EQ(3, first.answer);
  // The first packet after start announces the coded type.
  EXPECT_EQ(0x2084u, first.buf->GetFlags());
  ASSERT_NE(nullptr, first.buf->PeekStrmType());
  EXPECT_EQ(PX::kCodecOpus, first.buf->PeekStrmType()->GetType());
  // 40000 is the bit rate the node uses for this format when none was set.
  EXPECT_EQ(40000, first.buf->PeekStrmType()->GetBitRate());
  Out second = d.Step();
  // 0x2404 is the ordinary 0x2004 with the properties bit 0x400 added. The type bit 0x80 of the
  // first packet is gone again, and the third packet has neither.
  EXPECT_EQ(0x2404u, second.buf->GetFlags());
  EXPECT_EQ(1, second.buf->GetPacketSizeInband());
  EXPECT_EQ(2, second.buf->GetComplexity());
  EXPECT_EQ(15, second.buf->GetPacketRedundance());
  EXPECT_EQ(0x2004u, d.Step().buf->GetFlags());

  // The log is cleared so that the CodecChange line found below can only come from the new bit
  // rate and not from the start.
  log.Clear();
  enc.SetBitRate(24000, false);
  first = d.Step();
  EXPECT_TRUE(log.Contains("CodecChange Y DST N\n"));
  // A new bit rate alone does not announce the type again, so 0x80 stays off here. The new rate
  // can still be read from the stream type on the next packet.
  EXPECT_EQ(0x2004u, first.buf->GetFlags());
  second = d.Step();
  EXPECT_EQ(0x2404u, second.buf->GetFlags());
  ASSERT_NE(nullptr, second.buf->PeekStrmType());
  EXPECT_EQ(24000, second.buf->PeekStrmType()->GetBitRate());
  EXPECT_EQ(0x2004u, d.Step().buf->GetFlags());
}

TEST(AutoEnc, RsRedundanceAloneChangesNothing) {
  kyz_test::EngineLogCapture log;
  CAutoEnc enc;
  Open(enc, 48000, 1);
  Driver d(enc, 48000, 1);
  // Three frames get past the packet with the type and the one with the properties, so any extra
  // flag seen later must come from the change under test.
  for (int i = 0; i < 3; ++i) d.Step();
  log.Clear();
  enc.SetRSPacketRedundance(4, 2, true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0x2004u, d.Step().buf->GetFlags()) << i;
  EXPECT_FALSE(log.Contains("CodecChange"));
  // A format announcement reconfigures; the properties follow on the second packet.
  CRefPtr<PX::CPCMStrmType> same = Pcm(48000, 1);
  // 1920 bytes are one 20 ms frame of 48 kHz mono. The announced format equals the current one, so
  // the node reconfigures, but the packet that follows has no type bit.
  CRefPtr<CDatBuf> in = Buffer(1920);
  in->SetFlags(PX::DATBUF_FLAG_TYPE_CHANGED);
  in->SetStrmType(same.get());
  ASSERT_EQ(0, enc.ProcessInput(0, in.get()));
  EXPECT_TRUE(log.Contains("CodecChange N DST Y\n"));
  EXPECT_TRUE(log.Contains("[Info][CAutoEnc]: New Format: 48000 -- 1\n"));
  EXPECT_EQ(0x2004u, d.Output().buf->GetFlags());
  EXPECT_EQ(0x2404u, d.Step().buf->GetFlags());
}

TEST(AutoEnc, FormatChangeReplacesTheCodecAndAnnouncesTheNewType) {
  kyz_test::EngineLogCapture log;
  CAutoEnc enc;
  Open(enc, 48000, 1);
  Driver d48(enc, 48000, 1);
  d48.Step();
  d48.Step();
  CRefPtr<PX::CPCMStrmType> wide = Pcm(16000, 2);
  const std::vector<int16_t> silence(640, 0);
  Driver d16(enc, 16000, 2);
  // 1280 bytes are 20 ms at 16 kHz with two channels: 320 x 2 samples of 2 bytes. The frame that
  // announces a format must already be in that format, as it is encoded with the new codec right
  // away.
  CRefPtr<CDatBuf> in = Buffer(1280);
  in->SetFlags(PX::DATBUF_FLAG_TYPE_CHANGED);
  in->SetStrmType(wide.get());
  ASSERT_EQ(0, enc.ProcessInput(0, in.get()));
  EXPECT_TRUE(log.Contains("[Info][CAutoEnc]: Codec Change, new codec is 4129\n"));
  const Out o = d16.Output();
  ASSERT_EQ(3, o.answer);
  EXPECT_TRUE(o.buf->GetFlags() & 0x80);
  ASSERT_NE(nullptr, o.buf->PeekStrmType());
  EXPECT_EQ(16000, o.buf->PeekStrmType()->GetDetails()->nSampleRate);
  EXPECT_EQ(2, o.buf->PeekStrmType()->GetDetails()->nChannels);
  // A refused announcement keeps the current format and sets the node error.
  CRefPtr<PX::CPCMStrmType> odd = Pcm(44100, 2);
  // The same buffer is sent again, now with a 44100 Hz type. ProcessInput still answers 0, so the
  // refusal can only be seen in GetError. The samples still suit the 16 kHz stereo codec, and a
  // packet comes out as before.
  in->SetStrmType(odd.get());
  ASSERT_EQ(0, enc.ProcessInput(0, in.get()));
  EXPECT_EQ(-1, enc.GetError());
  EXPECT_EQ(16000, enc.CurrentInType()->GetSampleRate());
  EXPECT_EQ(3, d16.Output().answer);
}

TEST(AutoEnc, EnergyReportCarriesTheFramesRootMeanSquare) {
  kyz_test::EngineLogCapture quiet;
  CAutoEnc enc;
  Open(enc, 16000, 1);
  Driver d(enc, 16000, 1);
  std::vector<int16_t> frame(320);
  // The mean square is (9000000 + 16000000) / 2 = 12500000. Its root is about 3535.53, and the
  // expected 3535 shows that the fraction is cut off, not rounded.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 2 ? 3000 : -4000;  // RMS 3535.5
  ASSERT_EQ(0, d.Input(0, &frame));
  Out o = d.Output();
  EXPECT_FALSE(o.buf->GetEnergyReportFlag());
  EXPECT_EQ(0, o.buf->GetFrameEnergy());
  enc.EnableEnergyReport(true);
  ASSERT_EQ(0, d.Input(0, &frame));
  o = d.Output();
  EXPECT_TRUE(o.buf->GetEnergyReportFlag());
  EXPECT_EQ(3535, o.buf->GetFrameEnergy());
  EXPECT_EQ(3535, enc.GetFrameEnergy());
}

TEST(AutoEnc, TypesAndBufferRequirements) {
  kyz_test::EngineLogCapture quiet;
  CAutoEnc enc;
  PX::ParBufReq_t req{};
  ASSERT_EQ(0, enc.GetInputBufReq(0, &req));
  EXPECT_EQ(1, req.nCount);
  // 3840 bytes hold 20 ms of the largest format: 960 samples x 2 channels x 2 bytes.
  EXPECT_EQ(3840, req.nSize);
  EXPECT_EQ(0, req.nReserved);
  ASSERT_EQ(0, enc.GetOutputBufReq(0, &req));
  EXPECT_EQ(1060, req.nSize);
  // An invalid pin is refused by both queries, but only the input query records it as the node
  // error. The output query therefore has to be tried first, while the error is still 0.
  EXPECT_EQ(PX::kFWErrInvalidArgument, enc.GetOutputBufReq(1, &req));
  EXPECT_EQ(0, enc.GetError());
  EXPECT_EQ(PX::kFWErrInvalidArgument, enc.GetInputBufReq(1, &req));
  EXPECT_EQ(PX::kFWErrInvalidArgument, enc.GetError());
  for (int i = 0; i < 8; ++i) {
    PX::CParStrmType* t = nullptr;
    ASSERT_EQ(0, enc.GetInputType(0, i, &t));
    EXPECT_EQ(PX::AUTOENC_CODECS[i].nSampleRate, t->GetDetails()->nSampleRate);
    EXPECT_EQ(PX::TYPE_PCM, t->GetType());
    EXPECT_EQ(0, enc.CheckInputType(t));
    t->Release();
  }
  PX::CParStrmType* t = nullptr;
  // The table has rows 0 to 7, so index 8 ends the listing with answer 3. ProcessOutput uses the
  // same number for a delivered packet.
  EXPECT_EQ(3, enc.GetInputType(0, 8, &t));
  EXPECT_EQ(3, enc.GetOutputType(0, 1, &t));
  // A missing type and a cleared one are both accepted by the check.
  EXPECT_EQ(0, enc.CheckInputType(nullptr));
  CRefPtr<PX::CPCMStrmType> empty = Pcm(48000, 1);
  empty->Clear();
  EXPECT_EQ(0, enc.CheckInputType(empty.get()));
  // Coded audio of the row that fits is the only output accepted.
  PX::CParStrmType* coded = nullptr;
  PX::CParStrmType::CreateAudio(&coded, PX::kCodecOpus, 48000, 1, 16, kFrame100n, 0);
  EXPECT_EQ(0, enc.CheckOutputType(coded));
  coded->Release();
  PX::CParStrmType::CreateAudio(&coded, PX::kCodecAac4108, 48000, 1, 16, kFrame100n, 0);
  EXPECT_EQ(-1, enc.CheckOutputType(coded));
  coded->Release();
  EXPECT_EQ(10, enc.GetPacketLossPercentage());
}

TEST(AutoEnc, NeedResetEncoderFlagIsTakenBeforeTheNextFrame) {
  kyz_test::EngineLogCapture log;
  CAutoEnc enc;
  Open(enc, 48000, 1);
  Driver d(enc, 48000, 1);
  d.Step();
  // The request goes through the shared statistics object, not the node. The next frame must act
  // on it, clear it and still deliver its packet; a flag left set would carry over into other
  // tests.
  PX::CPYXOEngineStat::GetInstance()->SetNeedResetEncoder(true);
  EXPECT_EQ(3, d.Step().answer);
  EXPECT_TRUE(log.Contains("KYZ OpenMic NeedResetEncoder"));
  EXPECT_FALSE(PX::CPYXOEngineStat::GetInstance()->IsNeedResetEncoder());
}

TEST(AutoEnc, LevelMeterLogsFivePeaksEveryThirtySeconds) {
  kyz_test::EngineLogCapture log;
  CAutoEnc enc;
  Open(enc, 16000, 1);
  Driver d(enc, 16000, 1);
  std::vector<int16_t> frame(320, 0);
  for (int w = 0; w < 5; ++w) {
    // One negative sample among 319 zeros sets the peak of the window, so the meter has to look at
    // every sample and use its magnitude. The windows give 100, 200 and so on to 500, and only the
    // fifth completes a log line.
    frame[7] = static_cast<int16_t>(-(100 * (w + 1)));
    for (int i = 0; i < CAutoEnc::kMeterWindowFrames; ++i) {
      ASSERT_EQ(0, d.Input(0, &frame));
      d.Output();
    }
  }
  EXPECT_EQ(1u, log.Matching("[INFO]CAutoEnc: 100,200,300,400,500\n").size());
}

// A codec that registers itself as the AAC plug-in and writes down what the node asks of it.
std::vector<std::string>* g_calls = nullptr;

// Only encoding, resetting and the setters are written down. Fetching a packet, the delay and the
// error are left out, so the expected call lists contain just what changes the codec's state.
class ScriptedEnc : public PX::CEncBase {
 public:
  int EncodeFrame(uint8_t*, int len) override {
    Note("EncodeFrame " + std::to_string(len));
    ++m_frames;
    return 0;
  }
  int GetEncoded(uint8_t* out, int maxLen) override {
    // Returns 0 until as many frames have come in as the last SetPacketSizeInband asked for. A
    // buffer below 10 bytes also gets 0, and the frame count is then kept.
    if (m_frames < m_packet || maxLen < 10) return 0;
    m_frames = 0;
    memset(out, 0xAB, 10);
    return 10;
  }
  int GetEncodeDelay() override { return 100; }
  int ResetEncoder() override { return Note("ResetEncoder"); }
  int SetBitRate(int v) override { return Note("SetBitRate " + std::to_string(v)); }
  int SetComplexity(int v) override { return Note("SetComplexity " + std::to_string(v)); }
  int SetPacketSizeInband(int v) override {
    m_packet = v;
    return Note("SetPacketSizeInband " + std::to_string(v));
  }
  int SetPacketRedundance(int v) override { return Note("SetPacketRedundance " + std::to_string(v)); }
  int SetRSPacketRedundance(int n, int m, int rate) override {
    return Note("SetRSPacketRedundance " + std::to_string(n) + " " + std::to_string(m) + " " +
                std::to_string(rate));
  }
  int GetEncodeError() override { return 0x40; }

 private:
  // Returns 0 so that a setter can record its call and report success in one statement. Without a
  // list to write to, it only reports success.
  static int Note(const std::string& s) {
    if (g_calls) g_calls->push_back(s);
    return 0;
  }
  int m_frames = 0;
  int m_packet = 1;
};

// The four arguments are ignored, but they have to be there: the function is reached through an
// untyped symbol pointer, so its signature must match the one the caller uses.
PX::CEncBase* CreateScriptedAac(int, int, int, int) { return new ScriptedEnc(); }

const PX::PluginSymbol kAacSymbols[] = {
    {"KYZ_CreateAACStreamEncoder", reinterpret_cast<void*>(&CreateScriptedAac)}};
const PX::PluginClass kAacPlugin = {"libkyzfdkaac", kAacSymbols, 1};

TEST(AutoEnc, AacRowIsTakenWhenThePluginIsThereAndDrivenAsSpecified) {
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& f) {
    kyz_test::EngineLogCapture quiet;
    std::vector<std::string> calls;
    g_calls = &calls;
    // Registration has to come before the node first looks for the plug-in, because that answer is
    // kept for the rest of the process.
    f.Check(PX::RegisterPluginClass(&kAacPlugin) == 0, "register");
    CAutoEnc enc;
    enc.SetCodec(PX::kCodecAac4108, false);
    enc.SetComplexity(8, false);  // AAC rows always get complexity 1
    CRefPtr<PX::CPCMStrmType> t = Pcm(48000, 1);
    enc.SetInputType(0, t.get());
    f.Check(enc.StartParser() == 0, "start");
    f.Check(OutputCodec(enc) == PX::kCodecAac4108, "row 7");
    // The node sets 24000 as this row's own bit rate and replaces the requested complexity 8 with
    // 1. The bit rate is passed a second time as the last RS argument.
    const std::vector<std::string> configure = {"SetBitRate 24000", "SetComplexity 1",
                                                "SetPacketSizeInband 1", "SetPacketRedundance 0",
                                                "SetRSPacketRedundance 0 0 24000"};
    f.Check(calls == configure, "configuration order");
    calls.clear();

    Driver d(enc, 48000, 1);
    Out o = d.Step();
    f.Check(o.answer == 3 && o.buf->GetLen() == 10, "packet");
    // The codec delay comes off both time stamps.
    f.Check(o.buf->GetTS0() == kFrame100n - 100, "TS0 less the delay");
    f.Check(o.buf->GetTS2() == 1000 - 100, "TS2 less the delay");
    f.Check(calls == std::vector<std::string>{"EncodeFrame 1920"}, "one frame encoded");
    calls.clear();

    o = d.Step(PX::DATBUF_FLAG_EOS);
    f.Check(o.answer == 3 && o.buf->GetFlags() == 0x2 && o.buf->GetLen() == 0, "end of stream");
    f.Check(calls.empty(), "end of stream not encoded");

    // The RS values are only stored here. They reach the codec with the bit rate change below,
    // which repeats all five settings and passes 4 and 2 along with the new rate.
    enc.SetRSPacketRedundance(4, 2, true);
    d.Step();
    f.Check(calls == std::vector<std::string>{"EncodeFrame 1920"}, "RS values wait");
    calls.clear();
    enc.SetBitRate(30000, false);
    d.Step();
    const std::vector<std::string> reconfigured = {"SetBitRate 30000",
                                                   "SetComplexity 1",
                                                   "SetPacketSizeInband 1",
                                                   "SetPacketRedundance 0",
                                                   "SetRSPacketRedundance 4 2 30000",
                                                   "EncodeFrame 1920"};
    f.Check(calls == reconfigured, "reconfigured with the RS values");
    calls.clear();

    // This reset acts on the existing codec just before the next frame and does not repeat the
    // configuration, unlike the request further down.
    enc.ResetEncoder();
    d.Step();
    f.Check(calls == std::vector<std::string>{"ResetEncoder", "EncodeFrame 1920"}, "reset before the frame");
    calls.clear();

    // A reset request recreates the codec at the next reconfiguration.
    enc.ResetEnc();
    d.Step();
    f.Check(calls == std::vector<std::string>{"EncodeFrame 1920"}, "ResetEnc waits for a reconfiguration");
    calls.clear();
    enc.SetPacketRedundance(5, false);
    d.Step();
    // Six calls are the five settings and the frame itself. Index 3 is the packet redundancy,
    // fourth in the fixed order.
    f.Check(calls.size() == 6 && calls[3] == "SetPacketRedundance 5", "recreated and configured");

    enc.StopParser();
    f.Check(enc.GetEncodeError() == 0x40, "codec error collected at stop");
    // The list is local to this function, so the global pointer must not outlive it.
    g_calls = nullptr;
  });
}

}  // namespace
