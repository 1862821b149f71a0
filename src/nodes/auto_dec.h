// auto_dec.h: the decoder node "AutoDec" at the end of each remote user's receive channel, between
// the jitter node (which decodes and hands over PCM frames whose type still names the codec) and the
// mixer. It turns that stream into plain PCM: it tracks the format against the decoder table and
// announces a change downstream as a PCM stream type, stamps every frame with the remote user's id,
// silences frames while network audio is off, copies frames of remote users to the data observer's
// network-stream source and feeds the per-user level meter. A frame pushed in is held until the
// mixer pulls.
// Threads: no lock of its own. ProcessInput and ProcessOutput run on the thread that pulls the mixer,
// one call at a time per channel; the error words are atomic and may be read from any thread.
// Typing, buffer requirements, start and stop run on the control thread while the graph is stopped.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/parser/xform_parser_base.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

class CAutoDec : public CXFormParserBase {
 public:
  static constexpr const char* kName = "AutoDec";
  static constexpr int kNullBuffer = static_cast<int>(0xFFFFFFFFu);
  static constexpr int kNotifyEnergy = 1;
  static constexpr int kSrcNetStream = 5;

  CAutoDec();
  ~CAutoDec() override;

  using CXFormParserBase::GetInputType;
  using CXFormParserBase::GetOutputType;
  // Index 0 to 7: the coded type of that decoder row; kParNoMoreEntries past it.
  int GetInputType(int index, CParStrmType** out) override;
  // A coded type of a decoder row, matching the output in rate, channels and bits. A type that names
  // a row selects it even when the output does not match; one that names none keeps the row.
  int CheckInputType(CParStrmType* type) override;
  // Index 0 to 7: the PCM type of that decoder row; kParNoMoreEntries past it.
  int GetOutputType(int index, CParStrmType** out) override;
  int CheckOutputType(CParStrmType* type) override;
  // Port 0: one buffer of the largest PCM frame of the rows (3840 bytes).
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;

  // Holds the frame for the next pull; kParInputHold.
  int ProcessInput(int pin, CDatBuf* buf) override;
  // The held frame: 0, kParOutputNeedInput when none is pending, kNullBuffer for a null buffer (the frame
  // stays).
  int ProcessOutput(int pin, CDatBuf* buf) override;
  int StartParser() override;
  int StopParser() override;
  int HandleUpstreamNotify(int pin, int event, SysGenericType_t a, SysGenericType_t b) override;

  // The largest 20 ms PCM frame of the decoder rows (3840 bytes): 0, or kFWErrOutOfMemory when a row's PCM
  // type cannot be made.
  static int LargestRowFrameBytes(int* bytes);

  int GetError() const { return m_nError.load(std::memory_order_relaxed); }
  int GetCodecDecodeError() const { return m_nCodecDecodeError.load(std::memory_order_relaxed); }
  // The selected decoder row, -1 before one is.
  int GetSelectedRow() const { return m_nRow; }

 private:
  void CheckFormat(CDatBuf* buf);
  void MeterLevel(const uint8_t* data, int len);
  int BufReq(int pin, ParBufReq_t* req);

  bool m_bOutputPending = false;
  uint32_t m_nLastFlags = 0;
  int m_nRow = -1;
  bool m_bNewOutType = false;
  CRefPtr<CDatBuf> m_pHeld;
  std::atomic<int> m_nError{0};
  std::atomic<int> m_nCodecDecodeError{0};
  uint32_t m_nUidHigh = 0;
  uint32_t m_nUidLow = 0;
};

}  // namespace PX
