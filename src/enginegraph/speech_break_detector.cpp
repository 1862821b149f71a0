/*
 * Runs a thread that, at each wake, reads one sample per channel, rates it and adds the result to
 * a per-user sum. When the first channel completes its window, the sums become output records and
 * start again from nothing. CopyOutput returns those records until the next window replaces them.
 * Evaluate holds the output lock throughout and takes the user lock inside it, and code that needs
 * both must keep that order.
 */
#include "enginegraph/speech_break_detector.h"

#include <algorithm>
#include <cstring>

namespace PX {

namespace {

constexpr int kSevereLoss = 4;
constexpr uint32_t kSevereCount = 9;
constexpr float kSevereRate1 = 20.0f;
constexpr float kSevereRate2 = 15.0f;
constexpr uint32_t kMinorCount = 3;
constexpr float kMinorRate1 = 12.0f;
constexpr float kMinorRate2 = 10.0f;
constexpr uint32_t kStreakCount = 8;

}  // namespace

CSpeechBreakDetector::CSpeechBreakDetector(const std::vector<std::unique_ptr<CFWDecChannel>>& channels)
    : m_vChannels(channels) {
  m_vUsers.reserve(kMaxRecords);
}

CSpeechBreakDetector::~CSpeechBreakDetector() { Stop(); }

int CSpeechBreakDetector::ThreadProc(void* self) {
  CSpeechBreakDetector* detector = static_cast<CSpeechBreakDetector*>(self);
  for (;;) {
    detector->m_oSem.Acquire(kWaitMs);
    // A signal and a timeout are treated alike. Testing the flag after the wait lets Stop end the
    // thread without another evaluation.
    if (detector->m_bAbort.load()) break;
    detector->Evaluate();
  }
  return 0;
}

int CSpeechBreakDetector::Start() {
  // Any earlier thread is joined first, so two never share the per-channel state. The flag is
  // cleared afterwards because Stop sets it.
  Stop();
  m_bAbort = false;
  const int r = m_oThread.SysThread_Create(&ThreadProc, this, 0, "SpeechBreakDetect");
  m_bRunning = r == 0;
  return r;
}

void CSpeechBreakDetector::Stop() {
  // The flag must be set before the semaphore is released; otherwise the thread could wake, find
  // it clear and go back to waiting.
  m_bAbort = true;
  m_oSem.Release();
  m_oThread.SysThread_WaitForExit();
  m_bRunning = false;
}

void CSpeechBreakDetector::Clear() {
  memset(m_aEvaluations, 0, sizeof(m_aEvaluations));
  memset(m_aLoss, 0, sizeof(m_aLoss));
  memset(m_aStreak, 0, sizeof(m_aStreak));
  {
    // The inner scope releases the user lock before the output lock is taken. Holding both in this
    // order would be the reverse of Evaluate and could deadlock with it.
    CSysAutoLock hold(&m_oUserLock);
    m_vUsers.clear();
  }
  CSysAutoLock hold(&m_oOutLock);
  memset(m_aOutput, 0, sizeof(m_aOutput));
  m_nOutput = 0;
}

SpeechBreakSample CSpeechBreakDetector::SampleOf(const STSB_JitterStat& jitter, const St_SB_PlcNum& plc,
                                                 int delayMs) {
  SpeechBreakSample s{};
  s.uid = jitter.nUid;
  s.nLost = jitter.nLongBreakCount;
  s.nCount = jitter.nPlcRunCount;
  s.fRate1 = jitter.fAccelerateTotal;
  s.fRate2 = jitter.fPreemptiveTotal;
  s.nSecond = static_cast<int32_t>(jitter.nPlcBlockCount);
  // A negative delay would turn into a huge unsigned number and spoil the user's average, so it
  // counts as 0.
  s.nDelay = static_cast<uint32_t>(std::max(delayMs, 0));
  s.nJitterLast = jitter.nBitRate;
  s.nFirst = static_cast<int32_t>(plc.nBurstCount);
  s.nConcealed = plc.nConcealed10ms;
  s.nPlcLast = plc.nSampleRate;
  return s;
}

CSpeechBreakDetector::Outcome CSpeechBreakDetector::Rate(const SpeechBreakSample& sample, int16_t* loss,
                                                         uint32_t* streak) {
  // Both loss counts are added and cut to 16 bits: 3 lost and 2 concealed give 5, which is above
  // kSevereLoss and severe on its own.
  const int16_t l = static_cast<int16_t>(static_cast<uint16_t>(sample.nLost + sample.nConcealed));
  *loss = l;
  const uint32_t g = sample.nCount;
  if (l > kSevereLoss || g > kSevereCount || sample.fRate1 >= kSevereRate1 || sample.fRate2 >= kSevereRate2) {
    *streak = 0;
    return kSevere;
  }
  if (!(l > 0 || g > kMinorCount || sample.fRate1 >= kMinorRate1 || sample.fRate2 >= kMinorRate2)) {
    *streak = 0;
    return kNone;
  }
  const int32_t a = sample.nFirst;
  const int32_t b = sample.nSecond;
  if (a > 0 || b >= 1) {
    *streak = 0;
    return kSevere;
  }
  // With both values negative the answer is none, but the streak is left as it was, unlike at the
  // other exits.
  if (a < 0 && b < 0) return kNone;
  // Borderline means a loss of exactly 4 or a count of 8 or 9, since higher values have already
  // returned. The first such evaluation is minor and raises the streak to 1; the next ones are
  // severe until another exit resets it.
  if (l == kSevereLoss || g >= kStreakCount) {
    const bool again = *streak >= 1;
    ++*streak;
    return again ? kSevere : kMinor;
  }
  *streak = 0;
  return kMinor;
}

void CSpeechBreakDetector::AddUserStat(Outcome outcome, const SpeechBreakSample& sample) {
  const uint64_t uid = sample.uid;
  // Entries are keyed by user, not channel, so a user heard on two channels adds two evaluations
  // per pass to one sum.
  auto it = std::find_if(m_vUsers.begin(), m_vUsers.end(), [uid](const UserStat& u) { return u.uid == uid; });
  UserStat* u = nullptr;
  if (it != m_vUsers.end()) {
    u = &*it;
  } else {
    // Past the records one window can hand out, further talkers are not followed.
    if (static_cast<int>(m_vUsers.size()) >= kMaxRecords) return;
    m_vUsers.push_back(UserStat{uid, 0, 0, 0, 0, 0, 0});
    u = &m_vUsers.back();
  }
  if (outcome == kSevere) ++u->nSevere;
  if (outcome == kMinor) ++u->nMinor;
  u->nDelaySum += sample.nDelay;
  ++u->nEvaluations;
  u->nJitterLast = sample.nJitterLast;
  u->nPlcLast = sample.nPlcLast;
}

int CSpeechBreakDetector::Read(int i, CFWDecChannel* channel, SpeechBreakSample* out, bool wait) {
  if (m_pSource) return m_pSource->ReadSpeechBreak(i, channel, out) ? 1 : 0;
  CJitter* jitter = channel ? channel->Jitter() : nullptr;
  if (!jitter) return 0;
  // A node without a user rates nothing and its read would change nothing: no lock for it.
  if (jitter->IsSpeechBreakIdle()) {
    *out = SpeechBreakSample{};
    return 1;
  }
  STSB_JitterStat js;
  St_SB_PlcNum plc;
  memset(&js, 0, sizeof(js));
  memset(&plc, 0, sizeof(plc));
  int bufferMs = 0;
  // Any nonzero answer is reported as -1, which makes Evaluate try the channel again in its
  // waiting pass.
  if (jitter->ReadSpeechBreak(&js, &plc, &bufferMs, wait) != 0) return -1;
  *out = SampleOf(js, plc, bufferMs);
  return 1;
}

void CSpeechBreakDetector::HandOut() {
  m_nOutput = static_cast<int>(m_vUsers.size());
  for (int i = 0; i < m_nOutput; ++i) {
    const UserStat& u = m_vUsers[i];
    STSpeechBreakStat& r = m_aOutput[i];
    memset(&r, 0, sizeof(r));
    r.uidLow = static_cast<uint32_t>(u.uid);
    r.uidHigh = static_cast<uint32_t>(u.uid >> 32);
    if (u.nEvaluations < 1 || u.nEvaluations > static_cast<uint32_t>(kWindowEvaluations)) continue;
    // Rates are scaled to a full window, not to percent: 3 severe breaks in 10 evaluations give 6.
    r.nSevereRate = static_cast<uint8_t>(u.nSevere * kWindowEvaluations / u.nEvaluations);
    r.nMinorRate = static_cast<uint8_t>(u.nMinor * kWindowEvaluations / u.nEvaluations);
    r.nAvgDelay = u.nDelaySum / u.nEvaluations;
    r.nJitterLast = u.nJitterLast;
    r.nPlcLast = u.nPlcLast;
  }
  m_vUsers.clear();
}

void CSpeechBreakDetector::Evaluate() {
  CSysAutoLock out(&m_oOutLock);
  // This skips a last evaluation while the thread is being stopped. A direct call after Stop still
  // evaluates, because m_bRunning is false by then.
  if (m_bAbort.load() && m_bRunning.load()) return;
  const int channels = std::min(static_cast<int>(m_vChannels.size()), kMaxChannels);
  if (channels == 0) return;
  ++m_nEvaluations;
  // Every sample is read before any is rated. A jitter node busy with the render path is read
  // after the others instead of being waited for at once: waiting in channel order would follow
  // the render path from node to node.
  SpeechBreakSample samples[kMaxChannels];
  int read[kMaxChannels];
  memset(samples, 0, sizeof(samples));
  for (int i = 0; i < channels; ++i) read[i] = Read(i, m_vChannels[i].get(), &samples[i], false);
  for (int i = 0; i < channels; ++i) {
    if (read[i] < 0) read[i] = Read(i, m_vChannels[i].get(), &samples[i], true);
  }
  for (int i = 0; i < channels; ++i) {
    CFWDecChannel* ch = m_vChannels[i].get();
    const SpeechBreakSample& sample = samples[i];
    if (read[i] <= 0) continue;
    // Channels without a user count too, so the window advances while the first channel's node is
    // idle.
    ++m_aEvaluations[i];
    if (sample.uid != 0) {
      Outcome outcome = kNone;
      if (ch && ch->Jitter() && ch->AutoDec()) {
        outcome = Rate(sample, &m_aLoss[i], &m_aStreak[i]);
      } else {
        // A channel that is not rated still adds its delay and an evaluation without a break,
        // which lowers the user's rates.
        m_aStreak[i] = 0;
      }
      CSysAutoLock users(&m_oUserLock);
      AddUserStat(outcome, sample);
      m_aLoss[i] = 0;
    }
    // This becomes true right after channel 0 is handled, so samples of the later channels in the
    // same pass go into the next window.
    if (m_aEvaluations[0] >= kWindowEvaluations) {
      CSysAutoLock users(&m_oUserLock);
      HandOut();
      m_aEvaluations[0] = 0;
    }
  }
}

int CSpeechBreakDetector::CopyOutput(STSpeechBreakStat* out, int capacity, int* count) {
  if (!out || !count) return -1;
  CSysAutoLock hold(&m_oOutLock);
  // A negative capacity copies nothing and reports 0.
  const int n = std::max(0, std::min(capacity, m_nOutput));
  memcpy(out, m_aOutput, sizeof(STSpeechBreakStat) * n);
  *count = n;
  return 0;
}

}  // namespace PX
