// The FEC decoder node: merged packets split, lost packets rebuilt from the FEC encoder node's own
// parity, duplicates dropped, the end-of-stream rules, the received bit rate, and a seeded lossy
// relay where retransmission takes over what FEC cannot rebuild.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/parser/topo.h"
#include "foundation/result/av_result_codes.h"
#include "packet/fec/fec_dec_parser.h"
#include "packet/fec/fec_enc_parser.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/net/arq_tick_count.h"
#include "packet/support/arq_packets.h"
#include "packet/support/fec_packets.h"
#include "packet/support/packet_toy_nodes.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using packet_test::Bytes;
using PX::CFECDecParser;

// The FEC encoder node's output for audio packets first..first+count-1 (frames of varied length).
std::vector<Bytes> Encode(uint16_t first, int count, int n, int m, bool merge,
                          std::map<uint16_t, Bytes>* sent) {
  packet_test::ScriptedSource src(packet_test::PacketStreamType().get(), 2560);
  PX::CFECEncParser enc;
  packet_test::RecordingSink sink(packet_test::PacketStreamType().get());
  PX::CTopo topo;
  topo.Init();
  PX::CTopoNode* vs = topo.AddParser(&src);
  PX::CTopoNode* ve = topo.AddParser(&enc);
  PX::CTopoNode* vk = topo.AddParser(&sink);
  topo.Link(vs, ve, nullptr, 0);
  topo.Link(ve, vk, nullptr, 0);
  topo.Start();
  // The group shape is set before the first packet, so every group in the returned stream has it.
  enc.SetRSPacketRedundance(n, m, false);
  enc.SetMergePacketMode(merge);
  for (int i = 0; i < count; ++i) {
    const uint16_t seq = static_cast<uint16_t>(first + i);
    // Lengths run from 40 to 99 bytes and the fill is the low byte of the number (number 2 gives
    // 66 bytes of 2). A packet rebuilt from the wrong data therefore shows, and unequal lengths
    // make the parity work on padded packets.
    const Bytes p = packet_test::PacketOf(
        0, seq, seq * 960u, Bytes(static_cast<size_t>(40 + (seq * 13) % 60), static_cast<uint8_t>(seq)));
    (*sent)[seq] = p;
    src.Push(p, 0x2004, seq, [](PX::CDatBuf* b) { b->SetPacketSizeInband(1); });
  }
  std::vector<Bytes> out;
  for (const packet_test::Received& r : sink.Got()) out.push_back(r.bytes);
  topo.Stop();
  topo.Uninit();
  return out;
}

// The type is the high half of the first byte: 0 audio, 1 end of stream, 2 FEC, 5 audio merged
// with FEC.
int TypeOf(const Bytes& p) { return p.empty() ? -1 : p[0] >> 4; }

uint16_t SeqOf(const Bytes& p) {
  pyxo_fmt_info_t info;
  // 0xFFFF also is a valid number, so an unreadable packet can be told apart only while a test
  // stays below 65535.
  return packet_test::Parse(p, &info) == 0 ? info.seq : 0xFFFF;
}

// Drives the node by hand instead of through a graph: one ProcessInput, then ProcessOutput until
// the queue is empty. Whatever a test gets back from Feed was therefore caused by that packet
// alone.
class FecDecTest : public ::testing::Test {
 protected:
  // Feeds one packet as the demultiplexer would; what the node then puts out on pin 0.
  std::vector<packet_test::Received> Feed(const Bytes& p, uint32_t flags = 0x308) {
    // The second argument leaves room behind the packet, up to 2560 bytes in total.
    PX::CRefPtr<PX::CDatBuf> buf = packet_test::BufferOf(p, 2560 - static_cast<int>(p.size()));
    buf->SetFlags(flags);
    buf->SetUID(0x77, 0x66);
    buf->SetUdtSeq(SeqOf(p));
    buf->SetTS2(SeqOf(p) * 20u);
    dec.ProcessInput(0, buf.get());
    return Drain();
  }
  std::vector<packet_test::Received> Drain() {
    std::vector<packet_test::Received> got;
    for (;;) {
      PX::CRefPtr<PX::CDatBuf> out = packet_test::BufferOf(Bytes(2560));
      const int r = dec.ProcessOutput(0, out.get());
      // More means that another packet follows and Last that this one emptied the queue. Any other
      // result carries no packet, so the buffer is not recorded.
      if (r != PX::kParOutputMore && r != PX::kParOutputLast) break;
      got.push_back(packet_test::RecordOf(out.get()));
      // Kept across calls, so a test can look for repeats over the whole stream.
      all.push_back(got.back());
      if (r == PX::kParOutputLast) break;
    }
    return got;
  }
  static void ExpectRebuilt(const Bytes& original, const Bytes& rebuilt) {
    // A rebuilt packet has the length of the longest one in its group, so it may be longer than
    // the original but not shorter. The check has to end the function, because a shorter packet
    // would make the range below run past its end.
    ASSERT_GE(rebuilt.size(), original.size());
    EXPECT_EQ(original, Bytes(rebuilt.begin(), rebuilt.begin() + static_cast<long>(original.size())));
    for (size_t i = original.size(); i < rebuilt.size(); ++i) ASSERT_EQ(0, rebuilt[i]) << "zero padding";
  }

  // Clock and log capture are declared before the node, so they exist when it is built and outlive
  // it.
  kyz_test::FakeEngineClock clock;
  kyz_test::EngineLogCapture log;
  CFECDecParser dec;
  std::vector<packet_test::Received> all;
};

TEST_F(FecDecTest, MergedPacketLeavesAtOnceAndItsFecRebuildsTheLostOne) {
  std::map<uint16_t, Bytes> sent;
  // Packets 1 and 2 form the group. Its FEC packet is ready only after 2 and travels behind the
  // audio of 3, so feeding the first and third packets leaves 2 as the one loss that M = 1 can
  // repair.
  const std::vector<Bytes> stream = Encode(1, 3, 2, 1, true, &sent);
  ASSERT_EQ(3u, stream.size());
  for (const Bytes& p : stream) EXPECT_EQ(5, TypeOf(p));
  EXPECT_EQ(1u, Feed(stream[0]).size());
  const std::vector<packet_test::Received> got = Feed(stream[2]);
  ASSERT_EQ(2u, got.size()) << "the audio of the merged packet, then the rebuilt packet";
  // The two bytes cut off are the terminator that follows the frame.
  EXPECT_EQ(Bytes(sent[3].begin(), sent[3].end() - 2), got[0].bytes)
      << "the merged packet's audio, as type 0, up to the end of its frame";
  EXPECT_EQ(0x308u, got[0].flags);
  ExpectRebuilt(sent[2], got[1].bytes);
  // Received packets keep the 0x308 they were fed with, while rebuilt ones leave with 0x300. The
  // lossy relay test below tells the two apart by this.
  EXPECT_EQ(0x300u, got[1].flags);
  EXPECT_EQ(0x77u, got[1].uidHigh);
  EXPECT_EQ(0x66u, got[1].uidLow);
  EXPECT_EQ(2 + 1, got[1].rsFirst) << "N plus M while merged";
  EXPECT_EQ(1, got[1].rsSecond);
  EXPECT_EQ(0u, dec.GetError());
}

TEST_F(FecDecTest, PacketLeavesOnceThoughItArrivesTwiceOrIsAlsoRebuilt) {
  std::map<uint16_t, Bytes> sent;
  const std::vector<Bytes> stream = Encode(10, 4, 4, 1, false, &sent);
  ASSERT_EQ(5u, stream.size());
  Feed(stream[0]);
  EXPECT_TRUE(Feed(stream[0]).empty()) << "a duplicate";
  Feed(stream[1]);
  Feed(stream[3]);
  // With 10, 11 and 13 present and one parity block, the FEC packet completes the group of four.
  ASSERT_EQ(1u, Feed(stream[4]).size()) << "the FEC packet rebuilds 12";
  // A rebuilt number is remembered like a received one. Otherwise 12 would leave twice.
  EXPECT_TRUE(Feed(stream[2]).empty()) << "12 arriving late after its rebuild";
  std::set<uint16_t> seqs;
  for (const packet_test::Received& r : all) EXPECT_TRUE(seqs.insert(SeqOf(r.bytes)).second);
  EXPECT_EQ((std::set<uint16_t>{10, 11, 12, 13}), seqs);
}

TEST_F(FecDecTest, FecPayloadOfTenBytesIsRefused) {
  Feed(packet_test::FecPacket(1, Bytes(10, 0x52)));
  EXPECT_TRUE(log.Contains("[ERROR][CFECDec]: Decode RS packet Fmt error."));
  // Only this bit is looked at, since the error value is treated as a set of bits.
  EXPECT_EQ(PX::CFECDec::kErrUnreadable, dec.GetError() & PX::CFECDec::kErrUnreadable);
  int e = 0;
  EXPECT_EQ(0, dec.GetReturnError(&e));
  // A null pointer is answered with 1, where a valid one gets 0.
  EXPECT_EQ(1, dec.GetReturnError(nullptr));
}

TEST_F(FecDecTest, EndOfStreamRules) {
  struct Step {
    uint16_t seq;
    uint32_t ts;
    bool passes;
    const char* what;
  };
  // The order matters, since each step depends on what the node remembers of the ones before. The
  // same zeros pass at first and are dropped the second time, while 7 and 500 pass both times.
  const Step steps[] = {
      {0, 0, true, "the first end of stream is new even with zeros"},
      {0, 0, false, "zeros again: a repeat"},
      {7, 500, true, "non-zero number and time stamp"},
      {7, 500, true, "repeats are only told by their zeros"},
  };
  for (const Step& s : steps) {
    const std::vector<packet_test::Received> got =
        Feed(packet_test::PacketOf(1, s.seq, s.ts, Bytes{0, 0, 0, 1}));
    EXPECT_EQ(s.passes ? 1u : 0u, got.size()) << s.what;
    if (!got.empty()) {
      // The packet went in with 0x308, so the node sets this flag itself from the packet's type.
      EXPECT_TRUE(got[0].flags & PX::DATBUF_FLAG_EOS) << "marked end of stream";
    }
  }
  // One line for each of the three that passed; the dropped repeat logs nothing.
  EXPECT_EQ(3u, log.Matching("CFECDecParser::SendPacket receive EOS.").size());
  const Bytes p = packet_test::PacketOf(0, 9, 9 * 960u, Bytes(40, 9));
  Feed(p);
  // The same packet 9 goes in three times. The second would be a duplicate without the
  // end-of-stream flag in 0x30A, and the third passes only because the second made the node forget
  // the number.
  EXPECT_EQ(1u, Feed(p, 0x30A).size()) << "an end-of-stream buffer passes and clears the recent numbers";
  EXPECT_EQ(1u, Feed(p).size()) << "9 again after the end of stream";
}

TEST_F(FecDecTest, BitRateRisesToTheHighestRateOfTheFirstTwoSeconds) {
  const int frame = 100;
  const Bytes probe = packet_test::PacketOf(0, 1, 960, Bytes(frame, 1));
  // The probe is never fed; it only gives the packet size. The rate counts each packet without 15
  // of its bytes.
  const uint32_t bytes = static_cast<uint32_t>(probe.size()) - 15;
  uint16_t seq = 1;
  std::vector<packet_test::Received> got;
  for (int i = 0; i < 20; ++i, ++seq) {
    clock.AdvanceMs(60);
    got = Feed(packet_test::PacketOf(0, seq, seq * 960u, Bytes(frame, 1)));
  }
  // At 60 ms spacing a 500 ms span holds the newest packet and the eight before it (8 x 60 = 480).
  // Bytes in half a second become bits per second by 8 x 2 = 16.
  EXPECT_EQ(16u * 9 * bytes, dec.GetPublishedBitRate()) << "nine packets within 500 ms";
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(dec.GetPublishedBitRate(), got[0].bitRate);
  // These ten end at 1800 ms, still inside the first two seconds, in which the rate can only go
  // up.
  for (int i = 0; i < 10; ++i, ++seq) {
    clock.AdvanceMs(60);
    Feed(packet_test::PacketOf(0, seq, seq * 960u, Bytes(20, 1)));
  }
  EXPECT_EQ(16u * 9 * bytes, dec.GetPublishedBitRate()) << "smaller packets do not lower it";
}

TEST_F(FecDecTest, ReportsAndRetransmissionStatisticsReachTheCallback) {
  struct Calls {
    std::vector<unsigned> events;
    static int On(void* user, uint32_t event, PX::SysGenericType_t& a, PX::SysGenericType_t&) {
      Calls* c = static_cast<Calls*>(user);
      c->events.push_back(event);
      if (event == PX::kEventRRStat) {
        // The first argument carries the address of the event record as an integer, so it has to
        // be cast back before use.
        const PX::RRStatEvent_t* e = reinterpret_cast<const PX::RRStatEvent_t*>(static_cast<uintptr_t>(a));
        EXPECT_TRUE(e && e->pData);
      }
      return 0;
    }
  } calls;
  ASSERT_EQ(-1, dec.RegisterRRStatCallback(nullptr, &calls));
  ASSERT_EQ(0, dec.SetRRStatCallback(&Calls::On, &calls));
  // As in the measurement's own tests, packet 113 brings the first report, so exactly one event is
  // expected.
  for (uint16_t s = 1; s <= 113; ++s) Feed(packet_test::PacketOf(0, s, s * 960u, Bytes(40, 1)));
  EXPECT_EQ((std::vector<unsigned>{PX::kEventRRStat}), calls.events);
  Feed(packet_test::PacketOf(3, 1, 0, Bytes(10, 0)));
  EXPECT_EQ(2u, calls.events.size()) << "a report of the remote side";
  // The two events differ on null arguments: 3004 is refused and 3008 is accepted.
  EXPECT_EQ(-1, dec.NotifyBwEstimatorState(3004, nullptr, nullptr));
  EXPECT_EQ(0, dec.NotifyBwEstimatorState(3008, nullptr, nullptr));
  uint32_t low = 0;
  uint32_t high = 0;
  // The low word comes first here, whereas SetUID takes the high word first.
  EXPECT_EQ(0, dec.GetChannelUid(&low, &high));
  EXPECT_EQ(0x66u, low);
  EXPECT_EQ(0x77u, high);
}

TEST_F(FecDecTest, PortsTypesAndReportOutput) {
  int n = 0;
  dec.GetInputCount(&n);
  EXPECT_EQ(1, n);
  dec.GetOutputCount(&n);
  EXPECT_EQ(2, n);
  PX::CParStrmType* t = nullptr;
  ASSERT_EQ(0, dec.GetOutputType(1, 0, &t));
  EXPECT_EQ(PX::TYPE_RR, t->GetType());
  // The type is handed out with a reference that the caller must release.
  t->Release();
  EXPECT_EQ(PX::kParNoMoreEntries, dec.GetOutputType(0, 1, &t));
  EXPECT_EQ(PX::kFWErrInvalidArgument, dec.GetOutputType(2, 0, &t));
  PX::ParBufReq_t req{};
  ASSERT_EQ(0, dec.GetOutputBufReq(1, &req));
  EXPECT_EQ(2560u, static_cast<unsigned>(req.nSize));
  PX::CRefPtr<PX::CDatBuf> out = packet_test::BufferOf(Bytes(64));
  // Pin 1 offers one report before any input. It has to be taken first, or the SendRR check below
  // would read it instead.
  EXPECT_EQ(PX::kParOutputLast, dec.ProcessOutput(1, out.get())) << "pending from the start";
  EXPECT_EQ(CFECDecParser::kNothingQueued, dec.ProcessOutput(1, out.get()));
  PX::RRData_s data{{1, 2, 3, 4, 5, 6, 7, 8}};
  dec.SendRR(&data);
  ASSERT_EQ(PX::kParOutputLast, dec.ProcessOutput(1, out.get()));
  EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8}), packet_test::BytesOf(out.get()));
  EXPECT_EQ(CFECDecParser::kNothingQueued, dec.ProcessOutput(0, out.get()));
}

// The sending member's side of the relay: keeps what was sent and answers requests with type-14
// packets, which arrive with the next packet.
struct Answerer {
  std::map<uint16_t, Bytes>* sent = nullptr;
  std::vector<Bytes> pending;
  int requested = 0;
  static int On(unsigned* low, unsigned* high, unsigned* count, unsigned* seqs, void*, void* ctx) {
    Answerer* a = static_cast<Answerer*>(ctx);
    EXPECT_EQ(0x66u, *low);
    EXPECT_EQ(0x77u, *high);
    for (unsigned i = 0; i < *count; ++i) {
      const uint16_t s = static_cast<uint16_t>(seqs[i]);
      auto it = a->sent->find(s);
      // A request for a number that was never sent gets no answer.
      if (it == a->sent->end()) continue;
      ++a->requested;
      PX::ArqBlock_t block{seqs[i], arq_gettickcount(), PX::kArqBlockAnswer, 0, 1, *count};
      // The answer is only queued. Feeding it here would enter the node again from inside its own
      // callback.
      a->pending.push_back(packet_test::ArqAnswer(block, it->second));
    }
    return 0;
  }
};

TEST_F(FecDecTest, SeededLossyRelayRebuildsExactlyAndRetransmissionFillsTheRest) {
  // Both passes use a new node and the same stream, so retransmission is the only difference
  // between them.
  for (bool arq : {false, true}) {
    CFECDecParser node;
    std::map<uint16_t, Bytes> sent;
    const std::vector<Bytes> stream = Encode(1, 400, 4, 2, false, &sent);
    Answerer answerer;
    answerer.sent = &sent;
    node.EnablePyxoArq(arq);
    node.RegisterARQFunc(&Answerer::On, &answerer);
    // Seeded again in each pass and drawn once for every stream packet, answers excluded, so both
    // passes lose the same packets.
    std::mt19937 rng(20240611);
    std::bernoulli_distribution lose(0.20);
    std::set<uint16_t> received;
    std::map<uint16_t, int> left;
    int rebuilt = 0;
    const auto feed = [&](const Bytes& p) {
      PX::CRefPtr<PX::CDatBuf> buf = packet_test::BufferOf(p, 2560 - static_cast<int>(p.size()));
      buf->SetFlags(0x308);
      buf->SetUID(0x77, 0x66);
      buf->SetUdtSeq(SeqOf(p));
      buf->SetTS2(SeqOf(p) * 20u);
      node.ProcessInput(0, buf.get());
      for (;;) {
        PX::CRefPtr<PX::CDatBuf> out = packet_test::BufferOf(Bytes(2560));
        const int r = node.ProcessOutput(0, out.get());
        if (r != PX::kParOutputMore && r != PX::kParOutputLast) break;
        const Bytes b = packet_test::BytesOf(out.get());
        const uint16_t s = SeqOf(b);
        ++left[s];
        // A rebuilt packet may carry zero padding; received and retransmitted ones must match the
        // original byte for byte.
        if (out->GetFlags() == 0x300) {
          ++rebuilt;
          ExpectRebuilt(sent[s], b);
        } else {
          EXPECT_EQ(sent[s], b);
        }
        if (r == PX::kParOutputLast) break;
      }
    };
    for (const Bytes& p : stream) {
      // FEC packets share the moment of the audio packet that completed their group.
      clock.AdvanceMs(TypeOf(p) == 0 ? 20 : 0);
      std::vector<Bytes> answers;
      // The queue is emptied before its answers are fed, because feeding can trigger new requests
      // that append to pending while the loop runs.
      answers.swap(answerer.pending);
      for (const Bytes& a : answers) feed(a);
      if (lose(rng)) continue;
      if (TypeOf(p) == 0) received.insert(SeqOf(p));
      feed(p);
    }
    for (const auto& e : left)
      EXPECT_EQ(1, e.second) << "sequence number " << e.first << (arq ? " with" : " without") << " ARQ";
    EXPECT_GT(rebuilt, 0);
    EXPECT_GT(left.size(), received.size()) << "FEC rebuilt some";
    // A group of 4 + 2 survives two losses, so at 20 % some groups stay incomplete without
    // retransmission.
    if (!arq) {
      EXPECT_LT(left.size(), 400u) << "some groups lose more than M";
      continue;
    }
    EXPECT_GT(answerer.requested, 0);
    // The last group, 397 to 400, is left out: an answer needs a following packet to arrive with,
    // and none comes after the end of the stream.
    for (uint16_t s = 1; s <= 396; ++s) EXPECT_EQ(1u, left.count(s)) << s << " reached the output";
  }
}

}  // namespace
