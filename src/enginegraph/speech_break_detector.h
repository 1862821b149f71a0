// speech_break_detector.h: the engine graph's speech-break detector. A thread of its own rates the
// playout of every remote talker from its channel's jitter node (severe break, minor break or
// none), sums the ratings per talker, and every 20 evaluations of the first channel hands out one
// record per talker (at most 40). It wakes when the render path signals its semaphore, at the
// latest every 200 ms.
// What it rates (SpeechBreakSample) it reads from the jitter node's two speech-break records
// (nodes/jitter/jitter.h), whose fields carry other names there than here; the
// graph's reading is SampleOf's. A test may hand it a source of its own.
// Threads: Start and Stop run on the engine's control thread (Stop joins the thread); the
// evaluation runs on the detector's thread under the output lock; CopyOutput may be called from
// any thread. The per-channel state belongs to the detector's thread, and to Clear while it is
// stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "enginegraph/engine_types.h"
#include "enginegraph/fw_dec_channel.h"
#include "engineos/pyxo_sys_semaphore.h"
#include "engineos/sys_lock.h"
#include "engineos/sys_thread.h"

namespace PX {

// One channel's inputs to one evaluation.
struct SpeechBreakSample {
  uint64_t uid;          // the remote user; 0: not rated
  uint32_t nLost;        // lost count
  uint32_t nCount;       // g
  float fRate1;          // f1
  float fRate2;          // f2
  int32_t nSecond;       // b
  uint32_t nDelay;       // summed and averaged per user
  uint32_t nJitterLast;  // the jitter record's last value
  int32_t nFirst;        // a
  uint32_t nConcealed;   // the concealment record's concealed count
  uint32_t nPlcLast;     // the concealment record's last value
};

// Where the detector reads a channel's sample.
class ISpeechBreakSource {
 public:
  // Fills *out for channel i; false when the channel has no jitter node (not evaluated).
  virtual bool ReadSpeechBreak(int i, CFWDecChannel* channel, SpeechBreakSample* out) = 0;

 protected:
  virtual ~ISpeechBreakSource() = default;
};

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
  static Outcome Rate(const SpeechBreakSample& sample, int16_t* loss, uint32_t* streak);
  // The sample of a jitter node's records: lost = long breaks, g = the buffer's concealment runs,
  // f1 and f2 = the accelerate and pre-emptive totals, b = the buffer's concealed blocks, delay =
  // the buffered ms (delayMs), jitter last value = the received bit rate; a = the decoder's
  // concealment bursts, concealed = its concealed 10 ms units, concealment last value = the sample
  // rate.
  static SpeechBreakSample SampleOf(const STSB_JitterStat& jitter, const St_SB_PlcNum& plc, int delayMs);
  // Where samples come from; null: every channel's jitter node (GetSpeechBreakStat and
  // GetCurrentBufferSizeMs). Set it while the thread does not run.
  void SetSource(ISpeechBreakSource* source) { m_pSource = source; }
  // Evaluations made since construction (any thread).
  uint64_t GetEvaluationCount() const { return m_nEvaluations.load(); }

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
  void AddUserStat(Outcome outcome, const SpeechBreakSample& sample);
  // The channel's sample: 1, 0 when it has no jitter node (not evaluated), -1 when wait is false
  // and its jitter node is busy.
  int Read(int i, CFWDecChannel* channel, SpeechBreakSample* out, bool wait);
  // Output and per-user locks held.
  void HandOut();

  const std::vector<std::unique_ptr<CFWDecChannel>>& m_vChannels;
  CSysThread m_oThread;
  CPYXOSysSemaphore m_oSem;
  std::atomic<bool> m_bAbort{false};
  std::atomic<bool> m_bRunning{false};
  std::atomic<uint64_t> m_nEvaluations{0};
  ISpeechBreakSource* m_pSource = nullptr;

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
