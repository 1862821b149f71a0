/*
 * Fixes the shape of a render node as one input and no outputs, and refuses the output operations
 * with -1.
 */
#include "engine/parser/rnd_base.h"

#include "foundation/result/av_result_codes.h"

namespace PX {

int CRndBase::GetInputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CRndBase::GetOutputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 0;
  return 0;
}

int CRndBase::GetOutputType(int, int, CParStrmType** out) {
  if (out) *out = nullptr;
  return -1;
}

int CRndBase::SetOutputType(int, CParStrmType*) { return -1; }

int CRndBase::ProcessOutput(int, CDatBuf*) { return -1; }

int CRndBase::GetOutputStrmId(int, CParStrmId*) { return -1; }

int CRndBase::SetOutputStrmId(int, CParStrmId*) { return -1; }

int CRndBase::GetOutputBufReq(int, ParBufReq_t*) { return -1; }

// Neither argument is written, so a caller tests the answer before it reads the time.
int CRndBase::GetClockTime(int64_t*, uint64_t*) { return -1; }

}  // namespace PX
