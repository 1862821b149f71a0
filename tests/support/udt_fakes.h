// udt_fakes.h: a settable tick source, a packet holder and an owner that captures datagrams and keeps
// the timers the layer asks for, so the reliable-UDP logic runs on simulated time.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "transport/rudp/udt_interface.h"

namespace udt_test {

class FakeTick : public ITickCount {
 public:
  explicit FakeTick(uint64_t start = 100000) : now_(start) {}
  uint64_t GetTickCount() override { return now_; }
  void Set(uint64_t t) { now_ = t; }
  void Advance(uint64_t ms) { now_ += ms; }
  uint64_t now_;
};

// Installs a tick source for one test and removes it afterwards.
class ScopedTick {
 public:
  explicit ScopedTick(ITickCount* src) { SetUDTTickCount(src); }
  ~ScopedTick() { SetUDTTickCount(nullptr); }
};

class TestRawData : public IUDTRawData {
 public:
  TestRawData(const uint8_t* p, uint32_t n) : bytes_(p, p + n) {}
  uint32_t GetSize() override { return static_cast<uint32_t>(bytes_.size()); }
  uint8_t* GetNativeBuf() override { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};

// A packet whose first four bytes carry its sequence number (big-endian), then `size - 4` filler.
inline TestRawData* MakePacket(uint32_t seq, uint32_t size = 40) {
  std::vector<uint8_t> b(size < 4 ? 4 : size, 0xA5);
  b[0] = static_cast<uint8_t>(seq >> 24);
  b[1] = static_cast<uint8_t>(seq >> 16);
  b[2] = static_cast<uint8_t>(seq >> 8);
  b[3] = static_cast<uint8_t>(seq);
  return new TestRawData(b.data(), static_cast<uint32_t>(b.size()));
}

inline uint32_t SeqOf(const std::vector<uint8_t>& d) {
  return d.size() < 4 ? 0 : (uint32_t{d[0]} << 24) | (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
}

struct Sent {
  uint64_t tick;
  uint32_t seq;
  std::vector<uint8_t> bytes;
};

// The owner: captures every datagram with the tick it was sent at and keeps repeating timers.
class FakeOwner : public IUDTSendEventCallBack {
 public:
  explicit FakeOwner(FakeTick& tick) : tick_(tick) {}

  void UDTSendDataToNet(uint8_t* buf, uint32_t len) override {
    sent.push_back(
        Sent{tick_.now_, SeqOf(std::vector<uint8_t>(buf, buf + len)), std::vector<uint8_t>(buf, buf + len)});
    std::free(buf);
  }
  void UDTSetTimer(uint32_t elapseMs, uint32_t timerId) override {
    timers[timerId] = Timer{elapseMs, tick_.now_ + elapseMs};
  }
  void UDTKillTimer(uint32_t timerId) override { timers.erase(timerId); }

  // Moves the clock to `until` one millisecond at a time, firing each due timer in id order.
  void RunUntil(IUDTSend* target, uint64_t until) {
    while (tick_.now_ < until) {
      tick_.Advance(1);
      for (auto it = timers.begin(); it != timers.end();) {
        uint32_t id = it->first;
        Timer& t = it->second;
        ++it;
        if (t.due <= tick_.now_) {
          t.due += t.interval;
          target->UDTOnTimer(id);
        }
      }
    }
  }

  std::vector<uint32_t> SentSeqs() const {
    std::vector<uint32_t> s;
    for (const Sent& x : sent) s.push_back(x.seq);
    return s;
  }
  size_t CountSent(uint32_t seq) const {
    size_t n = 0;
    for (const Sent& x : sent) n += x.seq == seq ? 1 : 0;
    return n;
  }

  struct Timer {
    uint32_t interval;
    uint64_t due;
  };
  std::map<uint32_t, Timer> timers;
  std::vector<Sent> sent;

 private:
  FakeTick& tick_;
};

// A board callback that records what the sender reports.
class RecordingParamCallback : public IUDTParamCallback {
 public:
  void OnSetSkipInfo(uint8_t s, uint32_t l, uint32_t t) override {
    skip = s;
    left = l;
    total = t;
    ++skipCalls;
  }
  void OnSetUnsendDataInTick(uint32_t ms) override { unsentMs = ms; }
  void OnSetLostRateBeforeArq(uint32_t rate, uint32_t, uint32_t, uint32_t) override { lossBeforeArq = rate; }
  void OnSetUDTSendCwnd(uint32_t c) override {
    cwnd = c;
    ++cwndCalls;
  }
  uint8_t skip = 0;
  uint32_t left = 0, total = 0, skipCalls = 0, unsentMs = 0, lossBeforeArq = 0, cwnd = 0, cwndCalls = 0;
};

// Collects the layer's log lines while it is installed.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    SetLogFunction(&LogCapture::Fn);
  }
  ~LogCapture() { SetLogFunction(nullptr); }
  bool Contains(const std::string& text) const {
    for (const std::string& l : lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> v;
    return v;
  }

 private:
  static void Fn(UDT_LOG_LEVEL, const char*, const char*, int, const char*, const char* fmt, va_list args) {
    char buf[1024];
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    lines().push_back(buf);
  }
};

}  // namespace udt_test
