// tee.h: the tee node "tee" at the end of the receive graph. It splits the mixer's stream into
// identical streams for the render node and the echo canceller's far-end input: every buffer that
// enters is queued by reference for every output (no bytes are copied), and each output is served
// from its own queue of at most 10, so the outputs may be read at different moments. Upstream it
// offers only the stream types that every linked output accepts, and accepts an input type only from
// that set. A new input type that differs from what an output carries is announced on the next
// buffer (flag 0x80 with the type attached).
// Threads: the output queues are locked queues, so the render pull and the canceller's thread may
// serve their outputs while the mixer's frames come in. Types, modes and the candidate list change
// only while the graph is linked and stopped.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/parser/parser_base.h"
#include "engine/stream/buf_queue.h"

namespace PX {

class CTee : public CParserBase {
 public:
  static constexpr const char* kName = "tee";
  static constexpr int kOutputCount = 2;
  static constexpr int kOutputSlots = 10;
  static constexpr int kMaxQueued = 10;      // buffers waiting per output
  static constexpr int kMaxCandidates = 20;  // types offered upstream
  static constexpr int kMaxAccepted = 20;    // types read per output
  static constexpr int kBufBytes = 512;
  static constexpr int kFlags = 0x20;

  CTee();
  ~CTee() override;

  int HandleProperty(CPropertyParam* param) override;
  int GetInputCount(int* count) override;
  int GetOutputCount(int* count) override;
  // A copy of candidate index (the types every output accepts); kParNoMoreEntries past them.
  int GetInputType(int pin, int index, CParStrmType** out) override;
  // Null clears the input type (0); otherwise the type must equal a candidate (else -1).
  int SetInputType(int pin, CParStrmType* type) override;
  // With an input type, index 0 is a copy of it; without one, the candidates.
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  // The input type when there is one, else one of the candidates when there are any; -1 otherwise.
  int SetOutputType(int pin, CParStrmType* type) override;
  int GetInputStreamMode(int pin, int index, int* mode) override;
  int SetInputStreamMode(int pin, int mode) override;
  int GetOutputStreamMode(int pin, int index, int* mode) override;
  int SetOutputStreamMode(int pin, int mode) override;
  // Queues the buffer for every output (the oldest of a full queue is dropped); 0.
  int ProcessInput(int pin, CDatBuf* buf) override;
  // The oldest buffer of that output's queue (same block and properties); kParOutputNeedInput when it is
  // empty.
  int ProcessOutput(int pin, CDatBuf* buf) override;
  int GetInputStrmId(int pin, CParStrmId* id) override;   // -1
  int SetInputStrmId(int pin, CParStrmId* id) override;   // -1
  int GetOutputStrmId(int pin, CParStrmId* id) override;  // -1
  int SetOutputStrmId(int pin, CParStrmId* id) override;  // -1
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;
  int StartParser() override;
  int StopParser() override;
  int GetParserFlags() override { return kFlags; }

  // Reads the types each output's node accepts and keeps those every output accepts (an output that
  // names none does not restrict). Without force it does nothing while the count of outputs with a
  // type is the one of the last update. -1 without a vertex.
  int UpdateTypes(bool force);
  // 0 when both are the same kind of stream: category and codec, for audio also rate, bits and
  // channels (for category 2 the first seven detail words); 1 otherwise or for null.
  static int CompareType(CParStrmType* a, CParStrmType* b);

  int GetCandidateCount() const { return m_nCandidates; }
  uint32_t GetQueuedCount(int pin);

 private:
  struct Output {
    int32_t nMode = 0;
    CRefPtr<CParStrmType> pType;
    CSafeBufQueue oQueue;
  };

  bool ValidOutput(int pin) const { return pin >= 0 && pin < m_nOutputCount; }
  bool AnyOutputPulls() const;
  void ClearCandidates();

  const int m_nOutputCount = kOutputCount;
  Output m_aOutputs[kOutputSlots];
  CRefPtr<CParStrmType> m_pInType;
  int32_t m_nInMode = 0;
  CRefPtr<CParStrmType> m_aCandidates[kMaxCandidates];
  int m_nCandidates = 0;
  int m_nTypedOutputs = 0;  // outputs with a type at the last candidate update
  std::atomic<bool> m_bTypeChanged{false};
};

}  // namespace PX
