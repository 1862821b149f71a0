// The pending table sends without its lock held: packets queued, cancelled or taken while a send is
// under way must keep their ids' order, go out once per try and be freed exactly once (the
// sanitizers see a double free or a leak), and records are reused rather than made per packet.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "support/io_task.h"
#include "transport/channel/bi_pending_table.h"

using namespace nskyz::av;

namespace {

u8* Block(u8 fill) {
  auto* p = static_cast<u8*>(malloc(4));
  memset(p, fill, 4);
  return p;
}

// Records what the passes send; `during` runs inside the first send of a pass.
struct Sender {
  CBIPendingTable table;
  std::vector<u8> sent;  // first byte of each packet sent
  std::function<void()> during;

  static CBIPendingTable::SendOutcome Send(Sender* self, tagsenddata& rec) {
    self->sent.push_back(rec.data[0]);
    if (self->during) {
      std::function<void()> once = std::move(self->during);
      self->during = nullptr;
      once();
      // The record being sent stays whole whatever happened to it meanwhile.
      self->sent.push_back(rec.data[3]);
    }
    return CBIPendingTable::kSent;
  }
  std::vector<u32> Pass() {
    std::vector<u32> timedOut;
    table.Pass(this, &Sender::Send, CBIPendingTable::kContinueAlways, timedOut);
    return timedOut;
  }
};

}  // namespace

TEST(PendingTable, WorkDoneOnTheTableDuringASendKeepsOrderAndFreesEachPacketOnce) {
  struct Case {
    const char* name;
    std::function<void(Sender&)> during;  // runs inside the send of packet 1
    std::vector<u8> sent;                 // the first pass's sends
    std::vector<u32> timedOut;            // the next pass's reports (packets flagged for them)
    u32 left;                             // pending after both passes
  };
  const std::vector<Case> cases = {
      {"nothing", [](Sender&) {}, {1, 1, 2}, {1, 2}, 0},
      // Cancelling the packet on its way out: the send ends with its bytes intact, nothing is reported.
      {"cancel the one being sent",
       [](Sender& s) {
         EXPECT_TRUE(s.table.Cancel(1));
         EXPECT_FALSE(s.table.Cancel(1));
         EXPECT_EQ(s.table.Size(), 1u);
       },
       {1, 1, 2},
       {2},
       0},
      {"cancel the next", [](Sender& s) { EXPECT_TRUE(s.table.Cancel(2)); }, {1, 1}, {1}, 0},
      // A packet queued meanwhile comes after the others, in the same pass.
      {"queue another",
       [](Sender& s) { EXPECT_EQ(s.table.Add(Block(3), 4, 1, 0, 1), 3u); },
       {1, 1, 2, 3},
       {1, 2, 3},
       0},
      {"take all",
       [](Sender& s) {
         EXPECT_EQ(s.table.TakeAll(5), (std::vector<u32>{1, 2}));
         EXPECT_TRUE(s.table.Empty());
       },
       {1, 1},
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sender s;
    s.table.Add(Block(1), 4, 1, 0, 1);
    s.table.Add(Block(2), 4, 1, 0, 1);
    s.during = [&] { c.during(s); };
    s.Pass();
    EXPECT_EQ(s.sent, c.sent);
    EXPECT_EQ(s.Pass(), c.timedOut);
    EXPECT_EQ(s.table.Size(), c.left);
  }
}

TEST(PendingTable, RecordsOfPacketsThatLeftAreReusedAndIdsKeepGrowing) {
  Sender s;
  // The table starts with records of its own; more packets at once than those take new ones.
  EXPECT_EQ(s.table.FreeCount(), CBIPendingTable::kRecordsMadeAtStart);
  constexpr u8 kPackets = CBIPendingTable::kRecordsMadeAtStart + 8;
  for (u8 i = 0; i < kPackets; ++i) s.table.Add(Block(i), 4, 1, 0, 0);
  EXPECT_EQ(s.table.FreeCount(), 0u);
  s.Pass();
  s.Pass();
  EXPECT_TRUE(s.table.Empty());
  EXPECT_EQ(s.table.FreeCount(), u32{kPackets});
  for (u8 i = 0; i < 5; ++i) EXPECT_EQ(s.table.Add(Block(i), 4, 1, 0, 0), kPackets + 1u + i);
  EXPECT_EQ(s.table.FreeCount(), kPackets - 5u);
  EXPECT_TRUE(s.table.Cancel(kPackets + 3u));
  EXPECT_EQ(s.table.FreeCount(), kPackets - 4u);
  s.sent.clear();
  s.Pass();
  EXPECT_EQ(s.sent, (std::vector<u8>{0, 1, 3, 4}));
}

TEST(PendingTable, PacketsQueuedAndCancelledFromAnotherThreadDuringPassesGoOutOnceInIdOrder) {
  // One thread queues packets and cancels every third one it queued; passes run beside it. Each
  // packet not cancelled before its pass goes out exactly once, and sends never go back in id.
  struct Ordered {
    CBIPendingTable table;
    std::vector<u32> sent;  // ids, from the packets' own bytes
    static CBIPendingTable::SendOutcome Send(Ordered* self, tagsenddata& rec) {
      u32 id = 0;
      memcpy(&id, rec.data, sizeof id);
      self->sent.push_back(id);
      return CBIPendingTable::kSent;
    }
  } o;
  constexpr u32 kPackets = 3000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (u32 i = 1; i <= kPackets; ++i) {
      auto* p = static_cast<u8*>(malloc(sizeof i));
      memcpy(p, &i, sizeof i);
      EXPECT_EQ(o.table.Add(p, sizeof i, 1, 0, 0), i);
      if (i % 3 == 0) o.table.Cancel(i - 1);
    }
    done.store(true);
  });
  std::vector<u32> timedOut;
  while (!done.load()) o.table.Pass(&o, &Ordered::Send, CBIPendingTable::kContinueAlways, timedOut);
  producer.join();
  o.table.Pass(&o, &Ordered::Send, CBIPendingTable::kContinueAlways, timedOut);
  o.table.Pass(&o, &Ordered::Send, CBIPendingTable::kContinueAlways, timedOut);
  EXPECT_TRUE(o.table.Empty());
  for (size_t i = 1; i < o.sent.size(); ++i) ASSERT_LT(o.sent[i - 1], o.sent[i]) << i;
  // Every packet whose number is not one below a multiple of 3 went out; those may have, once.
  size_t expected = 0;
  for (u32 i = 1; i <= kPackets; ++i) expected += (i + 1) % 3 != 0 ? 1 : 0;
  EXPECT_GE(o.sent.size(), expected);
  EXPECT_LE(o.sent.size(), static_cast<size_t>(kPackets));
}
