// ns_estimators.h: the noise suppressor's per-frame estimators: the noise power spectrum (minimum
// statistics with optimal smoothing and start-up modes), the residual echo power spectrum from the
// echo canceller's echo estimate, and the comfort-noise level spectrum.
// Threads: work on one instance, under the instance's one-thread-at-a-time rule.
#pragma once

#include "aec/ns/ns_inst.h"

extern "C" {

// {0.25, 0.5, 0.25}; KYZ_PYXO_smooth takes a pointer to its centre.
extern const float KYZ_PYXO_SMOOTH_WIN[3];

// Updates the noise estimator from the power spectrum P and writes the noise estimate Nn.
void KYZ_PYXO_NoiseSpectrumVarEst(const float* P, float* Nn, int bins, KYZ_PYXO_NsInst* inst);
// Writes the residual echo estimate (inst->Er) from P and the echo power spectrum Pe.
void KYZ_PYXO_ResidualEchoEst(const float* P, const float* Pe, int bins, KYZ_PYXO_NsInst* inst);
// Updates the comfort-noise level C and its running minimum Mc from the smoothed periodogram Ps.
void KYZ_PYXO_CNG_NoiseEst(const float* Ps, float* C, float* Mc, int32_t* counter, int bins,
                           const KYZ_PYXO_NsInst* inst);
// Three-tap smoothing of n values (n >= 2); k points at the kernel's centre.
void KYZ_PYXO_smooth(const float* x, float* y, const float* k, int n);

}  // extern "C"
