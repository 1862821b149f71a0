// observer_harness.h: a data observer of the test's own for the observer's tests: its tick thread
// runs on a clock the test moves and only counts its ticks, so the test serves the sources itself
// (Tick) when it wants; probe callbacks that record what the observer hands them and answer as the
// test says; and a shared audio unit with a device tick that keep what external audio reaches them.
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

#include "engine/device/audio_unit_generic.h"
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

// The device tick: keeps every frame handed on.
class FakeTick : public PX::CVRTickInterface {
 public:
  struct Frame {
    bool capture;
    int len, rate, channels;
    std::vector<int16_t> samples;
  };
  int ExternalFillCapBuffer(unsigned char* buf, int len, int rate, int channels, int) override {
    return Keep(true, buf, len, rate, channels);
  }
  int ExternalPullRndBuffer(unsigned char* buf, int len, int rate, int channels, int) override {
    return Keep(false, buf, len, rate, channels);
  }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
  }

 private:
  int Keep(bool capture, unsigned char* buf, int len, int rate, int channels) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Frame f{capture, len, rate, channels, std::vector<int16_t>(static_cast<size_t>(len / 2))};
    memcpy(f.samples.data(), buf, static_cast<size_t>(len / 2) * 2);
    m_frames.push_back(f);
    return 0;
  }
  std::mutex m_mutex;
  std::vector<Frame> m_frames;
};

// The shared audio unit with the scene and device formats a test sets.
class FakeAudioUnit : public PX::AudioUnitGeneric {
 public:
  static FakeAudioUnit& Get() {
    static FakeAudioUnit unit;
    return unit;
  }
  static PX::AudioUnitGeneric* Factory() { return &Get(); }
  void Reset() {
    scene = 2;
    capRate = 48000;
    capChannels = 2;
    rndRate = 48000;
    rndChannels = 2;
    tick = std::make_unique<FakeTick>();
  }

  int GetScene() override { return scene; }
  const char* GetMode() override { return "fake"; }
  uint32_t GetIOsubtype() override { return 0; }
  const char* GetTips() override { return ""; }
  int getDevState(PX::DevStat_t*) override { return 0; }
  int SetPlaybackAudioDeviceID(uint32_t) override { return 0; }
  int SetRecordingAudioDeviceID(uint32_t) override { return 0; }
  int AcquireAudioDevice(bool) override { return 0; }
  int GetCapSr() override { return capRate; }
  int GetCapCh() override { return capChannels; }
  int GetRndSr() override { return rndRate; }
  int GetRndCh() override { return rndChannels; }
  PX::CVRTickInterface* GetTickPointer() override { return tick.get(); }

  std::atomic<int> scene{2};
  int capRate = 48000, capChannels = 2, rndRate = 48000, rndChannels = 2;
  std::unique_ptr<FakeTick> tick = std::make_unique<FakeTick>();
};

// A started observer on a frozen clock with the fake unit registered; the thread's one tick at the
// start has run (and served nothing) by the time the constructor returns.
class ObserverHarness {
 public:
  ObserverHarness() {
    FakeAudioUnit::Get().Reset();
    PX::AudioUnitGeneric::RegisterSharedInstance(&FakeAudioUnit::Factory);
    obs = std::make_unique<TestObserver>();
    obs->Start();
    for (int i = 0; i < 5000 && (obs->m_nTicks.load() < 1 || !obs->IsWaiting()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~ObserverHarness() {
    obs.reset();
    PX::AudioUnitGeneric::RegisterSharedInstance(nullptr);
  }
  ObserverHarness(const ObserverHarness&) = delete;
  ObserverHarness& operator=(const ObserverHarness&) = delete;

  FakeAudioUnit& Unit() { return FakeAudioUnit::Get(); }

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
