// trace_events.h: a packet sink per channel and an engine-event sink and parser-event notify that
// write every buffer and event into a trace of text lines, for packet tests that compare what a
// graph did.
// Threads: the graph's thread, as the buffers and events come.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/parser/parser_event_notify.h"
#include "engine/parser/rnd_base.h"
#include "packet/support/packet_toy_nodes.h"

namespace packet_test {

using Trace = std::vector<std::string>;

// Holds every packet it receives and writes one line for it, made by line(channel, buffer).
class TraceSink : public PX::CRndBase {
 public:
  using Line = std::string (*)(int channel, PX::CDatBuf* buf);
  TraceSink(int channel, Trace* trace, Line line)
      : CRndBase("tracesink"), m_nChannel(channel), m_pTrace(trace), m_pLine(line) {}
  int GetInputType(int pin, int index, PX::CParStrmType** out) override {
    if (out) *out = nullptr;
    if (pin != 0 || index != 0 || !out) return PX::kParNoMoreEntries;
    *out = PacketStreamType().Detach();
    return 0;
  }
  int SetInputType(int, PX::CParStrmType*) override { return 0; }
  int GetInputBufReq(int, PX::ParBufReq_t* req) override {
    *req = {1, 512, 0};
    return 0;
  }
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }
  int ProcessInput(int, PX::CDatBuf* buf) override {
    m_pTrace->push_back(m_pLine(m_nChannel, buf));
    return PX::kParInputHold;
  }

 private:
  int m_nChannel;
  Trace* m_pTrace;
  Line m_pLine;
};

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
