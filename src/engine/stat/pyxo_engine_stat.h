// pyxo_engine_stat.h: the engine's process-wide status board. Nodes, the device layer, the facade,
// the data observer and the graph report what they do through the reporting setters; other parts
// read single values back through the getters; the host asks for the multi-line status text. The
// board also relays three signals: the play delay changed, a device switch starts, a device switch
// is ready.
// Threads: every member may be called from any thread (capture, render, network and control
// threads report; any thread reads). Single values are atomic words; texts, the decoder-channel
// table, the jitter record and the target-jitter table each sit under a spin lock held only to copy
// them. Signals are delivered synchronously on the reporting thread. The links to nodes (setPrep,
// ...) are cleared by their nodes before they go and when reporting is switched off.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/signal/sigslot.h"
#include "engine/stat/engine_stat_interface.h"
#include "engineos/sys_lock.h"

namespace PX {

// Engine run states (indexes into the run-state names).
enum EPyxoEngineRunState {
  E_UNKOWN = 0,
  E_CREATE = 1,
  E_INIT = 2,
  E_START = 3,
  E_PAUSE = 4,
  E_RESUME = 5,
  E_STOP = 6,
  E_UNINIT = 7,
  E_DESTROY = 8,
};

// Report slots of the codec and format reporters.
enum EPyxoStatSlot {
  PYXO_STAT_SLOT_AEC = 0,  // with the side: 0 near-end input, 1 output, 2 far-end input
  PYXO_STAT_SLOT_MIX = 5,
  PYXO_STAT_SLOT_CAP = 6,  // with the side: 0 stream, 1 hardware
  PYXO_STAT_SLOT_RND = 7,  // with the side: 0 stream, 1 hardware
  PYXO_STAT_SLOT_ENC = 8,
};

// Processing switches of onReportRunStat.
enum EPyxoRunStat {
  PYXO_RUN_SOFT_AEC = 0,
  PYXO_RUN_AGC = 1,
  PYXO_RUN_NS = 2,
  PYXO_RUN_AINS = 3,
  PYXO_RUN_VAD = 4,
  PYXO_RUN_COUNT = 5,
};

// A word of the board: read and written atomically, without ordering.
template <class T>
class CStatValue {
 public:
  explicit CStatValue(T v = T()) : m_v(v) {}
  CStatValue(const CStatValue&) = delete;
  CStatValue& operator=(const CStatValue&) = delete;
  T Get() const { return m_v.load(std::memory_order_relaxed); }
  void Set(T v) { m_v.store(v, std::memory_order_relaxed); }
  T Exchange(T v) { return m_v.exchange(v, std::memory_order_relaxed); }
  operator T() const { return Get(); }  // NOLINT: reads like the word it holds
  CStatValue& operator=(T v) {
    Set(v);
    return *this;
  }

 private:
  std::atomic<T> m_v;
};

class CPYXOEngineStat : public CPYXOEngieStatInterface, public CPYXORecvNetStream {
 public:
  static constexpr int kStatTextBytes = 4096;  // the text holds at most 4095 characters
  static constexpr int kDecChannels = 20;
  static constexpr int kTargetJitterSlots = 64;
  static constexpr int kMeterValues = 5;
  static constexpr int kNodeTimes = 4;         // PrepIn, AuxIn, ECIn_0, ECIn_1
  static constexpr int kDeviceTextChars = 64;  // 63 characters and the terminating zero
  static constexpr int kMeterMaxAgeMs = 200;
  static constexpr int kMaxRecvMixStrmCnt = kDecChannels;

  // The board, created on first use and never destroyed.
  static CPYXOEngineStat* GetInstance();

  // Applies the defaults (also after construction); tests call it to start from them again.
  void LoadDefaultConfig();

  // CPYXOEngieStatInterface and CPYXORecvNetStream.
  int getAudioEngineStat(char* buf, int len) override;
  int getAudioEngineInfo(tagAudioEngineStat_t* info) override;
  int getAudioSynChroInfoReport(uint32_t uidLow, uint32_t uidHigh, uint32_t* capTs, uint32_t* sysTs) override;
  int GetDynamicVolume(uint32_t uidLow, uint32_t uidHigh) override;
  int GetSendDynamicVolume() override;
  uint32_t getMicOpenTotalTime() override;
  int getDevState(DevStat_t* state) override;
  int setRecvMixStrmCnt(int count) override;
  int getRecvMixStrmCnt() override { return m_nRecvMixStrmCnt; }
  int getCapPlayDelay() override { return 60; }
  int setInterruptOwner(EAudioInterruptOwner owner) override;
  int setSpeakerStreamType(int type) override;
  int EnableRnn(bool on) override;
  int EnableNetStream(bool on) override;
  int EnableSystemAudioHook(bool on) override;
  int NeedReselectDevice(uint32_t playbackId, uint32_t recordingId) override;
  int ResetDefautlForSystemAudioHook(bool on) override;
  bool CheckAudioHookIsEnable() override;
  int GetPrepDynamicVolume() override;
  void SetRecvNetStream(bool on) override;
  bool IsNeedRecvNetStream() override { return m_bRecvNetStream; }

  // Reporting switch: on notes the time, off forgets the node links.
  void EnableEngineStatReport(bool on);
  bool IsEngineStatReportEnabled() const { return m_bReportEnabled; }

  // Engine state.
  void OnReportEngineRunState(int state);
  void onReportPyxoRef(int count, const void* instance);
  void OnReportFWTopoCreate(bool created);
  void onReportEnginePauseStat(bool paused);
  void OnReportCurrentScene(int scene);
  void OnReportWin10(bool on);
  void OnEnterBackground(bool on);
  void onReportPhoneName(const char* manufacturer, const char* model);
  void SetLowEndMachine(bool on) { m_bLowEndMachine = on; }

  // Codec and formats.
  void onReportCodetype(int slot, int codecId);
  void onReportBitRate(int slot, int bitRate);
  void onReportPCMStrmType(int slot, int rate, int channels);
  void onReportPCMStrmType(int slot, int side, int rate, int channels);
  void onReportInitDecChannelCodetype(int codecId);
  void onReportInitDecChannelPCMStrmType(int rate, int channels);
  void onReportDecChannelCodetype(uint64_t uid, int codecId);
  void onReportDecChannelPCMStrmType(uint64_t uid, int rate, int channels);

  // Processing switches.
  void onReportRunStat(int which, bool on);
  void onReportHareWareAEC(bool on);
  void onReportHowlingStat(bool on);
  void onReportHasbeenhowling(int count);
  void onReportRnnStat(int state);
  void onReportPLCkind(int kind);
  void OnReportExSetSoftAECParam(int value);
  void onReportAGCDetailParam(float gain, float noise, float maximum, float extra);
  void onReportServerMix(bool on);
  void SetSpecialModeBypass3A(int mode);

  // Levels.
  void onReportSendMeter(int peak);
  void onReportPrepMeter(int peak);
  // kind 6 the capture device, 7 the playback device.
  void onReportDevMeter(int kind, int peak);
  void onReportDevMeter(int kind, const short* peaks, int count);
  void OnReportMeterWithUin(uint64_t uid, int level);
  void onReportDevApplyGain(int kind, float gain);
  void onReportInputGain(float gain);
  void onReportIobuffer(float seconds);
  void onReportMicStat(bool on);
  void onReportSpeakerStat(bool on);
  void onReportLoopbackStat(bool on);

  // Delays and jitter.
  void onReportDecodeDelay(int ms);
  // Play delay = decode delay + rts; the play-delay signal carries it.
  void onReportPlayDelayRTS(int rts);
  void onReportCapRTS(int rts);
  void onReportPlayRecordSysBufferMs(int ms);
  void onReportPlayRecordAdaptorBufferMs(int ms);
  void onReportJitterJBBufferMs(uint64_t uid, int ms);
  void onReportTargetJitterMs(uint64_t uid, int ms);
  void onReportJitterInfo(const JitterInfoFortips& info);
  void onReportAudioSynChroInfo(uint64_t uid, uint32_t captureStamp, uint32_t tickMs);
  void onControlAudioSynChroInfoReport(uint64_t uid, bool enable);
  void OnReportFirstRenerTime(uint32_t ms);
  void OnReportNodeProssinTime(int which, uint32_t ms);

  // Decoder channels: slot 0 to 19 enters (in use and sending, with the user id) or leaves.
  void addDeleteDecChannel(int slot, bool enter, uint64_t uid);
  // The sending flag of the first record of uid: an end of stream clears it and stores its time
  // stamp; an audio packet sets it again when it is clear and ts is newer (unsigned) than that.
  void onReportDecChannelSending(uint64_t uid, bool eos, uint32_t ts);
  // The sending flag of uid's first record; false without one.
  bool IsDecChannelSending(uint64_t uid);
  int CalUsingChNum();

  // Devices and routes.
  // Stored and signalled (device switch ready) only while the engine is initialised.
  void onReportAudioRouteIndex(int route);
  void onReportInAudioRouteIndex(int route);
  void OnReportExternRouteSet(int route);
  void onReportAudioDeviceStat(int state);
  void onReportDeviceErrorCode(int mask);
  void OnReportCapErrorCode(int code);
  void OnReportRndErrorCode(int code);
  void onReportDevCostTime(int kind, uint32_t ms);
  void OnReportCapDevReset(bool on);
  void OnReportRndDevReset(bool on);
  void OnReportMediaServerKilled(bool on);
  void OnReportMediaServerReset(bool on);
  void OnReportMicOrientationAndPolarPattern(int orientation, int pattern);
  void OnReportRecordPermission(bool granted);
  void ReportCurrentCapDevIs3Point5MM_Mic(bool on);
  void ReportCurrentRndDevIs3Point5MM_Spk(bool on);
  void ReportCurrentRndDevHasJackInfo(bool on);
  void OnReportCurCapDevInfo(int id, bool isDefault, const char* name);
  void OnReportCurRndDevInfo(int id, bool isDefault, const char* name);
  void OnReportAudioEndPointDBVolumeRange(float minDb, float maxDb, float stepDb);
  void OnReportDigtalMicVolume(uint32_t volume);
  void OnReportHardWareMicVolume(uint32_t volume);
  void OnReportDigtalSpkVolume(uint32_t volume);
  void OnReportHardWareSpkVolume(uint32_t volume);
  void OnReportEverSetHardwareMicVol(bool on);
  void OnReportCurDevInManager(int manager);
  void OnReportCurDevOutManager(int manager);
  void OnReportCurMultiCh(bool capture, bool render);
  // Signals the device switch start when it turns on.
  void onReportInSwitchDeviceStat(bool on);
  void SetBlutToothRouteChange(bool on);
  void OnReportMixWithOthers(bool on);
  void onReportAdaptorParam(bool io, int cp, int lr, bool agc, bool hq, int mr);
  void onReportAndroidAudioDeviceType(int type);
  void onReportCapTid(int tid);
  void OnReportCallbackDataSize(int bytes);

  // Host features.
  void OnReportWWise(bool on);
  void OnReportPullRenderBuf(bool on);
  void OnReportEnableEffcetPlay(bool on);
  void OnReportSetSpatializerResourcePath(bool set);
  void OnReportSpatializer(bool on);
  void OnReportVirtual3DSupport(bool on);
  void OnReportVoiceType(int type);
  void OnReportKaraType(int type);
  void OnOpenMicDetect(bool on);
  void SetRouteChangeRecvNetStream(bool on);
  // Acknowledges (true) the reset a device switch asked for.
  void HasResetJitter(bool done);
  void SetClearSpeakerLoopbackBufState(bool on);
  void SetNeedResetEncoder(bool on);

  // Links to the nodes the status text reads; each node clears its link (null) before it goes.
  void setPrep(IPYXOStatPrep* node);
  void setAiNS(IPYXOStatAiNS* node);
  void setAec(const void* node);
  void setNetsink(IPYXOStatTips* node);
  void setNetSrc(IPYXOStatTips* node);
  void setDataObserver(IPYXOStatTips* observer);

  // Getters.
  bool isHeadSetOn();
  bool isBluetoothOn();
  bool isBluetoothA2DPOn();
  bool isSpeakerOn();
  bool isReceiverOn();
  bool isAecmAecOn() { return m_aRunStat[PYXO_RUN_SOFT_AEC]; }
  bool isRnnOn() { return m_bRnnEnabled; }
  bool IsEnableNetStream() { return m_bEnableNetStream; }
  bool GetMicState() { return m_bMicOn; }
  bool GetSpeakerState() { return m_bSpeakerOn; }
  bool isLoopbackOpen() { return m_bLoopbackOn; }
  int GetEngineRunState() { return m_nRunState; }
  const char* GetEngineRunStateName();
  int GetCapTid() { return m_nCapTid; }
  int getTargetJitterMs(uint64_t uid);
  int getAudioJitterBufferMs(uint32_t uidLow, uint32_t uidHigh);
  uint32_t getAudioLastEOSTimestamp(uint32_t uidLow, uint32_t uidHigh);
  int getPlayRecordSysBufferMs() { return m_nSysBufferMs; }
  int getAudioRouteIndex() { return m_nOutRoute; }
  int getInAudioRouteIndex() { return m_nInRoute; }
  int GetMicOrientationAndPolarPattern(int* orientation, int* pattern);
  bool IsCurrentCapDevIs3Point5MM_Mic() { return m_bCap35mm; }
  bool IsInSwitchDeviceStat() { return m_bInSwitchDevice; }
  bool IsWWiseSupport() { return m_bWWise; }
  bool IsEnterBackground() { return m_bBackground; }
  bool IsEngineNotReady();
  bool IsXiaoMi();
  bool IsForbiddenMediaCodec();
  bool IsNeedResetJitter() { return m_bNeedResetJitter; }
  // A route change to or from Bluetooth was reported (SetBlutToothRouteChange).
  bool IsBlutToothRouteChange() { return m_bBluetoothRouteChange; }
  bool IsNeedResetEncoder() { return m_bNeedResetEncoder; }
  bool IsRouteChangeNeedRecvNetStream() { return m_bRouteChangeRecvNetStream; }
  bool IsMediaServerReset() { return m_bMediaServerReset; }
  bool IsWinLowSideMach() { return m_bLowEndMachine; }
  int GetCurrentScene() { return m_nScene; }
  int GetStreamType() { return m_nSpeakerStreamType; }
  int GetEncoderCodec() { return m_nEncCodec; }
  int GetPlayDelay() { return m_nPlayDelay; }
  bool IsFWTopoCreated() { return m_bTopoCreated; }
  // When the graph was created (engine clock ms), for the nodes' input times.
  uint32_t GetFWTopoCreatedMs() { return m_nTopoCreatedMs; }
  // The device state the shared audio unit last reported.
  int GetAudioDeviceStat() { return m_nAudioDeviceState; }
  int GetHardwareCoreNumAndFreq(int* cores, int* frequency);
  int GetCpuInfo() { return 0; }

  // The status text into the board's buffer; its length (at most 4095).
  int strcatAudioEngineStat();

  sigslot::signal1<int> sigPlayDelayRTS;
  sigslot::signal0<> sigSwitchDeviceStart;
  sigslot::signal0<> sigSwitchDeviceReady;

 private:
  struct DecChannel_t {
    int32_t nCodec;
    int32_t nSampleRate;
    int32_t nChannels;
    uint64_t uid;
    bool bInUse;
    bool bSending;
    bool bSyncReport;
    uint32_t nLastEOSTs;
    uint32_t nLastPlayCapTs;
    uint32_t nLastPlaySysTs;
    int32_t nDynamicVolume;
    int32_t nJitterBufferMs;
  };
  struct TargetJitter_t {
    uint64_t uid;
    int32_t ms;
    bool bUsed;
  };
  struct DeviceInfo_t {
    int32_t id;
    bool bDefault;
    char name[kDeviceTextChars];
  };

  CPYXOEngineStat();
  ~CPYXOEngineStat() override = default;  // never destroyed

  void ResetDecChannel(DecChannel_t& ch);
  // The in-use slot of uid, or -1; call with m_oChannelLock held.
  int FindChannel(uint64_t uid) const;
  void collectNodeRunStat();
  int AppendHeader(char* text, int capacity);
  uint32_t NowMs() const;

  // Report switch.
  CStatValue<bool> m_bReportEnabled;
  CStatValue<uint32_t> m_nReportEnabledMs;

  // Engine.
  CStatValue<int> m_nRunState;
  CStatValue<int> m_nEngineRef;
  CStatValue<const void*> m_pEngineInstance;
  CStatValue<bool> m_bTopoCreated;
  CStatValue<uint32_t> m_nTopoCreatedMs;
  CStatValue<bool> m_bLowEndMachine;
  CStatValue<bool> m_bWin10;
  CStatValue<int> m_nCoreNum;
  CStatValue<int> m_nCoreFreq;
  CStatValue<bool> m_bBackground;
  CStatValue<int> m_nInterruptOwner;
  CStatValue<int> m_nRecvMixStrmCnt;
  CStatValue<int> m_nSpeakerStreamType;
  CStatValue<int> m_nBypassMode;
  CStatValue<int> m_nScene;
  CStatValue<bool> m_bPaused;
  CStatValue<uint32_t> m_nCreateMs;

  // Processing switches.
  CStatValue<bool> m_aRunStat[PYXO_RUN_COUNT];
  CStatValue<bool> m_bHardwareAEC;
  CStatValue<bool> m_bHowlingNow;
  CStatValue<int> m_nHowlingCount;
  CStatValue<bool> m_bRnnEnabled;
  CStatValue<int> m_nRnnState;
  CStatValue<int> m_nPLCKind;
  CStatValue<int> m_nExSoftAECParam;
  CStatValue<bool> m_bServerMix;

  // Formats.
  CStatValue<int> m_aAecRate[3];
  CStatValue<int> m_aAecChannels[3];
  CStatValue<int> m_nMixRate;
  CStatValue<int> m_nMixChannels;
  CStatValue<int> m_aCapRate[2];  // stream, hardware
  CStatValue<int> m_aCapChannels[2];
  CStatValue<int> m_aRndRate[2];
  CStatValue<int> m_aRndChannels[2];
  CStatValue<int> m_nEncCodec;
  CStatValue<int> m_nEncRate;
  CStatValue<int> m_nEncChannels;
  CStatValue<int> m_nEncBitRate;
  CStatValue<float> m_fAgcGain;
  CStatValue<float> m_fAgcNoise;
  CStatValue<float> m_fAgcMax;
  CStatValue<float> m_fAgcExtra;
  CStatValue<float> m_fCapGain;
  CStatValue<float> m_fRndGain;
  CStatValue<int> m_nInitDecCodec;
  CStatValue<int> m_nInitDecRate;
  CStatValue<int> m_nInitDecChannels;

  // Levels.
  CStatValue<int> m_aCapMeter[kMeterValues];
  CStatValue<int> m_aRndMeter[kMeterValues];
  CStatValue<bool> m_bFirstRndMeterLogged;
  CStatValue<int> m_nPrepMeter;
  CStatValue<uint32_t> m_nPrepMeterMs;
  CStatValue<int> m_nSendMeter;
  CStatValue<uint32_t> m_nSendMeterMs;
  CStatValue<bool> m_bMicOn;
  CStatValue<uint32_t> m_nMicChangeMs;
  CStatValue<uint32_t> m_nMicOnTotalMs;
  CStatValue<bool> m_bSpeakerOn;
  CStatValue<uint32_t> m_nSpeakerChangeMs;
  CStatValue<bool> m_bLoopbackOn;

  // Delays.
  CStatValue<int> m_nDecodeDelay;
  CStatValue<int> m_nPlayDelay;
  CStatValue<int> m_nCapRTS;
  CStatValue<int> m_nSysBufferMs;
  CStatValue<int> m_nAdaptorBufferMs;
  CStatValue<float> m_fIoBufferSec;
  CStatValue<float> m_fInputGain;
  CStatValue<uint32_t> m_nFirstRenderMs;
  CStatValue<uint32_t> m_aNodeTimeMs[kNodeTimes];

  // Devices.
  CStatValue<int> m_nOutRoute;
  CStatValue<int> m_nInRoute;
  CStatValue<int> m_nExternRoute;
  CStatValue<int> m_nAudioDeviceState;
  CStatValue<int> m_nDeviceErrorCode;
  CStatValue<int> m_nCapErrorCode;
  CStatValue<int> m_nRndErrorCode;
  CStatValue<uint32_t> m_nCapCostMs;
  CStatValue<uint32_t> m_nRndCostMs;
  CStatValue<bool> m_bCapDevReset;
  CStatValue<bool> m_bRndDevReset;
  CStatValue<bool> m_bMediaServerKilled;
  CStatValue<bool> m_bMediaServerReset;
  CStatValue<int> m_nMicOrientation;
  CStatValue<int> m_nMicPolarPattern;
  CStatValue<bool> m_bRecordPermission;
  CStatValue<bool> m_bCap35mm;
  CStatValue<bool> m_bRnd35mm;
  CStatValue<bool> m_bRndHasJack;
  CStatValue<int> m_nCapManager;
  CStatValue<int> m_nRndManager;
  CStatValue<bool> m_bCapMultiCh;
  CStatValue<bool> m_bRndMultiCh;
  CStatValue<float> m_aVolumeRangeDb[3];
  CStatValue<uint32_t> m_nDigitalMicVol;
  CStatValue<uint32_t> m_nHardwareMicVol;
  CStatValue<uint32_t> m_nDigitalSpkVol;
  CStatValue<uint32_t> m_nHardwareSpkVol;
  CStatValue<bool> m_bEverSetHardwareMicVol;
  CStatValue<int> m_nVoiceType;
  CStatValue<int> m_nKaraType;
  CStatValue<bool> m_bBluetoothRouteChange;
  CStatValue<bool> m_bMixWithOthers;
  CStatValue<bool> m_bRecvNetStream;
  CStatValue<bool> m_bRouteChangeRecvNetStream;
  CStatValue<bool> m_bRouteChangeRecvNetStreamCleared;
  CStatValue<bool> m_bNeedResetJitter;
  CStatValue<bool> m_bEnableNetStream;
  CStatValue<bool> m_bInSwitchDevice;
  CStatValue<bool> m_bAdaptorIO;
  CStatValue<int> m_nAdaptorCP;
  CStatValue<int> m_nAdaptorLR;
  CStatValue<bool> m_bAdaptorAGC;
  CStatValue<bool> m_bAdaptorHQ;
  CStatValue<int> m_nAdaptorMR;
  CStatValue<int> m_nDeviceType;
  CStatValue<int> m_nCapTid;
  CStatValue<int> m_nCallbackDataSize;
  CStatValue<bool> m_bNeedResetEncoder;
  CStatValue<bool> m_bClearSpeakerLoopbackBuf;
  CStatValue<bool> m_bOpenMicDetect;

  // Host features.
  CStatValue<bool> m_bSystemAudioHook;
  CStatValue<bool> m_bWWise;
  CStatValue<bool> m_bPullRenderBuf;
  CStatValue<bool> m_bEffectPlay;
  CStatValue<bool> m_bSpatializerPathSet;
  CStatValue<bool> m_bSpatializer;
  CStatValue<bool> m_bVirtual3D;

  // Node links.
  std::atomic<IPYXOStatPrep*> m_pPrep{nullptr};
  std::atomic<IPYXOStatAiNS*> m_pAiNS{nullptr};
  std::atomic<const void*> m_pAec{nullptr};
  std::atomic<IPYXOStatTips*> m_pNetSink{nullptr};
  std::atomic<IPYXOStatTips*> m_pNetSrc{nullptr};
  std::atomic<IPYXOStatTips*> m_pDataObserver{nullptr};

  CSysSpinLock m_oTextLock;  // guards the texts and device records below
  char m_szVersion[32] = {0};
  char m_szManufacturer[kDeviceTextChars] = {0};
  char m_szModel[kDeviceTextChars] = {0};
  DeviceInfo_t m_oCapDevice = {};
  DeviceInfo_t m_oRndDevice = {};

  CSysSpinLock m_oChannelLock;  // guards the decoder channels and the jitter record
  DecChannel_t m_aDecChannels[kDecChannels] = {};
  int32_t m_aLastDec[kDecChannels][3] = {};  // codec, rate, channels last put in the status text
  JitterInfoFortips m_oJitterInfo = {};

  CSysSpinLock m_oTargetLock;  // guards the target-jitter table
  TargetJitter_t m_aTargetJitter[kTargetJitterSlots] = {};
  int m_nTargetNext = 0;

  CSysLock m_oTextBufLock;  // guards the status text and the engine information record
  char m_szStatText[kStatTextBytes] = {0};
  tagAudioEngineStat_t m_oEngineInfo = {};
};

}  // namespace PX

extern "C" {

// The host reports that the application went to (true) or left (false) the background.
void PYXOEngineStat_OnEnterBackground(bool on);

}  // extern "C"
