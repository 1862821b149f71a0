/*
 * Fixes the shape of a source as no inputs and one output, and refuses whatever would feed or pull
 * it, since its buffers leave through NotifyBuffer.
 */
#include "engine/parser/push_src_parser_base.h"

#include "foundation/result/av_result_codes.h"

namespace PX {

int CPushSrcParserBase::GetInputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 0;
  return 0;
}

int CPushSrcParserBase::GetOutputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CPushSrcParserBase::GetInputType(int, int, CParStrmType** out) {
  // Nulled so that a caller is not left with a stale type beside the -1.
  if (out) *out = nullptr;
  return -1;
}

int CPushSrcParserBase::SetInputType(int, CParStrmType*) { return -1; }

int CPushSrcParserBase::ProcessInput(int, CDatBuf*) { return -1; }

int CPushSrcParserBase::ProcessOutput(int, CDatBuf*) { return -1; }

int CPushSrcParserBase::GetInputStrmId(int, CParStrmId*) { return -1; }

int CPushSrcParserBase::SetInputStrmId(int, CParStrmId*) { return -1; }

int CPushSrcParserBase::GetInputBufReq(int, ParBufReq_t*) { return -1; }

// Succeeds by default, so a source with work to do at start overrides it.
int CPushSrcParserBase::StartParser() { return 0; }

int CPushSrcParserBase::StopParser() { return 0; }

}  // namespace PX
