/*
 * Each stream call moves its datagram, and those still waiting from earlier calls, through a chain
 * of queues: the throttle queue when a rate is set, then the delay queue, then the ready queue,
 * which is handed to the delegate. No timer drives the queues, so a waiting datagram moves on only
 * when another stream call comes, which may be one of length 0. The drop rules run once per
 * datagram, just before it would enter the delay queue. The emulation lock is held through the
 * whole call, and the delegate pointer's own lock is taken inside it.
 */
#include "signalling/netemu/net_emulation.h"

#include <sys/time.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "foundation/sys/xp_rand.h"

namespace nskyz {
namespace av {

namespace {

// A token count after a signed change: negative becomes 0, and at most `limit`.
uint32_t Clamp(int64_t value, uint64_t limit) {
  // With a limit of 1000, -5 becomes 0 and 1500 becomes 1000. The cast back to 32 bits loses
  // nothing as long as the limit itself fits, which holds for both uses in Throttle.
  if (value <= 0) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(value), limit));
}

}  // namespace

uint64_t getTick() {
  timeval now{};
  gettimeofday(&now, nullptr);
  const time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  // 01:02:03.456 gives 3723 seconds and so 3723456.
  const uint64_t secondsOfDay =
      static_cast<uint64_t>(local.tm_hour) * 3600 + static_cast<uint64_t>(local.tm_min) * 60 + local.tm_sec;
  return secondsOfDay * 1000 + static_cast<uint64_t>(now.tv_usec) / 1000;
}

void INetEmulation::SetDelegate(INetEmulationDelegate* delegate) {
  nskyz::av::CXPLockGuard g(m_baseLock);
  m_pDelegate = delegate;
}

// The base lock is released before the caller uses the pointer. What keeps the delegate in place
// during a hand-out is the emulation lock, which HandOut holds and CNetEmulation::SetDelegate has
// to wait for.
INetEmulationDelegate* INetEmulation::Delegate() {
  nskyz::av::CXPLockGuard g(m_baseLock);
  return m_pDelegate;
}

INetEmulation* INetEmulation::CreateInstance() { return new CNetEmulation(); }

CNetEmulation::CNetEmulation() = default;

CNetEmulation::~CNetEmulation() = default;

void CNetEmulation::SetClocks(TickSource monotonic, TickSource timeOfDay) {
  nskyz::av::CXPLockGuard g(m_lock);
  m_monotonic = monotonic;
  m_timeOfDay = timeOfDay;
}

uint64_t CNetEmulation::TimeOfDay() const { return m_timeOfDay.fn ? m_timeOfDay.Now() : getTick(); }

uint32_t CNetEmulation::Random() {
  // Two draws of the layer's generator: 30 random bits, enough for any jitter range in ms.
  return (static_cast<uint32_t>(xp_rand()) << 15) | static_cast<uint32_t>(xp_rand());
}

void CNetEmulation::SetNetParameter(NetParameter parameter) {
  nskyz::av::CXPLockGuard g(m_lock);
  parameter.dwRandomDrop = std::min(parameter.dwRandomDrop, kMaxRandomDrop);
  // 22 bits shifted by 7 need 29, so the product fits 32 bits. A throttle of 8 becomes 1024 bytes
  // per second, and GetBandWidth shifts it back to 8. Datagrams already in the delay queue keep
  // the due time they were given under the earlier values.
  m_dwBytesPerSecond = (parameter.dwThrottle & kThrottleMask) << kThrottleShift;
  parameter.dwThrottle = m_dwBytesPerSecond;
  m_param = std::move(parameter);
}

uint32_t CNetEmulation::GetBandWidth() {
  nskyz::av::CXPLockGuard g(m_lock);
  return (m_dwBytesPerSecond >> kThrottleShift) & kThrottleMask;
}

uint32_t CNetEmulation::GetDropRate() {
  nskyz::av::CXPLockGuard g(m_lock);
  return m_param.dwRandomDrop;
}

void CNetEmulation::SetDelegate(INetEmulationDelegate* delegate) {
  // Under the emulation lock too: a stream call handing out datagrams finishes before the old
  // delegate is let go.
  nskyz::av::CXPLockGuard g(m_lock);
  // The lock order is emulation lock, then base lock, the same as in HandOut; taking them the
  // other way round could deadlock.
  INetEmulation::SetDelegate(delegate);
}

uint32_t CNetEmulation::ThrottleQueueLength() {
  nskyz::av::CXPLockGuard g(m_lock);
  return static_cast<uint32_t>(m_throttleQueue.size());
}

uint32_t CNetEmulation::DelayQueueLength() {
  nskyz::av::CXPLockGuard g(m_lock);
  return static_cast<uint32_t>(m_delayQueue.size());
}

// Waiting datagrams are discarded without reaching the delegate. The parameters, the clocks and
// the delegate stay as they are.
void CNetEmulation::Reset() {
  nskyz::av::CXPLockGuard g(m_lock);
  m_throttleQueue.clear();
  m_delayQueue.clear();
  m_readyQueue.clear();
  m_dwBucket = 0;
  m_dwAllowance = 0;
  m_dwBucketLimit = kBucketLimitBytes;
  m_dwQueueLimit = kThrottleQueueLimit;
  m_ddwLastUpdate = 0;
  m_ddwLastSend = 0;
  m_dwCycleCounter = 0;
  m_dwPacketCounter = 0;
  m_dwCarriedAllowance = 0;
}

int CNetEmulation::SendStream(unsigned char* data, unsigned int length) {
  return HandOut(data, length, true);
}

int CNetEmulation::RecvStream(unsigned char* data, unsigned int length) {
  return HandOut(data, length, false);
}

int CNetEmulation::HandOut(unsigned char* data, unsigned int length, bool send) {
  nskyz::av::CXPLockGuard g(m_lock);
  PackageOperation(data, length);
  INetEmulationDelegate* delegate = Delegate();
  if (delegate == nullptr) return 1;  // the ready datagrams wait, and the next call discards them
  for (CScopePtr<tagSendMaps>& record : m_readyQueue) {
    const uint32_t size = record->data.GetSize();
    // An empty record comes from a call that only moves the queues on; it is not delivered.
    if (size == 0) continue;
    uint8_t* block = record->data.Detach();
    // The direction is that of the current call, whichever call queued the datagram.
    if (send) {
      delegate->SendDataEx(block, size);
    } else {
      delegate->RecvDataEx(block, size);
    }
  }
  m_readyQueue.clear();
  return 1;
}

void CNetEmulation::PackageOperation(const unsigned char* data, unsigned int length) {
  ++m_dwPacketCounter;
  if (length == 0 && m_throttleQueue.empty() && m_delayQueue.empty()) return;
  CScopePtr<tagSendMaps> record;
  record.Attach(new tagSendMaps());
  if (length != 0 && data != nullptr) record->data.CopyFrom(data, length);
  record->dwEnqueueTime = static_cast<uint32_t>(Now());
  record->dwSeq = m_dwPacketCounter;
  // With a rate set, the drop rules wait until the datagram leaves the throttle queue; without one
  // they run here.
  if (m_dwBytesPerSecond != 0) {
    Throttle(std::move(record));
  } else if (!CanDropPackage()) {
    Delay(std::move(record));
  }
  m_readyQueue.clear();
  const uint64_t now = Now();
  // The whole list is scanned because jitter breaks the order of due times: a datagram queued at 0
  // may be due at 140 and one queued at 10 already at 110. Those released by the same scan keep
  // their queue order.
  for (auto it = m_delayQueue.begin(); it != m_delayQueue.end();) {
    if ((*it)->ddwDueTime > now) {
      ++it;
      continue;
    }
    (*it)->dwReleaseTime = static_cast<uint32_t>(now);
    m_readyQueue.push_back(std::move(*it));
    it = m_delayQueue.erase(it);
  }
}

void CNetEmulation::Delay(CScopePtr<tagSendMaps> record) {
  // With delay and jitter both 0 the due time is the current tick, so the scan in PackageOperation
  // releases the record within the same call.
  record->ddwDueTime = Now() + CalRealTimeDelay();
  m_delayQueue.push_back(std::move(record));
}

void CNetEmulation::Throttle(CScopePtr<tagSendMaps> record) {
  // When the queue is full the new datagram is lost, not the oldest. The rest still runs, so the
  // call can drain the queue.
  if (m_throttleQueue.size() < m_dwQueueLimit) m_throttleQueue.push_back(std::move(record));
  if (m_ddwLastUpdate == 0) m_ddwLastUpdate = m_ddwLastSend = TimeOfDay();
  const int64_t t = static_cast<int64_t>(TimeOfDay());
  // The time of day falls back at midnight (and when the clock is set back): that counts as no
  // time passed. Measured from the old times, the allowance would stay 0 until the time of day
  // caught up with the last send again, about a day later; unsigned, it would wrap into a burst.
  if (t < static_cast<int64_t>(m_ddwLastUpdate)) m_ddwLastUpdate = static_cast<uint64_t>(t);
  if (t < static_cast<int64_t>(m_ddwLastSend)) m_ddwLastSend = static_cast<uint64_t>(t);
  const int64_t rate = m_dwBytesPerSecond;
  // The bucket gathers tokens, one per byte, from call to call: at 1024 bytes per second, 500 ms
  // add 512. The 64-bit arithmetic has room for a whole day at the highest rate.
  m_dwBucket =
      Clamp(int64_t{m_dwBucket} + (t - static_cast<int64_t>(m_ddwLastUpdate)) * rate / 1000, m_dwBucketLimit);
  // The allowance is worked out afresh on each call, from the time since the last send plus what
  // that send left over, and never exceeds the bucket.
  m_dwAllowance = Clamp(
      int64_t{m_dwCarriedAllowance} + (t - static_cast<int64_t>(m_ddwLastSend)) * rate / 1000, m_dwBucket);
  while (!m_throttleQueue.empty()) {
    const uint32_t size = m_throttleQueue.front()->data.GetSize();
    // Both counts must be greater than the size: 512 tokens hold back a datagram of 512 bytes but
    // let one of 500 go, leaving 12. A front datagram that does not fit also holds back those
    // behind it, which keeps the order.
    if (m_dwBucket <= size || m_dwAllowance <= size) break;
    m_dwBucket -= size;
    m_dwAllowance -= size;
    m_dwCarriedAllowance = m_dwAllowance;
    CScopePtr<tagSendMaps> front = std::move(m_throttleQueue.front());
    m_throttleQueue.pop_front();
    // A dropped datagram has used its share of the bucket all the same.
    if (!CanDropPackage()) Delay(std::move(front));
    // A leftover allowance is carried only while datagrams are still waiting.
    if (m_throttleQueue.empty()) m_dwCarriedAllowance = 0;
    m_ddwLastSend = TimeOfDay();
  }
  m_ddwLastUpdate = TimeOfDay();
}

bool CNetEmulation::CanDropPackage() {
  // The cycle rule runs for every datagram while a cycle is set, whatever the random rule decides,
  // so that its count stays in step.
  bool drop = m_param.dwIntervalNum != 0 ? CanDropByConsecutiveRule() : false;
  if (m_param.dwRandomDrop != 0 && CanDropByRandRule()) drop = true;
  return drop;
}

bool CNetEmulation::CanDropByConsecutiveRule() {
  // The counter runs from 1 to the interval, so position 0 or one beyond the interval never
  // matches. With interval 5 and positions 2 and 5, datagrams 2, 5, 7 and 10 are dropped. Since
  // the reset tests for "at least", a shorter interval set in mid-cycle still ends the cycle.
  ++m_dwCycleCounter;
  const bool drop = std::find(m_param.vecDropNum.begin(), m_param.vecDropNum.end(), m_dwCycleCounter) !=
                    m_param.vecDropNum.end();
  if (m_dwCycleCounter >= m_param.dwIntervalNum) m_dwCycleCounter = 0;
  return drop;
}

// The remainder is 0 to 99: a rate of 30 drops on 0 to 29, and a rate of 100 drops everything.
bool CNetEmulation::CanDropByRandRule() { return Random() % 100 < m_param.dwRandomDrop; }

uint32_t CNetEmulation::CalRealTimeDelay() {
  // The test also keeps the remainder below from dividing by zero. Delay 100 with jitter 50 gives
  // 100 to 149 ms.
  if (m_param.dwJitter == 0) return m_param.dwDelay;
  return m_param.dwDelay + Random() % m_param.dwJitter;
}

}  // namespace av
}  // namespace nskyz
