// fw_enc.h: the packet encoder node "FWEnc" of the send path, between the encoder node and the FEC
// encoder node. It takes one coded frame per input buffer and packs one or more into audio
// packets through its packetiser (fenwa_enc.h), which it rebuilds when the coded format or the
// format version changes. Packets carry the sequence number, the time stamp of their first frame,
// the low word of the local user id (the first word of the input stream id) and, when asked, the
// frame energy; an end of stream becomes an end-of-stream packet after the packet under way.
// Threads: ProcessInput and ProcessOutput run on the thread that pushes the send graph; the
// topology writes the requested frames per packet and format version from its control thread (single
// words, read at the next input buffer). Start, stop, typing and buffer requirements run on the
// control thread while the graph is stopped. The output queue belongs to the pushing thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/parser/xform_parser_base.h"
#include "engine/stream/buf_queue.h"
#include "packet/fenwa_enc.h"

namespace PX {

class CFWEnc : public CXFormParserBase, public CFenwaEncSink {
 public:
  static constexpr const char* kName = "FWEnc";
  static constexpr uint32_t kErrBadCall = 0x1;  // a bad argument, or no packetiser
  static constexpr uint32_t kErrMemory = 0x2;
  static constexpr int kInputFrameBytes = 1275;
  static constexpr int kDefaultFormatVersion = 3;

  CFWEnc();
  ~CFWEnc() override;

  using CXFormParserBase::GetInputType;
  using CXFormParserBase::GetOutputType;
  // Index 0 to 14: the coded-audio type of that packet codec number; 3 past it.
  int GetInputType(int index, CParStrmType** out) override;
  // Null, or coded audio of one of the packet codecs: 0; else -1.
  int CheckInputType(CParStrmType* type) override;
  // Index 0: the packet stream (category 3, type 0x3001); 3 past it.
  int GetOutputType(int index, CParStrmType** out) override;
  int CheckOutputType(CParStrmType* type) override;
  // Pin 0: stores the id (its first word is the source id of every packet); kFWErrInvalidArgument otherwise.
  int SetInputStrmId(int pin, CParStrmId* id) override;
  // Pin 0: one buffer of 1275 bytes.
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  // Pin 0 with a typed input: one buffer of the largest version-3 packet of 10 frames (12791 bytes).
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;

  // The packetiser's answer for the frame or end of stream; -1 without a packetiser or for a type
  // change without details; 0 for a null buffer.
  int ProcessInput(int pin, CDatBuf* buf) override;
  // The oldest finished packet: 2 while more wait, 3 for the last one; 4 when none waits.
  int ProcessOutput(int pin, CDatBuf* buf) override;
  // Empties the queue and makes the packetiser for the input type; 0.
  int StartParser() override;
  // Deletes the packetiser and empties the queue; 0.
  int StopParser() override;

  // CFenwaEncSink.
  int GetFenwaPacketBuffer(CDatBuf** out) override;
  int SendFenwaPacket(CDatBuf* packet) override;
  // The counter grows by one; its low 16 bits (the first packet carries 1).
  int AllocSN() override;

  uint32_t GetError() const { return m_nError.load(std::memory_order_relaxed); }
  // Control thread: taken at the next input buffer.
  int SetFramePerPacket(int n);
  int SetFormatVersion(int version);
  // The packetiser for the input type; 0 when made (or when there is no typed input yet), 1 not.
  int CreateEncoder();
  void DestroyEncoder();

  // The packetiser in use (null when none), for inspection.
  const CFenwaEnc* GetEncoder() const { return m_pEncoder.get(); }

 private:
  FenwaEncParam_t ParamsFor(CParStrmType* type) const;
  uint32_t SourceId() const { return m_nSourceId.load(std::memory_order_relaxed); }

  std::unique_ptr<CFenwaEnc> m_pEncoder;
  CBufQueue m_oQueue;  // finished packets, oldest first

  // Written by the control thread, read at the next input buffer.
  std::atomic<int32_t> m_nReqFramePerPacket{1};
  std::atomic<int32_t> m_nReqFormatVersion{kDefaultFormatVersion};

  int32_t m_nFramePerPacket = 1;
  int32_t m_nFormatVersion = kDefaultFormatVersion;
  uint32_t m_nSequence = 0;
  int32_t m_nAllFrames = 1;
  int32_t m_nPacketSizeInband = 1;
  std::atomic<uint32_t> m_nError{0};
  CParStrmId m_oInStrmId;
  // The low word of the input stream id: the topology may set the user id while the graph runs.
  std::atomic<uint32_t> m_nSourceId{static_cast<uint32_t>(CParStrmId::kUnsetId)};
  bool m_bInStrmIdSet = false;
  uint32_t m_nCaptureMs = 0;  // TS2 of the last input buffer
};

}  // namespace PX
