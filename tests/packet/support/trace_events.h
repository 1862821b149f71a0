// trace_events.h: an engine-event sink and parser-event notify that write every event into a trace
// of text lines, for packet tests that compare what two graphs did.
// Threads: the graph's thread, as the events come.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/parser/parser_event_notify.h"

namespace packet_test {

using Trace = std::vector<std::string>;

class TraceEvents : public PX::CEngineEventSink, public PX::CParserEventNotify {
 public:
  explicit TraceEvents(Trace* trace) : m_pTrace(trace) {}
  int HandleEngineEvent(uint32_t event, uint32_t p1, uint32_t p2) override {
    m_pTrace->push_back("ev" + std::to_string(event) + ":" + std::to_string(p1) + ":" + std::to_string(p2));
    return 0;
  }
  int NotifyParserEvent(uint32_t event, PX::SysGenericType_t a, PX::SysGenericType_t b) override {
    m_pTrace->push_back("rr" + std::to_string(event) + ":" + std::to_string(a) + ":" + std::to_string(b));
    return 0;
  }

 private:
  Trace* m_pTrace;
};

}  // namespace packet_test
