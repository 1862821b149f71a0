/*
 * Drives CXPThreadModelBase through a subclass that records what its Process gets. Write hands
 * inputs over from the test thread; the worker's thread runs Process, which appends to lists under
 * a mutex and signals, and the test waits for a count before it looks at the lists. Holding the
 * worker inside its first Process makes later inputs pile up, which shows which of them the worker
 * keeps. The other tests cover the two-buffer layout and the order of Start, Stop and Write.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "transport/binary/bi_buffer.h"
#include "transport/worker/xp_thread_model_base.h"

namespace {

using nskyz::av::CBIBuffer;
using nskyz::av::CXPThreadModelBase;

constexpr auto kGenerousWait = std::chrono::seconds(20);

// Records each input; the first one can be held until the test lets it go.
class Recorder : public CXPThreadModelBase {
 public:
  Recorder() : CXPThreadModelBase("recorder") {}
  // Stops the worker while the mutex and the lists still exist; the base class's destructor runs
  // after they are gone.
  ~Recorder() override { Stop(); }

  // Belongs before the first Write, while no Process call is reading the flag.
  void HoldFirst() { m_hold = true; }
  void ReleaseFirst() {
    std::lock_guard<std::mutex> g(m_mu);
    m_hold = false;
    m_cv.notify_all();
  }
  // n counts the inputs since construction, not since the last wait. busy is read under the same
  // lock, so it tells whether the worker was still held when the count was reached.
  bool WaitFor(size_t n, bool* busy = nullptr) {
    std::unique_lock<std::mutex> g(m_mu);
    const bool ok = m_cv.wait_for(g, kGenerousWait, [&] { return m_seen.size() >= n; });
    if (busy) *busy = m_inFirst;
    return ok;
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_seen;
  }
  std::vector<uint64_t> Users() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_users;
  }

 protected:
  void Process(const unsigned char* data, uint32_t length, int flag, uint64_t user) override {
    std::unique_lock<std::mutex> g(m_mu);
    EXPECT_EQ(flag, 0);
    m_seen.emplace_back(reinterpret_cast<const char*>(data), length);
    m_users.push_back(user);
    m_inFirst = m_seen.size() == 1 && m_hold;
    m_cv.notify_all();
    // Waiting releases the mutex, so the test can read the lists while the worker is held. Without
    // a hold, or from the second input on, the condition is true at once.
    m_cv.wait_for(g, kGenerousWait, [&] { return !m_hold || m_seen.size() > 1; });
    m_inFirst = false;
  }

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_hold = false;
  bool m_inFirst = false;
  std::vector<std::string> m_seen;
  std::vector<uint64_t> m_users;
};

bool WriteText(CXPThreadModelBase& t, const char* s, uint64_t user) {
  return t.Write(reinterpret_cast<const unsigned char*>(s), static_cast<uint32_t>(std::strlen(s)), user);
}

TEST(BufferedWorker, FiveInputsWrittenWhileBusyKeepTheLastThreeInOrder) {
  Recorder r;
  ASSERT_TRUE(r.Start(7, 8));
  r.HoldFirst();
  ASSERT_TRUE(WriteText(r, "busy", 100));
  bool busy = false;
  // The five writes must not start before the worker has taken the first input; otherwise that
  // input would still be queued and could be dropped with the others.
  ASSERT_TRUE(r.WaitFor(1, &busy));
  ASSERT_TRUE(busy);
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(WriteText(r, std::to_string(i).c_str(), 100 + i));
  r.ReleaseFirst();
  // Four inputs arrive: the held one and the last three. 1 and 2 were displaced, and the user
  // values 103 to 105 show that each stayed with its own input.
  ASSERT_TRUE(r.WaitFor(4));
  ASSERT_TRUE(r.Stop());
  EXPECT_EQ(r.Seen(), (std::vector<std::string>{"busy", "3", "4", "5"}));
  EXPECT_EQ(r.Users(), (std::vector<uint64_t>{100, 103, 104, 105}));
}

TEST(BufferedWorker, TwoBufferWritePrefixesTheSecondBuffersLength) {
  Recorder r;
  ASSERT_TRUE(r.Start(0, 0));
  CBIBuffer first, second;
  first.CopyFrom(reinterpret_cast<const unsigned char*>("HELLO"), 5);
  second.CopyFrom(reinterpret_cast<const unsigned char*>("abc"), 3);
  ASSERT_TRUE(r.Write(first, second, 9));
  ASSERT_TRUE(r.WaitFor(1));
  const std::string got = r.Seen()[0];
  // 4 bytes of length, 3 of the second buffer and 5 of the first make 12. The prefix is in the
  // host's byte order, and the second buffer comes before the first.
  ASSERT_EQ(got.size(), 12u);
  uint32_t prefix = 0;
  std::memcpy(&prefix, got.data(), 4);
  EXPECT_EQ(prefix, 3u);
  EXPECT_EQ(got.substr(4), "abcHELLO");
  CBIBuffer empty;
  EXPECT_FALSE(r.Write(empty, second, 1)) << "the first buffer must hold data";
}

TEST(BufferedWorker, StartStopAndRefusedInputs) {
  Recorder r;
  EXPECT_TRUE(r.Stop()) << "never started";
  EXPECT_FALSE(r.Write(nullptr, 3, 0));
  EXPECT_FALSE(r.Write(reinterpret_cast<const unsigned char*>("x"), 0, 0));
  ASSERT_TRUE(WriteText(r, "before start", 1));  // stored, then discarded by Start
  EXPECT_TRUE(r.ForceTimeOut());
  ASSERT_TRUE(r.Start(1, 2));
  ASSERT_TRUE(r.Start(1, 2)) << "a second Start is accepted and starts nothing";
  ASSERT_TRUE(WriteText(r, "after", 2));
  ASSERT_TRUE(r.WaitFor(1));
  EXPECT_TRUE(r.ForceTimeOut());
  ASSERT_TRUE(r.Stop());
  EXPECT_EQ(r.Seen(), (std::vector<std::string>{"after"}));
  ASSERT_TRUE(r.Start(3, 4)) << "a stopped worker starts again";
  ASSERT_TRUE(WriteText(r, "again", 3));
  // The input from the first run still counts, so the restarted worker's first input is number
  // two.
  ASSERT_TRUE(r.WaitFor(2));
  EXPECT_EQ(r.Seen().back(), "again");
}

}  // namespace
