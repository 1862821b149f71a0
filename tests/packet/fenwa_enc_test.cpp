// The packetisers on their own, over a sink that hands out plain buffers: the header each engine
// codec gets in versions 2 and 3, the legacy packets of version 1, packet numbering and time
// stamps, buffer sizes, and what happens without a buffer or without room.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "packet/fenwa_enc.h"
#include "packet/fenwa_enc_v3.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "support/engine_log_capture.h"
#include "support/hex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kyztest::ToHex;
using PX::CFenwaEnc;
using PX::FenwaEncParam_t;

// A packet as it stood when it was sent, with the bytes copied out so that they outlast the
// packetiser's buffer. ts0 holds the packet's number, not a time.
struct Sent {
  Bytes bytes;
  uint32_t flags;
  int64_t ts0;
};

class FakeSink : public PX::CFenwaEncSink {
 public:
  explicit FakeSink(int blockBytes = 4096) : m_nBlockBytes(blockBytes) {}
  // A refusal returns before *out is touched. Otherwise the block size given to the constructor is
  // all the room a packet has.
  int GetFenwaPacketBuffer(PX::CDatBuf** out) override {
    ++asked;
    if (refuse) return -1;
    PX::CDatBuf::Create(out);
    PX::CDatBlk* blk = nullptr;
    PX::CDatBlk::Create(&blk, m_nBlockBytes);
    (*out)->SetBlk(blk, 0, m_nBlockBytes);
    blk->Release();
    return 0;
  }
  int SendFenwaPacket(PX::CDatBuf* p) override {
    uint8_t* data = nullptr;
    int len = 0;
    p->GetBuf(&data, &len);
    sent.push_back({Bytes(data, data + len), p->GetFlags(), p->GetTS0()});
    return 0;
  }
  // The increment comes first, so the first number is 1. The mask keeps 16 bits, the width of the
  // sequence field in a version 3 header: 65535 is followed by 0.
  int AllocSN() override { return ++m_nSn & 0xFFFF; }

  std::vector<Sent> sent;
  bool refuse = false;
  int asked = 0;

 private:
  int m_nBlockBytes;
  uint32_t m_nSn = 0;
};

// The arguments come in a different order from the fields of FenwaEncParam_t, so keep the braces
// below in step with the struct. The encoder goes on using the sink after Init; the tests declare
// the sink first, so it is destroyed last.
std::unique_ptr<CFenwaEnc> Make(FakeSink& sink, int codec, int rate, int channels, int version,
                                int frames = 1, int inband = 1) {
  FenwaEncParam_t p = {frames, rate, channels, version, codec, inband};
  std::unique_ptr<CFenwaEnc> enc(CFenwaEnc::CreateEnc(&p));
  if (enc) enc->Init(&sink);
  return enc;
}

const Bytes kFrame = {0xA1, 0xA2, 0xA3};

TEST(Packetiser, HeaderFollowsTheEngineCodecInBothVersions) {
  kyz_test::EngineLogCapture quiet;  // packets without a format byte are logged by the reader
  struct Case {
    int codecId;
    uint8_t codec, v3, v2;
  };
  const Case cases[] = {{4097, 4, 0x1F, 0xFC},  {4099, 1, 0x57, 0xDC},  {4102, 5, 0x3F, 0x3F},
                        {4103, 6, 0x3F, 0xDC},  {4106, 9, 0x3F, 0x3F},  {4107, 10, 0x3F, 0x3F},
                        {4108, 11, 0x3F, 0x3F}, {4129, 14, 0x3F, 0x3F}, {4098, 0, 0x57, 0xDC},
                        {4128, 0, 0x57, 0xDC}};
  for (const Case& c : cases) {
    for (int version : {2, 3}) {
      FakeSink sink;
      auto enc = Make(sink, c.codecId, 16000, 2, version, 1, 2);
      ASSERT_EQ(version, enc->GetFormatVersion());
      // The time argument counts units of 100 ns: 400000 is 40 ms, which agrees with the two 20 ms
      // units that Make passes as inband.
      ASSERT_EQ(0, enc->Encode(kFrame.data(), 3, 0xABCD, 400000, 0, 0, false)) << c.codecId;
      ASSERT_EQ(1u, sink.sent.size());
      const Bytes& b = sink.sent[0].bytes;
      EXPECT_EQ(0x00, b[0]) << c.codecId;
      EXPECT_EQ(version, b[1]);
      EXPECT_EQ(version == 2 ? c.v2 : c.v3, b[2]) << c.codecId << " v" << version;
      pyxo_fmt_info_t info;
      ASSERT_EQ(0, pyxo_fmt_decode(b.data(), static_cast<int>(b.size()), &info)) << c.codecId;
      if (info.flags & (version == 2 ? uint8_t{FMT_V2_FORMAT} : uint8_t{FMT_V3_FORMAT})) {
        EXPECT_EQ(c.codec, info.codec) << c.codecId;
        EXPECT_EQ(2, info.channels);
        EXPECT_EQ(2, info.mode);  // 16000 Hz
      }
      // The duration byte carries the frame length in 20 ms units in version 3, 1 in version 2.
      if (version == 3 && (info.flags & FMT_V3_DURATION)) {
        EXPECT_EQ(2, info.duration);
      }
      if (version == 2 && (info.flags & FMT_V2_DURATION)) {
        EXPECT_EQ(1, info.duration);
      }
      EXPECT_EQ(640u, info.ts);  // 40 ms at 16 kHz
      const uint8_t* f = nullptr;
      int n = 0;
      ASSERT_EQ(0, pyxo_fmt_payload(&info, &f, &n));
      EXPECT_EQ(kFrame, Bytes(f, f + n));
    }
  }
}

TEST(Packetiser, VersionThreeTakesTheEncoderTimeStampAndTheEnergy) {
  FakeSink sink;
  auto enc = Make(sink, 4129, 48000, 1, 3);
  ASSERT_EQ(0, enc->Encode(kFrame.data(), 3, 0x1234, 200000, 0x77, 0x0102, true));
  // In order: type, version, flags, TLV length code, duration, format, sequence 1, time stamp,
  // source id, the energy TLV 10 01 01 02, a 2-byte frame length, the frame and the 2-byte
  // terminator. The encoder's stamp 0x77 wins over the 960 that 200000 would have given.
  EXPECT_EQ("00 03 BF 01 01 7E 00 01 00 00 00 77 00 00 12 34 10 01 01 02 00 03 A1 A2 A3 00 00",
            ToHex(sink.sent[0].bytes));
  EXPECT_EQ(0x4u, sink.sent[0].flags);
  EXPECT_EQ(1, sink.sent[0].ts0);
  // Without the energy report the TLV block goes again.
  ASSERT_EQ(0, enc->Encode(kFrame.data(), 3, 0x1234, 400000, 0, 0x0102, false));
  // With an encoder stamp of 0 the header falls back to the time argument: 400000 x 48000 /
  // 10000000 = 1920, or 0x0780. The energy value is passed again but stays out because the last
  // argument is false, so the flags drop from BF to 3F.
  EXPECT_EQ("00 03 3F 01 7E 00 02 00 00 07 80 00 00 12 34 00 03 A1 A2 A3 00 00", ToHex(sink.sent[1].bytes));
}

TEST(Packetiser, PacketTakesSequenceAndTimeStampOfItsFirstFrame) {
  FakeSink sink;
  auto enc = Make(sink, 4129, 48000, 1, 3, 3);
  for (int k = 1; k <= 7; ++k) {
    // Frame k is k bytes of value k, stamped k x 20 ms. At three to a packet, seven frames fill
    // two packets and leave frame 7 waiting.
    const Bytes f(static_cast<size_t>(k), static_cast<uint8_t>(k));
    ASSERT_EQ(0, enc->Encode(f.data(), k, 5, 200000LL * k, 0, 0, false));
  }
  ASSERT_EQ(2u, sink.sent.size());
  EXPECT_EQ(1, sink.sent[0].ts0);
  EXPECT_EQ(2, sink.sent[1].ts0);
  pyxo_fmt_info_t info;
  ASSERT_EQ(0,
            pyxo_fmt_decode(sink.sent[1].bytes.data(), static_cast<int>(sink.sent[1].bytes.size()), &info));
  EXPECT_EQ(2, info.seq);
  EXPECT_EQ(4u * 960u, info.ts);
  EXPECT_EQ(3, pyxo_fmt_payload_cnt(&info));
  // The end of stream flushes frame 7, then goes out with the last packet's time stamp.
  ASSERT_EQ(0, enc->EOS(5));
  ASSERT_EQ(4u, sink.sent.size());
  EXPECT_EQ(3, sink.sent[2].ts0);
  // 0x1A40 is 6720, or 7 x 960: the stamp of frame 7, which the flush has just sent.
  EXPECT_EQ("10 03 43 00 00 1A 40 00 00 00 05 04 00 00 00 01 00", ToHex(sink.sent[3].bytes));
  EXPECT_EQ(0x2u, sink.sent[3].flags);
  // Flushing with nothing under way sends nothing.
  EXPECT_EQ(0, enc->Flush());
  EXPECT_EQ(4u, sink.sent.size());
}

TEST(Packetiser, FramesPerPacketStopAtTen) {
  FakeSink sink;
  auto enc = Make(sink, 4129, 48000, 1, 3, 12);
  // The count is held between 1 and 10 whether it comes from the parameters or the setter: 12
  // gives 10, 0 gives 1.
  EXPECT_EQ(10, enc->GetFramePerPacket());
  enc->SetFramePerPacket(0);
  EXPECT_EQ(1, enc->GetFramePerPacket());
  enc->SetFramePerPacket(4);
  enc->Encode(kFrame.data(), 3, 1, 200000, 0, 0, false);
  // A change of frames per packet flushes the packet under way.
  enc->SetFramePerPacket(12);
  ASSERT_EQ(1u, sink.sent.size());
  // Ten frames fill exactly one more packet, because the lone frame from before has already left
  // and the 12 was cut to 10.
  for (int i = 0; i < 10; ++i) enc->Encode(kFrame.data(), 3, 1, 200000, 0, 0, false);
  ASSERT_EQ(2u, sink.sent.size());
  pyxo_fmt_info_t info;
  ASSERT_EQ(0,
            pyxo_fmt_decode(sink.sent[1].bytes.data(), static_cast<int>(sink.sent[1].bytes.size()), &info));
  EXPECT_EQ(10, pyxo_fmt_payload_cnt(&info));
}

TEST(Packetiser, VersionOneWritesLegacyPacketsForEightKilohertzMonoOnly) {
  FakeSink sink;
  auto one = Make(sink, 4102, 8000, 1, 1);
  ASSERT_EQ(1, one->GetFormatVersion());
  ASSERT_EQ(0, one->Encode(kFrame.data(), 3, 7, 2500, 0, 0, false));
  // Type, version, a 4-byte source id and a 4-byte time stamp, then the bare frame with no length
  // or terminator. 2500 x 8000 / 10000000 gives the stamp 2.
  EXPECT_EQ("00 01 00 00 00 07 00 00 00 02 A1 A2 A3", ToHex(sink.sent[0].bytes));
  ASSERT_EQ(0, one->EOS(7));
  EXPECT_EQ("10 01 00 00 00 07 00 00 00 00 00 00 00 04 00 00 00 01", ToHex(sink.sent[1].bytes));
  EXPECT_EQ(0x2u, sink.sent[1].flags);

  // Several frames per packet make a pack: the 34-byte example of the legacy protocol.
  sink.sent.clear();
  auto pack = Make(sink, 4102, 8000, 1, 1, 2);
  const Bytes a = {1, 2, 3};
  const Bytes b = {4, 5, 6, 7, 8};
  ASSERT_EQ(0, pack->Encode(a.data(), 3, 7, 2500, 0, 0, false));
  ASSERT_EQ(0, pack->Encode(b.data(), 5, 7, 202500, 0, 0, false));
  ASSERT_EQ(1u, sink.sent.size());
  // The size word 0x14 is 20: 4 bytes for the frame count, 4 + 3 for the first frame and 4 + 5 for
  // the second. The 10-byte header and the size word itself bring the total to 34. The stamp is
  // the first frame's; the second's 202500 is not written.
  EXPECT_EQ(
      "10 01 00 00 00 07 00 00 00 02 00 00 00 14 00 00 00 02 00 00 00 03 01 02 03 00 00 00 05 04 05 06 07 08",
      ToHex(sink.sent[0].bytes));
  pyxo_fmt_info_t info;
  ASSERT_EQ(0,
            pyxo_fmt_decode(sink.sent[0].bytes.data(), static_cast<int>(sink.sent[0].bytes.size()), &info));
  EXPECT_EQ(2, pyxo_fmt_payload_cnt(&info));

  // Version 1 of any other format is version 2, in the parameters too.
  FenwaEncParam_t p = {1, 16000, 1, 1, 4129, 1};
  std::unique_ptr<CFenwaEnc> two(CFenwaEnc::CreateEnc(&p));
  EXPECT_EQ(2, two->GetFormatVersion());
  // CreateEnc writes the version it settled on back into the caller's struct, which is why p is
  // filled anew before each further case.
  EXPECT_EQ(2, p.nFormatVersion);
  p = {1, 8000, 2, 1, 4102, 1};
  two.reset(CFenwaEnc::CreateEnc(&p));
  EXPECT_EQ(2, two->GetFormatVersion());
  p = {1, 8000, 1, 7, 4102, 1};
  two.reset(CFenwaEnc::CreateEnc(&p));
  EXPECT_EQ(3, two->GetFormatVersion());
}

TEST(Packetiser, BufferSizesAreTheLargestPacketOfEachVersion) {
  FenwaEncParam_t p = {10, 48000, 1, 3, 4129, 1};
  EXPECT_EQ(12791, CFenwaEnc::CalcBufferSize(&p, 1275));
  p.nFormatVersion = 2;
  EXPECT_EQ(12750 + 3 + 4 + 4 + 1 + 2 * 11, CFenwaEnc::CalcBufferSize(&p, 1275));
  p = {10, 8000, 1, 1, 4102, 1};
  // In a pack each frame has a 4-byte length, and 18 is the 10-byte header plus the size and count
  // words. A single frame needs none of these, hence 1275 + 10 = 1285 below.
  EXPECT_EQ(10 * (1275 + 4) + 18, CFenwaEnc::CalcBufferSize(&p, 1275));
  p.nFramePerPacket = 1;
  EXPECT_EQ(1285, CFenwaEnc::CalcBufferSize(&p, 1275));
  EXPECT_EQ(0, CFenwaEnc::CalcBufferSize(nullptr, 1275));
}

TEST(Packetiser, WithoutABufferTheFrameIsDroppedAndTheNextTriesAgain) {
  FakeSink sink;
  auto enc = Make(sink, 4129, 48000, 1, 3);
  sink.refuse = true;
  EXPECT_EQ(-1, enc->Encode(kFrame.data(), 3, 1, 200000, 0, 0, false));
  EXPECT_EQ(-1, enc->EOS(1));
  EXPECT_TRUE(sink.sent.empty());
  sink.refuse = false;
  EXPECT_EQ(0, enc->Encode(kFrame.data(), 3, 1, 400000, 0, 0, false));
  ASSERT_EQ(1u, sink.sent.size());
  // The refused frame took no sequence number.
  EXPECT_EQ(1, sink.sent[0].ts0);
}

TEST(Packetiser, FrameWithoutRoomIsRefusedAndThePacketStillGoes) {
  // The header takes 15 bytes and each frame has a 2-byte length, so the first small frame brings
  // the packet to 27 bytes. The big one would make it 59 and is refused; the second small one
  // makes it 39 and fits.
  FakeSink sink(40);
  auto enc = Make(sink, 4129, 48000, 1, 3, 3);
  const Bytes small(10, 1);
  const Bytes big(30, 2);
  EXPECT_EQ(0, enc->Encode(small.data(), 10, 1, 200000, 0, 0, false));
  EXPECT_EQ(-1, enc->Encode(big.data(), 30, 1, 400000, 0, 0, false));
  EXPECT_EQ(0, enc->Encode(small.data(), 10, 1, 600000, 0, 0, false));
  // The packet leaves on the third call although it holds two frames.
  ASSERT_EQ(1u, sink.sent.size());
  const Bytes& b = sink.sent[0].bytes;
  EXPECT_LE(b.size(), 40u);
  pyxo_fmt_info_t info;
  ASSERT_EQ(0, pyxo_fmt_decode(b.data(), static_cast<int>(b.size()), &info));
  // The packet holds the frames that fitted.
  EXPECT_EQ(2, pyxo_fmt_payload_cnt(&info));
}

}  // namespace
