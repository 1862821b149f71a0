// rnd_base.h: the base of a render (sink) node: one input and no outputs. The output operations
// answer -1. A render node that serves as the graph clock overrides GetClockTime and reports the
// clock flag too.
// Threads: as parser.h; GetClockTime may be called from any node's thread.
#pragma once

#include <cstdint>

#include "engine/parser/parser_base.h"

namespace PX {

class CRndBase : public CParserBase {
 public:
  explicit CRndBase(const char* name) : CParserBase(name) {}

  int GetParserFlags() override { return PARSER_FLAG_RENDER; }
  int GetInputCount(int* count) override;   // 1
  int GetOutputCount(int* count) override;  // 0
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  int SetOutputType(int pin, CParStrmType* type) override;
  int ProcessOutput(int pin, CDatBuf* buf) override;
  int GetOutputStrmId(int pin, CParStrmId* id) override;
  int SetOutputStrmId(int pin, CParStrmId* id) override;
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;
  // -1 unless the node is a clock.
  virtual int GetClockTime(int64_t* time, uint64_t* extra);
};

}  // namespace PX
