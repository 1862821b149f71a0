// auto_enc.h: the encoder node "AutoEnc" of the send path, between the auxiliary-input mixer and
// the packet encoder. It takes one 20 ms PCM frame per input buffer, picks the row of the encoder
// table (AUTOENC_CODECS) that fits the PCM format and the codec the engine asked for, drives a
// codec made from that row, and emits coded packets with their time stamps (TS0 of the packet's
// first frame, less the codec delay), the coding properties (on the second packet after each
// reconfiguration) and, when asked, the frame energy. Rows whose codec cannot be created (the AAC
// rows without their plug-in) are skipped.
// Threads: the setters run on the engine's control thread and take the settings lock; the capture
// thread pushes frames through ProcessInput and ProcessOutput and takes the lock only while it
// applies changed settings. ResetEncoder leaves its request to the capture thread, which resets
// the codec before the next frame, so the codec is only ever used by one thread. Start, stop,
// typing and buffer requirements run on the control thread while the graph is stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "codecs/auto_codecs.h"
#include "engine/parser/xform_parser_base.h"
#include "engineos/sys_lock.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

class CAutoEnc : public CXFormParserBase {
 public:
  static constexpr const char* kName = "AutoEnc";
  static constexpr int kNoPacket = -1;  // 0xFFFFFFFF: the codec is still collecting frames
  static constexpr int kMaxFramesPerPacket = 5;
  static constexpr int kMeterWindowFrames = 300;  // 6 s of 20 ms frames
  static constexpr int kMeterWindows = 5;
  static constexpr int kPacketLossPercentage = 10;

  CAutoEnc();
  ~CAutoEnc() override;

  using CXFormParserBase::GetInputType;
  using CXFormParserBase::GetOutputType;
  // Index 0 to 7: the PCM type of that row; kParNoMoreEntries past it.
  int GetInputType(int index, CParStrmType** out) override;
  // Null or detail-less: 0. Otherwise 16-bit PCM of a row's rate, channels and duration, or -1
  // (and the node error -1).
  int CheckInputType(CParStrmType* type) override;
  // Index 0 only: the coded type of the row that fits the current input (row 0 when none does),
  // with the effective bit rate.
  int GetOutputType(int index, CParStrmType** out) override;
  int CheckOutputType(CParStrmType* type) override;
  // Port 0: one buffer of the largest PCM frame of the rows (3840 bytes); kFWErrInvalidArgument otherwise.
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  // Port 0: one buffer of the largest coded packet of the rows (1060 bytes).
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;

  // Applies changed settings, then hands one frame to the codec: 0, or kFWErrNullPointer without one.
  int ProcessInput(int pin, CDatBuf* buf) override;
  // kParOutputLast with a packet (or the empty end-of-stream buffer), kParOutputNeedInput when nothing is
  // owed, -1 when the codec delivered no packet for this frame.
  int ProcessOutput(int pin, CDatBuf* buf) override;
  // Creates the codec of the row that fits; 0, or -1 (node error -1) when none does.
  int StartParser() override;
  // ORs the codec's error into the encode error and destroys the codec; 0.
  int StopParser() override;

  // Setters, control thread.
  int SetCodec(int codecId, bool flag);
  int SetBitRate(int bitRate, bool isDefault);
  int SetInternalSampleRate(int rate, bool isDefault);
  int SetComplexity(int complexity, bool isDefault);
  // Frames per packet 1 to 5; any other value stores 5.
  int SetPacketSizeInband(int frames, bool isDefault);
  int SetPacketRedundance(int percent, bool isDefault);
  // Stored for the next reconfiguration; changes nothing by itself.
  int SetRSPacketRedundance(int n, int m, bool flag);
  // The codec is recreated at the next reconfiguration.
  int ResetEnc();
  // The codec resets before the next frame; the node error is cleared. 0.
  int ResetEncoder();
  int EnableEnergyReport(bool on);

  int GetCodec();
  int GetFrameEnergy() const { return m_nFrameEnergy.load(std::memory_order_relaxed); }
  int GetPacketLossPercentage() const { return kPacketLossPercentage; }
  int GetError() const { return m_nError.load(std::memory_order_relaxed); }
  int GetEncodeError() const { return m_nEncodeError.load(std::memory_order_relaxed); }

 private:
  // The values handed to the codec and attached to packets.
  struct Effective {
    int bitRate;
    int complexity;
    int framesPerPacket;
    int lossPercent;
    int rsData;
    int rsParity;
  };

  // The first row of the input's rate and channels with the requested codec, else the first such
  // row whose codec can be made; -1 (logged) without a PCM input type, -1 when no row fits.
  int SelectCodec() const;
  Effective EffectiveFor(int row) const;  // settings lock held
  // Creates the row's codec and reports it; null for row -1 or when it cannot be made.
  std::unique_ptr<CEncBase> CreateCodec(int row);
  // Tells the engine statistics which codec and format the encoder now runs.
  void ReportCodec(int row);
  // Applies the effective values to the codec; settings lock held.
  void Configure();
  // The coded type of row (row 0 for -1) with bitRate.
  static int MakeOutputType(int row, int bitRate, CParStrmType** out);
  void AttachOutputType(CDatBuf* buf);
  // The kept capture time (TS2), or the monotonic clock's milliseconds when it is 0.
  int64_t CaptureMs() const;
  void MeterFrame(const uint8_t* data, int bytes);
  static int FrameEnergy(const uint8_t* data, int bytes);
  void OrError(int code) { m_nError.fetch_or(code, std::memory_order_relaxed); }

  // Settings; guarded by m_oSettingsLock (the changed flag is set under it and read without it).
  mutable CSysLock m_oSettingsLock;
  std::atomic<bool> m_bSettingsChanged{false};
  int32_t m_nCodecId = 0;
  bool m_bBitRateDefault = true;
  int32_t m_nBitRate = 0;
  int32_t m_nInternalSampleRate = 0;  // stored only
  bool m_bInternalSampleRateDefault = true;
  int32_t m_nComplexity = 1;
  bool m_bComplexityDefault = true;
  bool m_bPacketSizeDefault = true;
  int32_t m_nFramesPerPacket = 0;
  int32_t m_nLossPercent = 0;
  bool m_bLossDefault = true;
  int32_t m_nRSData = 0;
  int32_t m_nRSParity = 0;
  bool m_bResetRequested = false;

  // Any thread.
  std::atomic<bool> m_bEnergyReport{false};
  std::atomic<bool> m_bResetEncoderPending{false};
  std::atomic<int32_t> m_nError{0};
  std::atomic<int32_t> m_nEncodeError{0};
  std::atomic<int32_t> m_nFrameEnergy{0};

  // The capture thread (and start/stop while the graph is stopped).
  std::unique_ptr<CEncBase> m_pCodec;
  int32_t m_nRow = -1;
  Effective m_oApplied = {0, 1, 0, 0, 0, 0};  // what the codec was last configured with
  int64_t m_nInTS = 0;                        // TS0 of the last frame handed to the codec, 100 ns
  uint32_t m_nInTimeMs = 0;                   // TS2 of the last input frame
  bool m_bOutputPending = false;
  bool m_bEosPending = false;
  bool m_bNewOutType = false;
  bool m_bSettingsApplied = false;
  bool m_bPropertiesPending = false;
  int32_t m_nLastFramesPerPacket = 1;
  int32_t m_nCodecDelay = 0;
  int32_t m_nMeterFrames = 0;
  int16_t m_aWindowPeaks[kMeterWindows] = {};
  int32_t m_nWindowIndex = 0;
  int32_t m_nWindowCount = 0;
};

}  // namespace PX
