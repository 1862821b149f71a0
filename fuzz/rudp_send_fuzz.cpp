// Drives a reliable-UDP sender with arbitrary packets, acknowledgements (early, late, repeated or
// for numbers never handed over), send parameters and clock steps, its timers fired on a stepped
// clock. Nothing may crash or leak a datagram, and once the clock has run past every queue period
// and give-up time the loss record holds no more entries than packets still waiting to be sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "fuzz_input.h"
#include "transport/rudp/runtime/udt_entry.h"
#include "transport/rudp/sender/dwk_udt_send.h"

namespace {

using kyz_fuzz::Raw;
using kyz_fuzz::Reader;
using kyz_fuzz::Tick;

class Owner : public IUDTSendEventCallBack {
 public:
  explicit Owner(Tick& tick) : tick_(tick) {}
  void UDTSendDataToNet(uint8_t* buf, uint32_t len) override {
    if (!buf || len == 0) __builtin_trap();
    std::free(buf);
  }
  void UDTSetTimer(uint32_t elapseMs, uint32_t timerId) override {
    timers_[timerId] = Timer{elapseMs ? elapseMs : 1, tick_.now + elapseMs};
  }
  void UDTKillTimer(uint32_t timerId) override { timers_.erase(timerId); }

  // Moves the clock by `ms` in steps of `step`, firing each due timer once per step.
  void Run(IUDTSend* s, uint64_t ms, uint64_t step) {
    for (uint64_t done = 0; done < ms; done += step) {
      tick_.now += step;
      for (auto it = timers_.begin(); it != timers_.end();) {
        const uint32_t id = it->first;
        Timer& t = it->second;
        ++it;  // a timer callback may kill a timer, never this iterator's
        if (t.due <= tick_.now) {
          t.due = tick_.now + t.interval;
          s->UDTOnTimer(id);
        }
      }
    }
  }

 private:
  struct Timer {
    uint32_t interval;
    uint64_t due;
  };
  Tick& tick_;
  std::map<uint32_t, Timer> timers_;
};

// Periods the fuzzer may set are kept below this, so that the final run stays short.
constexpr uint16_t kLongestPeriodMs = 8000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tick tick;
  tick.now = 0xFFFF0000u;  // the 32-bit tick wraps during the run
  SetUDTTickCount(&tick);
  Owner owner(tick);
  IUDTSend* face = nullptr;
  if (CreateUDTSend(&face, &owner) != 1 || !face) std::abort();
  auto* sender = static_cast<CDWKUdtSend*>(face);
  sender->Start();
  Reader r{data, size};
  uint32_t seqBase = 1;
  while (r.n) {
    const uint8_t op = r.U8();
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {  // one packet
        seqBase += r.U8() % 4;
        const uint32_t seq = (op & 0x80) ? r.U32() : seqBase;
        const uint8_t sub = (op & 0x40) ? r.U8() : static_cast<uint8_t>(1 + r.U8() % 2);
        const uint8_t filler[64] = {};
        auto* raw = new Raw(filler, 1 + r.U8() % 64);
        sender->UDTSaveRawData((op & 0x20) ? nullptr : raw, raw->GetSize(), seq, sub);
        raw->Release();
        break;
      }
      case 3: {  // acknowledgements, of numbers near the newest or of any number
        uint32_t seqs[16];
        const uint16_t count = r.U8() % 17;
        for (uint16_t i = 0; i < count; ++i) seqs[i] = (op & 0x80) ? r.U32() : seqBase - r.U8() % 32;
        sender->UDTRecvACK(count ? seqs : nullptr, count);
        break;
      }
      case 4: {  // parameters
        tagUDTSendParams p;
        p.wQueuePeriod = r.U16() % kLongestPeriodMs;
        p.wResendMin = r.U16();
        p.wResendMax = r.U16();
        p.wRTTDelta = r.U16();
        p.wMaxResendCnt = r.U8();
        p.wTimerResendCnt = r.U8();
        p.wCalcSendLossTime = r.U16() % kLongestPeriodMs;
        p.bCongestion = r.U8() & 1;
        p.CwndLossRate = r.U16();
        p.CwndLossRateAfterUDT = r.U16();
        p.CwndDownFactor = r.U8();
        p.SetCwndUpTable(r.U32());
        p.CwndMin = r.U8();
        p.minCwndMax = r.U8();
        p.RTOFactor = r.U8();
        p.CongestinLen = r.U16() % kLongestPeriodMs;
        p.Mode = r.U8();
        sender->UDTSetSendParams(p);
        break;
      }
      case 5:  // time passes
        owner.Run(sender, r.U16() % 3000, 1);
        break;
      case 6:
        sender->UDTSetResendTimeByRTT(r.U16());
        sender->UDTEnableResend(r.U8() & 1);
        if (op & 0x80) sender->UDTEnableCongestion(r.U8() & 1);
        break;
      case 7: {
        uint32_t rate, total, acked, flag;
        sender->UDTCalcSendLoss(rate, total, acked, flag);
        if (rate > 10000 || acked > total) __builtin_trap();
        sender->CheckOverBuffer();
        break;
      }
    }
  }
  // Past every queue period, give-up time and loss computation: what is left in the loss record is
  // only what still waits in the send buffer.
  owner.Run(sender, 2ull * (3ull * kLongestPeriodMs + 3000), 10);
  if (sender->GetLossRecordSize() > sender->GetSendBufferSize()) __builtin_trap();
  DestroyUDTSend(face);
  SetUDTTickCount(nullptr);
  return 0;
}
