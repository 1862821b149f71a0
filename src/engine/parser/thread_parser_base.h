// thread_parser_base.h: the base of a node that drives its own outputs from a thread of its own:
// after it accepts input the vertex does not push its outputs; the node hands buffers on itself
// (NotifyBuffer).
// Threads: as parser.h; the node's thread calls NotifyBuffer.
#pragma once

#include "engine/parser/parser_base.h"

namespace PX {

class CThreadParserBase : public CParserBase {
 public:
  explicit CThreadParserBase(const char* name) : CParserBase(name) {}
  int GetParserFlags() override { return PARSER_FLAG_SELF_DRIVEN; }
};

}  // namespace PX
