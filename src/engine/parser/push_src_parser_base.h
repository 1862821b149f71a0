// push_src_parser_base.h: the base of a source node that pushes from its own thread: no inputs and
// one output. The input operations and ProcessOutput answer -1.
// Threads: as parser.h; the node's thread pushes through NotifyBuffer.
#pragma once

#include "engine/parser/thread_parser_base.h"

namespace PX {

class CPushSrcParserBase : public CThreadParserBase {
 public:
  explicit CPushSrcParserBase(const char* name) : CThreadParserBase(name) {}

  int GetParserFlags() override { return PARSER_FLAG_SOURCE | PARSER_FLAG_SELF_DRIVEN; }
  int GetInputCount(int* count) override;   // 0
  int GetOutputCount(int* count) override;  // 1
  int GetInputType(int pin, int index, CParStrmType** out) override;
  int SetInputType(int pin, CParStrmType* type) override;
  int ProcessInput(int pin, CDatBuf* buf) override;
  int ProcessOutput(int pin, CDatBuf* buf) override;
  int GetInputStrmId(int pin, CParStrmId* id) override;
  int SetInputStrmId(int pin, CParStrmId* id) override;
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  int StartParser() override;  // 0
  int StopParser() override;   // 0
};

}  // namespace PX
