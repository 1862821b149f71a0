// pcm_conv.h: the PCM conversion node "PCMConv". Frames of 16-bit PCM are pushed in; a channel
// matrix (down-mix before resampling, up-mix after it) and the table-driven polyphase resampler
// convert them into an output FIFO, from which fixed frames of the output format are taken, so
// input and output need not be frame-aligned. Both sides accept only the six formats of
// CONV_TYPES. A change of the input format travels in-band (a frame flagged 0x80 with its new
// type); the output format can be changed at run time with SetOutputFormat. An end-of-stream frame
// flushes the resampler's tail, which then leaves as zero-padded frames followed by one
// end-of-stream frame.
// Threads: SetOutputFormat may be called from any thread; it leaves the new format under the
// node's lock and the streaming thread takes it (without waiting for the lock) at the next input
// frame. Everything else runs on the threads that push and pull, which the graph serialises per
// node; the frame path allocates nothing. Start and stop run on the engine's control thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/parser/xform_parser_base.h"
#include "engineos/sys_lock.h"
#include "foundation/result/av_result_codes.h"
#include "pcm/channel_matrix.h"
#include "pcm/resample.h"

namespace PX {

class CPCMConv : public CXFormParserBase {
 public:
  static constexpr const char* kName = "PCMConv";
  static constexpr int kMaxDuration = 1000000;  // 100 ms in 100-ns units

  CPCMConv();
  ~CPCMConv() override;

  using CXFormParserBase::GetInputType;
  using CXFormParserBase::GetOutputType;
  // Index 0 to 5: a new type of that CONV_TYPES row; kParNoMoreEntries past it; kFWErrOutOfMemory when it
  // cannot be made.
  int GetInputType(int index, CParStrmType** out) override;
  int GetOutputType(int index, CParStrmType** out) override;
  // 0 for null or a 16-bit PCM type of a CONV_TYPES row; -1 otherwise.
  int CheckInputType(CParStrmType* type) override;
  int CheckOutputType(CParStrmType* type) override;
  // Pin 0: one buffer of 19200 bytes (100 ms of 48 kHz stereo).
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;
  int SetOutputStreamMode(int pin, int mode) override;

  int ProcessInput(int pin, CDatBuf* frame) override;
  // Answers kParOutputMore (frame made, another waits), 0 (frame made) or kParOutputNeedInput (nothing
  // yet).
  int ProcessOutput(int pin, CDatBuf* frame) override;
  int StartParser() override;
  int StopParser() override;

  // Any thread. Channels 1 or 2, duration 1 to 1000000 (100 ns) and (rate, channels) a CONV_TYPES
  // row, else kFWErrInvalidArgument. Takes effect at the next input frame. 0.
  int SetOutputFormat(int rate, int channels, int duration);
  // Appends min(len, free space) bytes to the input buffer; 0.
  int AppendToBuffer(const uint8_t* data, int len);

 private:
  struct Bytes {
    std::unique_ptr<uint8_t[]> data;
    int size = 0;
    int fill = 0;
    int Room() const { return size - fill; }
    // Drops n bytes from the front.
    void Consume(int n);
  };

  int InitChMtxResampler(int inRate, int inChannels, int outRate, int outChannels);
  void SetMatrix(int inChannels, int outChannels);
  void Retarget(bool changed, int inRate, int outRate);
  int HandleInFormatChange(int rate, int channels);
  int HandleOutFormatChange(int rate, int channels, int duration);
  // Fails (level 2) with the caller's name unless both current types have details.
  int CheckCurrentTypes(const char* who, int* inRate, int* inChannels, int* outRate, int* outChannels);
  void ReleaseMatrix();
  void ReleaseResampler();
  void StartResampler(int inRate, int outRate);
  void RestartInput();  // padding pending, input emptied
  void AppendPadding();
  int RunChain();
  int ResampleInto(uint8_t* dst, int room);
  void TakePendingFormat();
  int FrameRoom(CDatBuf* frame, uint8_t** data);
  int64_t FifoDuration() const;
  void FreeBuffers();

  Bytes m_oScratch;  // the resampler's output when a matrix follows
  Bytes m_oInput;    // input (after a down-mix) waiting for the resampler
  bool m_bPaddingPending = true;
  bool m_bDraining = false;

  CSysLock m_oLock;  // guards the four pending words below
  bool m_bPendingOut = false;
  int m_nPendingRate = 48000;
  int m_nPendingChannels = 2;
  int m_nPendingDuration = 200000;

  resample_context_t m_oResampler = {};
  bool m_bResampling = false;
  chmtx_context_t m_oMatrix = {};
  bool m_bMatrixBefore = false;
  bool m_bMatrixAfter = false;
  int m_nResampleChannels = 2;

  Bytes m_oFifo;
  int64_t m_nLastInTS = 0;
  int64_t m_nOutTS = 0;
  CRefPtr<CPCMStrmType> m_pOutStrmType;
  bool m_bTypeChangePending = false;
  int m_nOutMode = 0;
};

}  // namespace PX
