// The thinned log line: due for the first event and then every nth, counted exactly when several
// threads report at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/log/log_every.h"

namespace {

using nskyz::av::LogEvery;

TEST(LogEvery, TheFirstAndThenEveryNthEventAreDue) {
  LogEvery every(3);
  std::vector<uint32_t> due;
  for (uint32_t i = 1; i <= 10; ++i) {
    if (every.Due()) due.push_back(every.Count());
  }
  EXPECT_EQ(due, (std::vector<uint32_t>{1, 4, 7, 10}));
  LogEvery always(0);  // no thinning rather than a division by zero
  EXPECT_TRUE(always.Due());
  EXPECT_TRUE(always.Due());
}

TEST(LogEvery, EventsFromManyThreadsAreCountedOnce) {
  LogEvery every(100);
  std::atomic<int> due{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2500; ++i) {
        if (every.Due()) due.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(every.Count(), 10000u);
  EXPECT_EQ(due.load(), 100);
}

}  // namespace
