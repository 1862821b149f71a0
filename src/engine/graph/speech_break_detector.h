// speech_break_detector.h: the engine graph's speech-break detector. A thread of its own rates the
// playout of every remote talker from its channel's jitter node (severe break, minor break or
// none), sums the ratings per talker, and every 20 evaluations of the first channel hands out one
// record per talker (at most 40). It wakes when the render path signals its semaphore, at the
// latest every 200 ms.
// Threads: Start and Stop run on the engine's control thread (Stop joins the thread); the
// evaluation runs on the detector's thread under the output lock; CopyOutput may be called from
// any thread. The per-channel state belongs to the detector's thread, and to Clear while it is
// stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graph/engine_types.h"
#include "engine/graph/fw_dec_channel.h"
#include "engine/os/pyxo_sys_semaphore.h"
#include "engine/os/sys_lock.h"
#include "engine/os/sys_thread.h"

namespace PX {

class CSpeechBreakDetector {
 public:
  static constexpr int kMaxChannels = 20;
  static constexpr int kMaxRecords = 40;
  static constexpr int kWindowEvaluations = 20;
  static constexpr int kWaitMs = 200;

  enum Outcome { kNone = 0, kMinor = 1, kSevere = 2 };

  explicit CSpeechBreakDetector(const std::vector<std::unique_ptr<CFWDecChannel>>& channels);
  ~CSpeechBreakDetector();
  CSpeechBreakDetector(const CSpeechBreakDetector&) = delete;
  CSpeechBreakDetector& operator=(const CSpeechBreakDetector&) = delete;

  // Starts the thread; its creation result.
  int Start();
  // Ends the thread (nothing when none runs).
  void Stop();
  bool IsRunning() const { return m_bRunning.load(); }
  // Forgets every rating, sum and record. Call while stopped.
  void Clear();
  // One evaluation of every channel (what the thread does each time it wakes).
  void Evaluate();
  // Copies at most capacity records under the output lock; *count the number copied.
  int CopyOutput(STSpeechBreakStat* out, int capacity, int* count);
  CPYXOSysSemaphore* Semaphore() { return &m_oSem; }
  // Guards the output records (and the graph's module report).
  CSysLock* OutputLock() { return &m_oOutLock; }

  // The rating of one evaluation. loss: the channel's 16-bit loss value; streak: its run of
  // borderline breaks.
  static Outcome Rate(const STSB_JitterStat& jitter, const St_SB_PlcNum& plc, int16_t* loss,
                      uint32_t* streak);

 private:
  struct UserStat {
    uint64_t uid;
    uint8_t nSevere;
    uint8_t nMinor;
    uint32_t nDelaySum;
    uint32_t nEvaluations;
    uint32_t nJitterLast;
    uint32_t nPlcLast;
  };

  static int ThreadProc(void* self);
  // Per-user lock held by the caller.
  void AddUserStat(uint64_t uid, Outcome outcome, const STSB_JitterStat& jitter, const St_SB_PlcNum& plc);
  // Output and per-user locks held.
  void HandOut();

  const std::vector<std::unique_ptr<CFWDecChannel>>& m_vChannels;
  CSysThread m_oThread;
  CPYXOSysSemaphore m_oSem;
  std::atomic<bool> m_bAbort{false};
  std::atomic<bool> m_bRunning{false};

  // Per channel, the detector's thread.
  uint16_t m_aEvaluations[kMaxChannels] = {};
  int16_t m_aLoss[kMaxChannels] = {};
  uint32_t m_aStreak[kMaxChannels] = {};

  CSysLock m_oUserLock;            // guards m_vUsers
  std::vector<UserStat> m_vUsers;  // capacity kMaxRecords

  CSysLock m_oOutLock;  // guards the output records
  STSpeechBreakStat m_aOutput[kMaxRecords] = {};
  int m_nOutput = 0;
};

}  // namespace PX
