// Thread-local values of the layer: reserved keys, per-thread values and the 64-key table.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "foundation/sys/thread_local_storage_posix.h"
#include "foundation/sys/xp_result.h"
#include "support/fresh_process.h"

TEST(XpThreadKeys, ReservedKeysAreRefusedThroughThePublicSetter) {
  int value = 1;
  for (unsigned int key : {0x80000000u, 0x80000001u, 0x80000002u, 0x80000007u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(key);
    errno = 0;
    EXPECT_EQ(xpthread_setspecific(key, &value), kXpErrReservedKey);
    EXPECT_EQ(errno, kXpErrReservedKey);
  }
  EXPECT_EQ(xpthread_getspecific(0x80000007u), nullptr) << "nothing was stored";
  EXPECT_EQ(xpthread_setspecific_private(0x80000007u, &value), 0);
  EXPECT_EQ(xpthread_getspecific(0x80000007u), &value);
  xpthread_setspecific_private(0x80000007u, nullptr);
}

TEST(XpThreadKeys, AValueIsSeenOnlyByTheThreadThatSetIt) {
  int mine = 1, theirs = 2;
  EXPECT_EQ(xpthread_getspecific(0x1234u), nullptr) << "a key no thread ever set reads null";
  void* seenByOther = &mine;
  void* otherAfterSet = nullptr;
  std::thread([&] {
    xpthread_setspecific(0x1234u, &theirs);
    otherAfterSet = xpthread_getspecific(0x1234u);
  }).join();
  EXPECT_EQ(otherAfterSet, &theirs);
  EXPECT_EQ(xpthread_getspecific(0x1234u), nullptr) << "set on another thread only";
  EXPECT_EQ(xpthread_setspecific(0x1234u, &mine), 0);
  std::thread([&] { seenByOther = xpthread_getspecific(0x1234u); }).join();
  EXPECT_EQ(seenByOther, nullptr);
  EXPECT_EQ(xpthread_getspecific(0x1234u), &mine);
  xpthread_setspecific(0x1234u, nullptr);
}

TEST(XpThreadKeys, NameIsStoredAsTheCallersPointer) {
  static const char kName[] = "sdk_task_network";
  EXPECT_EQ(xpthread_setname(kName), 0);
  EXPECT_EQ(xpthread_getname(), kName);
  xpthread_setname(nullptr);
  EXPECT_EQ(xpthread_getname(), nullptr);
}

// Fills the process-wide table, which never gives a key back, so it runs in a process of its own;
// the layer's own keys are taken first.
TEST(XpThreadKeys, TheKeyPastSixtyFourFailsWith12WhileEarlierKeysKeepWorking) {
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& f) {
    for (unsigned int reserved : {kXpKeyThreadName, kXpKeyThreadRecord, kXpKeyCurrentTask}) {
      f.Check(xpthread_setspecific_private(reserved, xpthread_getspecific(reserved)) == 0, "reserved key");
    }
    std::vector<int> values(kXpThreadKeyCapacity);
    std::vector<unsigned int> taken;
    int refused = 0;
    for (unsigned int i = 0; i < kXpThreadKeyCapacity; ++i) {
      unsigned int key = 5000 + i;
      errno = 0;
      int rc = xpthread_setspecific(key, &values[i]);
      if (rc == 0) {
        taken.push_back(key);
      } else {
        f.Check(rc == kXpErrNoMemory && errno == kXpErrNoMemory, "refusal is 12");
        ++refused;
        break;
      }
    }
    f.Check(refused == 1, "the table must fill before 64 new keys");
    f.Check(taken.size() + 3 <= kXpThreadKeyCapacity, "room for the reserved keys");
    f.Check(xpthread_setspecific(99999u, &values[0]) == kXpErrNoMemory, "full table refuses");
    for (size_t i = 0; i < taken.size(); ++i) {
      f.Check(xpthread_getspecific(taken[i]) == &values[i], "value kept");
      f.Check(xpthread_setspecific(taken[i], nullptr) == 0, "a present key needs no new slot");
    }
  });
}
