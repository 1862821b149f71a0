// ns_holder.h: a noise-suppressor instance freed at scope end.
#pragma once

#include "aec/ns/noise_suppression.h"

namespace aec_test {

struct NsHolder {
  KYZ_PYXO_NsInst* inst = nullptr;
  NsHolder() { KYZ_PYXO_Ns_Create(&inst); }
  NsHolder(int rate, int ms) : NsHolder() { init = KYZ_PYXO_Ns_Init(inst, rate, ms); }
  ~NsHolder() { KYZ_PYXO_Ns_Free(inst); }
  NsHolder(const NsHolder&) = delete;
  NsHolder& operator=(const NsHolder&) = delete;
  KYZ_PYXO_NsInst* operator->() const { return inst; }
  int init = -1;
};

}  // namespace aec_test
