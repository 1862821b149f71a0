// packet_toy_nodes.h: the ends of the small graphs the packet tests build around the packet nodes:
// a source that pushes scripted buffers (PCM frames, coded frames or packets) and a sink that
// records every buffer it receives with the attributes the packet nodes set.
// Threads: driven by the test's thread, as a source's thread drives a graph.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/parser/push_src_parser_base.h"
#include "engine/parser/rnd_base.h"
#include "engine/stream/par_strm_type.h"

namespace packet_test {

using Bytes = std::vector<uint8_t>;

PX::CRefPtr<PX::CParStrmType> CodedType(int codecId, int rate, int channels);
PX::CRefPtr<PX::CParStrmType> PacketStreamType();

// Offers one type; Push sends a buffer of the bytes with the given flags and time stamps, then lets
// setup adjust it; the buffer stays readable afterwards (Last).
class ScriptedSource : public PX::CPushSrcParserBase {
 public:
  ScriptedSource(PX::CParStrmType* offered, int bufferBytes);
  // The vertex's answer, or -1 when no buffer could be had.
  int Push(const Bytes& bytes, uint32_t flags = 0, int64_t ts0 = 0,
           const std::function<void(PX::CDatBuf*)>& setup = nullptr);
  PX::CDatBuf* Last() const { return m_pLast.get(); }

  int GetOutputType(int pin, int index, PX::CParStrmType** out) override;
  int SetOutputType(int pin, PX::CParStrmType* type) override;
  int GetOutputBufReq(int pin, PX::ParBufReq_t* req) override;

 private:
  PX::CRefPtr<PX::CParStrmType> m_pType;
  int m_nBufferBytes;
  PX::CRefPtr<PX::CDatBuf> m_pLast;
};

// What a sink saw of one buffer.
struct Received {
  Bytes bytes;
  uint32_t flags = 0;
  int64_t ts0 = 0;
  int64_t ts1 = 0;
  int64_t ts2 = 0;
  int64_t encTs = 0;
  uint32_t uidHigh = 0;
  uint32_t uidLow = 0;
  int maxFramenum = 0;
  uint16_t seq = 0;
  int allFrames = 0;
  int packetSizeInband = 0;
  uint32_t key = 0;
  uint32_t bitRate = 0;
  int rsFirst = 0;
  int rsSecond = 0;
  int arqDelay = 0;
  uint32_t udtSeq = 0;
  uint64_t arrivalTs = 0;
  // Of the attached type; 0 without one.
  int cat = 0;
  int codec = 0;
  int rate = 0;
  int channels = 0;
};

// What a sink sees of a buffer.
Received RecordOf(PX::CDatBuf* buf);

// Offers one type (or none), accepts any; keeps every buffer, pushed.
class RecordingSink : public PX::CRndBase {
 public:
  explicit RecordingSink(PX::CParStrmType* offered = nullptr);
  const std::vector<Received>& Got() const { return m_vGot; }
  void Clear() { m_vGot.clear(); }

  int GetInputType(int pin, int index, PX::CParStrmType** out) override;
  int SetInputType(int pin, PX::CParStrmType* type) override;
  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  int GetInputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

 private:
  PX::CRefPtr<PX::CParStrmType> m_pType;
  std::vector<Received> m_vGot;
};

}  // namespace packet_test
