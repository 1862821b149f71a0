// The room record: the decode-stall rule and the run of connection breaks on a clock the test
// moves, and the authentication buffer replaced while other threads read it.
#include "signalling/records/room_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "signalling/support/room_clock.h"

namespace {

using nskyz::av::CScopePtr;

CScopePtr<tagRoomInfo> MakeRoom(kyztest::ManualClock& clock) {
  CScopePtr<tagRoomInfo> room;
  room.Attach(new tagRoomInfo());
  room->SetTickSource(sigtest::Ticks(clock));
  return room;
}

TEST(RoomInfoTest, DecodeStallNeedsMoreThanThirtySeconds) {
  struct Case {
    uint64_t gap;
    bool stalled;
  } cases[] = {{30000, false}, {30001, true}};
  for (const Case& c : cases) {
    kyztest::ManualClock clock(5000);
    CScopePtr<tagRoomInfo> room = MakeRoom(clock);
    room->UpdateDecodeTick();  // the first tick has no predecessor: never a stall
    EXPECT_FALSE(room->IsDecodeStalled());
    EXPECT_EQ(5000u, room->GetLastDecodeTick());
    clock.Advance(c.gap);
    room->UpdateDecodeTick();
    EXPECT_EQ(c.stalled, room->IsDecodeStalled()) << c.gap;
    EXPECT_EQ(5000 + c.gap, room->GetLastDecodeTick());
    room->ClearDecodeStall();
    EXPECT_FALSE(room->IsDecodeStalled());
  }
}

TEST(RoomInfoTest, ConnectBreaksCountInARowUntilAConnectionHolds) {
  constexpr uint64_t kSteady = 10000;
  enum Step { kBreak, kConnect, kWait9999, kWait1 };
  struct Case {
    std::vector<Step> steps;
    uint32_t breaks;
  } cases[] = {
      {{}, 0},
      {{kBreak, kBreak, kBreak}, 3},
      {{kBreak, kBreak, kConnect, kWait9999, kBreak}, 3},          // lost early: one more
      {{kBreak, kBreak, kConnect, kWait9999, kWait1, kBreak}, 1},  // held, then lost: a new run
      {{kBreak, kBreak, kConnect, kWait9999}, 2},                  // up, not yet held
      {{kBreak, kBreak, kConnect, kWait9999, kWait1}, 0},          // still up and held
      {{kBreak, kConnect, kBreak, kWait9999, kWait1}, 2},          // time after a break is no connection
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    kyztest::ManualClock clock(5000);
    CScopePtr<tagRoomInfo> room = MakeRoom(clock);
    for (Step step : cases[i].steps) {
      if (step == kBreak) room->NoteConnectBreak(room->NowMs(), kSteady);
      if (step == kConnect) room->NoteConnected(room->NowMs());
      if (step == kWait9999) clock.Advance(9999);
      if (step == kWait1) clock.Advance(1);
    }
    EXPECT_EQ(cases[i].breaks, room->ConnectBreaks(room->NowMs(), kSteady)) << "case " << i;
  }
}

TEST(RoomInfoTest, StartsWithTheContextsTinyIdAndKeepsItsOwn) {
  nskyz::av::AVContextInfoInternal::SetSelfTinyId(0x1234);
  kyztest::ManualClock clock(1);
  CScopePtr<tagRoomInfo> a = MakeRoom(clock);
  CScopePtr<tagRoomInfo> b = MakeRoom(clock);
  nskyz::av::AVContextInfoInternal::SetSelfTinyId(0);
  EXPECT_EQ(0x1234u, a->GetSelfTinyId());
  b->SetSelfTinyId(0x5678);  // a second client in the same process
  EXPECT_EQ(0x1234u, a->GetSelfTinyId());
  EXPECT_EQ(0x5678u, b->GetSelfTinyId());
}

TEST(RoomInfoTest, ReadersKeepTheirSignatureWhileItIsReplaced) {
  kyztest::ManualClock clock(1);
  CScopePtr<tagRoomInfo> room = MakeRoom(clock);
  EXPECT_EQ(0u, room->GetSignature()->buf.GetSize());
  const std::string first(200, 'a'), second(17, 'b');
  ASSERT_TRUE(room->SetSignature(reinterpret_cast<const unsigned char*>(first.data()), 200));
  CScopePtr<tagRoomSignature> held = room->GetSignature();
  ASSERT_TRUE(room->SetSignature(reinterpret_cast<const unsigned char*>(second.data()), 17));
  EXPECT_EQ(first, std::string(reinterpret_cast<char*>(held->buf.GetNativeBuf()), held->buf.GetSize()));
  EXPECT_EQ(17u, room->GetSignature()->buf.GetSize());

  // One writer swapping while readers frame: every reader sees one whole buffer, never a freed one.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        CScopePtr<tagRoomSignature> s = room->GetSignature();
        const std::string text(reinterpret_cast<char*>(s->buf.GetNativeBuf()), s->buf.GetSize());
        if (text != first && text != second) torn.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    const std::string& next = (i & 1) ? first : second;
    room->SetSignature(reinterpret_cast<const unsigned char*>(next.data()),
                       static_cast<uint32_t>(next.size()));
  }
  stop.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(0, torn.load());
  ASSERT_TRUE(room->SetSignature(nullptr, 0));
  EXPECT_EQ(0u, room->GetSignature()->buf.GetSize());
}

}  // namespace
