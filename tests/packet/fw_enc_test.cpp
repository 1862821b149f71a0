// The packet encoder node in a small graph (scripted coded frames in, packets recorded): the first
// packet's bytes, numbering and time stamps of multi-frame packets, the frames-per-packet bound,
// version changes, format announcements, the energy TLV and the end of stream.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/parser/topo.h"
#include "foundation/result/av_result_codes.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/fw_enc.h"
#include "packet/support/packet_toy_nodes.h"
#include "support/engine_log_capture.h"
#include "support/hex.h"

namespace {

using kyztest::ToHex;
using packet_test::Bytes;
using packet_test::Received;
using PX::CFWEnc;

constexpr int kFrame100n = 200000;
constexpr uint32_t kLocalUidLow = 0x1234;

struct EncGraph {
  explicit EncGraph(int codec = 4129, int rate = 48000, int channels = 1)
      : type(packet_test::CodedType(codec, rate, channels)), src(type.get(), 1275) {}

  // Links and starts; the settings made before are taken at start or at the first frame.
  int Build() {
    topo.Init();
    PX::CTopoNode* s = topo.AddParser(&src);
    PX::CTopoNode* e = topo.AddParser(&enc);
    PX::CTopoNode* k = topo.AddParser(&sink);
    PX::CParStrmId id(0xABCD000000000000ull | kLocalUidLow, 0);
    enc.SetInputStrmId(0, &id);
    int r = topo.Link(s, e, nullptr, 0);
    if (r == 0) r = topo.Link(e, k, nullptr, 0);
    return r != 0 ? r : topo.Start();
  }
  // A coded frame of n bytes with TS0 k x 20 ms.
  int Frame(int k, int n = 5, uint32_t flags = 0, const std::function<void(PX::CDatBuf*)>& setup = nullptr) {
    return src.Push(Bytes(static_cast<size_t>(n), static_cast<uint8_t>(0xC0 + k)), flags,
                    static_cast<int64_t>(k) * kFrame100n, setup);
  }
  pyxo_fmt_info_t Info(size_t i) const {
    pyxo_fmt_info_t info;
    const Bytes& b = sink.Got()[i].bytes;
    EXPECT_EQ(0, pyxo_fmt_decode(b.data(), static_cast<int>(b.size()), &info)) << i;
    return info;
  }
  int Frames(size_t i) const {
    pyxo_fmt_info_t info = Info(i);
    return pyxo_fmt_payload_cnt(&info);
  }
  ~EncGraph() {
    topo.Stop();
    topo.Uninit();
  }

  kyz_test::EngineLogCapture quiet;  // the graph logs its links
  PX::CRefPtr<PX::CParStrmType> type;
  packet_test::ScriptedSource src;
  CFWEnc enc;
  packet_test::RecordingSink sink{packet_test::PacketStreamType().get()};
  PX::CTopo topo;
};

TEST(PacketEncoder, FirstOpusPacketIsTheDefinedBytesOfAnAudioPacket) {
  EncGraph g;
  ASSERT_EQ(0, g.Build());
  ASSERT_GE(g.Frame(1), 0);
  ASSERT_EQ(1u, g.sink.Got().size());
  const Received& p = g.sink.Got()[0];
  // Duration 1, format 0x7E, sequence 1, time stamp 960, source id 0x1234, then the frame behind a
  // 2-byte prefix and the terminator. An audio packet is type 0, so its first byte is 00.
  EXPECT_EQ("00 03 3F 01 7E 00 01 00 00 03 C0 00 00 12 34 00 05 C1 C1 C1 C1 C1 00 00", ToHex(p.bytes));
  EXPECT_EQ(1, p.ts0);
  EXPECT_EQ(0x2004u, p.flags);
}

// The room may set the local user id while the send graph runs: every packet carries the old or the
// new id, and the packets after the change carry the new one.
TEST(PacketEncoder, UserIdChangedWhileFramesFlowReachesTheNextPackets) {
  EncGraph g;
  ASSERT_EQ(0, g.Build());
  constexpr uint32_t kNewUidLow = 0x5678;
  std::thread pusher([&g] {
    for (int k = 1; k <= 200; ++k) ASSERT_GE(g.Frame(k), 0);
  });
  PX::CParStrmId id(kNewUidLow, 0);
  EXPECT_EQ(0, g.enc.SetInputStrmId(0, &id));
  pusher.join();
  ASSERT_GE(g.Frame(201), 0);
  ASSERT_EQ(201u, g.sink.Got().size());
  for (size_t i = 0; i < g.sink.Got().size(); ++i) {
    const uint32_t src = g.Info(i).srcid;
    EXPECT_TRUE(src == kLocalUidLow || src == kNewUidLow) << i << ": " << src;
  }
  EXPECT_EQ(kNewUidLow, g.Info(200).srcid);
}

TEST(PacketEncoder, ThreeFramePacketsAreNumberedOneApart) {
  EncGraph g;
  g.enc.SetFramePerPacket(3);
  ASSERT_EQ(0, g.Build());
  for (int k = 1; k <= 9; ++k) ASSERT_GE(g.Frame(k, 4, 0, [](PX::CDatBuf* b) { b->SetTS2(5000); }), 0);
  ASSERT_EQ(3u, g.sink.Got().size());
  for (size_t i = 0; i < 3; ++i) {
    const pyxo_fmt_info_t info = g.Info(i);
    EXPECT_EQ(static_cast<int>(i) + 1, info.seq);
    EXPECT_EQ(g.sink.Got()[i].ts0, static_cast<int64_t>(i + 1));
    EXPECT_EQ(960u * static_cast<uint32_t>(3 * i + 1), info.ts) << "the first frame's time stamp";
    EXPECT_EQ(3, pyxo_fmt_payload_cnt(&info));
    EXPECT_EQ(3, g.sink.Got()[i].allFrames);
    EXPECT_EQ(5000, g.sink.Got()[i].ts2);
  }
}

TEST(PacketEncoder, EndOfStreamInTheMiddleOfAPacketSendsBothAtOnce) {
  EncGraph g;
  g.enc.SetFramePerPacket(3);
  ASSERT_EQ(0, g.Build());
  ASSERT_GE(g.Frame(1), 0);
  ASSERT_GE(g.Frame(2), 0);
  EXPECT_TRUE(g.sink.Got().empty());
  ASSERT_GE(g.src.Push({}, PX::DATBUF_FLAG_EOS), 0);
  ASSERT_EQ(2u, g.sink.Got().size());
  EXPECT_EQ(2, g.Frames(0));
  EXPECT_EQ("10 03 43 00 00 03 C0 00 00 12 34 04 00 00 00 01 00", ToHex(g.sink.Got()[1].bytes));
  EXPECT_EQ(0x2002u, g.sink.Got()[1].flags);
  EXPECT_EQ(1, g.sink.Got()[1].allFrames);
  // The next packet carries the next number: the end of stream took none.
  ASSERT_GE(g.Frame(3), 0);
  ASSERT_GE(g.Frame(4), 0);
  ASSERT_GE(g.Frame(5), 0);
  ASSERT_EQ(3u, g.sink.Got().size());
  EXPECT_EQ(2, g.Info(2).seq);
}

TEST(PacketEncoder, TwelveFramesRequestedPackTen) {
  EncGraph g;
  g.enc.SetFramePerPacket(12);
  ASSERT_EQ(0, g.Build());
  for (int k = 1; k <= 20; ++k) ASSERT_GE(g.Frame(k, 100), 0);
  ASSERT_EQ(2u, g.sink.Got().size());
  EXPECT_EQ(10, g.Frames(0));
  EXPECT_EQ(10, g.Frames(1));
}

TEST(PacketEncoder, LegacyVersionWithSixteenKilohertzWritesVersionTwo) {
  struct Case {
    int codec, rate, frames;
    uint8_t version, flags;
  };
  // 8000 Hz mono SILK stays legacy (a pack with more than one frame); anything else is version 2.
  const Case cases[] = {{4129, 16000, 1, 2, 0x3F}, {4102, 8000, 1, 1, 0x00}, {4102, 8000, 2, 1, 0x00}};
  for (const Case& c : cases) {
    EncGraph g(c.codec, c.rate, 1);
    g.enc.SetFormatVersion(1);
    g.enc.SetFramePerPacket(c.frames);
    ASSERT_EQ(0, g.Build());
    for (int k = 1; k <= c.frames; ++k) ASSERT_GE(g.Frame(k), 0);
    ASSERT_EQ(1u, g.sink.Got().size()) << c.rate;
    const Bytes& b = g.sink.Got()[0].bytes;
    EXPECT_EQ(c.version, b[1]) << c.rate;
    if (c.version == 2) {
      EXPECT_EQ(c.flags, b[2]);
    }
    EXPECT_EQ(c.version, g.enc.GetEncoder()->GetFormatVersion());
    EXPECT_EQ(c.frames, g.Frames(0));
  }
  // A legacy stream that turns 16 kHz moves to version 2 for good.
  EncGraph g(4102, 8000, 1);
  g.enc.SetFormatVersion(1);
  ASSERT_EQ(0, g.Build());
  ASSERT_GE(g.Frame(1), 0);
  PX::CRefPtr<PX::CParStrmType> wide = packet_test::CodedType(4129, 16000, 1);
  ASSERT_GE(g.Frame(2, 5, PX::DATBUF_FLAG_TYPE_CHANGED, [&](PX::CDatBuf* b) { b->SetStrmType(wide.get()); }),
            0);
  ASSERT_EQ(2u, g.sink.Got().size());
  EXPECT_EQ(1, g.sink.Got()[0].bytes[1]);
  EXPECT_EQ(2, g.sink.Got()[1].bytes[1]);
  EXPECT_EQ(2, g.Info(1).mode);
}

TEST(PacketEncoder, AnnouncementReparameterisesClearsItsFlagAndKeepsTheOther) {
  EncGraph g;
  g.enc.SetFramePerPacket(3);
  ASSERT_EQ(0, g.Build());
  ASSERT_GE(g.Frame(1), 0);
  ASSERT_GE(g.Frame(2), 0);
  PX::CRefPtr<PX::CParStrmType> stereo = packet_test::CodedType(4129, 16000, 2);
  const uint32_t announced = PX::DATBUF_FLAG_TYPE_CHANGED | PX::DATBUF_FLAG_TYPE_CHANGED2;
  ASSERT_GE(g.Frame(3, 5, announced,
                    [&](PX::CDatBuf* b) {
                      b->SetStrmType(stereo.get());
                      b->SetPacketSizeInband(2);
                    }),
            0);
  EXPECT_EQ(PX::DATBUF_FLAG_TYPE_CHANGED, g.src.Last()->GetFlags());
  // The packet under way went out first, with its own format.
  ASSERT_EQ(1u, g.sink.Got().size());
  EXPECT_EQ(7, g.Info(0).mode);
  EXPECT_EQ(2, g.Frames(0));
  ASSERT_GE(g.Frame(4), 0);
  ASSERT_GE(g.Frame(5), 0);
  ASSERT_EQ(2u, g.sink.Got().size());
  const pyxo_fmt_info_t info = g.Info(1);
  EXPECT_EQ(2, info.mode);
  EXPECT_EQ(2, info.channels);
  EXPECT_EQ(2, info.duration);
  EXPECT_EQ(6, g.sink.Got()[1].allFrames);
  EXPECT_EQ(2, g.sink.Got()[1].packetSizeInband);
  EXPECT_EQ(16000, g.enc.CurrentInType()->GetSampleRate());
  // An announcement whose type has no details is refused.
  PX::CRefPtr<PX::CParStrmType> bare = packet_test::CodedType(4129, 0, 0);
  EXPECT_LT(g.Frame(6, 5, PX::DATBUF_FLAG_TYPE_CHANGED, [&](PX::CDatBuf* b) { b->SetStrmType(bare.get()); }),
            0);
}

TEST(PacketEncoder, EnergyReportAddsTheFiveByteTlvBlock) {
  EncGraph g;
  ASSERT_EQ(0, g.Build());
  ASSERT_GE(g.Frame(1, 5, 0,
                    [](PX::CDatBuf* b) {
                      b->SetEnergyReportFlag(true);
                      b->SetFrameEnergy(0x0BCD);
                    }),
            0);
  const Bytes& b = g.sink.Got()[0].bytes;
  EXPECT_EQ(0xBF, b[2]);
  EXPECT_EQ(0x01, b[3]);  // length code of 4 bytes
  EXPECT_EQ("10 01 0B CD", ToHex(b.data() + 16, 4));
  EXPECT_EQ(0x0BCD, g.Info(0).energy);
}

TEST(PacketEncoder, TypesBufferRequirementsAndErrors) {
  CFWEnc enc;
  for (int i = 0; i < 15; ++i) {
    PX::CParStrmType* t = nullptr;
    ASSERT_EQ(0, enc.GetInputType(0, i, &t));
    EXPECT_EQ(PX::CAT_AUDIO, t->GetCat());
    EXPECT_EQ(PX::PACKET_ENC_IN_TYPES[i], t->GetType());
    EXPECT_EQ(0, enc.CheckInputType(t));
    t->Release();
  }
  PX::CParStrmType* t = nullptr;
  EXPECT_EQ(3, enc.GetInputType(0, 15, &t));
  EXPECT_EQ(0, enc.GetError());
  EXPECT_EQ(PX::kFWErrNullPointer, enc.GetInputType(0, nullptr));
  EXPECT_EQ(CFWEnc::kErrBadCall, enc.GetError());
  EXPECT_EQ(0, enc.CheckInputType(nullptr));
  EXPECT_EQ(-1, enc.CheckInputType(packet_test::CodedType(5000, 48000, 1).get()));
  EXPECT_EQ(-1, enc.CheckInputType(packet_test::PacketStreamType().get()));
  ASSERT_EQ(0, enc.GetOutputType(0, 0, &t));
  EXPECT_EQ(PX::CAT_MUX, t->GetCat());
  EXPECT_EQ(PX::TYPE_FW, t->GetType());
  t->Release();
  EXPECT_EQ(3, enc.GetOutputType(0, 1, &t));

  PX::ParBufReq_t req{};
  ASSERT_EQ(0, enc.GetInputBufReq(0, &req));
  EXPECT_EQ(1, req.nCount);
  EXPECT_EQ(1275, req.nSize);
  EXPECT_EQ(PX::kFWErrInvalidArgument, enc.GetOutputBufReq(0, &req)) << "no input type yet";
  ASSERT_EQ(0, enc.SetInputType(0, packet_test::CodedType(4129, 48000, 2).get()));
  ASSERT_EQ(0, enc.GetOutputBufReq(0, &req));
  EXPECT_EQ(12791, req.nSize);
  PX::CParStrmId id(7, 0);
  EXPECT_EQ(PX::kFWErrInvalidArgument, enc.SetInputStrmId(1, &id));
  EXPECT_EQ(PX::kFWErrInvalidArgument, enc.SetInputStrmId(0, nullptr));

  // Not started: no packetiser, every buffer refused.
  PX::CDatBuf* b = nullptr;
  PX::CDatBuf::Create(&b);
  EXPECT_EQ(-1, enc.ProcessInput(0, b));
  EXPECT_EQ(4, enc.ProcessOutput(0, b));
  b->Release();
  EXPECT_EQ(1, enc.AllocSN());
  EXPECT_EQ(2, enc.AllocSN());
  EXPECT_EQ(-1, enc.GetFenwaPacketBuffer(&b)) << "no graph vertex";
}

}  // namespace
