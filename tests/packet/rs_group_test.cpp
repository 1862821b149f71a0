// The FEC group receiver, its queues and windows: keeping copies, the membership test and ok list,
// staging and recovery of lost packets, the list check, the FEC block reader and the statistics.
// Groups are encoded here with the coding engine the way the FEC encoder does (data slots zero
// padded to the longest packet, block k carrying data packet k's sequence number) and run through
// the FEC decoder's recovery round (support/fec_packets.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "packet/fec/rs_data_group_receive.h"
#include "packet/fec/rs_data_group_send.h"
#include "packet/fec/rs_encoder.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/support/fec_packets.h"
#include "support/engine_log_capture.h"

namespace {

using packet_test::AudioPacket;
using packet_test::Bytes;
using packet_test::FecBlock;
using packet_test::FecPacket;

// The FEC packets (type 2) of a group of audio packets with m parity blocks.
std::vector<Bytes> FecOfGroup(const std::vector<Bytes>& audio, const std::vector<uint16_t>& seqs, int m) {
  const int n = static_cast<int>(audio.size());
  PX::CRSEncoder enc;
  // Both arrays use a fixed stride of kRSBlockBytes per slot, whatever the packet sizes. The zero
  // fill is what pads a shorter packet up to the longest one.
  std::vector<uint8_t> slots(static_cast<size_t>(n) * PX::kRSBlockBytes, 0);
  std::vector<uint8_t> parity(static_cast<size_t>(m) * PX::kRSBlockBytes, 0);
  int len = 0;
  for (int j = 0; j < n; ++j) {
    memcpy(&slots[static_cast<size_t>(j) * PX::kRSBlockBytes], audio[static_cast<size_t>(j)].data(),
           audio[static_cast<size_t>(j)].size());
    // The longest packet sets the length for the whole group. It becomes both the parity length
    // and the length field of the FEC blocks.
    len = std::max(len, static_cast<int>(audio[static_cast<size_t>(j)].size()));
  }
  enc.enRSEncodeProcess(slots.data(), parity.data(), n, m, len);
  std::vector<Bytes> out;
  for (int k = 0; k < m; ++k) {
    const Bytes p(parity.begin() + k * PX::kRSBlockBytes, parity.begin() + k * PX::kRSBlockBytes + len);
    // Parity ids follow the data slots: with n = 5 and m = 2 the blocks get ids 5 and 6. Because
    // block k takes seqs[k], m must not exceed n, or the read runs past the end of seqs.
    out.push_back(
        FecPacket(static_cast<uint16_t>(500 + k),
                  FecBlock(static_cast<uint16_t>(len), static_cast<uint8_t>(n + k), static_cast<uint8_t>(n),
                           static_cast<uint8_t>(m), seqs[static_cast<size_t>(k)], p)));
  }
  return out;
}

// seqs[j] and audio[j] belong to the same packet, while each entry of fec covers the whole group.
struct Group {
  std::vector<uint16_t> seqs;
  std::vector<Bytes> audio;
  std::vector<Bytes> fec;
};

// n audio packets from first on, of different lengths, and m FEC packets.
Group MakeGroup(uint16_t first, int n, int m) {
  Group g;
  for (int j = 0; j < n; ++j) {
    // The cast wraps the number at 16 bits: first = 65533 with j = 3 gives 0.
    const uint16_t seq = static_cast<uint16_t>(first + j);
    g.seqs.push_back(seq);
    // Frames grow by 17 bytes per packet (40, 57, 74 and so on), so the last packet is the longest
    // and any earlier one comes back from recovery with zero padding.
    g.audio.push_back(AudioPacket(seq, 40 + 17 * j));
  }
  g.fec = FecOfGroup(g.audio, g.seqs, m);
  return g;
}

// The packet zero-padded to len, as a rebuilt packet comes out.
Bytes Padded(Bytes b, size_t len) {
  // resize would also cut a packet longer than len, so callers pass the length of the longest
  // packet in the group.
  b.resize(len, 0);
  return b;
}

// Gives the same length that FecOfGroup writes into the blocks, so it serves for expected padding
// and for headers built by hand. An empty group gives 0.
size_t GroupLen(const Group& g) {
  size_t len = 0;
  for (const Bytes& a : g.audio) len = std::max(len, a.size());
  return len;
}

// Runs the wrap twice: first through the full recovery round with one loss, then on a bare
// receiver with nothing lost, where the list is still there to be read.
TEST(RSGroupReceive, WrappingGroupIsOrderedAcrossTheWrapAndRebuiltThere) {
  kyz_test::EngineLogCapture log;
  Group g = MakeGroup(65533, 6, 1);
  ASSERT_EQ(65533, g.seqs[0]);
  ASSERT_EQ(2, g.seqs[5]);
  packet_test::FecGroupRecovery rx;
  // Arrivals out of order, 65535 lost.
  for (int j : {3, 1, 5, 0, 4}) EXPECT_TRUE(rx.Receive(g.audio[static_cast<size_t>(j)]).empty());
  // Five audio copies and one parity block make six, exactly N, so this one call both completes
  // the group and rebuilds 65535.
  const std::vector<Bytes> rebuilt = rx.Receive(g.fec[0]);
  EXPECT_EQ(0, rx.LastMonitor());
  ASSERT_EQ(1u, rebuilt.size());
  EXPECT_EQ(Padded(g.audio[2], GroupLen(g)), rebuilt[0]);
  EXPECT_TRUE(log.Contains("[INFO][FECCDec]: Get Edge Status: 1."));
  EXPECT_TRUE(log.Contains("[INFO][FECCDec]: Reset Edge Status: 1."));

  // The ok list itself, with every packet of the group present.
  PX::CRSDataGroupReceive raw;
  for (int j : {3, 1, 5, 0, 4, 2})
    ASSERT_EQ(0, raw.lRecv(packet_test::BufferOf(g.audio[static_cast<size_t>(j)]).get(), 1));
  ASSERT_EQ(0, raw.lRecv(packet_test::BufferOf(g.fec[0]).get(), 0));
  // Fields are length, id, N, M, first sequence number and type. Id 6 is the first parity row
  // after data slots 0 to 5.
  PX::FECHeader h{static_cast<uint16_t>(GroupLen(g)), 6, 6, 1, 65533, 1};
  ASSERT_EQ(0, raw.enMonitorGroup(&h));
  EXPECT_EQ(1, raw.GetList().GetSnEdgeStatus());
  // The speech keys come first, in group order rather than arrival order or numeric order, so 0
  // follows 65535. The FEC keys come after them: the last 65533 is the key of parity block 0,
  // which carries the number of data packet 0.
  const int want[] = {65533, 65534, 65535, 0, 1, 2, 65533};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(want[i], raw.GetList().GetSnFromOkList(static_cast<unsigned short>(i))) << i;
  int s = 0, f = 0;
  raw.vGetRecPktNum(&s, &f);
  EXPECT_EQ(6, s);
  EXPECT_EQ(1, f);
}

TEST(RSGroupReceive, TwoLostPacketsComeBackInAscendingOrderOnce) {
  kyz_test::EngineLogCapture quiet;
  Group g = MakeGroup(1000, 5, 2);
  packet_test::FecGroupRecovery rx;
  // Packets 1001 and 1003 are left out. Three audio copies need both parity blocks to reach N = 5,
  // so the first FEC packet gives four and the second gives five.
  for (int j : {0, 2, 4}) rx.Receive(g.audio[static_cast<size_t>(j)]);
  EXPECT_TRUE(rx.Receive(g.fec[0]).empty()) << "four of five: not yet";
  EXPECT_EQ(PX::RS_ERR_NOT_YET, rx.LastMonitor());
  const std::vector<Bytes> rebuilt = rx.Receive(g.fec[1]);
  ASSERT_EQ(2u, rebuilt.size());
  EXPECT_EQ(Padded(g.audio[1], GroupLen(g)), rebuilt[0]);
  EXPECT_EQ(Padded(g.audio[3], GroupLen(g)), rebuilt[1]);
  // Packet 1001 was shorter than the group length, so this also shows that the parser accepts the
  // zero bytes left behind its end.
  pyxo_fmt_info_t info;
  ASSERT_EQ(0, packet_test::Parse(rebuilt[0], &info)) << "a rebuilt packet reads as the packet it was";
  EXPECT_EQ(1001, info.seq);
  // The group was forgotten: its copies left the queues and windows.
  EXPECT_EQ(0, PX::RSDataQueue::CountNodes(rx.Receiver().GetQueue(1)));
  EXPECT_EQ(0, PX::RSDataQueue::CountNodes(rx.Receiver().GetQueue(0)));
}

// The monitor answers 0 because enough packets are there, and it is the validation step that finds
// nothing missing. The recovery round then returns before it forgets the group, which is why the
// four audio copies are still queued at the end.
TEST(RSGroupReceive, CompleteGroupAnswers0x8009AndRebuildsNothing) {
  kyz_test::EngineLogCapture quiet;
  Group g = MakeGroup(7, 4, 1);
  packet_test::FecGroupRecovery rx;
  for (const Bytes& a : g.audio) rx.Receive(a);
  EXPECT_TRUE(rx.Receive(g.fec[0]).empty());
  EXPECT_EQ(0, rx.LastMonitor());
  EXPECT_EQ(PX::RS_ERR_COMPLETE, rx.LastValidation());
  EXPECT_EQ(4, PX::RSDataQueue::CountNodes(rx.Receiver().GetQueue(1)))
      << "copies stay until they leave the window";
}

// Two audio copies and one parity block make three of the four needed. The recovery round still
// calls lCalRSRecoveryRate for such a group, with a false first argument, and the published
// figures must stay at zero.
TEST(RSGroupReceive, FewerThanNPresentAnswers0x8007AndLeavesStatisticsAlone) {
  kyz_test::EngineLogCapture quiet;
  Group g = MakeGroup(300, 4, 1);
  packet_test::FecGroupRecovery rx;
  rx.Receive(g.audio[0]);
  rx.Receive(g.audio[3]);
  EXPECT_TRUE(rx.Receive(g.fec[0]).empty());
  EXPECT_EQ(PX::RS_ERR_NOT_YET, rx.LastMonitor());
  const PX::RSFecStatistics& st = rx.Receiver().GetStatistics();
  EXPECT_EQ(0, st.lRSLossRate);
  EXPECT_EQ(0, st.lRecoverRatio);
  EXPECT_EQ(0, st.lGroupSum);
}

TEST(RSGroupReceive, DuplicateIsKeptOnceAndThe41stPushesTheOldestOut) {
  kyz_test::EngineLogCapture quiet;
  PX::CRSDataGroupReceive rx;
  const Bytes p = AudioPacket(9, 50);
  EXPECT_EQ(0, rx.lRecv(packet_test::BufferOf(p).get(), 1));
  EXPECT_EQ(-1, rx.lRecv(packet_test::BufferOf(p).get(), 1));
  EXPECT_EQ(1, PX::RSDataQueue::CountNodes(rx.GetQueue(1)));
  // Adds 10 to 48, which is 39 packets. With packet 9 the window then holds exactly 40, and
  // nothing has been pushed out yet.
  for (uint16_t s = 10; s < 49; ++s)
    ASSERT_EQ(0, rx.lRecv(packet_test::BufferOf(AudioPacket(s, 30)).get(), 1));
  EXPECT_EQ(40, PX::RSDataQueue::CountNodes(rx.GetQueue(1)));
  // Place 0 holds the oldest key and place 39 the newest. Packet 49 moves the keys down by one, so
  // 10 takes the place of 9.
  EXPECT_EQ(9, rx.GetList().GetWindow(1)[0]);
  EXPECT_EQ(0, rx.lRecv(packet_test::BufferOf(AudioPacket(49, 30)).get(), 1));
  EXPECT_EQ(40, PX::RSDataQueue::CountNodes(rx.GetQueue(1)));
  EXPECT_EQ(10, rx.GetList().GetWindow(1)[0]) << "the oldest key left";
  EXPECT_EQ(49, rx.GetList().GetWindow(1)[39]);
  // A duplicate is recognised only while its key is still in the window, so the same bytes that
  // gave -1 above are accepted here.
  EXPECT_EQ(0, rx.lRecv(packet_test::BufferOf(p).get(), 1)) << "once out of the window, 9 is new again";
}

// Feeds the queues and the key list separately, so that they can be made to disagree on purpose.
TEST(RSGroupReceive, ListCheckFindsRepeatedKeysAndCountMismatch) {
  kyz_test::EngineLogCapture log;
  PX::RSDataQueue queues;
  PX::qnode audio{}, fec{};
  queues.vInitQueue(&audio, 1);
  queues.vInitQueue(&fec, 0);
  PX::RSDataList list;
  // N = 2 from number 50, so the group consists of keys 50 and 51.
  PX::FECHeader h{100, 2, 2, 1, 50, 1};
  uint8_t bytes[8] = {};
  queues.vQueuePush(&audio, bytes, 8, 50);
  list.vAddPktSequence(50, 0, 1);
  EXPECT_EQ(PX::RS_ERR_NOT_YET, list.enMonitorGroup(&h, &audio, &fec)) << "one of two in step";
  queues.vQueuePush(&audio, bytes, 8, 51);
  // The counts agree at two and two, so a comparison of counts alone would pass. It takes the
  // check for repeated keys to notice that 50 fills both places.
  list.vAddPktSequence(50, 1, 1);  // the same key twice
  EXPECT_EQ(PX::RS_ERR_BAD_HEADER, list.enMonitorGroup(&h, &audio, &fec));
  EXPECT_TRUE(
      log.Contains("[ERROR][FECCDec]: There is error in speech list, list num: 2, queue num: 2, Sn: 50."));
  EXPECT_TRUE(
      log.Contains("[ERROR][FECCDec]: There is error in Speech list/queue, list num: 2, queue num: 2."));
  log.Clear();
  // Overwrites the second 50 with 51, which puts the speech side in order, so the next error can
  // come only from the FEC side.
  list.vAddPktSequence(51, 1, 1);
  queues.vQueuePush(&fec, bytes, 8, 50);  // a FEC copy without its key
  EXPECT_EQ(PX::RS_ERR_BAD_HEADER, list.enMonitorGroup(&h, &audio, &fec));
  EXPECT_TRUE(log.Contains("[ERROR][FECCDec]: There is error in Rs list/queue, list num: 0, queue num: 1."));
  EXPECT_EQ(PX::RS_ERR_BAD_HEADER, list.enMonitorGroup(nullptr, &audio, &fec));
  EXPECT_TRUE(log.Contains("[ERROR][CFECDec]: enMonitorGroup input param error."));
}

// Places run from 0 to 39. The refused call must leave the whole speech window at kEmpty, and the
// last valid place is then tried on the FEC window, chosen by a third argument of 0.
TEST(RSGroupReceive, PlaceFortyIsRefusedAndChangesNothing) {
  PX::RSDataList list;
  EXPECT_EQ(PX::RS_ERR_RANGE, list.vAddPktSequence(7, 40, 1));
  for (int i = 0; i < PX::RSDataList::kWindow; ++i) EXPECT_EQ(PX::RSDataList::kEmpty, list.GetWindow(1)[i]);
  EXPECT_EQ(0, list.vAddPktSequence(7, 39, 0));
  EXPECT_EQ(7, list.GetWindow(0)[39]);
}

TEST(RSGroupReceive, TenGroupsWithOneLossPublishLossRate99) {
  kyz_test::EngineLogCapture quiet;
  packet_test::FecGroupRecovery rx;
  for (int k = 0; k < 10; ++k) {
    // The groups start at 100, 110 and so on up to 190, so their numbers never overlap, although
    // copies from earlier complete groups are still in the window.
    Group g = MakeGroup(static_cast<uint16_t>(100 + 10 * k), 10, 1);
    for (int j = 0; j < 10; ++j) {
      // Drops packet 146. That group has nine audio copies and one parity block, exactly N = 10,
      // so it can still be rebuilt.
      if (k == 4 && j == 6) continue;
      rx.Receive(g.audio[static_cast<size_t>(j)]);
    }
    const std::vector<Bytes> rebuilt = rx.Receive(g.fec[0]);
    EXPECT_EQ(k == 4 ? 1u : 0u, rebuilt.size()) << k;
    ASSERT_EQ(0, rx.LastMonitor()) << k;
  }
  // The figures use different scales. In the two ratios 10000 stands for the whole: one block used
  // out of ten sent reads 1000, and one loss recovered out of one reads 10000.
  const PX::RSFecStatistics& st = rx.Receiver().GetStatistics();
  EXPECT_EQ(99, st.lRSLossRate) << "integer part of (11 / 10) x (9 x 100 / 10)";
  EXPECT_EQ(10000, st.lRecoverRatio);
  EXPECT_EQ(10, st.lGroupSum);
  EXPECT_EQ(0, st.lBrokenGroupSum);
  EXPECT_EQ(1000, st.lRedunUseRatio) << "one FEC block used for losses of ten sent";
}

TEST(RSGroupReceive, BlockReaderTakesOneLeadingMarkerAndRefusesBadLengths) {
  kyz_test::EngineLogCapture log;
  const Bytes parity(20, 0xAB);
  // The block is 32 bytes: a 10-byte header, 20 parity bytes at offsets 10 to 29, and the end
  // markers at 30 and 31.
  const Bytes good = FecBlock(20, 4, 4, 1, 77, parity);
  PX::FECHeader h;
  ASSERT_EQ(1, PX::CRSDataGroupReceive::vFmtDecodeHeader(good.data(), static_cast<int>(good.size()), &h));
  EXPECT_EQ(20, h.usLen);
  EXPECT_EQ(4, h.ucId);
  EXPECT_EQ(4, h.ucN);
  EXPECT_EQ(1, h.ucM);
  EXPECT_EQ(77, h.usSn);
  EXPECT_EQ(1, h.ucType);

  // usable is the expected return value. One intact byte of a marker pair is enough, whereas a
  // type byte of 2 is refused.
  const struct {
    int offset;
    uint8_t value;
    int usable;
    const char* log;
  } damaged[] = {
      {1, 'x', 1, nullptr},                          // "R" damaged, "S" intact
      {2, 'x', 1, nullptr},  {30, 'x', 1, nullptr},  // "C" damaged, "D" intact
      {31, 'x', 1, nullptr}, {0, 2, 0, "[ERROR][FECDec] RS type: 2!"},
  };
  for (const auto& d : damaged) {
    Bytes b = good;
    b[static_cast<size_t>(d.offset)] = d.value;
    log.Clear();
    EXPECT_EQ(d.usable, PX::CRSDataGroupReceive::vFmtDecodeHeader(b.data(), static_cast<int>(b.size()), &h))
        << d.offset;
    if (d.log) {
      EXPECT_TRUE(log.Contains(d.log)) << d.log;
    }
  }
  // With both bytes of the leading pair damaged nothing is left to recognise the block by. The
  // same is tried on the end pair further down.
  Bytes both = good;
  both[1] = 'x';
  both[2] = 'x';
  log.Clear();
  EXPECT_EQ(0, PX::CRSDataGroupReceive::vFmtDecodeHeader(both.data(), static_cast<int>(both.size()), &h));
  EXPECT_TRUE(log.Contains("[ERROR][CFECDec] Decode RS sync work fmt error."));
  Bytes tail = good;
  tail[30] = 'x';
  tail[31] = 'x';
  log.Clear();
  EXPECT_EQ(0, PX::CRSDataGroupReceive::vFmtDecodeHeader(tail.data(), static_cast<int>(tail.size()), &h));
  EXPECT_TRUE(log.Contains("[ERROR][CFECDec] Decode CD sync work fmt error."));

  // Both lengths lie outside the accepted range. The buffer is resized to the length plus 12, so
  // it is not too short for the claim, and the logged reason must be the length although no end
  // markers stand where it would put them.
  for (uint16_t len : {uint16_t{0}, uint16_t{1012}}) {
    Bytes b = good;
    b[3] = static_cast<uint8_t>(len >> 8);
    b[4] = static_cast<uint8_t>(len);
    b.resize(static_cast<size_t>(len) + 12, 0);
    log.Clear();
    EXPECT_EQ(0, PX::CRSDataGroupReceive::vFmtDecodeHeader(b.data(), static_cast<int>(b.size()), &h));
    EXPECT_TRUE(log.Contains("[ERROR][FECDec] RS Len: " + std::to_string(len) + "!"));
  }
  // A block cut short: its end markers lie beyond the bytes received.
  for (int cut : {1, 2, 12, 22}) {
    // Cuts of 1 and 2 remove end marker bytes, 12 also removes ten parity bytes, and 22 leaves the
    // bare 10-byte header.
    EXPECT_EQ(0,
              PX::CRSDataGroupReceive::vFmtDecodeHeader(good.data(), static_cast<int>(good.size()) - cut, &h))
        << cut;
  }
  // Nine bytes are one short of the header itself.
  EXPECT_EQ(0, PX::CRSDataGroupReceive::vFmtDecodeHeader(good.data(), 9, &h));
}

TEST(RSGroupReceive, ShortFecPayloadAndOverlongPacketsAreNotKept) {
  kyz_test::EngineLogCapture quiet;
  PX::CRSDataGroupReceive rx;
  Bytes block = FecBlock(100, 3, 3, 1, 5, Bytes(100, 1));
  block.resize(60);  // a header promising 100 parity bytes over 50
  EXPECT_EQ(-1, rx.lRecv(packet_test::BufferOf(FecPacket(1, block)).get(), 0));
  EXPECT_EQ(0, PX::RSDataQueue::CountNodes(rx.GetQueue(0)));
  EXPECT_EQ(-1, rx.lRecv(packet_test::BufferOf(AudioPacket(3, 1100)).get(), 1))
      << "longer than a 1024-byte copy";
  EXPECT_EQ(0, PX::RSDataQueue::CountNodes(rx.GetQueue(1)));
  EXPECT_EQ(-1, rx.lRecv(packet_test::BufferOf(Bytes{0xF0, 0x00}).get(), 1)) << "unreadable";
  // Number 3 was refused above for its size. That it is accepted now shows the refusal left no key
  // behind, as otherwise this would count as a duplicate.
  EXPECT_EQ(0, rx.lRecv(packet_test::BufferOf(AudioPacket(3, 900)).get(), 1));
}

}  // namespace

namespace {

TEST(RSGroupReceive, ParityCountAboveNMatchesOnlyTheGroupsOwnNumbers) {
  // A peer's header with M above N: the expected list holds N numbers, so a FEC key 0 of another
  // group must not count for this one.
  kyz_test::EngineLogCapture quiet;
  PX::RSDataQueue queues;
  PX::qnode audio{}, fec{};
  queues.vInitQueue(&audio, 1);
  queues.vInitQueue(&fec, 0);
  uint8_t bytes[8] = {};
  PX::RSDataList list;
  // Each key goes into both the queue and the list, because a count mismatch would end in
  // RS_ERR_BAD_HEADER before any membership was decided.
  queues.vQueuePush(&fec, bytes, 8, 0);
  list.vAddPktSequence(0, 0, 0);
  queues.vQueuePush(&fec, bytes, 8, 10);
  list.vAddPktSequence(10, 1, 0);
  // N = 2 from number 10 expects 10 and 11. Of the held FEC keys 0 and 10 only 10 belongs, which
  // makes one of two. Counting 0 as well would give two and wrongly report the group as ready.
  PX::FECHeader h{100, 2, 2, 4, 10, 1};
  EXPECT_EQ(PX::RS_ERR_NOT_YET, list.enMonitorGroup(&h, &audio, &fec));
  // Starting from -1 shows that the zero speech count was really written by the call.
  int s = -1, f = -1;
  list.vGetRecPktNum(&s, &f);
  EXPECT_EQ(0, s);
  EXPECT_EQ(1, f);
}

}  // namespace
