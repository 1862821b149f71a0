// fw_topo.h: the engine graph. It creates every node of the engine once, links them into one send
// path (capture, echo canceller, noise suppression, pre-processing, aux-in mix, encoder, packet
// encoder, FEC encoder, network send) and one receive path (network receive, demultiplexer, one
// decode channel per remote talker, mixer, tee, render, with the tee's second output as the echo
// canceller's far end), starts and stops it, and carries every setting of the facade to the node it
// concerns. It also relays retransmission requests and settings, keeps the per-user statistics,
// builds the module report, runs the speech-break detector, and offers the device and volume
// operations behind the speaker and microphone controls. A missing node makes the operations on it
// answer kFWErrNullPointer (or the value stated).
// Threads: facade calls arrive on the client's threads; start, stop and device selection under the
// engine lock (engine.h). The microphone lock orders EnableMic and IsMicEnabled; the graph lock
// orders building, output-device selection and scene changes; the statistics tables and the
// detector have their own locks. The nodes call the feedback faces (IJitterNackDelegate,
// IBandWidthNotify, the statistics dispatcher) on their own threads. The started, microphone,
// speaker and statistics switches are atomics read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/device/device_notification.h"
#include "engine/parser/band_width_notify.h"
#include "engine/parser/jitter_nack_delegate.h"
#include "engine/parser/network_sink.h"
#include "enginegraph/engine_topo.h"
#include "enginegraph/fw_dec_channel.h"
#include "enginegraph/rr_stat_details.h"
#include "enginegraph/rr_stat_notify.h"
#include "enginegraph/speech_break_detector.h"
#include "engineos/sys_lock.h"
#include "foundation/result/av_result_codes.h"
#include "packet/audio_capability.h"

namespace PX {

// A process-wide error word the module report carries in its first word.
extern std::atomic<uint32_t> _error_info;

class CFWTopo : public CEngineTopo, public IJitterNackDelegate, public IBandWidthNotify {
 public:
  static constexpr int kDefaultSampleRate = 48000;
  static constexpr int kDefaultChannels = 2;
  static constexpr int kDefaultPacketSpanMs = 20;
  static constexpr int kMaxPacketSpanMs = 80;
  static constexpr int kFrameMs = 20;
  static constexpr int kMaxRSN = 10;
  static constexpr int kRSLimit = 20;  // N + M below this
  static constexpr int kMinJitterDelayMs = 80;
  static constexpr int kMicOffGraceMs = 2000;
  static constexpr int kDefaultVolume = 100;
  static constexpr int kRecvCapabilityBytes = 1;
  static constexpr int kSendCapabilityBytes = kAudioCapabilityBlobBytes;
  static constexpr int kEventRRStat = 3001;
  static constexpr int kEventPurge = 3002;
  static constexpr int kEventJitterInfo = 3004;
  static constexpr int kEventArqEcho = 3007;
  static constexpr int kEventArqCommon = 3008;
  static constexpr int kEventArqSpecial = 3009;

  // The channel count comes from the status board (its receive-mix stream count); the nodes are
  // made at once (the result: GetCreateResult).
  explicit CFWTopo(uint32_t features);
  ~CFWTopo() override;

  // ---- Building, starting, stopping ----
  // Adds and links the nodes (once; relinks after Uninit). The node-creation result, kFWErrBuildTopo
  // for a link failure, or 0.
  int Init() override;
  int Uninit() override;
  // Starts the topology, then the detector and the data observer; 0 or the failing step's code.
  int Start() override;
  // Stops the data observer, the detector and the topology; the topology's result.
  int Stop() override;
  bool IsInited() const { return m_bInited; }
  bool IsStarted() const { return m_bStarted.load(); }
  int GetCreateResult() const { return m_nCreateResult; }
  uint32_t GetFeatures() const { return m_nFeatures; }
  int GetDecChannelCount() const { return static_cast<int>(m_vDecChannels.size()); }
  int BuildTopo();
  int CreateAudCap();
  int CreateAudRnd();

  // ---- Network, user id ----
  int SetNetworkSink(CNetworkSink* sink);
  int SetUserID(unsigned uidLow, unsigned uidHigh);
  int ReceiveNetPacket(unsigned char* buf, int len);
  int ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                       unsigned capTimeStamp, unsigned sendSeq);
  int ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                       unsigned capTimeStamp);
  int ReceiveEOS(unsigned uid);
  int ReceiveEOS(unsigned uidLow, unsigned uidHigh);
  int UpdatePlayDelayRTS(int ms);

  // ---- Microphone, speaker, receive channels ----
  int EnableMic(bool on);
  bool IsMicEnabled();
  int EnableSpeaker(bool on);
  bool IsSpeakerEnabled() const { return m_bSpeakerEnabled.load(); }
  int EnableSpeakerByUid(bool on, unsigned uidLow, unsigned uidHigh);
  int WhiteListClearAudioRecvState(unsigned* uidLow, unsigned* uidHigh, unsigned count);
  int SetSpeechMixCount(int count);

  // ---- Send processing ----
  int EnableVAD(bool on);
  int SetVADKind(int kind);
  bool IsVADEnabled();
  int EnableAGC(bool on);
  bool IsAGCEnabled();
  int ResetAGC();
  int EnableHLS(bool on);
  bool IsHLSEnabled() { return false; }
  int EnableNS(bool on);
  bool IsNSEnabled();
  int EnableCapTimer(bool /*on*/) { return -1; }
  int EnableAiNS(bool on);
  bool IsAiNSEnabled();
  int SetAiNSModelFilePath(const char* path);
  int EnableAEC(bool on);
  bool IsAECEnabled();
  int EnableVADreport(bool /*on*/) { return -1; }
  bool IsVADreported() { return false; }
  int EnableDTX(bool /*on*/) { return 0; }
  bool IsDTXEnabled() { return false; }
  int EnableAGCW(bool on);
  bool IsAGCWEnabled() { return false; }
  int SetDSPOption(const char* name, void* value, int len);
  int SetDSPParameter(const char* version, const char* name, float value, int flag);
  int GetDSPParameter(const char* name, void* out, int len);
  int GetPESVinfo(char* a, char* b, int len, float* value);
  int SetFB(int value);
  int SetDY(int value);
  int EnableEnergyReport(bool on);
  int GetFrameEnergy();
  int SetDropMicData(bool /*on*/) { return -1; }
  int GetMicBoostAllInfo(void* /*info*/, int /*len*/) { return 0; }
  int AGCMicBoost(int /*value*/) { return 0; }

  // ---- Codec and packets ----
  int SetAudioFormat(int rate, int channels);
  int GetAudioFormat(int* rate, int* channels);
  int SetPacketSpan(int ms);
  int GetPacketSpan() const { return m_nPacketSpanMs; }
  int SetCodec(int codecId, bool flag);
  int SetBitRate(int bitRate, bool isDefault);
  int SetInternalSampleRate(int rate, bool isDefault);
  int SetComplexity(int complexity, bool isDefault);
  int SetPacketSizeInband(int frames, bool isDefault);
  int SetPacketRedundance(int percent, bool isDefault);
  int SetRSPacketRedundance(int n, int m, bool flag);
  int GetCodec(int* codecId);
  int GetBitRate(int* bitRate);
  int GetPacketRedundance(int* percent);
  int GetRSPacketRedundance(int* n, int* m);
  int SetMergePacketMode(bool on);
  int SetCodecRateControlType(se_codec_rate_type /*type*/) { return 0; }
  int RequestFEC(int a, int b, int c, int d);
  int SetSEAudioMTU(int /*mtu*/) { return 0; }
  // The send capability blob into buf (room for size bytes, at least the blob); -1 for null, a
  // size of 0 or too little room. The Dec forms do the same with the receive blob.
  int GetSEAbilityProperty(void* buf, int size);
  int GetSEAbilityPropertySize(int* size);
  int GetSEAbilityPropertyDec(void* buf, int size);
  int GetSEAbilityPropertySizeDec(int* size);

  // ---- Statistics ----
  int GetRRStatisticsSize(int* size);
  int GetRRStatistics(SERReport_t* out, int* n);
  int EnableRRStatistics(bool on);
  bool IsRRStatisticsEnabled() const { return m_bRRStatEnabled.load(); }
  int GetFECStatisticsSize(int* size);
  int GetFECStatistics(RSFECReport_t* out, int* n, unsigned* rate);
  int GetFECStatisticsUID(unsigned uidLow, unsigned uidHigh, RSFECReport_t* out, int* n);
  int GetJitterStat(FWTJitterStat_t* out);
  int GenFinalReport(SpeechEngineStatReport_t* report) { return report ? 0 : kFWErrNullPointer; }
  int GenReport(SpeechEngineStatReport_t* report) { return report ? 0 : kFWErrNullPointer; }
  // CEngineStat.
  int GetEngineStat(tagEngineStat_t* out) override;
  // CPYXOJitterCtrl.
  int GetJitterInfoSize(int* size) override;
  int GetJitterInfoStatistic(JITTERInfo_t* out, int* n) override;
  int SetJitterMinDelay(int ms) override;
  int SetJitterMaxDelayThreshold(int a, int b, int c) override;
  int SetJitterDropRate(int, float, int, float) { return 0; }
  int SetJitterDelay(int, int, int) { return 0; }
  int SetJitterAdjustRate(float) { return 0; }
  int SetJitterStatWindow(int) { return 0; }
  int SetJitterDuplicateCheck(int) { return 0; }
  int SetJitterAdjustThreshold(int) { return 0; }

  // ---- Echo canceller (CPYXOAecCtrl) ----
  int GetAecInfoStatistic(tagAECInfo_t* info) override;
  int SetAecOption(const char* name, void* value, int len) override;
  int GetAecOption(const char* name, void* out, int len) override;

  // ---- Retransmission (CPYXOArq) and feedback ----
  int SetRttValue(unsigned rtt) override;
  int EnablePyxoArq(bool on) override;
  int SetPyxoArqParam(stArqParam* param) override;
  int SetPyxoArqMode(ArqAlgorithmMode mode) override;
  int GetPyxoArqInfoSize(int* size) override;
  int GetPyxoArqStat(ArqReport_t* out, int* n) override;
  int RegisterARQFunc(FECARQ_CBFunction function, void* context) override;
  // IBandWidthNotify: the request (length bytes) goes to the network send node, which writes it as
  // a type-13 (14 for the acknowledgement) packet ahead of its queue; 0. The FEC encoder takes no
  // notifier, so these are the graph's entry for whoever raises requests.
  int SendArqRequestPacket(int length, unsigned char* data, unsigned reserved) override;
  int SendArqRequestPacketAck(int length, unsigned char* data, unsigned reserved) override;
  // IJitterNackDelegate.
  int JitterUpdateVolume(uint64_t uid) override;
  int JitterBufferEmptyCallBack(uint32_t uidLow, uint32_t uidHigh) override;
  int UpdateLastDecodedPacketCallBack(uint32_t arqSequence, uint32_t playTimestamp, uint32_t uidLow,
                                      uint32_t uidHigh) override;
  // The statistics dispatcher the nodes call (user: the graph); 0.
  static int GRRStatProc(void* user, uint32_t event, SysGenericType_t& p1, SysGenericType_t& p2);
  int DoRRStatProc(uint32_t event, SysGenericType_t& p1, SysGenericType_t& p2);
  // The speech-break records under the detector's output lock: at most capacity into out.
  int GetSpeechBreakInfo_Multi(STSpeechBreakStat* out, int capacity, int* count);
  int GetModuleReportInfo(unsigned** out);
  CSpeechBreakDetector* GetSpeechBreakDetector() { return m_pDetector.get(); }
  CRRStatDetails* GetRRStatDetails() { return &m_oRRStatDetails; }
  CRRStatNotify* GetRRStatNotify() { return &m_oRRStatNotify; }

  // ---- Spatializer, energy, routes, fixed answers ----
  int SetSpatializerResourcePath(const char* /*path*/, int /*len*/) { return 0; }
  int EnableSpatializer(bool on);
  bool IsEnableSpatializer();
  int UpdateSpatializer(unsigned uidLow, unsigned uidHigh, float azimuth, float elevation, float distance);
  int UpdateSpatializer_xyz(unsigned uidLow, unsigned uidHigh, float x, float y, float z);
  int GetAudioRoute(char* /*text*/, int /*len*/) { return -1; }
  int SetAudioRoute(_PyxoiOSAudioRoute /*route*/) { return -1; }
  int GetAuxLevel(unsigned* /*level*/) { return -1; }
  int SetAccompanySystemVolume(unsigned /*volume*/) { return -1; }
  int GetAccompanySystemVolume(unsigned& /*volume*/) { return -1; }
  int GetChildProcRunningState(unsigned long /*id*/) { return -1; }
  int InfoRecv(EInfoType /*type*/, void* /*data*/, int /*len*/) { return -1; }
  int IsStereoMixExist() { return 0; }
  int IsSoftwareMixEnable() { return -1; }
  int EnableStereoMix(bool /*on*/) { return 0; }
  int GetCommunicateID(unsigned& /*id*/) { return 0; }
  int GetCurrentStereoMixState() { return 0; }
  int SetSoftwareStereoMix(bool on);
  int ForceSetStereoMixByHook(bool on);
  int IsCapDevicePropertyChange() { return 0; }
  int IsRndDevicePropertyChange() { return 0; }
  int GetRenderSessionVolume(float* /*volume*/) { return 0; }
  int GetRenderSessionMute(bool* /*mute*/) { return 0; }
  int SetRenderSessionVolume(float /*volume*/) { return 0; }
  int SetRenderSessionMute(bool /*mute*/) { return 0; }

  // ---- Devices and volumes ----
  int SetVirtual_Mic_Kind(int kind);
  int SetVirtual_Mic_Gain(unsigned gain);
  int GetCapMicBoost(bool* on);
  int SetCapMicBoost(bool on);
  bool IsInDevStarted();
  bool IsOutDevStarted();
  int GetCapDevCnt(int* count);
  int GetCapDevName(int index, char* name, int nameLen, char* id, int idLen);
  int SelCapDev(int index);
  int GetSelCapDev(int* index);
  int GetCapDevLvl(unsigned* level);
  int GetOutDevCnt(int* count);
  int GetOutDevName(int index, char* name, int nameLen, char* id, int idLen);
  int SelOutDev(int index);
  int GetSelOutDev(int* index);
  int GetOutDevLvl(unsigned* level);
  int GetDigtalOutDevVol(unsigned* volume);
  int SetDigtalOutDevVol(unsigned volume);
  int GetDigtalCapDevVol(unsigned* volume);
  int SetDigtalCapDevVol(unsigned volume);
  int GetHardwareOutDevVol(unsigned* volume);
  int SetHardwareOutDevVol(unsigned /*volume*/) { return -1; }
  int GetHardwareCapDevVol(unsigned* volume);
  int SetHardwareCapDevVol(unsigned volume);
  int GetRndMuteState(bool* /*mute*/) { return 0; }
  int GetCapMuteState(bool* mute);
  int IsRndDeviceUseable();
  int IsCapDeviceUseable();
  int GetCurrentRndDeviceInfo(char* name, int nameLen, char* id, int idLen);
  int GetCurrentCapDeviceInfo(char* name, int nameLen, char* id, int idLen);
  int StartMicCapture();
  int StopMicCapture();
  int StartSpeakerCapture();
  int StopSpeakerCapture();
  int _GetBufSizeToPlay();
  int SetSpeakerVolumeByOpenID(unsigned long long uid, int volume);
  int GetSpeakerVolumeByOpenID(unsigned long long uid);
  int RegisterDeviceEvent(IDeviceNotification* notification);
  int UnregisterDeviceEvent();
  int RegisterAudioDeviceNotification(IDeviceNotification* notification);
  int UnregisterAudioDeviceNotification() { return UnregisterDeviceEvent(); }
  // Index 0 to 3 of the node's device manager in the platform's list, -1 when none matches.
  int GetCapDeviceManager();
  int GetRndDeviceManager();
  // Client volume (0 to 65535) to percent and back.
  static int VolumeToPercent(unsigned volume);
  static unsigned PercentToVolume(int percent);
  // The microphone volume (client scale) of a pre-processing gain: the first volume level at or
  // above the gain, 0 for no gain.
  static unsigned CapVolumeOfGain(float gain);

  // ---- Named methods ----
  int _PauseEngine();
  int _SetScene(int scene);
  int _GetScene();
  int _AcquireAudioDevice();
  int _ReleaseAudioDevice();
  int _ClearAudioRecvState();
  int _ResetJitterBuffer();
  int _EnableWWise(int value);

  // The nodes, for the facade and for inspection.
  CNetSrc* GetNetSrc() const { return m_pNetSrc.get(); }
  CNetSink* GetNetSink() const { return m_pNetSink.get(); }
  CMix* GetMix() const { return m_pMix.get(); }
  CTee* GetTee() const { return m_pTee.get(); }
  CDmx* GetDmx() const { return m_pDmx.get(); }
  CPrep* GetPrep() const { return m_pPrep.get(); }
  CAuxInMix* GetAuxInMix() const { return m_pAuxInMix.get(); }
  CAutoEnc* GetAutoEnc() const { return m_pAutoEnc.get(); }
  CFWEnc* GetFWEnc() const { return m_pFWEnc.get(); }
  CFECEncParser* GetFECEncParser() const { return m_pFECEncParser.get(); }
  CAecmAec* GetAecmAec() const { return m_pAecmAec.get(); }
  CAiNS* GetAiNS() const { return m_pAiNS.get(); }
  CAudCapBase* GetAudCap() const { return m_pAudCap.get(); }
  CAudRndBase* GetAudRnd() const { return m_pAudRnd.get(); }
  CPCMConv* GetPCMConv() const { return m_pPCMConv.get(); }
  CFWDecChannel* GetDecChannel(int i) const {
    return i >= 0 && i < static_cast<int>(m_vDecChannels.size()) ? m_vDecChannels[i].get() : nullptr;
  }

 private:
  int CreateParsers();
  void DestroyParsers();
  int RegisterMethods();
  int AddParsers();
  int LinkParsers();
  // The encoder's frames per inband packet and the packet encoder's frames per network packet for
  // the encoder's codec and the packet span.
  void ApplyFramesPerPacket();
  CTopoNode* VertexOf(CParser* parser) const;
  // The render node's platform face, or null.
  CAudDevExtras* RndExtras() const;
  int LinkNodes(CParser* up, int outPin, CParser* down, int inPin, CParStrmType* type);
  // The channel whose FEC decoder carries the user, or null.
  CFWDecChannel* ChannelOfUser(uint32_t uidLow, uint32_t uidHigh);
  int ChannelLimit() const;
  void UpdateModuleReport();

  const uint32_t m_nFeatures;
  int m_nCreateResult = 0;

  // Nodes (owned; the topology's vertices only point at them).
  std::unique_ptr<CAecmAec> m_pAecmAec;
  std::unique_ptr<CAiNS> m_pAiNS;
  std::unique_ptr<CNetSrc> m_pNetSrc;
  std::unique_ptr<CNetSink> m_pNetSink;
  std::unique_ptr<CMix> m_pMix;
  std::unique_ptr<CAudCapBase> m_pAudCap;
  std::unique_ptr<CAudRndBase> m_pAudRnd;
  std::unique_ptr<CPrep> m_pPrep;
  std::unique_ptr<CDmx> m_pDmx;
  std::unique_ptr<CTee> m_pTee;
  std::unique_ptr<CFWEnc> m_pFWEnc;
  std::unique_ptr<CPCMConv> m_pPCMConv;
  std::unique_ptr<CAuxInMix> m_pAuxInMix;
  std::unique_ptr<CAutoEnc> m_pAutoEnc;
  std::vector<std::unique_ptr<CFWDecChannel>> m_vDecChannels;
  std::unique_ptr<CFECEncParser> m_pFECEncParser;

  // Switches.
  bool m_bInited = false;  // control thread
  std::atomic<bool> m_bStarted{false};
  std::atomic<bool> m_bSpeakerEnabled{false};  // as the mixer starts: muted
  bool m_bMicEnabled = false;                  // guarded by m_oMicLock
  std::atomic<bool> m_bRRStatEnabled{true};
  std::atomic<bool> m_bSoftwareStereoMix{false};
  std::atomic<bool> m_bStereoMixByHook{false};

  CRRStatNotify m_oRRStatNotify;
  CRRStatDetails m_oRRStatDetails;
  std::atomic<uint32_t> m_nStartTimeMs{0};

  // Preferred audio format (control thread).
  int32_t m_nSampleRate = kDefaultSampleRate;
  int32_t m_nChannels = kDefaultChannels;
  bool m_bFormatChanged = true;

  // Send settings (control thread).
  int32_t m_nPacketSpanMs = kDefaultPacketSpanMs;
  int32_t m_nCodecId = 0;
  int32_t m_nBitRate = 0;
  int32_t m_nInternalSampleRate = 0;
  int32_t m_nComplexity = 0;
  int32_t m_nPacketRedundance = 0;
  int32_t m_nRSN = 0;
  int32_t m_nRSM = 0;

  uint8_t m_aSendCapability[kSendCapabilityBytes] = {};
  int32_t m_nSendCapabilityLen = 0;
  uint8_t m_aRecvCapability[kRecvCapabilityBytes] = {};

  std::unique_ptr<CSpeechBreakDetector> m_pDetector;
  uint32_t m_aModuleReport[3] = {};  // guarded by the detector's output lock

  CSysLock m_oMicLock;
  CSysLock m_oGraphLock;
  CSysLock m_oVolumeLock;  // guards m_mVolumes
  std::map<uint64_t, int> m_mVolumes;
};

}  // namespace PX
