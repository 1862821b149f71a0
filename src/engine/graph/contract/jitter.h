// jitter.h: the engine graph's view of the jitter node "jitter" of a receive channel until its
// library lands: the operations the graph calls. The graph gets the node from CFWNodeMakers.
// Threads: the setters run on the engine's control thread, GetSpeechBreakStat on the speech-break
// detector's thread; the node runs on the receive thread (input) and the render thread (output).
#pragma once

#include <cstdint>

#include "engine/graph/contract/fw_node_records.h"
#include "engine/parser/jitter_nack_delegate.h"
#include "engine/parser/parser_event_notify.h"
#include "engine/parser/xform_parser_base.h"

namespace PX {
namespace contract {

class CJitter : public CXFormParserBase {
 public:
  static constexpr const char* kName = "jitter";
  CJitter() : CXFormParserBase(kName) {}

  // Fills both records and starts the next speech-break window; 0.
  virtual int GetSpeechBreakStat(STSB_JitterStat* jitter, St_SB_PlcNum* plc) = 0;
  virtual int EnablePyxoArq(bool on) = 0;
  virtual int SetPyxoArqParam(stArqParam* param) = 0;
  virtual int SetUserVolume(uint64_t uid, int volume) = 0;
  virtual int ResetJitterBuffer() = 0;
  virtual int SetMinDelay(int ms) = 0;
  virtual int SetMaxDelayThreshold(int a, int b, int c) = 0;
  // Where its statistics events (3004) go.
  virtual int SetRRStatNotify(CParserEventNotify* listener) = 0;
  virtual int SetNackDelegate(IJitterNackDelegate* delegate) = 0;
};

}  // namespace contract
}  // namespace PX
