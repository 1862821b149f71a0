// net_emulation.h: CNetEmulation, the impairment emulator: it drops datagrams by a fixed cycle and
// at random, limits the throughput with a token bucket and delays datagrams by a fixed time plus a
// random jitter. Surviving datagrams leave through the delegate on a later stream call, once due:
// a delayed datagram leaves with the first call at or after its due time.
// One emulator serves one direction at a time: both stream operations share its queues.
// Clocks: due, enqueue and release times use a monotonic millisecond tick; the throttle uses the
// local time of day in milliseconds (getTick), which falls back to 0 at midnight; a fall back
// counts as no time passed. Both clocks can be handed in.
// Threads: as INetEmulation; the emulation lock guards everything below and is held while the
// delegate runs.
#pragma once

#include <cstdint>
#include <list>

#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "signalling/netemu/i_net_emulation.h"
#include "transport/binary/bi_buffer.h"
#include "transport/binary/st_obj.h"
#include "transport/command/scope_ptr.h"

namespace nskyz {
namespace av {

// Milliseconds since local midnight: (h x 3600 + m x 60 + s) x 1000 + the current second's ms.
uint64_t getTick();

// One queued datagram.
struct tagSendMaps : tag_pt_obj {
  uint64_t ddwDueTime = 0;  // monotonic ms
  CBIBuffer data;
  uint32_t dwEnqueueTime = 0;  // low 32 bits of the monotonic ms tick
  uint32_t dwReleaseTime = 0;  // set when the datagram becomes ready
  uint32_t dwSeq = 0;
};

class CNetEmulation : public INetEmulation {
 public:
  static constexpr uint32_t kThrottleMask = 0x3FFFFF;
  static constexpr uint32_t kThrottleShift = 7;  // one throttle unit is 128 bytes per second
  static constexpr uint32_t kBucketLimitBytes = 1000000;
  static constexpr uint32_t kThrottleQueueLimit = 20;
  static constexpr uint32_t kMaxRandomDrop = 100;

  CNetEmulation();
  ~CNetEmulation() override;

  // Either clock left empty is the system's (the monotonic tick, getTick).
  void SetClocks(TickSource monotonic, TickSource timeOfDay);

  void SetNetParameter(NetParameter parameter) override;
  int SendStream(unsigned char* data, unsigned int length) override;
  int RecvStream(unsigned char* data, unsigned int length) override;
  uint32_t GetBandWidth() override;
  uint32_t GetDropRate() override;
  void SetDelegate(INetEmulationDelegate* delegate) override;

  // Empties the queues and counters; nothing calls it in the library.
  void Reset();
  // Datagrams waiting for the throughput limit, and for their due time.
  uint32_t ThrottleQueueLength();
  uint32_t DelayQueueLength();

 private:
  using Queue = std::list<CScopePtr<tagSendMaps>>;

  // The steps of one stream call; the emulation lock is held.
  void PackageOperation(const unsigned char* data, unsigned int length) KYZ_REQUIRES(m_lock);
  void Throttle(CScopePtr<tagSendMaps> record) KYZ_REQUIRES(m_lock);
  bool CanDropPackage() KYZ_REQUIRES(m_lock);
  bool CanDropByConsecutiveRule() KYZ_REQUIRES(m_lock);
  bool CanDropByRandRule() KYZ_REQUIRES(m_lock);
  uint32_t CalRealTimeDelay() KYZ_REQUIRES(m_lock);
  void Delay(CScopePtr<tagSendMaps> record) KYZ_REQUIRES(m_lock);
  int HandOut(unsigned char* data, unsigned int length, bool send);
  uint64_t Now() const KYZ_REQUIRES(m_lock) { return m_monotonic.Now(); }
  uint64_t TimeOfDay() const KYZ_REQUIRES(m_lock);
  static uint32_t Random();

  nskyz::av::CXPLock m_lock;                    // the emulation lock: guards every field below
  NetParameter m_param KYZ_GUARDED_BY(m_lock);  // its throttle field holds the limit in bytes per second
  Queue m_throttleQueue KYZ_GUARDED_BY(m_lock);
  Queue m_delayQueue KYZ_GUARDED_BY(m_lock);
  Queue m_readyQueue KYZ_GUARDED_BY(m_lock);
  uint32_t m_dwBytesPerSecond KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwBucket KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwAllowance KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwBucketLimit KYZ_GUARDED_BY(m_lock) = kBucketLimitBytes;
  uint32_t m_dwQueueLimit KYZ_GUARDED_BY(m_lock) = kThrottleQueueLimit;
  uint64_t m_ddwLastUpdate KYZ_GUARDED_BY(m_lock) = 0;  // time of day; 0 = not started
  uint64_t m_ddwLastSend KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwCycleCounter KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwPacketCounter KYZ_GUARDED_BY(m_lock) = 0xFFFFFFFFu;  // the first datagram gets sequence 0
  uint32_t m_dwCarriedAllowance KYZ_GUARDED_BY(m_lock) = 0;
  TickSource m_monotonic KYZ_GUARDED_BY(m_lock);
  TickSource m_timeOfDay KYZ_GUARDED_BY(m_lock);  // empty: getTick
};

}  // namespace av
}  // namespace nskyz
