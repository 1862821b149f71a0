// The receive stream table on a clock the test moves: audio at once, other media queued by
// sequence and handed on one per stream and pass when due on the stream's time line, which follows
// the same sender's audio within 40 ms; skips, idle streams and the table's bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signalling/network/recv_stream_table.h"
#include "transport/command/scope_ptr.h"

namespace {

using nskyz::av::CScopePtr;
using nskyz::av::multi::room::CRecvStreamTable;

constexpr uint64_t kSender = 0x77;

// Keeps what reaches it ("seq 10 type 2 queued") and reports `delay` for audio.
class TableSink : public IDWKCsSink {
 public:
  void OnCsStateChanged(EDWKCS_STATE, EDWKCS_STATE) override {}
  void OnRecvScPush(tagScPushPacketRecv*) override {}
  void OnRecvScPBPush(tagPBCmdPacket*) override {}
  void OnRecvStream(tagStreamPacket* packet, int* audioDelay) override {
    if (audioDelay != nullptr) *audioDelay = delay;
    lines.push_back("seq " + std::to_string(packet->dwSeq) + " type " +
                    std::to_string(packet->bufBody.data[4]) + (audioDelay != nullptr ? " audio" : " queued"));
  }
  void OnRoomEvent(int, int, void*) override {}

  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }

  int delay = 0;
  std::vector<std::string> lines;
};

CScopePtr<tagStreamPacket> Packet(uint32_t seq, uint32_t timeStamp, uint8_t type, size_t bytes = 20,
                                  uint64_t sender = kSender) {
  std::vector<uint8_t> body(bytes, 0);
  if (bytes >= 4) {
    body[0] = static_cast<uint8_t>(timeStamp);
    body[1] = static_cast<uint8_t>(timeStamp >> 8);
    body[2] = static_cast<uint8_t>(timeStamp >> 16);
    body[3] = static_cast<uint8_t>(timeStamp >> 24);
  }
  if (bytes >= 5) body[4] = type;
  CScopePtr<tagStreamPacket> p;
  p.Attach(new tagStreamPacket());
  p->dwSeq = seq;
  p->ddwTinyId = sender;
  p->bufBody.assign(body.data(), static_cast<int>(body.size()));
  return p;
}

class RecvStreamTableTest : public ::testing::Test {
 protected:
  bool Recv(uint32_t seq, uint32_t timeStamp, uint8_t type, size_t bytes = 20, uint64_t sender = kSender) {
    CScopePtr<tagStreamPacket> p = Packet(seq, timeStamp, type, bytes, sender);
    return table_.OnRecvStream(p.Get(), now_, sink_);
  }
  // One timer tick: the pass, then the idle check.
  std::vector<std::string> Pass(uint64_t advanceMs = 10) {
    now_ += advanceMs;
    table_.DeliverPackets(now_, sink_);
    table_.EraseIdle(now_);
    return sink_->Take();
  }

  uint64_t now_ = 500000;
  CRecvStreamTable table_;
  TableSink* sink_ = new TableSink();
  struct Release {
    TableSink* s;
    ~Release() { s->Release(); }
  } release_{sink_};
};

TEST_F(RecvStreamTableTest, SixBytesAreDroppedSevenBytesOfAudioGoOnAtOnce) {
  EXPECT_FALSE(Recv(1, 1000, 1, 6));
  EXPECT_TRUE(sink_->Take().empty());
  EXPECT_EQ(0u, table_.StreamCount());
  sink_->delay = 60;
  EXPECT_TRUE(Recv(2, 1000, 1, 7));
  EXPECT_EQ(std::vector<std::string>{"seq 2 type 1 audio"}, sink_->Take());
  const auto* audio = table_.Find(kSender, 1);
  ASSERT_NE(nullptr, audio);
  EXPECT_EQ(1000u, audio->dwLastTimeStamp);
  EXPECT_EQ(1000u, audio->dwTimeLine);
  EXPECT_EQ(now_, audio->ddwLastRecvTime);
  EXPECT_EQ(60, audio->nAudioDelay);
  // The smoothed delay moves 3 towards the reported one with each packet.
  EXPECT_EQ(3, audio->nSmoothAudioDelay);
  Recv(3, 1020, 1);
  EXPECT_EQ(6, table_.Find(kSender, 1)->nSmoothAudioDelay);
  sink_->delay = 0;
  Recv(4, 1040, 1);
  EXPECT_EQ(3, table_.Find(kSender, 1)->nSmoothAudioDelay);
  Recv(5, 1060, 1);
  Recv(6, 1080, 1);
  EXPECT_EQ(0, table_.Find(kSender, 1)->nSmoothAudioDelay);  // equal: unchanged
  EXPECT_EQ(4u, sink_->Take().size());
  EXPECT_TRUE(Pass().empty());  // audio never waits in a queue
}

TEST_F(RecvStreamTableTest, QueuedPacketsLeaveBySequenceOnePerPass) {
  EXPECT_TRUE(Recv(11, 2000, 2));
  EXPECT_TRUE(Recv(10, 2000, 2));
  EXPECT_TRUE(Recv(10, 2000, 2, 30));  // a repeat: the first packet stays
  EXPECT_TRUE(sink_->Take().empty());
  EXPECT_EQ(40u, table_.QueuedBytes());
  EXPECT_EQ(std::vector<std::string>{"seq 10 type 2 queued"}, Pass());
  EXPECT_EQ(std::vector<std::string>{"seq 11 type 2 queued"}, Pass());
  EXPECT_TRUE(Pass().empty());
  EXPECT_EQ(0u, table_.QueuedBytes());
}

// A handed-on record nobody kept is offered again (with its bytes, for their block); one the sink
// kept, or one only the caller still holds, is not.
TEST_F(RecvStreamTableTest, AHandedOnRecordNobodyKeptIsOfferedAgain) {
  CScopePtr<tagStreamPacket> held = Packet(10, 2000, 2);
  EXPECT_TRUE(table_.OnRecvStream(held.Get(), now_, sink_));
  held.Reset();  // the table's is the last reference
  EXPECT_TRUE(Recv(11, 2000, 2));
  CScopePtr<tagStreamPacket> mine = Packet(12, 2000, 2);
  EXPECT_TRUE(table_.OnRecvStream(mine.Get(), now_, sink_));  // the caller keeps its reference
  EXPECT_EQ(std::vector<std::string>{"seq 10 type 2 queued"}, Pass());
  CScopePtr<tagStreamPacket> spare = table_.TakeSpare();
  ASSERT_TRUE(spare);
  EXPECT_EQ(10u, spare->dwSeq);
  EXPECT_EQ(1, spare->GetRefCount());
  EXPECT_EQ(20u, spare->bufBody.len);
  EXPECT_FALSE(table_.TakeSpare());
  EXPECT_EQ(std::vector<std::string>{"seq 11 type 2 queued"}, Pass());
  EXPECT_TRUE(table_.TakeSpare());
  EXPECT_EQ(std::vector<std::string>{"seq 12 type 2 queued"}, Pass());
  EXPECT_FALSE(table_.TakeSpare());  // still the caller's
  EXPECT_EQ(1, mine->GetRefCount());
}

TEST_F(RecvStreamTableTest, StreamsAreServedInKeyOrderOneEachPass) {
  Recv(1, 3000, 3, 20, 0x90);
  Recv(2, 3000, 2, 20, 0x90);
  Recv(3, 3000, 5, 20, 0x10);
  Recv(4, 3000, 2, 20, 0x90);
  EXPECT_EQ((std::vector<std::string>{"seq 3 type 5 queued", "seq 2 type 2 queued", "seq 1 type 3 queued"}),
            Pass());
  EXPECT_EQ(std::vector<std::string>{"seq 4 type 2 queued"}, Pass());
}

TEST_F(RecvStreamTableTest, PacketDueLaterWaitsAndOneFarAheadIsSkipped) {
  Recv(1, 1000, 2);
  EXPECT_EQ(std::vector<std::string>{"seq 1 type 2 queued"}, Pass());  // the first sets the time line
  EXPECT_EQ(1000u, table_.Find(kSender, 2)->dwTimeLine);
  // Each pass adds the elapsed 10 ms and, with no audio to follow, 1 towards the packet:
  // 1011, 1022, 1033, 1044 wait; 1054 hands 1050 on.
  Recv(2, 1050, 2);
  for (uint32_t line : {1011u, 1022u, 1033u, 1044u}) {
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(line, table_.Find(kSender, 2)->dwTimeLine);
  }
  EXPECT_EQ(std::vector<std::string>{"seq 2 type 2 queued"}, Pass());
  const uint32_t line = table_.Find(kSender, 2)->dwTimeLine;
  ASSERT_EQ(1054u, line);  // at the packet already: no step towards it
  // 1600 ms ahead of the next pass's time line (line + 10 + 1): removed without delivery.
  Recv(3, line + 11 + 1600, 2);
  Recv(4, line + 10, 2);
  EXPECT_TRUE(Pass().empty());
  EXPECT_EQ(1u, table_.Find(kSender, 2)->queue.size());
  EXPECT_EQ(4u, table_.Find(kSender, 2)->queue.begin()->first);
  EXPECT_EQ(std::vector<std::string>{"seq 4 type 2 queued"}, Pass());
  // 1500 ahead is kept (and waits).
  Recv(5, table_.Find(kSender, 2)->dwTimeLine + 11 + 1500, 2);
  EXPECT_TRUE(Pass().empty());
  EXPECT_EQ(1u, table_.Find(kSender, 2)->queue.size());
}

TEST_F(RecvStreamTableTest, IdleStreamIsKeptAt4000MsAndRemovedAt4001) {
  Recv(1, 1000, 1);
  Recv(2, 1000, 2);
  now_ += 3990;
  Pass();  // 4000 ms after the last packets
  EXPECT_EQ(2u, table_.StreamCount());
  Pass(1);
  EXPECT_EQ(0u, table_.StreamCount());
  EXPECT_EQ(0u, table_.QueuedBytes());
}

TEST_F(RecvStreamTableTest, TimeLineCatchesUpWithTheSendersAudioThreeMsPerPass) {
  sink_->delay = 0;
  Recv(1, 5000, 2);
  Recv(100, 5100, 1);  // audio 100 ms ahead
  Pass();
  const auto* video = table_.Find(kSender, 2);
  // First pass: the time line starts at the packet, then gains 3 towards the audio.
  EXPECT_EQ(5003u, video->dwTimeLine);
  uint32_t audioTs = 5100;
  uint32_t previous = video->dwTimeLine;
  int passes = 1;
  while (audioTs - video->dwTimeLine > 40 && passes < 100) {
    // Audio keeps coming, 10 ms a pass; the gap shrinks by 3 each pass.
    audioTs += 10;
    Recv(100 + passes, audioTs, 1);
    Recv(1 + passes, previous + 10 + 3, 2);  // always due: the pass hands it on
    Pass();
    EXPECT_EQ(previous + 10 + 3, video->dwTimeLine) << passes;
    previous = video->dwTimeLine;
    ++passes;
  }
  EXPECT_LE(audioTs - video->dwTimeLine, 40u);
  EXPECT_EQ(1 + 19, passes);  // 97 ms down to 40 in steps of 3
  // Within 40 ms: no more steps, only elapsed time.
  audioTs += 10;
  Recv(300, audioTs, 1);
  Recv(400, previous + 10, 2);
  Pass();
  EXPECT_EQ(previous + 10, video->dwTimeLine);
}

TEST_F(RecvStreamTableTest, StaleOrDelayedAudioReferenceDoesNotMoveTheTimeLine) {
  sink_->delay = 90;
  Recv(100, 6000, 1);
  for (int i = 0; i < 30; ++i) Recv(100 + i, 6000, 1);  // the smoothed delay rises to 90
  EXPECT_EQ(90, table_.Find(kSender, 1)->nSmoothAudioDelay);
  Recv(1, 5910, 2);  // audio line 6000 minus delay 90: in step
  Pass();
  EXPECT_EQ(5910u, table_.Find(kSender, 2)->dwTimeLine);
  // Audio 121 ms old is no reference any more: the line creeps 1 towards its packet.
  Recv(2, 6100, 2);
  now_ += 111;
  Pass();
  EXPECT_EQ(5910u + 121 + 1, table_.Find(kSender, 2)->dwTimeLine);
}

TEST_F(RecvStreamTableTest, QueuesStreamsAndBytesAreBounded) {
  for (uint32_t seq = 1; seq <= CRecvStreamTable::kMaxQueuedPerStream; ++seq) ASSERT_TRUE(Recv(seq, 1000, 2));
  // A newer packet makes room by the oldest; an older one is refused.
  EXPECT_TRUE(Recv(500, 1000, 2));
  EXPECT_EQ(CRecvStreamTable::kMaxQueuedPerStream, table_.Find(kSender, 2)->queue.size());
  EXPECT_EQ(2u, table_.Find(kSender, 2)->queue.begin()->first);
  EXPECT_FALSE(Recv(1, 1000, 2));
  EXPECT_EQ(CRecvStreamTable::kMaxQueuedPerStream * 20, table_.QueuedBytes());

  // Streams: the table is full, so a new queued stream is refused; audio still goes on.
  for (uint64_t s = 1; table_.StreamCount() < CRecvStreamTable::kMaxStreams; ++s)
    ASSERT_TRUE(Recv(1, 1000, 3, 20, s));
  EXPECT_FALSE(Recv(1, 1000, 3, 20, 0xFFFF));
  sink_->Take();
  EXPECT_TRUE(Recv(1, 1000, 1, 20, 0xFFFF));
  EXPECT_EQ(std::vector<std::string>{"seq 1 type 1 audio"}, sink_->Take());
  EXPECT_EQ(CRecvStreamTable::kMaxStreams, table_.StreamCount());

  // Bytes: a large packet beyond the budget is refused.
  table_.Clear();
  EXPECT_TRUE(Recv(1, 1000, 2, CRecvStreamTable::kMaxQueuedBytes - 100));
  EXPECT_FALSE(Recv(2, 1000, 2, 101));
  EXPECT_TRUE(Recv(3, 1000, 2, 100));
  EXPECT_EQ(CRecvStreamTable::kMaxQueuedBytes, table_.QueuedBytes());
}

}  // namespace
