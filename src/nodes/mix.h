// mix.h: the mixer node "mix" of the receive graph, between the per-user receive channels and the
// tee. It is pull-driven: each pull of its output pulls one frame from every input, converts each to
// a common mix format (which only grows), weights each user's frame with that user's track weight
// (fading to a new weight), places it with the binaural renderer when 3D voice is on, mixes at most
// the mix limit of them with the DSP library's dynamics-limited mixer, applies the volume gain, runs
// the post-mix chain (voice activity, post-mix gain control, howling status, the 3D post filter, the
// data observer's play-path exchange, the speaker mute, comfort noise), and hands the mix over in the
// format the downstream node accepts best, converting when that differs from the mix format.
// Threads:
// - render pull thread: the pull cycle, which reads the control words once per frame and applies a
//   pending render format change;
// - engine control thread, graph stopped: linking, SetStrmCnt, start and stop, opening renderers
//   (published through atomic slots, closed only when the mixer goes);
// - engine control thread, any time: the control setters (DSP parameters and options, mute, volume,
//   weights, the mix limit, the spatializer), each an atomic word or a channel's weight and position;
// - render node's thread: OnRndFmtChange, which only leaves the change for the pull cycle.
// Locks: none of its own; a channel's weight and position are written and read under that
// channel's lock, held for the copy only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/agc/agc.h"
#include "dsp/filter/filter.h"
#include "dsp/generator/generator.h"
#include "dsp/mix/nature_mix.h"
#include "dsp/vad/level_vad.h"
#include "effects/pyxo_3d_audio.h"
#include "engine/observer/mix_manager.h"
#include "engine/observer/pyxo_data_interface.h"
#include "engine/parser/parser_base.h"
#include "engine/stream/pcm_strm_type.h"
#include "foundation/log/log_every.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/mix_channel.h"
#include "nodes/mix_downstream_st_lst.h"
#include "pcm/pcm_format_convert.h"

namespace PX {

// The 20-byte record of the option "TrackWeightOption".
struct TrackWeightOption_t {
  uint32_t uidLow;
  uint32_t uidHigh;
  float weight;     // 0.0 to 20.0, 1.0 = unchanged level
  float fadeInMs;   // used while the weight rises
  float fadeOutMs;  // used while the weight falls
};
static_assert(sizeof(TrackWeightOption_t) == 20, "the track weight record is 20 bytes");

class CMix : public CParserBase {
 public:
  static constexpr const char* kName = "mix";
  static constexpr int kMaxStreams = 21;
  static constexpr int kDefaultStreams = 6;
  static constexpr int kInputBufBytes = 3840;
  static constexpr int kOutputBufBytes = 15360;
  static constexpr int kFlags = 32;
  static constexpr int kLowEndRate = 16000;
  static constexpr float kMaxTrackWeight = 20.0f;
  static constexpr float kMinDistance = 20.0f;
  static constexpr int kFailureLogEvery = 100;
  static constexpr int kSpatialLogEvery = 500;
  static constexpr int kCngKind = 10;

  CMix();
  ~CMix() override;

  // Node operations.
  int HandleProperty(CPropertyParam* param) override;
  int GetInputCount(int* count) override;   // the stream count
  int GetOutputCount(int* count) override;  // 1
  // Rows of MIX_IN_TYPES (6) and MIX_OUT_TYPES (18); kParNoMoreEntries past them.
  int GetInputType(int pin, int index, CParStrmType** out) override;
  int SetInputType(int pin, CParStrmType* type) override;
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  int SetOutputType(int pin, CParStrmType* type) override;
  // Pull mode only, on both sides.
  int GetInputStreamMode(int pin, int index, int* mode) override;
  int SetInputStreamMode(int pin, int mode) override;
  int GetOutputStreamMode(int pin, int index, int* mode) override;
  int SetOutputStreamMode(int pin, int mode) override;
  int ProcessInput(int pin, CDatBuf* buf) override;  // 0, nothing: the inputs are pulled
  // One mix cycle into buf: 0 with the frame made, -1 without a frame or room for the mix, kParOutputLast
  // when the converted mix did not fit (nothing delivered; the type change is signalled again).
  int ProcessOutput(int pin, CDatBuf* buf) override;
  int GetInputBufReq(int pin, ParBufReq_t* req) override;   // 1 x 3840 bytes
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;  // 1 x 15360 bytes
  int StartParser() override;
  int StopParser() override;
  int GetParserFlags() override { return kFlags; }
  int FlushStrmType(CParStrmType* /*type*/) { return 0; }

  // Control operations.
  // Before the graph is built: the number of input pins and channels, 0 to 21 (more is held to 21,
  // with a log line). 0.
  int SetStrmCnt(int count);
  int GetStrmCnt() const { return m_nStrmCnt.load(); }
  // At most count streams per frame; kFWErrInvalidArgument above the stream count.
  int SetStreamCountMixLimit(int count);
  int GetStreamCountMixLimit() const { return m_nToMixLimit.load(); }
  int SetDSPParameter(const char* version, const char* name, float fValue, int iValue);
  int GetDSPParameter(const char* name, void* out, int size);
  // "TrackWeightOption" with a TrackWeightOption_t: 1 when a channel of that user took it, else 0.
  int SetDSPOption(const char* name, void* value, int size);
  int EnableMixMute(bool on);
  bool IsMixMute() const { return m_bMute.load(); }
  int SetVolumnGain(int percent);
  int GetVolumnGain() const { return m_nVolumeGain.load(); }
  int SetWeighttoMix(int percent);
  // The graph's names for the volume gain, the mix limit and the error word.
  int SetVolume(int percent) { return SetVolumnGain(percent); }
  int GetVolume() const { return GetVolumnGain(); }
  int SetMixLimit(int count) { return SetStreamCountMixLimit(count); }
  uint32_t GetError() const { return static_cast<uint32_t>(m_nMixError.load()); }
  int GetMixError(int* err);
  int EnableSpatializer(bool on);
  bool IsEnableSpatializer() const { return m_bSpatializer.load(); }
  int UpdateSpatializer(uint32_t uidLow, uint32_t uidHigh, float azimuth, float elevation, float distance);
  int UpdateSpatializer_xyz(uint32_t uidLow, uint32_t uidHigh, float x, float y, float z);
  int SetSpatializerResourcePath(const char* /*path*/, int /*len*/) { return 0; }
  static int RevertAzimuth(float azimuth);
  // Slot of the render node's format-change signal: the shared unit's render format becomes the
  // output format at the next cycle.
  void OnRndFmtChange();
  bool IsOutputFormatPending() const { return m_nPendingOutFormat.load() != 0; }

  // Adds the 16-bit samples of b into a, each sum held to -32767 .. 32767.
  static void MixBytes(uint8_t* a, const uint8_t* b, int bytes);
  static int CalcFrameSize(int rate, int channels) { return rate * channels / 25; }

  // The current formats (pull thread; for tests and the status text).
  int GetMixSampleRate() const { return m_nMixSampleRate.load(); }
  int GetMixChannels() const { return m_nMixCh.load(); }
  int GetOutSampleRate() const { return m_nOutSampleRate; }
  int GetOutChannels() const { return m_nOutCh; }
  // The channel of a slot, or null.
  CMixChannel* GetChannel(int slot) const;
  // Control thread, while the graph is stopped: the source behind input slot (null for none), kept
  // for the slot's channel while the mixer lives. 0, or kFWErrInvalidArgument for a slot out of range.
  int SetChannelSource(int slot, const IMixChannelSource* source);
  // Whether the post-mix gain control still has its state.
  bool HasPostAgc() const { return m_pAgc != nullptr; }
  // The weights percent the mixer state was last set up with.
  int GetAppliedWeights() const { return m_nWeightsApplied; }
  // The comfort-noise level in dB for "grcng" and, while the post-mix gain control has a state, its
  // gain (65535 = unity; held to at least 1, so a gain of 0 gives a finite level).
  static float ComfortNoiseLevel(float grcng, bool withAgc, int gain);

  // Rate limits shared by every mixer of the process.
  static std::atomic<int> s_nSizeFailures;
  static std::atomic<int> s_nSizeGood;
  static std::atomic<int> s_nMixToPlayFailures;

 private:
  struct AgcFree {
    void operator()(KYZ_AGC_memory* p) const;
  };

  // The pull cycle (10.120).
  int MixProcess(CDatBuf* out);
  int PullFrames(CDatBuf* out, bool* formatChanged, uint8_t** mixArea);
  int GetEveryMixChBuf(int* count);
  bool CalcMixAndOutFormat();
  int MixPostProcess(CDatBuf* out, bool formatChanged);
  void ApplyVolumeGain(int16_t* mix, int n);
  int ApplyOutputFormat(int rate, int channels);
  void ApplyPendingOutputFormat();
  void RecreateOutType();
  void LogSizeFailure(int size);

  // The post-mix steps and 3D voice (10.121, mix_post.cpp).
  void SetUpPostProcessing();
  void ConfigureAgc(int mode);
  void DecideAgcMode();
  bool AgcActive() const;
  void PostMixChain(int16_t* mix, int bytes);
  void ExchangeWithObserver(int16_t* mix, int bytes);
  void SpeakerEq(int16_t* frame, int samples);
  void ComfortNoise(int16_t* mix, int samples);
  void Spatialize(int slot, CMixChannel* ch, uint8_t* frame, int len);

  // Stream and channel table.
  std::atomic<int> m_nStrmCnt{0};
  std::atomic<int> m_nToMixLimit{0};
  std::unique_ptr<CMixChannel> m_aChannels[kMaxStreams];
  const IMixChannelSource* m_aSources[kMaxStreams] = {};

  // Formats (pull thread; link time on the control thread).
  std::atomic<int> m_nMixSampleRate{48000};
  std::atomic<int> m_nMixCh{2};
  int m_nOutSampleRate = 48000;
  int m_nOutCh = 2;
  int m_nLastOutSampleRate = 0;
  int m_nLastOutCh = 0;
  int m_nCalcuRate = 0;  // the mix format the mixer state was last set up for
  int m_nCalcuCh = 0;
  int m_nFrameSize = 3840;
  std::atomic<bool> m_bFormatDirty{true};
  static constexpr uint64_t kPendingFormat = 1ull << 63;
  std::atomic<uint64_t> m_nPendingOutFormat{0};  // mark | rate << 32 | channels from OnRndFmtChange; 0 none
  bool m_bPostConvert = false;
  CPCMFormatConvert m_oPostProc;
  CPCMFormatConvertBuffer m_oOutStaging;
  CRefPtr<CPCMStrmType> m_pOutType;
  CMixDownstreamSTLst m_oDownstream;
  bool m_bRunning = false;

  // The weighted mix.
  KYZ_NatureMix_memory m_oMixer = {};
  const int16_t* m_aInputs[kMaxStreams] = {};
  std::atomic<int> m_nWeightsRequested{100};
  int m_nWeightsApplied = 100;
  std::atomic<int> m_nVolumeGain{100};
  std::atomic<bool> m_bMute{true};
  std::atomic<int> m_nMixError{0};

  // Post-mix gain control.
  std::unique_ptr<KYZ_AGC_memory, AgcFree> m_pAgc;
  KYZ_AGCStep m_oAgcOptions = {};
  KYZ_AGCReport m_oAgcGainOut = {};
  std::atomic<float> m_fAgcLevel{0.0f};
  std::atomic<int> m_nAgcSwitch{1};
  int m_nAgcMode = 0;

  // Voice activity, filters, comfort noise, howling.
  KYZ_VAD_memory m_oVad = {};
  std::unique_ptr<KYZ_Filter_memory> m_pSpeakerEq1;
  std::unique_ptr<KYZ_Filter_memory> m_pSpeakerEq2;
  std::unique_ptr<KYZ_Filter_memory> m_p3dPostFilter;
  KYZ_Generator_memory m_oCng = {};
  std::atomic<float> m_fCngLevel{0.0f};
  std::atomic<int> m_nHowlingSwitch{0};
  std::atomic<float> m_fDtxCng{0.0f};

  // 3D voice.
  std::atomic<bool> m_bSpatializer{false};
  std::atomic<NEW_3D_ID*> m_aRenderers[kMaxStreams] = {};
  // The position lines of both setters, and the refusals while 3D voice is off.
  nskyz::av::LogEvery m_oSpatialLog{kSpatialLogEvery};
  nskyz::av::LogEvery m_oSpatializerOffLog{kFailureLogEvery};

  // The observer exchange.
  CMixManager m_oMixToPlay;
  CMixManager m_oSyncMixToPlay;
  CMixManager m_oSpeakerLoopback;
  CPYXODataInterface::audio_param m_oParam{48000, 2, 16};
};

}  // namespace PX
