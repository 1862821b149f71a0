// engine.h: the engine facade, the one object behind the engine instance. It implements the main
// interface (CSpeechEngine) and the small named faces, hands them out by name (GetInterface), builds
// the graph once on first use (or ConfigRealise) from the realised features, starts and stops it
// under the engine lock, turns node events into the notify events of the client's CSpeechNotify,
// and offers the speaker and microphone controls. Almost everything else forwards to the graph;
// without a graph the setters and out-getters answer kFWErrNullPointer and the queries false.
// Threads:
// - the client's own threads: every interface call;
// - the nodes' threads: node events (OnEngineEvent), turned into notify events;
// - the device threads: the ready events 1003 to 1005.
// The graph is built once and lives until the engine goes.
// Locks: each guards the members marked.
// - the engine lock (engine_lock.h): start, stop, device selection, audio routes, IsRunning and
//   InfoRecv;
// - m_oReadyLock: the ready decision between the starting thread and the device threads, so event 6
//   goes out at most once per start;
// - m_oNotifyLock: the client's notify, held while it runs so SetNotify waits for a delivery under
//   way; taken under the ready lock (event 6), never the other way round.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/parser/parser_event_notify.h"
#include "engine/signal/sigslot.h"
#include "enginegraph/engine_faces.h"
#include "enginegraph/fw_topo.h"
#include "enginegraph/mic_ctrl.h"
#include "enginegraph/pyxo_config_impl.h"
#include "enginegraph/pyxo_instance.h"
#include "enginegraph/speech_engine.h"
#include "enginegraph/spk_ctrl.h"
#include "engineos/sys_lock.h"

namespace PX {

// The version text the entry points report.
constexpr const char* kPyxoVersionText = "2.9.13.\"673d444d\"";

class CEngine : public CSpeechEngine,
                public CEngineEventSink,
                public CPYXOInstance,
                public CPYXOConfigImpl,
                public CPYXOHookSystemVolume,
                public CPYXORsFEC,
                public CPYXOiOSAudioRoute,
                public CPYXOSpeechBreakDetect,
                public CPYXOCodecConfig,
                public CPYXOModuleReport,
                public CPYXOJitterCtrl,
                public CPYXOFecConfig,
                public CPYXODSPCtrl,
                public CPYXOEnableSpeakerByUid,
                public CPYXOLoopback,
                public sigslot::has_slots<>,
                public CPYXOMethods,
                public CPYXOAecCtrl,
                public CPYXOSpatializer,
                public CPYXOInfoRecv,
                public CPYXOEnergyReport,
                public CPYXOArq {
 public:
  // Node events.
  static constexpr uint32_t kEventVoiceActivity = 1000;
  static constexpr uint32_t kEventJitterReady = 1003;
  static constexpr uint32_t kEventCaptureReady = 1004;
  static constexpr uint32_t kEventRenderReady = 1005;
  static constexpr uint32_t kEventSilentCapture = 1006;
  static constexpr uint32_t kEventWeakCapture = 1007;
  static constexpr uint32_t kEventStarted = 1008;
  static constexpr uint32_t kEventChannel = 3000;
  static constexpr uint32_t kEventUserSending = 3001;
  // Notify events.
  static constexpr int kNotifyChannel = 1;
  static constexpr int kNotifyHeartBeat = 2;
  static constexpr int kNotifyVoiceActivity = 3;
  static constexpr int kNotifySilentCapture = 4;
  static constexpr int kNotifyWeakCapture = 5;
  static constexpr int kNotifyReady = 6;
  static constexpr int kNotifyStarted = 7;
  static constexpr int kLoopbackSource = 9;  // the data observer's eLoopback

  // mode: the audio scene the shared unit starts in. The name plays no part.
  CEngine(const char* name, int mode);
  ~CEngine() override;
  CEngine(const CEngine&) = delete;
  CEngine& operator=(const CEngine&) = delete;

  CFWTopo* GetTopo() const { return m_pTopo.get(); }
  bool IsEngineReady() const { return m_bEngineReady.load(); }

  // ---- CSpeechEngine ----
  int InitEngine() override { return 0; }
  int UninitEngine() override { return 0; }
  // Kept also before the graph exists; events reach it once the graph is built.
  int SetNotify(CSpeechNotify* sink) override;
  int SetNetworkSink(CNetworkSink* sink) override;
  int SetUserID(unsigned uidLow, unsigned uidHigh) override;
  int SetPacketSpan(int ms) override;
  int StartEngine() override;
  int StopEngine() override;
  int SetAudioFormat(int rate, int channels) override;
  int SetCodec(int codecId, bool flag) override;
  int SetBitRate(int bitRate, bool isDefault) override;
  int SetPacketSizeInband(int frames, bool isDefault) override;
  int SetPacketRedundance(int percent, bool isDefault) override;
  int SetCodecRateControlType(se_codec_rate_type type) override;
  int RequestFEC(int a, int b, int c, int d) override;
  int SetRSPacketRedundance(int n, int m, bool flag) override;
  int GetSpeakerControl(CSpeakerControl** out) override;
  int GetMicControl(CMicControl** out) override;
  int EnableMic(bool on) override;
  bool IsMicEnabled() override;
  int EnableSpeaker(bool on) override;
  bool IsSpeakerEnabled() override;
  bool IsInDevStarted() override;
  bool IsOutDevStarted() override;
  int GetInDevState() override;
  int GetOutDevState() override;
  int RegisterDeviceEvent(IDeviceNotification* notification) override;
  int UnregisterDeviceEvent() override;
  int ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                       unsigned capTimeStamp, unsigned sendSeq) override;
  int ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                       unsigned capTimeStamp) override;
  int ReceiveEOS(unsigned uidLow, unsigned uidHigh) override;
  int ReceiveNetPacket(unsigned char* buf, int len) override;
  int ReceiveEOS(unsigned uid) override;
  int EnableDTX(bool on) override;
  bool IsDTXEnabled() override;
  int EnableVAD(bool on) override;
  bool IsVADEnabled() override;
  int EnableVADreport(bool on) override;
  bool IsVADreported() override;
  int EnableAEC(bool on) override;
  bool IsAECEnabled() override;
  int EnableNS(bool on) override;
  bool IsNSEnabled() override;
  int EnableAGC(bool on) override;
  bool IsAGCEnabled() override;
  int ResetAGC() override;
  int EnableAiNS(bool on) override;
  bool IsAiNSEnabled() override;
  int SetAiNSModelFilePath(const char* path) override;
  int EnableStereoMix(bool on) override;
  int GetCurSteMixState() override;
  int SetSoftwareStereoMix(bool on) override;
  int IsStereoMixExist() override;
  int IsSoftMixEnable() override;
  int GetCommunicateID(unsigned& id) override;
  int GetChildProcRunningState(unsigned long id) override;
  int ForceSetStereoMixByHook(bool on) override;
  int GetSEAbilityProperty(void* buf, int size) override;
  int GetSEAbilityPropertySize(int* size) override;
  int GetSEAbilityPropertyDec(void* buf, int size) override;
  int GetSEAbilityPropertySizeDec(int* size) override;
  int GetRRStatisticsSize(int* size) override;
  int GetRRStatistics(SERReport_t* out, int* n) override;
  int EnableRRStatistics(bool on) override;
  bool IsRRStatisticsEnabled() override;
  int SetSEAudioMTU(int mtu) override;
  int GetJitterStat(SEJitterStat_t* out) override;
  int SetJitterDropRate(int a, float b, int c, float d) override;
  int SetJitterDelay(int a, int b, int c) override;
  int SetJitterAdjustRate(float rate) override;
  int SetJitterStatWindow(int window) override;
  int SetJitterDuplicateCheck(int check) override;
  int SetJitterAdjustThreshold(int threshold) override;
  int SetProperty(void* request) override;
  int GenFinalReport(SpeechEngineStatReport_t* report) override;
  int GenReport(SpeechEngineStatReport_t* report) override;
  int EnableDumpInputWave(bool on) override;
  int EnableDumpOutputWave(bool on) override;
  int EnableDumpVADData(bool on) override;
  int SetDebugOutputPath(const char* path) override;
  int SetupOutputDump(const char* a, const char* b, const char* c) override;
  int SetSpeechMixCount(int count) override;

  // ---- Appended operations and the faces ----
  int EnableSpeakerByUid(bool on, unsigned uidLow, unsigned uidHigh) override;
  int WhiteListClearAudioRecvState(unsigned* uidLow, unsigned* uidHigh, unsigned count) override;
  int GetAudioRoute(char* text, int len) override;
  int SetAudioRoute(_PyxoiOSAudioRoute route) override;
  int SetVADKind(int kind);
  int EnableHLS(bool on);
  bool IsHLSEnabled();
  bool IsRunning();
  int SetVirtual_Mic_Kind(int kind);
  int EnableAGCW(bool on);
  bool IsAGCWEnabled();
  int SetDSPOption(const char* name, void* value, int len) override;
  int SetDSPParameter(const char* version, const char* name, float value, int flag) override;
  int GetDSPParameter(const char* name, void* out, int len) override;
  int GetPESVinfo(char* a, char* b, int len, float* value) override;
  int GetFECStatisticsSize(int* size) override;
  int GetFECStatistics(RSFECReport_t* out, int* n, unsigned* rate) override;
  int GetFECStatisticsUID(unsigned uidLow, unsigned uidHigh, RSFECReport_t* out, int* n) override;
  int SetRttValue(unsigned rtt) override;
  int EnablePyxoArq(bool on) override;
  int SetPyxoArqParam(stArqParam* param) override;
  int SetPyxoArqMode(ArqAlgorithmMode mode) override;
  int GetPyxoArqInfoSize(int* size) override;
  int GetPyxoArqStat(ArqReport_t* out, int* n) override;
  int RegisterARQFunc(FECARQ_CBFunction function, void* context) override;
  int GetSpeechBreakInfo_Multi(FWSTSpeechBreakStat* out, int* count) override;
  int GetModuleReportInfo(unsigned** out) override;
  int SetInternalSampleRate(int rate, bool isDefault) override;
  int SetComplexity(int complexity, bool isDefault) override;
  int GetCodec(int* codecId);
  int GetAudioFormat(int* rate, int* channels);
  int GetBitRate(int* bitRate);
  int GetPacketRedundance(int* percent);
  int GetRSPacketRedundance(int* n, int* m);
  int GetLevel(unsigned* level) override;
  int SetAccompanySystemVolume(unsigned volume) override;
  int GetAccompanySystemVolume(unsigned& volume) override;
  int InfoRecv(EInfoType type, void* data, int len) override;
  int GetJitterInfoSize(int* size) override;
  int GetJitterInfoStatistic(JITTERInfo_t* out, int* n) override;
  int SetJitterMinDelay(int ms) override;
  int SetJitterMaxDelayThreshold(int a, int b, int c) override;
  int GetAecInfoStatistic(tagAECInfo_t* info) override;
  int SetAecOption(const char* name, void* value, int len) override;
  int GetAecOption(const char* name, void* out, int len) override;
  bool IsEnableLoopback() override;
  // 1 when the loopback source is (now) in the asked state, 0 when the scene does not allow it.
  int EnableLoopback(bool on) override;
  int GetLoopbackBufCapacity() override;
  int GetLoopbackBuffedSize() override;
  int SetSpatializerResourcePath(const char* path, int len) override;
  int EnableSpatializer(bool on) override;
  bool IsEnableSpatializer() override;
  int UpdateSpatializer(unsigned uidLow, unsigned uidHigh, float azimuth, float elevation,
                        float distance) override;
  int UpdateSpatializer_xyz(unsigned uidLow, unsigned uidHigh, float x, float y, float z) override;
  int GetInterface(const char* name, void** out) override;
  // Realises the configuration and builds the graph from it; -1 (logged) when one exists.
  int ConfigRealise() override;
  int FecSetMergePacketMode(bool on) override;
  int EnableEnergyReport(bool on) override;
  int GetFrameEnergy() override;
  // Node events to notify events (see the constants); unlisted events: 0.
  int HandleEngineEvent(uint32_t event, uint32_t p1, uint32_t p2) override;
  int call_method_name(const char* name, void* arg, int len) override;
  int call_method_name_noarg(const char* name) override;
  int call_method_id(unsigned id, void* arg, int len) override;
  int call_method_id_noarg(unsigned id) override;

  // Slots: the data observer's bit-stream switch and the board's play delay.
  void OnBitStreamSwitch();
  void UpdatePlayDelayRTS(int ms);

 private:
  // Builds the graph when none exists (every name but the first two of GetInterface).
  void MakeSureConfigurationDeterminedAndTopoCreated();
  int InternalInitEngine();
  int InternalUninitEngine();
  // The ready decision: after a start (fromNode false) or for a node event.
  int CheckEngineReadyState(uint32_t event, uint32_t p2, bool fromNode);
  int SendNotify(int event, unsigned p1, unsigned p2);
  int SendProperty(const char* node, const char* property, int flag, const char* a, const char* b,
                   const char* c);

  std::unique_ptr<CFWTopo> m_pTopo;    // built once
  CSpeechNotify* m_pNotify = nullptr;  // guarded by m_oNotifyLock
  CSpkCtrl m_oSpkCtrl;
  CMicCtrl m_oMicCtrl;
  CSysLock m_oReadyLock;  // guards the ready decision
  std::atomic<bool> m_bJitterReady{false};
  std::atomic<bool> m_bCapReady{false};
  std::atomic<bool> m_bRndReady{false};
  std::atomic<bool> m_bEngineReady{false};
  std::atomic<uint32_t> m_nStartTimeMs{0};
  std::atomic<bool> m_bVAD{false};
  CSysLock m_oNotifyLock;
};

}  // namespace PX
