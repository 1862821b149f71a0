/*
 * Exercises the 64-bit flag word and the process-wide manager that holds it. Text vectors fix how
 * a flag text becomes a word. The manager tests let plain listener functions append to one global
 * list, whose order, old words and new words are compared afterwards. The fixture destroys the
 * manager around each test, since its word and its listeners would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/av_flags.h"
#include "config/av_flags_manger.h"
#include "config/support/config_test_env.h"

namespace {

using nskyz::av::AVFlags;
using nskyz::av::AVFlagsManger;

TEST(Flags, TextVectors) {
  // The full hexadecimal form has 18 characters, "0x" and 16 digits. A longer text is read from
  // its last 18, which loses the prefix and makes the digits decimal. Reading stops at the first
  // character that does not fit, so "0x1G" gives 1.
  const std::pair<std::string, uint64_t> cases[] = {
      {"0x0", 0},
      {"0x0000000000000004", 0x4},  // 18 characters
      {"0x1F", 31},
      {"0X1f", 31},
      {"12", 12},
      {"0x000000000000000008", 8},           // 20 characters: the last 18 are decimal digits
      {"0x1234567890abcdef12", 1234567890},  // "1234567890abcdef12": decimal up to the first letter
      {"letters", 0},
      {"0x1G", 1},
      {"  +0x10", 16},
      {"7 junk", 7},
      {"", 0},
      {"0xFFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull},
  };
  for (const auto& c : cases) {
    // Starts from a non-zero word, so the rows that expect 0 prove that Update overwrites it.
    AVFlags flags(0x99);
    flags.Update(c.first);
    EXPECT_EQ(flags.Word(), c.second) << c.first;
  }
  AVFlags diagnosis;
  diagnosis.Update("0x0000000000000004");
  EXPECT_TRUE(diagnosis.IsFlagOn(AVFlags::kFlagAllowDiagnosis));
  EXPECT_FALSE(diagnosis.IsFlagOn(AVFlags::kFlagForceDiagnosis));
  diagnosis.Update("0x000000000000000008");
  EXPECT_TRUE(diagnosis.IsFlagOn(AVFlags::kFlagForceDiagnosis));
  EXPECT_EQ(AVFlags(3), AVFlags(3));
  EXPECT_NE(AVFlags(3), AVFlags(4));
}

// One notice as a listener got it; who is 1 for A, 2 for B and 3 for the swapping listener.
struct Heard {
  uint64_t now;
  uint64_t before;
  int who;
};
std::vector<Heard> g_heard;
void ListenerA(const AVFlags& now, const AVFlags& before) {
  g_heard.push_back({now.Word(), before.Word(), 1});
}
void ListenerB(const AVFlags& now, const AVFlags& before) {
  g_heard.push_back({now.Word(), before.Word(), 2});
}
// Removes itself and adds B while the notice runs.
void ListenerSwap(const AVFlags& now, const AVFlags& before) {
  g_heard.push_back({now.Word(), before.Word(), 3});
  AVFlagsManger::GetInstance()->RemoveListener(ListenerSwap);
  AVFlagsManger::GetInstance()->AddListener(ListenerB);
}

class FlagsManager : public ::testing::Test {
 protected:
  void SetUp() override {
    AVFlagsManger::DestoryInstance();
    g_heard.clear();
    // Marked after the destroy, so its log lines are not counted by the test.
    env.Mark();
  }
  void TearDown() override { AVFlagsManger::DestoryInstance(); }
  kyz_test::ConfigTestEnv env;
};

TEST_F(FlagsManager, OneNoticePerChangeInRegistrationOrder) {
  AVFlagsManger* m = AVFlagsManger::GetInstance();
  EXPECT_EQ(env.CountContaining("create AVFlagsManger."), 1);
  m->AddListener(ListenerB);
  m->AddListener(ListenerA);
  m->AddListener(ListenerB);  // already registered
  m->UpdateFlagsString("0x4");
  m->UpdateFlagsString("0x4");
  m->UpdateFlagsString("4");  // another text, the same word
  // One notice to each of two listeners, both from the first update.
  ASSERT_EQ(g_heard.size(), 2u);
  // B was registered first, and adding it again neither doubled it nor moved it behind A.
  EXPECT_EQ(g_heard[0].who, 2);
  EXPECT_EQ(g_heard[1].who, 1);
  EXPECT_EQ(g_heard[0].now, 4u);
  EXPECT_EQ(g_heard[0].before, 0u);
  EXPECT_EQ(env.MessagesStartingWith("new flags = "), std::vector<std::string>{"new flags = 0x4"});
  EXPECT_TRUE(m->IsFlagOn(0x4));
  EXPECT_EQ(m->GetFlags().Word(), 4u);

  m->RemoveListener(ListenerB);
  m->UpdateFlagsString("0xC");
  ASSERT_EQ(g_heard.size(), 3u);
  EXPECT_EQ(g_heard[2].who, 1);
  EXPECT_EQ(g_heard[2].now, 0xCu);
  EXPECT_EQ(g_heard[2].before, 4u);
}

TEST_F(FlagsManager, AListenerMayChangeTheListWhileItIsCalled) {
  AVFlagsManger* m = AVFlagsManger::GetInstance();
  m->AddListener(ListenerSwap);
  m->AddListener(ListenerA);
  m->UpdateFlagsString("0x1");
  m->UpdateFlagsString("0x2");
  std::vector<int> who;
  for (const Heard& h : g_heard) who.push_back(h.who);
  // The first update reaches the swapping listener and A, but not B, which was added while that
  // notice ran. The second reaches A and then B, which now stands at the end of the list.
  EXPECT_EQ(who, (std::vector<int>{3, 1, 1, 2}));
}

TEST_F(FlagsManager, DestroyForgetsListenersAndWord) {
  AVFlagsManger* m = AVFlagsManger::GetInstance();
  m->AddListener(ListenerA);
  m->UpdateFlagsString("0x8");
  AVFlagsManger::DestoryInstance();
  EXPECT_EQ(env.CountContaining("destory AVFlagsManger."), 1);
  // Fetched again, because the old pointer is dead after the destroy.
  AVFlagsManger* fresh = AVFlagsManger::GetInstance();
  EXPECT_EQ(fresh->GetFlags().Word(), 0u);
  fresh->UpdateFlagsString("0x8");
  // The same 0x8 is a change for the fresh word of 0, so a listener that had been kept would have
  // made a second entry.
  EXPECT_EQ(g_heard.size(), 1u) << "the old listener is gone";
}

TEST_F(FlagsManager, TheWordIsNeverSeenHalfWritten) {
  AVFlagsManger* m = AVFlagsManger::GetInstance();
  const uint64_t a = 0xFFFFFFFF00000000ull;
  const uint64_t b = 0x00000000FFFFFFFFull;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const uint64_t w = m->GetFlags().Word();
      // The upper half of a with the lower half of b is all ones and is counted. A 0 is let pass
      // because it is the word before the first update.
      if (w != 0 && w != a && w != b) torn.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000; ++i) m->UpdateFlagsString(i % 2 ? "0xFFFFFFFF00000000" : "0x00000000FFFFFFFF");
  stop.store(true);
  // The reader uses the atomics by reference, so it must end before they go out of scope.
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
