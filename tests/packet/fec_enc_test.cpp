// The FEC encoder node in a small graph (scripted packet source, FEC encoder, recording sink): the
// FEC packets of each group shape, their blocks' indexes, numbers and length, merge mode, the end
// of stream in mid-group and its repetitions while retransmission requests are on. The parity is
// checked by rebuilding lost packets with the group receiver's recovery round.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/parser/topo.h"
#include "packet/fec/fec_enc_parser.h"
#include "packet/fec/rs_data_group_receive.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/support/fec_packets.h"
#include "packet/support/packet_toy_nodes.h"
#include "support/engine_log_capture.h"

namespace {

using packet_test::AudioPacket;
using packet_test::Bytes;
using packet_test::Received;

// The end-of-stream packet the packet encoder writes.
Bytes EosPacket() { return packet_test::EosPacket(0x1F, 0x1234); }

// Runs the encoder between a source and a sink. The tests read the sink right after a push, so
// they rely on a packet passing through the whole graph before Push returns.
class FecEncGraph : public ::testing::Test {
 protected:
  FecEncGraph()
      : src(packet_test::PacketStreamType().get(), 2560), sink(packet_test::PacketStreamType().get()) {
    topo.Init();
    PX::CTopoNode* vs = topo.AddParser(&src);
    PX::CTopoNode* ve = topo.AddParser(&enc);
    PX::CTopoNode* vk = topo.AddParser(&sink);
    // These are EXPECT and not ASSERT because ASSERT returns from the function, which a
    // constructor does not allow.
    EXPECT_EQ(0, topo.Link(vs, ve, nullptr, 0));
    EXPECT_EQ(0, topo.Link(ve, vk, nullptr, 0));
    EXPECT_EQ(0, topo.Start());
  }
  ~FecEncGraph() override {
    topo.Stop();
    topo.Uninit();
  }

  // An audio packet of the given number through the node; its bytes.
  Bytes Audio(uint16_t seq, int frameBytes = 60) {
    const Bytes p = AudioPacket(seq, frameBytes);
    src.Push(p, 0x2004, seq, [](PX::CDatBuf* b) { b->SetPacketSizeInband(1); });
    return p;
  }
  void Eos() { src.Push(EosPacket(), PX::DATBUF_FLAG_EOS); }

  // Every received packet's type, in order.
  std::vector<int> Types() const {
    std::vector<int> t;
    for (const Received& r : sink.Got()) t.push_back(r.bytes.empty() ? -1 : r.bytes[0] >> 4);
    return t;
  }

  kyz_test::EngineLogCapture log;
  packet_test::ScriptedSource src;
  PX::CFECEncParser enc;
  packet_test::RecordingSink sink;
  // Declared last and so destroyed first, while the parsers it links still exist.
  PX::CTopo topo;
};

// The FEC block inside a FEC packet.
PX::FECHeader BlockOf(const Bytes& fecPacket, int* packetSeq = nullptr) {
  pyxo_fmt_info_t info;
  // Anything but a readable FEC packet gives an all-zero block, so a wrong packet fails the
  // caller's comparison instead of stopping the helper.
  PX::FECHeader h{};
  if (packet_test::Parse(fecPacket, &info) != 0 || info.type != 2) return h;
  // This is the number in the packet's own header, counted per FEC packet. The usSn in the block
  // is an audio number.
  if (packetSeq) *packetSeq = info.seq;
  const uint8_t* block = nullptr;
  int len = 0;
  if (pyxo_fmt_payload(&info, &block, &len) != 0) return h;
  PX::CRSDataGroupReceive::vFmtDecodeHeader(block, len, &h);
  return h;
}

TEST_F(FecEncGraph, TenAndOneSendsOneFecPacketAfterEveryTenCarryingTheFirstNumber) {
  enc.SetRSPacketRedundance(10, 1, false);
  std::vector<Bytes> sent;
  for (uint16_t s = 1; s <= 20; ++s) sent.push_back(Audio(s));
  const std::vector<Received>& got = sink.Got();
  ASSERT_EQ(22u, got.size());
  const std::vector<int> want = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  EXPECT_EQ(want, Types());
  EXPECT_EQ(sent[0], got[0].bytes) << "audio passes unchanged";
  int fecSeq = 0;
  PX::FECHeader h = BlockOf(got[10].bytes, &fecSeq);
  // Block indexes go on from the data: data packets take 0 to 9, so the first parity block is 10.
  EXPECT_EQ(10, h.ucId);
  EXPECT_EQ(10, h.ucN);
  EXPECT_EQ(1, h.ucM);
  EXPECT_EQ(1, h.usSn);
  EXPECT_EQ(1, fecSeq);
  EXPECT_EQ(PX::DATBUF_FLAG_CODED, got[10].flags);
  // The FEC packet takes over the time stamp value of the first packet in its group, not of the
  // tenth that completed it.
  EXPECT_EQ(1, got[10].ts0);
  h = BlockOf(got[21].bytes, &fecSeq);
  EXPECT_EQ(11, h.usSn);
  EXPECT_EQ(2, fecSeq) << "the FEC packet counter";
}

TEST_F(FecEncGraph, ThreeAndTwoNumbersTheBlocksThreeAndFourWithDataZeroAndOne) {
  enc.SetRSPacketRedundance(3, 2, false);
  for (uint16_t s = 40; s < 46; ++s) Audio(s);
  const std::vector<int> want = {0, 0, 0, 2, 2, 0, 0, 0, 2, 2};
  ASSERT_EQ(want, Types());
  const std::vector<Received>& got = sink.Got();
  // Indexes run from N to N + M - 1, here 3 and 4. Parity block j carries the group's first number
  // plus j, so the group from 43 gives 43 and 44.
  const int ids[] = {3, 4, 3, 4};
  const int sns[] = {40, 41, 43, 44};
  const size_t at[] = {3, 4, 8, 9};
  for (int i = 0; i < 4; ++i) {
    const PX::FECHeader h = BlockOf(got[at[i]].bytes);
    EXPECT_EQ(ids[i], h.ucId) << i;
    EXPECT_EQ(sns[i], h.usSn) << i;
    EXPECT_EQ(3, h.ucN);
    EXPECT_EQ(2, h.ucM);
  }
}

TEST_F(FecEncGraph, MoreParityThanDataLeavesFecOffAndTenTenLogsEachGroup) {
  // M above N switches FEC off, and the setting is still logged. M equal to N keeps groups
  // forming, but the parameter check refuses each one when it is full: packets 9 to 28 make two
  // groups and so two log lines of each kind.
  enc.SetRSPacketRedundance(4, 5, false);
  for (uint16_t s = 1; s <= 8; ++s) Audio(s);
  EXPECT_EQ(std::vector<int>(8, 0), Types());
  EXPECT_TRUE(log.Contains("[INFO] [CFECEnc]: RS FEC Configuration: [N = 4]  [M = 5]"));
  sink.Clear();
  enc.SetRSPacketRedundance(10, 10, false);
  for (uint16_t s = 9; s <= 28; ++s) Audio(s);
  EXPECT_EQ(std::vector<int>(20, 0), Types()) << "audio still passes, no FEC packet";
  EXPECT_EQ(2u, log.Matching("[ERROR][CFECEnc] CheckRSParameters error.").size());
  EXPECT_EQ(2u, log.Matching("[ERROR][FECDec] RS M: 10!").size());
}

TEST_F(FecEncGraph, BlockLengthIsTheLongestPacketAndRebuildsALostOne) {
  enc.SetRSPacketRedundance(4, 1, false);
  std::vector<Bytes> sent;
  const int frames[] = {30, 200, 75, 120};
  for (int j = 0; j < 4; ++j) sent.push_back(Audio(static_cast<uint16_t>(70 + j), frames[j]));
  ASSERT_EQ(5u, sink.Got().size());
  const PX::FECHeader h = BlockOf(sink.Got()[4].bytes);
  // The length is that of the whole longest packet with its header, not of the 200-byte frame.
  EXPECT_EQ(sent[1].size(), h.usLen);
  packet_test::FecGroupRecovery rx;
  // Packet 72 is withheld. Three data packets and one parity block are just enough for N = 4.
  for (int j : {0, 1, 3}) rx.Receive(sink.Got()[static_cast<size_t>(j)].bytes);
  const std::vector<Bytes> rebuilt = rx.Receive(sink.Got()[4].bytes);
  ASSERT_EQ(1u, rebuilt.size());
  // The rebuilt packet comes back at the block length, so the original is padded to match before
  // comparing.
  Bytes padded = sent[2];
  padded.resize(h.usLen, 0);
  EXPECT_EQ(padded, rebuilt[0]) << "shorter packets count as zero-padded";
}

TEST_F(FecEncGraph, UnreadableOrTooLongPacketsAreNotForwardedWhileFecIsOn) {
  enc.SetRSPacketRedundance(2, 1, false);
  src.Push(Bytes{0xF3, 0x01}, 0x2004, 1);
  Audio(2, 1013);  // far over 1012 bytes
  EXPECT_TRUE(sink.Got().empty());
  int error = 0;
  enc.GetReturnError(&error);
  // Read after both packets, and no other error bit is set.
  EXPECT_EQ(PX::CFECEnc::kErrUnreadable, error);
  EXPECT_TRUE(log.Contains("[INFO][CFECEnc] Receive decode audio error: 0."));
}

TEST_F(FecEncGraph, MergeModeSendsTypeFiveWithTheOldestWaitingFecPacket) {
  enc.SetRSPacketRedundance(2, 1, false);
  enc.SetMergePacketMode(true);
  EXPECT_TRUE(log.Contains("[Received From Server]blEnableMerge On"));
  // In merge mode even audio with nothing to carry leaves as type 5, so the first two packets
  // change only in their first byte.
  const Bytes a1 = Audio(1);
  Audio(2);
  EXPECT_EQ(1u, enc.GetMergeListSize()) << "the group's FEC packet waits for an audio packet";
  const Bytes a3 = Audio(3);
  const std::vector<Received>& got = sink.Got();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ((std::vector<int>{5, 5, 5}), Types());
  Bytes merged1 = a1;
  merged1[0] = 0x50;
  EXPECT_EQ(merged1, got[0].bytes) << "nothing appended without a waiting FEC packet";
  ASSERT_GT(got[2].bytes.size(), a3.size());
  // The first byte is skipped because it holds the new type; the rest of the audio is untouched.
  EXPECT_EQ(0, memcmp(got[2].bytes.data() + 1, a3.data() + 1, a3.size() - 1));
  // What follows the audio is a complete FEC packet with its own header, so it can be parsed on
  // its own.
  const Bytes tail(got[2].bytes.begin() + static_cast<long>(a3.size()), got[2].bytes.end());
  const PX::FECHeader h = BlockOf(tail);
  EXPECT_EQ(2, h.ucId);
  EXPECT_EQ(1, h.usSn);
  EXPECT_EQ(0u, enc.GetMergeListSize());
}

TEST_F(FecEncGraph, CounterWrapEmptiesTheMergeList) {
  enc.SetRSPacketRedundance(2, 2, false);
  enc.SetMergePacketMode(true);
  // The counter is raised before use, so the two parity packets of the first group get 65535 and
  // 0, one on each side of the wrap.
  enc.SetFecPacketCounter(65534);
  Audio(1);
  Audio(2);  // FEC packets 65535 and 0
  EXPECT_EQ(1u, enc.GetMergeListSize()) << "65535 was dropped when the counter wrapped";
  Audio(3);
  const Bytes& m = sink.Got().back().bytes;
  pyxo_fmt_info_t info;
  ASSERT_EQ(0, packet_test::Parse(m, &info));
  const uint8_t* frame = nullptr;
  int len = 0;
  ASSERT_EQ(0, pyxo_fmt_payload(&info, &frame, &len));
  const size_t audioLen = static_cast<size_t>(frame + len - m.data()) + 2;  // the frame and the terminator
  // Starts at -1 so that a tail that cannot be parsed is not taken for packet number 0.
  int fecSeq = -1;
  BlockOf(Bytes(m.begin() + static_cast<long>(audioLen), m.end()), &fecSeq);
  EXPECT_EQ(0, fecSeq);
}

TEST_F(FecEncGraph, FecPacketThatDoesNotFitBehindTheAudioGoesAlone) {
  // With groups of one, each audio packet makes its own FEC packet at once.
  enc.SetRSPacketRedundance(1, 1, false);
  enc.SetMergePacketMode(true);
  Audio(1);  // its FEC packet waits
  ASSERT_EQ(1u, enc.GetMergeListSize());
  // An audio packet in a buffer with no room behind it, straight into the node.
  const Bytes a = AudioPacket(2, 60);
  PX::CRefPtr<PX::CDatBuf> tight = packet_test::BufferOf(a);
  tight->SetTS0(2);
  // The packet bypasses the source, so nothing drives the graph and the output has to be pulled by
  // hand.
  enc.SendPacket(tight.get());
  std::vector<Bytes> out;
  for (;;) {
    PX::CDatBuf* b = nullptr;
    enc.GetOutputBuffer(0, &b);
    PX::CRefPtr<PX::CDatBuf> held;
    // Attached before the result is checked, so the buffer is let go on the last round too, when
    // nothing was queued.
    held.Attach(b);
    const int r = enc.ProcessOutput(0, b);
    if (r == PX::CFECEncParser::kNothingQueued) break;
    out.push_back(packet_test::BytesOf(b));
  }
  ASSERT_EQ(2u, out.size());
  // The audio still leaves as type 5 at its old size, and the FEC packet follows it instead of
  // being lost.
  EXPECT_EQ(a.size(), out[0].size());
  EXPECT_EQ(0x50, out[0][0]);
  EXPECT_EQ(2, out[1][0] >> 4) << "the FEC packet on its own";
}

TEST_F(FecEncGraph, EndOfStreamInMidGroupDropsThePartialGroup) {
  enc.SetRSPacketRedundance(3, 2, false);
  enc.SetMergePacketMode(true);
  Audio(1);
  Audio(2);
  Audio(3);  // a full group: its two FEC packets wait
  Audio(4);  // takes one and starts a group
  ASSERT_EQ(1u, enc.GetMergeListSize());
  // Two things must go: the FEC packet still waiting from group 1 to 3, and packet 4, which had
  // started a new group.
  Eos();
  EXPECT_EQ(0u, enc.GetMergeListSize());
  // With merging off the next FEC packets leave on their own, where their numbers can be read.
  enc.SetMergePacketMode(false);
  Audio(5);
  Audio(6);
  Audio(7);
  EXPECT_EQ((std::vector<int>{5, 5, 5, 5, 1, 0, 0, 0, 2, 2}), Types());
  const std::vector<Received>& got = sink.Got();
  ASSERT_EQ(10u, got.size());
  EXPECT_EQ(PX::DATBUF_FLAG_EOS, got[4].flags);
  EXPECT_EQ(EosPacket(), got[4].bytes);
  // Had packet 4 stayed, the group would have been 4 to 6, with its FEC packets before audio 7 and
  // numbers 4 and 5.
  EXPECT_EQ(5, BlockOf(got[8].bytes).usSn) << "the group restarts after the end of stream";
  EXPECT_EQ(6, BlockOf(got[9].bytes).usSn);
}

TEST_F(FecEncGraph, ArqSwitchRepeatsEachEndOfStreamFiveTimesFirst) {
  Audio(1);
  Eos();
  EXPECT_EQ((std::vector<int>{0, 1}), Types()) << "switch off: the end of stream alone";
  sink.Clear();
  enc.EnablePyxoArq(true);
  EXPECT_TRUE(log.Contains("[Received From Server]blEnableArq On"));
  Audio(2);
  Eos();
  Eos();
  const std::vector<Received>& got = sink.Got();
  // One audio packet and two rounds of five copies plus the real end of stream: 1 + 2 x 6 = 13.
  // Round r therefore starts at 1 + 6r and its real packet is at 6 + 6r.
  ASSERT_EQ(13u, got.size());
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5; ++i) {
      const Received& r = got[static_cast<size_t>(1 + round * 6 + i)];
      pyxo_fmt_info_t info;
      ASSERT_EQ(0, packet_test::Parse(r.bytes, &info));
      EXPECT_EQ(1, pyxo_fmt_is_eos(&info));
      EXPECT_EQ(3, info.version);
      EXPECT_EQ(0x1E, info.flags);
      // The number counts ends of stream from 1, so a receiver can tell copies of one from the
      // next.
      EXPECT_EQ(round + 1, info.seq) << "one number for the five of one end of stream";
      EXPECT_EQ(PX::DATBUF_FLAG_EOS, r.flags);
      EXPECT_EQ(1, r.packetSizeInband);
    }
    EXPECT_EQ(EosPacket(), got[static_cast<size_t>(6 + round * 6)].bytes) << "then the real one";
  }
  EXPECT_EQ(0, got[0].bytes[0] >> 4) << "audio never repeats";
}

}  // namespace
