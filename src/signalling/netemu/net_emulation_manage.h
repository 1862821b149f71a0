// net_emulation_manage.h: CNetEmulationManage, the impairment of one room connection: it reads
// "injury_config.xml" from the local configuration directory once, at construction, applies the
// fixed values or runs the schedule of steps, and routes the datagrams of the configured direction
// through its emulator. Without the file (the normal case) nothing is impaired.
// The schedule starts with the first impaired datagram; step i is in force for its time, the
// schedule repeats, and a step changes only when a datagram passes.
// Threads: IsUseInjury, SendStream and RecvStream may be called from any thread (the network task
// and the engine's sending thread); the schedule has its own lock. Construction, SetClocks and
// destruction belong to the owner before and after that use.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "signalling/netemu/net_emulation.h"
#include "signalling/netemu/net_emulation_config.h"

namespace nskyz {
namespace av {

class CNetEmulationManage {
 public:
  static constexpr const char* kFileName = "injury_config.xml";
  static constexpr size_t kPathBufferBytes = 256;
  enum : uint32_t { kInjuryOff = 0, kInjuryFixed = 1, kInjuryDynamic = 2 };
  enum : uint32_t { kDirectionSend = 0, kDirectionRecv = 1 };

  static CNetEmulationManage* GreateInstance();

  CNetEmulationManage();
  virtual ~CNetEmulationManage();
  CNetEmulationManage(const CNetEmulationManage&) = delete;
  CNetEmulationManage& operator=(const CNetEmulationManage&) = delete;

  // The monotonic clock of the schedule and of the emulator's due times, and the emulator's
  // time-of-day clock (its throttle); an empty clock is the system's.
  void SetClocks(TickSource monotonic, TickSource timeOfDay = TickSource());

  // Reads the file into the values in use; they stay zero when it does not load.
  void SetNetInfo();
  void SetInjuryType();
  void SetNetEmulation();
  bool InitializeDynamic();
  bool IsUseInjury(uint32_t direction);
  int SendStream(uint8_t* data, uint32_t len);
  int RecvStream(uint8_t* data, uint32_t len);
  void UpdateNetInjuryPara();
  void SetEmulationDelegate(INetEmulationDelegate* delegate);

  // What the file gave (zero when it was not loaded).
  const NetInfo& GetNetInfo() const { return m_netInfo; }
  CNetEmulation* GetEmulation() { return m_pEmulation.get(); }

 private:
  std::unique_ptr<CNetEmulation> m_pEmulation;
  std::atomic<uint32_t> m_dwInjuryType{kInjuryOff};
  NetInfo m_netInfo;  // constant after construction
  std::unique_ptr<NetEmulationConfig> m_pConfig;
  nskyz::av::CXPLock m_scheduleLock;  // guards the start tick, the step index and the clock
  uint64_t m_ddwStartTick KYZ_GUARDED_BY(m_scheduleLock) = 0;
  uint32_t m_dwStepIndex KYZ_GUARDED_BY(m_scheduleLock) = 0;
  TickSource m_clock KYZ_GUARDED_BY(m_scheduleLock);  // guarded by m_scheduleLock
};

}  // namespace av
}  // namespace nskyz
