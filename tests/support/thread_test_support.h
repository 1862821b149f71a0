// thread_test_support.h: a clock tests move by hand, a latch with a generous upper bound, and a
// recorder of calls that can be queued as bound calls.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/call/scope_call.h"
#include "foundation/obj/ref_count.h"
#include "foundation/sys/tick_source.h"

namespace kyz_test {

// A millisecond clock that only moves when the test moves it.
class FakeClock {
 public:
  explicit FakeClock(uint64_t start = 1000) : m_now(start) {}
  nskyz::av::TickSource Source() { return nskyz::av::TickSource{&FakeClock::Read, this}; }
  uint64_t Now() const { return m_now.load(); }
  void Advance(uint64_t ms) { m_now.fetch_add(ms); }
  void Set(uint64_t ms) { m_now.store(ms); }

 private:
  static uint64_t Read(void* self) { return static_cast<FakeClock*>(self)->Now(); }
  std::atomic<uint64_t> m_now;
};

// Waits are bounded only to turn a hang into a failure; passing tests never come near the bound.
constexpr std::chrono::seconds kGenerousWait{20};

class Latch {
 public:
  explicit Latch(int count = 1) : m_count(count) {}
  void CountDown() {
    std::lock_guard<std::mutex> g(m_mu);
    if (m_count > 0 && --m_count == 0) m_cv.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> g(m_mu);
    return m_cv.wait_for(g, kGenerousWait, [&] { return m_count == 0; });
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_count == 0;
  }

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  int m_count;
};

// A counted call argument carrying a function; Fn::Run is the member function bound calls invoke.
class Fn : public nskyz::av::CRefCountSafe {
 public:
  explicit Fn(std::function<uint32_t()> f) : m_f(std::move(f)) {}
  uint32_t Run(nskyz::av::CRefCountSafe*) { return m_f(); }

 private:
  std::function<uint32_t()> m_f;
};

// A bound call that runs f; the call holds the only reference on its target.
nskyz::av::CScopeCall MakeCall(std::function<uint32_t()> f);
inline nskyz::av::CScopeCall MakeVoidCall(std::function<void()> f) {
  return MakeCall([f = std::move(f)] {
    f();
    return 0u;
  });
}

// A thread-safe ordered log of integers.
class Journal {
 public:
  void Add(int v) {
    std::lock_guard<std::mutex> g(m_mu);
    m_items.push_back(v);
  }
  std::vector<int> Items() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_items;
  }
  size_t Size() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_items.size();
  }

 private:
  std::mutex m_mu;
  std::vector<int> m_items;
};

}  // namespace kyz_test
