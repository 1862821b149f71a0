// prep.h: the capture pre-processing node "prep", the last speech stage of the send path (after the
// echo canceller and noise suppression, before the auxiliary-input mixer). Per captured frame it
// hands the raw frame to the data observer's capture feeds, then (while the microphone switch is on)
// runs gain control behind a one-input dynamics stage, the howling suppressor in the MOBA scene
// without a headset, the scene's fixed attenuations, and a voice decision from a speech classifier,
// a peak threshold and a hold; it meters the result and keeps two speech-level estimators, before
// and after the gain control. On the output side it gates the stream by voice: voiced frames pass;
// after speech a run of 12 zeroed frames follows while the observer asks for a delayed stop, then one
// end-of-stream buffer, then nothing until speech returns. It raises engine event 1000 (1 active,
// 0 inactive, 2 keep-alive) and sends one end-of-stream buffer when the observer refuses packets.
// The DSP parameters "DSP1.0", the "AGCinfo" and "VADinfo" read-outs and the "PESV1.0" estimates
// are its control face.
// Threads: both process operations run on the send graph's capture thread, one frame at a time;
// start and stop on the engine's control thread while the graph is stopped. The switches, the
// pending gain settings, the howling switch, the counters the read-outs use and the two process-wide
// VAD settings are atomic words, written from the control thread and read when the frame needs
// them. The estimators are read by the control thread under the estimator lock, which the capture
// thread holds only while it runs them. The howling suppressor's state (about 1 MB, with its own
// echo canceller) is made on the control path when the howling switch goes on, and only taken into
// use by the capture thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "aec/howling/howling.h"
#include "dsp/agc/agc.h"
#include "dsp/mix/nature_mix.h"
#include "dsp/vad/speech_level.h"
#include "dsp/voln/voln.h"
#include "engine/observer/pyxo_data_interface.h"
#include "engine/parser/xform_parser_base.h"
#include "engine/signal/sigslot.h"
#include "engine/stat/engine_stat_interface.h"
#include "engine/stream/buf_queue.h"
#include "engineos/sys_lock.h"

namespace PX {

// Peak threshold of the voice decision in 16-bit sample units (below 1: no peak test), and its
// hold in ms (below 1: the built-in hold). Process-wide; every pre-processing node reads them at its
// next frame.
extern std::atomic<int> pyxo_vad_peak_threshold;
extern std::atomic<int> pyxo_vad_holdtime;

class CPrep : public CXFormParserBase, public IPYXOStatPrep {
 public:
  static constexpr const char* kName = "prep";
  static constexpr uint32_t kVadEvent = 1000;
  static constexpr int kFifoMax = 4;
  static constexpr int kDelayedStopFrames = 12;
  static constexpr int kHoldFrames = 50;        // with AGC on or in the MOBA scene
  static constexpr int kHoldFramesQuiet = 300;  // otherwise
  static constexpr int kKeepAliveFirst = 19;
  static constexpr int kKeepAliveEvery = 20;
  static constexpr int kPesvAvailableFrames = 500;
  static constexpr int kZeroFramesTracked = 150;
  static constexpr int kLoopbackSamples = 3840;
  static constexpr int kMaxFrameSamples = 7680;  // 20 ms of 192 kHz stereo
  static constexpr float kPendingMaxGainDb = 18.0f;
  static constexpr float kPendingFstGainDb = 15.0f;
  static constexpr float kInitialMaxGainDb = 36.0f;
  static constexpr float kMobaAgcGain = 0.70794576f;  // -3 dB
  static constexpr int kAgcRunModeOn = -5;
  static constexpr int kHowlingDetected = 4;
  static constexpr int kHowlingQuiet = 3;

  CPrep();
  ~CPrep() override;

  int HandleProperty(CPropertyParam* param) override;
  int ProcessInput(int pin, CDatBuf* buf) override;
  // kParOutputLast for a voiced frame, 0 for a zeroed or end-of-stream one, kParOutputNeedInput for
  // nothing.
  int ProcessOutput(int pin, CDatBuf* buf) override;
  int StartParser() override;
  int StopParser() override;
  using CXFormParserBase::CheckInputType;
  using CXFormParserBase::GetInputType;
  using CXFormParserBase::GetOutputType;
  int GetInputType(int index, CParStrmType** out) override;  // 3: no preferred input type
  // Keeps a PCM copy of type (or none for null); every type is accepted.
  int CheckInputType(CParStrmType* type) override;
  // Index 0: a copy of the input type; kParNoMoreEntries without one or for another index.
  int GetOutputType(int index, CParStrmType** out) override;
  int CheckOutputType(CParStrmType* type) override;  // 0
  virtual int SetDropMicData(int drop);              // changes nothing; 0

  // Control thread. Each answers 0.
  int EnableOutput(bool on);
  bool IsOutputEnabled() const { return m_bOutputOn.load(std::memory_order_relaxed); }
  int EnableVAD(bool on);
  bool IsVADEnabled() const { return m_bVADOn.load(std::memory_order_relaxed); }
  int EnableAGC(bool on);
  bool IsAGCEnabled() const { return m_bAGCOn.load(std::memory_order_relaxed); }

  // Version "DSP1.0" only: 1 for a name of the table, else 0.
  int SetDSPParameter(const char* version, const char* name, float value, int flag);
  // "AGCinfo" (32 bytes) or "VADinfo" (8 bytes): 1 when out was filled, else 0.
  int GetDSPParameter(const char* name, void* out, int size);
  // "DSP1.0" and "PESV1.0" into version and kind (n bytes each); then 2 with both estimates, 1 with
  // the one before the gain control, 0 with none (-1 for a null out).
  int GetPESVinfo(char* version, char* kind, int n, float* out);

  // What the engine graph reads and writes besides (control thread).
  // The gain control's record. Resetting it belongs to the capture thread: use ResetAGC while the
  // graph runs.
  KYZ_AGC_memory* GetAGCState() { return m_pAgc.get(); }
  // The gain control's record is reset at the next frame. 0.
  int ResetAGC();
  // The gain control's current gain (linear, 0 or positive).
  float GetGain() const { return m_fGain.load(std::memory_order_relaxed); }
  // Two stored settings: "fb" (kept only) and "dy" (as "preAGCdy" sets it). 0.
  int SetFB(int value);
  int SetDY(int value);
  // The frames held back and the end of stream sent for a refused network are forgotten at the next
  // frame (the network sink went away). 0.
  int ResetQueuedState();
  bool IsQueueResetPending() const { return m_bResetQueue.load(); }

  // IPYXOStatPrep: the switches, for the status board's run report.
  bool IsAGCRunning() override { return IsAGCEnabled(); }
  bool IsVADRunning() override { return IsVADEnabled(); }

  // Frames judged and frames taken as speech since the start.
  uint64_t GetVadFrameCount() const { return m_nVadFrames.load(); }
  uint64_t GetSpeechFrameCount() const { return m_nSpeechFrames.load(); }
  // The rate the speech classifier is set up for, and the samples it was handed at the last frame
  // (0 before any); 0 without a classifier.
  int GetClassifierRate() const { return m_pClassifier ? m_pClassifier->agc.sampleRate : 0; }
  int GetClassifierSamples() const { return m_nClassifierSamples.load(); }

 private:
  struct AgcFree {
    void operator()(KYZ_AGC_memory* p) const;
  };
  struct VolnFree {
    void operator()(KYZ_VOLN_memory* p) const;
  };
  struct HowlingFree {
    void operator()(KYZ_Howling_memory* p) const;
  };

  // Input steps.
  void FormatChange(CParStrmType* type);
  void ApplyPendingSettings(const char* firstLine);
  void SetUpForFormat();
  void FeedObserver(uint8_t* data, int len);
  void TrackZeroInput(const int16_t* x, int n);
  bool HowlingActive();
  void TakeHowlingIntoUse();
  void RunHowling(int16_t* x, int n, int channels);
  bool ClassifierSaysSpeech(int n, int channels);
  void Decide(bool speech, int peak);
  void SpeechState();
  void NoiseState();
  int RefreshParam();
  // Output steps.
  void Announce(CDatBuf* out);
  void Report(bool active);
  void Notify(uint32_t a, uint32_t b);
  // Read-outs.
  struct Estimates {
    bool preAvailable, postAvailable, throughout, allZero;
    float pre[4], post[4];
  };
  Estimates ReadEstimates();
  void LogAgcSummary(bool fromStop);
  void PrepareHowling();

  // Switches (control thread writes, capture thread reads).
  std::atomic<bool> m_bAGCOn{false};
  std::atomic<bool> m_bVADOn{false};
  std::atomic<bool> m_bOutputOn{false};
  std::atomic<int> m_nHowlingSwitch{0};
  std::atomic<bool> m_bClearAgcStep{false};
  std::atomic<bool> m_bResetAgc{false};
  std::atomic<bool> m_bResetQueue{false};
  std::atomic<float> m_fGain{1.0f};
  std::atomic<int> m_nFb{0};

  // Voice activity; capture thread.
  bool m_bSpeech = true;
  int m_nHold = kHoldFrames;
  int m_nReportState = 0;  // 0 none yet, 1 active, 2 inactive
  int m_nKeepAlive = kKeepAliveFirst;
  int m_nDelay = 0;
  std::atomic<uint64_t> m_nVadFrames{0};
  std::atomic<uint64_t> m_nSpeechFrames{0};

  // Output; capture thread.
  CBufQueue m_oFifo;
  bool m_bEosSent = false;
  bool m_bTypeAnnounced = false;
  CRefPtr<CPCMStrmType> m_pInPcm;
  CPYXODataInterface::audio_param m_oParam{48000, 2, 16};

  // Processing states; capture thread (start and format change on the control thread while stopped).
  std::unique_ptr<KYZ_AGC_memory, AgcFree> m_pAgc;
  KYZ_AGCStep m_oAgcStep = {};
  KYZ_AGCReport m_oAgcReport = {};
  KYZ_NatureMix_memory m_oDynamics = {};
  std::unique_ptr<KYZ_VOLN_memory, VolnFree> m_pClassifier;
  std::unique_ptr<KYZ_Howling_memory, HowlingFree> m_pHowling;  // in use by the capture thread
  std::atomic<KYZ_Howling_memory*> m_pHowlingReady{nullptr};    // made on the control path
  std::atomic<bool> m_bHowlingMade{false};                      // made once, for the node's life
  CSysLock m_oHowlingPrepareLock;                               // serialises PrepareHowling
  bool m_bHowlingReadyLogged = false;
  std::unique_ptr<int16_t[]> m_pCopy;     // the unprocessed samples for the classifier
  std::unique_ptr<int16_t[]> m_pScratch;  // the left channel for the suppressor, the loopback copy
  std::atomic<int> m_nAgcRunMode{0};
  std::atomic<int> m_nClassifierSamples{0};

  // Estimators: the capture thread runs them and the control thread reads them, both under the lock.
  CSysLock m_oPesvLock;
  KYZ_PESV_memory m_oPesvPre = {};
  KYZ_PESV_memory m_oPesvPost = {};
  std::atomic<uint32_t> m_nPesvPreRuns{0};
  std::atomic<uint32_t> m_nPesvPostRuns{0};
  std::atomic<int> m_nZeroTracker{0};

  // Pending gain settings (dB) and "dy"; control thread writes, capture thread applies.
  std::atomic<float> m_fPendingMax{kPendingMaxGainDb};
  std::atomic<float> m_fPendingFst{kPendingFstGainDb};
  std::atomic<int> m_nDy{0};

  sigslot::signal4<int, unsigned char*, int, const CPYXODataInterface::audio_param*,
                   sigslot::multi_threaded_local>
      m_sigVoiceHook;
};

}  // namespace PX

extern "C" {

// The advanced parameters "VADFlag.peakThreshold" and "VADFlag.holdTime", stored as given.
void pyxo_SetVadPeakThreshold(int threshold);
void pyxo_SetVadHoldTime(int ms);

}  // extern "C"
