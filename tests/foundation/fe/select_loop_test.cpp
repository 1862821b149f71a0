/*
 * Drives the descriptor table of the xpfe functions by hand, with socket pairs as descriptors and
 * a fake clock for deadlines. A test registers one end of a pair with a callback, makes it ready
 * or lets time pass, and runs xpfe_loop once per step. The loop's return value, the number of
 * entries that fired, is then compared with what Recorder collected. The last test goes through
 * CFEventPump instead, which owns its table and holds references to the objects it calls.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "foundation/fe/fevent_pump.h"
#include "foundation/fe/xpfe.h"
#include "support/thread_test_support.h"

namespace {

using namespace nskyz::av;  // NOLINT: the xpfe_ names

struct Event {
  long long fd;
  uint32_t events;
};

// Records every callback and release; optionally unsets another descriptor from inside a callback.
struct Recorder {
  static void OnEvent(xpfe* table, long long fd, uint32_t events, void* user) {
    // The table hands back the user pointer given at registration, which is how these static
    // functions reach their Recorder.
    auto* r = static_cast<Recorder*>(user);
    r->events.push_back({fd, events});
    // Naming both events leaves the other entry nothing to watch, so it is removed altogether. The
    // default of -1 switches this off.
    if (r->unsetFromCallback >= 0) xpfe_unset(table, r->unsetFromCallback, kFeRead | kFeWrite);
  }
  static void OnRelease(xpfe*, long long fd, void* user) {
    static_cast<Recorder*>(user)->released.push_back(fd);
  }
  std::vector<Event> events;
  std::vector<long long> released;
  long long unsetFromCallback = -1;
};

class SelectLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    table = xpfe_alloc();
    ASSERT_NE(table, nullptr);
    // Deadlines are measured on the fake clock, so no test has to sleep. The clock is a fixture
    // member and outlives the table, which TearDown frees.
    xpfe_set_ticksource(table, clock.Source());
    for (auto& p : pairs) ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, p), 0);
  }
  void TearDown() override {
    xpfe_free(table);
    for (auto& p : pairs) {
      // A test that closes an end itself sets it to -1, so that a number the system may have
      // handed out again is not closed here.
      if (p[0] >= 0) close(p[0]);
      if (p[1] >= 0) close(p[1]);
    }
  }
  // End 0 of each pair is the one watched; writing to end 1 makes it readable.
  int pairs[3][2];
  kyz_test::FakeClock clock;
  xpfe* table = nullptr;
  Recorder rec;
};

TEST_F(SelectLoop, OneShotReadFiresOnceThenIsRemovedAndReleased) {
  const int fd = pairs[0][0];
  // A time limit of 0 sets no deadline, so the idle loop below fires nothing.
  ASSERT_EQ(xpfe_addonce(table, fd, kFeRead, &Recorder::OnEvent, &rec, 0, &Recorder::OnRelease), 0);
  EXPECT_EQ(xpfe_loop(table), 0) << "nothing to read yet";
  ASSERT_EQ(write(pairs[0][1], "a", 1), 1);
  EXPECT_EQ(xpfe_loop(table), 1);
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].events, kFeRead);
  EXPECT_FALSE(xpfe_is_added(table, fd));
  EXPECT_EQ(rec.released, (std::vector<long long>{fd}));
  EXPECT_EQ(xpfe_loop(table), 0);
}

TEST_F(SelectLoop, PersistentReadFiresOnEveryLoopWhileDataWaits) {
  const int fd = pairs[0][0];
  // The second mask names the events that stay registered after they fire.
  ASSERT_EQ(xpfe_add(table, fd, kFeRead, kFeRead, &Recorder::OnEvent, &rec, &Recorder::OnRelease), 0);
  ASSERT_EQ(write(pairs[0][1], "a", 1), 1);
  // The callback does not read the byte, so the descriptor stays readable and fires again on each
  // pass.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(xpfe_loop(table), 1);
  EXPECT_EQ(rec.events.size(), 3u);
  EXPECT_TRUE(xpfe_is_added(table, fd));
  EXPECT_TRUE(rec.released.empty());
  // Taking away the last watched event removes the entry, and that calls its release function
  // once.
  EXPECT_EQ(xpfe_unset(table, fd, kFeRead), 0);
  EXPECT_EQ(rec.released, (std::vector<long long>{fd}));
}

TEST_F(SelectLoop, OneShotDeadlineFiresOnTheMonotonicClock) {
  const int fd = pairs[0][0];
  ASSERT_EQ(xpfe_addonce(table, fd, kFeRead, &Recorder::OnEvent, &rec, 500, &Recorder::OnRelease), 0);
  // The limit is inclusive: nothing happens at 499, and one more tick reaches 500 and fires.
  clock.Advance(499);
  EXPECT_EQ(xpfe_loop(table), 0);
  clock.Advance(1);
  EXPECT_EQ(xpfe_loop(table), 1);
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].events, kFeTimeout);
  EXPECT_FALSE(xpfe_is_added(table, fd));
  EXPECT_EQ(rec.released.size(), 1u);
}

TEST_F(SelectLoop, DescriptorClosedBehindTheTablesBackReportsErrorWhileOthersWork) {
  const int doomed = pairs[0][0];
  const int healthy = pairs[1][0];
  ASSERT_EQ(xpfe_add(table, doomed, kFeRead, kFeRead, &Recorder::OnEvent, &rec, &Recorder::OnRelease), 0);
  ASSERT_EQ(xpfe_add(table, healthy, kFeRead, kFeRead, &Recorder::OnEvent, &rec, &Recorder::OnRelease), 0);
  // select fails as a whole with EBADF when one descriptor in its set is closed. The loop still
  // has to single out the bad entry and serve the healthy one in the same pass.
  close(doomed);
  pairs[0][0] = -1;
  ASSERT_EQ(write(pairs[1][1], "a", 1), 1);
  EXPECT_EQ(xpfe_loop(table), 2);
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[0].fd, doomed);
  EXPECT_EQ(rec.events[0].events, kFeError);
  EXPECT_EQ(rec.events[1].fd, healthy);
  EXPECT_EQ(rec.events[1].events, kFeRead);
  // An error removes the entry even though its read event was registered as persistent.
  EXPECT_FALSE(xpfe_is_added(table, doomed));
  EXPECT_TRUE(xpfe_is_added(table, healthy));
}

TEST_F(SelectLoop, CallbackThatUnsetsAnotherFiredEntrySkipsIt) {
  // The lower number is also registered first, so number order and registration order both put it
  // ahead in the dispatch.
  const int first = pairs[0][0] < pairs[1][0] ? pairs[0][0] : pairs[1][0];
  const int second = first == pairs[0][0] ? pairs[1][0] : pairs[0][0];
  rec.unsetFromCallback = second;
  ASSERT_EQ(xpfe_addonce(table, first, kFeWrite, &Recorder::OnEvent, &rec, 0, &Recorder::OnRelease), 0);
  ASSERT_EQ(xpfe_addonce(table, second, kFeWrite, &Recorder::OnEvent, &rec, 0, &Recorder::OnRelease), 0);
  EXPECT_EQ(xpfe_loop(table), 2) << "both fired";
  ASSERT_EQ(rec.events.size(), 1u) << "the second was removed before its dispatch";
  EXPECT_EQ(rec.events[0].fd, first);
  EXPECT_EQ(xpfe_fdsize(table), 0u);
}

TEST_F(SelectLoop, RegistrationErrors) {
  const int fd = pairs[0][0];
  // Errors come back as Linux errno values: 22 is EINVAL for an empty mask or a negative
  // descriptor, 17 is EEXIST for a second registration, 9 is EBADF for a number not in the table,
  // and 12 is ENOMEM when it is full.
  EXPECT_EQ(xpfe_add(table, fd, 0, 0, &Recorder::OnEvent, &rec, nullptr), 22);
  EXPECT_EQ(xpfe_addonce(table, fd, 0, &Recorder::OnEvent, &rec, 0, nullptr), 22);
  EXPECT_EQ(xpfe_add(table, -1, kFeRead, 0, &Recorder::OnEvent, &rec, nullptr), 22);
  ASSERT_EQ(xpfe_add(table, fd, kFeRead, 0, &Recorder::OnEvent, &rec, nullptr), 0);
  EXPECT_EQ(xpfe_add(table, fd, kFeWrite, 0, &Recorder::OnEvent, &rec, nullptr), 17);
  EXPECT_EQ(errno, 17);
  EXPECT_EQ(xpfe_set(table, 9999, kFeRead), 9);
  EXPECT_EQ(xpfe_unset(table, 9999, kFeRead), 9);
  // Entries are keyed by number only; the table is full at 64.
  for (long long f = 10000; xpfe_fdsize(table) < kFeMaxDescriptors; ++f) {
    // No loop runs in this test, so these numbers need not belong to open descriptors.
    ASSERT_EQ(xpfe_add(table, f, kFeRead, 0, &Recorder::OnEvent, &rec, nullptr), 0);
  }
  EXPECT_EQ(xpfe_add(table, 20000, kFeRead, 0, &Recorder::OnEvent, &rec, nullptr), 12);
  xpfe_clearup(table);
  EXPECT_EQ(xpfe_fdsize(table), 0u);
  EXPECT_TRUE(rec.released.empty()) << "clear-up calls no release function";
}

TEST_F(SelectLoop, SetAddsEventsAndFiredNonPersistentBitsAreDropped) {
  const int fd = pairs[0][0];
  ASSERT_EQ(xpfe_add(table, fd, kFeRead, kFeRead, &Recorder::OnEvent, &rec, &Recorder::OnRelease), 0);
  // Write is added to the watched events but not to the persistent ones, so it is dropped after
  // firing once.
  ASSERT_EQ(xpfe_set(table, fd, kFeWrite), 0);
  EXPECT_EQ(xpfe_loop(table), 1);
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].events, kFeWrite);
  EXPECT_TRUE(xpfe_is_added(table, fd)) << "read stays watched";
  EXPECT_EQ(xpfe_loop(table), 0) << "write was one-shot";
}

struct Owner : public CRefCountSafe {
  void OnFe(xpfe*, long long fd, uint32_t events) {
    lastFd = fd;
    lastEvents = events;
  }
  // AddRef returns the new count, so with three holders it gives 4, and subtracting one yields 3.
  // The Release restores the count.
  int32_t Count() {
    const int32_t n = AddRef() - 1;
    Release();
    return n;
  }
  long long lastFd = -1;
  uint32_t lastEvents = 0;
};

TEST_F(SelectLoop, EventPumpKeepsItsOwnersAliveWhileRegistered) {
  auto* owner = new Owner();
  {
    // The inner block ends the pump's life before the last count is taken.
    CFEventPump pump;
    ASSERT_TRUE(pump.AddOnce(pairs[0][0], kFeWrite, &Owner::OnFe, owner, 0));
    ASSERT_TRUE(pump.Add(pairs[1][0], kFeRead, kFeRead, &Owner::OnFe, owner));
    EXPECT_FALSE(pump.Add(pairs[1][0], kFeRead, kFeRead, &Owner::OnFe, owner)) << "already registered";
    // One reference belongs to the test and one to each of the two entries; the refused
    // registration added none.
    EXPECT_EQ(owner->Count(), 3);
    // The first socket is writable at once, while the second has no data to read, so one entry
    // fires.
    EXPECT_EQ(xpfe_loop(pump.GetTable()), 1);
    EXPECT_EQ(owner->lastFd, pairs[0][0]);
    EXPECT_EQ(owner->lastEvents, kFeWrite);
    EXPECT_EQ(owner->Count(), 2) << "the one-shot entry let go of its owner";
  }
  EXPECT_EQ(owner->Count(), 1) << "the pump released what was still registered";
  owner->Release();
}

}  // namespace
