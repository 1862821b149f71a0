/*
 * Holds the function pointers through which signal routines are called and fills them with the
 * plain C versions. All are null until PyxoWebRtcSpl_Init has run, so it must come before any call
 * through them.
 */
#include "aec/spl/spl_init.h"

#include <mutex>

#include "aec/spl/spl_extremes.h"
#include "aec/spl/spl_vector.h"
#include "dsp/util/downsample_fast.h"

extern "C" {

MaxAbsValueW16 PyxoWebRtcSpl_MaxAbsValueW16 = nullptr;
MaxAbsValueW32 PyxoWebRtcSpl_MaxAbsValueW32 = nullptr;
MaxValueW16 PyxoWebRtcSpl_MaxValueW16 = nullptr;
MaxValueW32 PyxoWebRtcSpl_MaxValueW32 = nullptr;
MinValueW16 PyxoWebRtcSpl_MinValueW16 = nullptr;
MinValueW32 PyxoWebRtcSpl_MinValueW32 = nullptr;
CrossCorrelation PyxoWebRtcSpl_CrossCorrelation = nullptr;
DownsampleFast PyxoWebRtcSpl_DownsampleFast = nullptr;
ScaleAndAddVectorsWithRound PyxoWebRtcSpl_ScaleAndAddVectorsWithRound = nullptr;
CreateRealFFT PyxoWebRtcSpl_CreateRealFFT = nullptr;
FreeRealFFT PyxoWebRtcSpl_FreeRealFFT = nullptr;
RealForwardFFT PyxoWebRtcSpl_RealForwardFFT = nullptr;
RealInverseFFT PyxoWebRtcSpl_RealInverseFFT = nullptr;

void InitFunctionPointers() {
  PyxoWebRtcSpl_MaxAbsValueW16 = PyxoWebRtcSpl_MaxAbsValueW16C;
  PyxoWebRtcSpl_MaxAbsValueW32 = PyxoWebRtcSpl_MaxAbsValueW32C;
  PyxoWebRtcSpl_MaxValueW16 = PyxoWebRtcSpl_MaxValueW16C;
  PyxoWebRtcSpl_MaxValueW32 = PyxoWebRtcSpl_MaxValueW32C;
  PyxoWebRtcSpl_MinValueW16 = PyxoWebRtcSpl_MinValueW16C;
  PyxoWebRtcSpl_MinValueW32 = PyxoWebRtcSpl_MinValueW32C;
  PyxoWebRtcSpl_CrossCorrelation = PyxoWebRtcSpl_CrossCorrelationC;
  PyxoWebRtcSpl_DownsampleFast = PyxoWebRtcSpl_DownsampleFastC;
  PyxoWebRtcSpl_ScaleAndAddVectorsWithRound = PyxoWebRtcSpl_ScaleAndAddVectorsWithRoundC;
  // These four belong together: the record comes from malloc in the create function and goes back
  // through free, and both transforms read its order. Replace them as a set.
  PyxoWebRtcSpl_CreateRealFFT = PyxoWebRtcSpl_CreateRealFFTC;
  PyxoWebRtcSpl_FreeRealFFT = PyxoWebRtcSpl_FreeRealFFTC;
  PyxoWebRtcSpl_RealForwardFFT = PyxoWebRtcSpl_RealForwardFFTC;
  PyxoWebRtcSpl_RealInverseFFT = PyxoWebRtcSpl_RealInverseFFTC;
}

void PyxoWebRtcSpl_Init() {
  static std::once_flag once;
  // Concurrent first callers wait here until every pointer is set; later calls do nothing. A
  // thread that skips this call has no guarantee of seeing the pointers filled.
  std::call_once(once, InitFunctionPointers);
}

}  // extern "C"
