// The re-entrant read side of CXPLockRW.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/sys/xp_lock_rw.h"

TEST(XpLockRW, NestedReadLockOnOneThreadIsCountedAndReleasedByTheOutermostUnlock) {
  nskyz::av::CXPLockRW lock;
  EXPECT_FALSE(lock.IsNeedUnLock()) << "not a holder";
  lock.LockRD();
  lock.LockRD();  // nested: counted, never blocks
  lock.LockRD();
  std::atomic<bool> otherHolds{false};
  std::thread other([&] {
    // The query changes state: IsLocked(false) answers false but also records the calling thread,
    // so IsNeedUnLock turns true without a LockRD. With these two lines swapped the IsNeedUnLock
    // check would fail.
    EXPECT_FALSE(lock.IsLocked(false)) << "another thread is not a holder";
    EXPECT_TRUE(lock.IsNeedUnLock()) << "IsLocked recorded it with count 1";
    lock.LockRD();  // readers share
    otherHolds = true;
    lock.Unlock();
  });
  other.join();
  EXPECT_TRUE(otherHolds);
  lock.Unlock();
  lock.Unlock();
  // Three LockRD calls less two unlocks leave a count of 1.
  EXPECT_TRUE(lock.IsLocked(false)) << "still held after two of three unlocks";
  lock.Unlock();
  EXPECT_FALSE(lock.IsLocked(false)) << "released by the outermost unlock (and now recorded again)";
  EXPECT_TRUE(lock.IsNeedUnLock());
}
