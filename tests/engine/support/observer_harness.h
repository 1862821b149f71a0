// observer_harness.h: a data observer of the test's own for the observer's tests: its tick thread
// runs on a clock the test moves and only counts its ticks, so the test serves the sources itself
// (Tick) when it wants; and probe callbacks that record what the observer hands them and answer as
// the test says.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/observer/pyxo_data_observer.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace kyz_test {

using Fmt = CPYXODataInterface::audio_param;
using Usr = CPYXODataInterface::usr_data;

class TestObserver : public PX::CPYXODataObserver {
 public:
  // The thread must be gone before this part of the object is.
  ~TestObserver() override { Stop(); }
  int TickProc() override {
    m_nTicks.fetch_add(1);
    return m_bServe.load() ? CPYXODataObserver::TickProc() : 0;
  }
  // One tick's work, on the caller's thread.
  void Tick() { CPYXODataObserver::TickProc(); }

  std::atomic<int> m_nTicks{0};
  std::atomic<bool> m_bServe{false};  // whether the thread's ticks serve the sources
};

// A callback's behaviour and what it saw. The callback functions below hand the call to the probe
// in their user data; Cb<N> are distinct functions, as the observer keeps one registration per
// function.
struct Probe {
  std::function<int(int src, char* buf, int* len, Fmt* fmt, Usr* user)> act;
  int calls = 0;
  int lastSrc = -1;
  int lastLen = 0;
  Fmt lastFmt{0, 0, 0};
  Usr lastUser{nullptr, 0, 0};
  std::vector<int16_t> lastFrame;  // as it was on entry

  // Fills the frame with a constant in the given format.
  void Deliver(int16_t value, int rate, int channels, int bytes = -1) {
    act = [=](int, char* buf, int* len, Fmt* fmt, Usr*) {
      const int n = bytes >= 0 ? bytes : rate * channels / 25;
      for (int i = 0; i < n / 2; ++i) memcpy(buf + 2 * i, &value, 2);
      *len = n;
      fmt->nSampleRate = rate;
      fmt->nChannels = channels;
      return 0;
    };
  }
  // Sets every sample it is handed to a constant.
  void Overwrite(int16_t value) {
    act = [=](int, char* buf, int* len, Fmt*, Usr*) {
      for (int i = 0; i < *len / 2; ++i) memcpy(buf + 2 * i, &value, 2);
      return 0;
    };
  }
};

template <int N>
int Cb(int src, char* buf, int* len, Fmt* fmt, Usr* user) {
  Probe* p = static_cast<Probe*>(user->pUserData);
  ++p->calls;
  p->lastSrc = src;
  p->lastLen = *len;
  p->lastFmt = *fmt;
  p->lastUser = *user;
  const int n = *len > 0 ? *len / 2 : 0;
  p->lastFrame.resize(static_cast<size_t>(n));
  if (n > 0) memcpy(p->lastFrame.data(), buf, static_cast<size_t>(n) * 2);
  return p->act ? p->act(src, buf, len, fmt, user) : 0;
}

// A started observer on a frozen clock; the thread's one tick at the start has run (and served
// nothing) by the time the constructor returns. The shared unit and its tick are the device
// layer's (the nodes' tests drive the observer's external audio through them).
class ObserverHarness {
 public:
  ObserverHarness() {
    obs = std::make_unique<TestObserver>();
    obs->Start();
    for (int i = 0; i < 5000 && (obs->m_nTicks.load() < 1 || !obs->IsWaiting()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~ObserverHarness() { obs.reset(); }
  ObserverHarness(const ObserverHarness&) = delete;
  ObserverHarness& operator=(const ObserverHarness&) = delete;

  FakeEngineClock clock;
  EngineLogCapture logs;
  std::unique_ptr<TestObserver> obs;
};

// A frame of n samples at a constant, or 0, 1, 2, ...
inline std::vector<int16_t> Constant(int n, int16_t v) {
  return std::vector<int16_t>(static_cast<size_t>(n), v);
}
inline unsigned char* Bytes(std::vector<int16_t>& v) { return reinterpret_cast<unsigned char*>(v.data()); }

}  // namespace kyz_test
