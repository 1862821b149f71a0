// audio_unit_lock_internal.h: the holder every operation of the shared unit takes its lock with.
// The outermost release brings the device-change listener up to date (outside the lock).
// Threads: lives on one thread's stack.
#pragma once

#include "nodes/device/audio_unit_generic_impl.h"

class KYZ_SCOPED_CAPABILITY CUnitLockHold {
 public:
  explicit CUnitLockHold(AudioUnitGenericImpl* unit) KYZ_ACQUIRE(unit->m_oLock) : m_pUnit(unit) {
    m_pUnit->LockUnit();
  }
  ~CUnitLockHold() KYZ_RELEASE() { m_pUnit->UnlockUnit(); }
  CUnitLockHold(const CUnitLockHold&) = delete;
  CUnitLockHold& operator=(const CUnitLockHold&) = delete;

 private:
  AudioUnitGenericImpl* m_pUnit;
};
