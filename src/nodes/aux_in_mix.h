// aux_in_mix.h: the auxiliary-input mixer node "AuxInMix" on the send path, between the
// pre-processing node and the encoder. Each microphone frame is held until the graph asks for the
// output; then the microphone switch applies (closed: the frame becomes silence), the host's and the
// players' send audio from the data observer's two mix-to-send sources is added (each sum held to
// +-32767), the send level is metered, the final frame is handed to the observer's send feeds, and
// a muted real-time send leaves the encoder only silence.
// Threads: both process operations run on the send graph's capture thread, one frame at a time.
// SetMicOpen comes from the engine's control thread; the flag is atomic and read once per frame.
// The failure counter of the mix-to-send log is process-wide and atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/observer/pyxo_data_interface.h"
#include "engine/parser/parser_base.h"
#include "engine/stream/pcm_strm_type.h"

namespace PX {

class CAuxInMix : public CParserBase {
 public:
  static constexpr const char* kName = "AuxInMix";
  static constexpr int kScratchSamples = 3840;
  static constexpr int kScratchBytes = 2 * kScratchSamples;
  static constexpr int kFailureLogEvery = 100;

  CAuxInMix();
  ~CAuxInMix() override;

  int HandleProperty(CPropertyParam* param) override;
  int GetInputCount(int* count) override;                             // 1
  int GetOutputCount(int* count) override;                            // 1
  int GetInputType(int pin, int index, CParStrmType** out) override;  // 3: no preferred type
  // Keeps a PCM copy of type unless it has the rate and channels of the current one; null, another
  // pin or a type without a rate and channel count change nothing. 0.
  int SetInputType(int pin, CParStrmType* type) override;
  // Index 0 of pin 0: a copy of the input type; kParNoMoreEntries without one or for another index.
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  int SetOutputType(int pin, CParStrmType* type) override;  // 0 for pin 0, stores nothing
  // Holds the frame (and takes an in-band type change); 0.
  int ProcessInput(int pin, CDatBuf* buf) override;
  // The held frame, mixed and metered; 0. kParOutputNeedInput when no frame is held.
  int ProcessOutput(int pin, CDatBuf* buf) override;
  // One buffer of the input type's frame size; -1 without an input type.
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }
  int AfterStartParser() override { return 0; }

  // Control thread: the microphone switch of the send path. 0.
  int SetMicOpen(bool open);
  bool IsMicOpen() const { return m_bMicOpen.load(std::memory_order_relaxed); }

  // Mix-to-send reads that failed since the last log line, across all instances.
  static std::atomic<int> s_nMixToSendFailures;

 private:
  int FrameSize() const { return m_pInType ? m_pInType->GetFrameSize() : 0; }
  void RefreshParam();
  void Mix(CDatBuf* scratch);

  CRefPtr<CPCMStrmType> m_pInType;
  CRefPtr<CDatBuf> m_pPending;
  std::atomic<bool> m_bMicOpen{false};
  CPYXODataInterface::audio_param m_oParam{48000, 1, 16};
  int16_t m_aScratch[kScratchSamples];
};

}  // namespace PX
