/*
 * Ties the configuration file to the emulator. The constructor loads the values, publishes the
 * injury type and then configures the emulator, and this order matters because each step uses what
 * the one before it stored. Later stream calls go straight to the emulator, after moving the
 * schedule on when the type is dynamic. They do not check the direction themselves; IsUseInjury
 * answers that for the caller.
 */
#include "signalling/netemu/net_emulation_manage.h"

#include <cstring>

#include "config/local_config_directory.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

CNetEmulationManage* CNetEmulationManage::GreateInstance() { return new CNetEmulationManage(); }

CNetEmulationManage::CNetEmulationManage()
    : m_pEmulation(new CNetEmulation()), m_pConfig(new NetEmulationConfig()) {
  SetNetInfo();
  SetInjuryType();
  SetNetEmulation();
}

CNetEmulationManage::~CNetEmulationManage() { m_pEmulation->SetDelegate(nullptr); }

void CNetEmulationManage::SetClocks(TickSource monotonic, TickSource timeOfDay) {
  {
    nskyz::av::CXPLockGuard g(m_scheduleLock);
    m_clock = monotonic;
  }
  m_pEmulation->SetClocks(monotonic, timeOfDay);
}

void CNetEmulationManage::SetNetInfo() {
  char path[kPathBufferBytes] = {0};
  // The buffer starts zeroed, so if no directory is written its length is 0 and the values stay at
  // their defaults, which means off.
  GetLocalConfigDirectory(path, sizeof path, true);
  const size_t dirLength = strlen(path);
  if (dirLength == 0) return;
  // The name joins the directory inside the same buffer; a directory that leaves no room for it
  // means no file rather than a write past the buffer.
  if (dirLength + strlen(kFileName) + 1 > sizeof path) {
    KYZ_LOGE("NetEmulation: configuration directory of %zu characters leaves no room for %s", dirLength,
             kFileName);
    return;
  }
  memcpy(path + dirLength, kFileName, strlen(kFileName) + 1);
  if (m_pConfig->LoadFromFile(path)) m_pConfig->GetNetInfo(m_netInfo);
}

void CNetEmulationManage::SetInjuryType() { m_dwInjuryType.store(m_netInfo.dwInjuryType); }

void CNetEmulationManage::SetNetEmulation() {
  const uint32_t type = m_dwInjuryType.load();
  if (type == kInjuryFixed) {
    KYZ_LOGE("INFO. NetEmulation FixInjury Enable.");
    m_pEmulation->SetNetParameter(m_netInfo.stValues);
  } else if (type == kInjuryDynamic) {
    KYZ_LOGE("INFO. NetEmulation DynamicInjury Enable.");
    // The first step is applied here because UpdateNetInjuryPara sets parameters only when the
    // step changes. Index 0 exists, since InitializeDynamic returns true only if some step has a
    // positive time.
    if (InitializeDynamic()) m_pEmulation->SetNetParameter(m_netInfo.vecDynamicSteps[0].stValues);
  }
}

bool CNetEmulationManage::InitializeDynamic() {
  nskyz::av::CXPLockGuard g(m_scheduleLock);
  m_ddwStartTick = 0;
  m_dwStepIndex = 0;
  bool anyPositive = false;
  float previous = 0;
  for (size_t i = 0; i < m_netInfo.vecDynamicSteps.size(); ++i) {
    DynamicNetPara& step = m_netInfo.vecDynamicSteps[i];
    // Offsets add up: steps of 3 and 2.5 seconds end at 3000 and 5500 ms.
    const float end = i == 0 ? step.fTime * 1000.0f : step.fTime * 1000.0f + previous;
    // A negative or non-finite time (a file's "-3" or "nan") must not make a wrapped offset.
    step.dwEndOffset = end > 0 && end < 4294967295.0f ? static_cast<uint32_t>(end) : 0;
    previous = static_cast<float>(step.dwEndOffset);
    if (step.fTime > 0) anyPositive = true;
  }
  if (anyPositive) return true;
  // With no steps, or none with a positive time, there is nothing to run, so the type goes to off
  // and IsUseInjury answers false from then on.
  m_dwInjuryType.store(kInjuryOff);
  return false;
}

bool CNetEmulationManage::IsUseInjury(uint32_t direction) {
  return m_dwInjuryType.load() != kInjuryOff && m_netInfo.dwInjuryDirection == direction;
}

void CNetEmulationManage::UpdateNetInjuryPara() {
  nskyz::av::CXPLockGuard g(m_scheduleLock);
  const std::vector<DynamicNetPara>& steps = m_netInfo.vecDynamicSteps;
  if (steps.empty()) return;
  const uint64_t now = m_clock.Now();
  // A start tick of 0 means the schedule has not begun.
  if (m_ddwStartTick == 0) m_ddwStartTick = now;
  const uint64_t elapsed = now - m_ddwStartTick;
  // A step still holds at exactly its end offset: with ends at 3000 and 5500, the second step
  // begins at 3001 at the earliest. Each call moves on by one step at most, even after a long
  // pause. Passing the last step restarts the schedule from the current tick.
  if (elapsed <= steps[m_dwStepIndex].dwEndOffset) return;
  if (++m_dwStepIndex >= steps.size()) {
    m_dwStepIndex = 0;
    m_ddwStartTick = now;
  }
  // The emulator's lock is taken here inside the schedule lock, so code holding the emulator's
  // lock, such as a delegate, must not call into the schedule.
  m_pEmulation->SetNetParameter(steps[m_dwStepIndex].stValues);
}

int CNetEmulationManage::SendStream(uint8_t* data, uint32_t len) {
  // The schedule moves first, so that this datagram already meets the new step's values. The
  // schedule lock is free again before the emulator runs.
  if (m_dwInjuryType.load() == kInjuryDynamic) UpdateNetInjuryPara();
  return m_pEmulation->SendStream(data, len);
}

int CNetEmulationManage::RecvStream(uint8_t* data, uint32_t len) {
  if (m_dwInjuryType.load() == kInjuryDynamic) UpdateNetInjuryPara();
  return m_pEmulation->RecvStream(data, len);
}

void CNetEmulationManage::SetEmulationDelegate(INetEmulationDelegate* delegate) {
  m_pEmulation->SetDelegate(delegate);
}

}  // namespace av
}  // namespace nskyz
