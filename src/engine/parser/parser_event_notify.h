// parser_event_notify.h: the listener of node events and the engine's event sink, both reached
// through the graph context.
// Threads: events arrive on the thread of the node that raises them.
#pragma once

#include <cstdint>

#include "engine/parser/parser.h"

namespace PX {

// The engine facade's sink for engine events raised by nodes.
class CEngineEventSink {
 public:
  virtual int HandleEngineEvent(uint32_t event, uint32_t p1, uint32_t p2) = 0;

 protected:
  virtual ~CEngineEventSink() = default;
};

class CParserEventNotify {
 public:
  CParserEventNotify() = default;
  virtual ~CParserEventNotify() = default;
  virtual int NotifyParserEvent(uint32_t event, SysGenericType_t a, SysGenericType_t b) = 0;

 protected:
  // Scratch values for derived listeners.
  int32_t m_nNotifyState = 0;
  float m_fNotifyValues[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
};

}  // namespace PX
