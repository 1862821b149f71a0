// pyxo_singleton_helper.h: the process-wide holder of the audio engine. It creates, initialises,
// starts, pauses and shuts the engine down on its task "sdk_audio_engine" on requests that
// coalesce, guards every use of the engine with the engine lock, and offers each engine setting the
// room needs as an operation that checks the engine is initialised and answers a fixed value when
// it is not (logging "Pyxo is not inited") or when the engine lacks the interface it needs.
// Threads: GetInstance and the operations may be called on any thread. Operations marked task run
// on the holder's task; called elsewhere they are queued there in call order and return at once.
// Every other operation runs on the calling thread, holding the engine lock while it touches the
// engine. The engine lock is not recursive; the request lock is taken before it, never after.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config_sys_info_new.h"
#include "engine/observer/pyxo_data_interface.h"
#include "engine/observer/pyxo_effect_interface.h"
#include "engine/observer/pyxo_file_accompy_interface.h"
#include "engine/observer/pyxo_file_record_interface.h"
#include "engine/stat/engine_stat_interface.h"
#include "enginegraph/engine_faces.h"
#include "enginegraph/speech_engine.h"
#include "foundation/adapter/av_callback.h"
#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/str/strutf16.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/task/xp_task_io.h"
#include "session/holder/pyxo_engine_entries.h"
#include "session/installer/driver_installer.h"
#include "session/records/me_aud_param.h"

namespace nskyz {
namespace av {

enum PyxoInitStatus : int32_t {
  kPyxoNotInited = 0,
  kPyxoIniting = 1,
  kPyxoInited = 2,
  kPyxoUniniting = 3,
};

// Which device a metrics query names.
enum emMEAudioMetrics : int32_t {
  kMEAudioMetricsMicId = 7,
  kMEAudioMetricsSpeakerId = 8,
};

// A forced device choice; the holder applies none.
struct stForceAudioDevInfo {
  uint32_t type = 0;
  uint32_t index = 0;
};

// The engine's log lines into the library log under the tag "PYXO"; the engine's own tag is ignored.
void PYXOLog(int level, const char* engineTag, const char* text);

class PyxoSingletonHelper : public AVObject, public CAsynCall {
 public:
  // The holder over the engine linked into the library, created on first use; never destroyed.
  static PyxoSingletonHelper* GetInstance();
  // A holder over the engine of the table (tests); its task runs until the last reference goes,
  // which also shuts down an engine still initialised.
  explicit PyxoSingletonHelper(const PyxoEngineEntries& entries);

  // ---- Life of the engine ----
  void AsynInitPyxo();
  void AsynUninitPyxo();
  void AsynInitPyxoImpl();    // task
  void AsynUninitPyxoImpl();  // task
  void InitPyxo();            // task
  void UninitPyxo();          // task
  PyxoInitStatus GetPyxoInitStatus() const { return static_cast<PyxoInitStatus>(m_eInitStatus.load()); }
  void SetPyxoInitStatus(PyxoInitStatus status) { m_eInitStatus.store(status); }
  // What the latest request asked for: 1 initialise, 0 shut down.
  int GetRequestedState() {
    nskyz::av::CXPLockGuard hold(m_requestLock);
    return m_nRequestedState;
  }
  // Task: calls cb's OnComplete(code, "") once every call queued before it has run.
  void OnCheckPyxoInitStatus(int code, AVCallback* cb);
  void StartEngine();  // task
  void StartEngineInternal();
  int PauseEngine();        // 0; the pause runs on the task
  void PauseEngineInner();  // task
  // At once, on the calling thread: the engine's result, -1 when it is not initialised.
  int PauseEngineFromPtt();
  // Restarts an engine whose start failed during initialisation: 0, or -1 when there was nothing
  // to restart.
  int MediaServiceReset();
  int CallPyxoMethodWithoutArg(const char* name);
  int CallPyxoMethodWithArg(const char* name, void* arg, int len);
  void AsynCallPyxoMethodWithoutArg(const char* name);  // task
  // Task; the argument block is copied, so the caller's buffer may go at once.
  void AsynCallPyxoMethodWithArg(const char* name, void* arg, int len);
  void CallPyxoMethodWithBlock(const char* name, const std::vector<uint8_t>& block);  // task
  void SetScene(int scene);                                                           // task
  bool GetEngineInterface(const char* name, void** out);
  PX::CPYXOInstance* GetPyxoInstance() const { return m_pPyxoInstance.load(); }
  PX::CSpeechEngine* GetSpeechEngine() const { return m_pAudioEngine.load(); }
  void lockEnginelock() KYZ_ACQUIRE(m_engineLock) { m_engineLock.Lock(); }
  void unlockEnginelock() KYZ_RELEASE(m_engineLock) { m_engineLock.Unlock(); }
  bool trylockEnginelock() KYZ_TRY_ACQUIRE(true, m_engineLock) { return m_engineLock.TryLock() == 0; }
  void setSpeakerState(bool on) { m_bSpeakerOn.store(on); }
  bool GetSpeakerSatus() const { return m_bSpeakerOn.load(); }
  // The installer EnableSystemAudioHook starts when the system-sound device is missing; null: none.
  void SetDriverInstaller(IDriverInstaller* installer) { m_pDriverInstaller.store(installer); }
  // Where SetAudParam reads the server's client configuration; null: the configuration protocol.
  using ClientConfigReader = ConfigSysInfoNew (*)();
  void SetClientConfigReader(ClientConfigReader reader) { m_pfnClientConfig.store(reader); }

  // ---- Speech engine ----
  int SetUserID(uint32_t low, uint32_t high);  // no lock: the bridge holds it
  int SetAudEncArg(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
  int SetAudFecArg(uint32_t a, uint32_t b, uint32_t c);
  int SetSpeechMixCount(int count);
  int GetRRStatisticsSize(int* size);
  int GetRRStatistics(PX::SERReport_t* reports, int* count);
  int EnableAEC(bool on);
  int EnableAGC(bool on);
  int EnableNS(bool on);
  int EnableAiNS(bool on);
  int EnableVAD(bool on);
  int EnableSend(bool on);
  int EnableMixPlayout(bool on);
  int RestJitterBuffer();

  // ---- Devices: type 0 is the microphone, any other the speaker ----
  int SetSpeakerVolumeByOpenID(uint64_t id, int volume);
  bool GetSpeakerVolumeByOpenID(uint64_t id, int* volume);
  bool GetVolumn(uint8_t type, uint32_t* volume);
  bool SetVolumn(uint8_t type, uint32_t volume);
  bool GetDeviceVolumn(uint8_t type, uint32_t* volume);
  bool SetDeviceVolumn(uint8_t type, uint32_t volume);
  bool GetDynamicVolumn(uint8_t type, uint32_t* level);
  bool GetAudioDeviceCount(uint8_t type, uint32_t* count);
  bool GetAudioDeviceName(uint8_t type, uint32_t index, xp::strutf16* name, xp::strutf16* id,
                          uint8_t** unused);
  bool GetAudioMetrics(emMEAudioMetrics kind, xp::strutf16* id);
  bool GetCurrentSpeakder(PX::DEV_INFO_t& info);
  bool GetCurrentMic(PX::DEV_INFO_t& info);
  // Selects nothing.
  int SelectDevice(uint8_t type, uint32_t index);
  int SetForceAudioDev(stForceAudioDevInfo& info);

  // ---- Engine status ----
  int GetDynamicVolume(uint64_t id);
  int GetSendDynamicVolume();
  int GetEngineStat(char* text, int size);
  int GetRecvMixStreamCount();
  int GetCapPlayDelay();
  int EnableRecv(bool on);
  int UpdateAudioDeviceStatistic(PX::DevStat_t* state);
  void EnableSystemAudioHook(bool on);            // task
  void OnReselectDevice(uint32_t a, uint32_t b);  // task
  void OnDefaultDeviceChanged(bool flag);         // task

  // ---- Sub-interfaces queried per call ----
  int EnableHowling(bool on);
  int GetDSPParameter(const char* key, void* value, int size);
  int InitSpatializer(const std::string& path);
  int EnableSpatializer(bool on);
  int IsEnableSpatializer();
  int UpdateSpatializer(uint64_t id, float a, float b, float c);
  bool WhiteListClearAudioRecvState(uint32_t* lows, uint32_t* highs, uint32_t count);
  int EnableLoopback(bool on);
  int GetAecInfoStatistic(PX::tagAECInfo_t* info);
  int GetRSGroupFail();

  // ---- Retransmission ----
  int RegisterARQFunc(PX::FECARQ_CBFunction callback, void* user);  // no lock: the bridge holds it
  int GetPyxoArqInfoSize(int* size);
  int GetPyxoArqStat(PX::ArqReport_t* reports, int* count);

  // ---- Audio parameters: the record and the AEC, AGC, ANS, VAD, howling and AiNS overrides ----
  bool SetAudParam(tagMEAudParam& param, int aec, int agc, int ans, int vad, int howling, int ains);

  // ---- Custom audio ----
  using DataCallback = CPYXODataInterface::DataCallback;
  int RegAudioDataCb(int source, DataCallback cb, void* user, int fadeInTime);
  int UnregAudioDataCb(int source, DataCallback cb, int fadeOutTime);
  int UnregAudioDataCb(int source);
  int SetAudioDataFormat(int source, CPYXODataInterface::audio_param* format);
  int GetAudioDataFormat(int source, CPYXODataInterface::audio_param* format);
  int SetAudioDataVolume(int source, DataCallback cb, float volume);
  int GetAudioDataVolume(int source, DataCallback cb, float* volume);
  int SetAudioDataDBVolume(int source, DataCallback cb, int db);
  int GetAudioDataDBVolume(int source, DataCallback cb, int* db);
  int FillExternalAudioFrame(char* data, int length, int a, int b, int c);
  int ExternalPullRndBuffer(char* data, int length, int a, int b, int c);
  int EnableExternalCap(bool on);
  int IsEnableExternalCap();
  int EnableExternalRnd(bool on);
  int IsEnableExternalRnd();
  int SetVoiceChangeType(int type);
  int SetKaraokeType(int type);
  int SetKaraokeType(float* equalizer11, float* reverb7);
  int OpenSpeaker(bool on);

  // ---- Accompaniment ----
  int SetAccompanyKey(int key);
  int StartAccompany(const char* path, bool loopBack, int loopCount, int fourth, uint32_t fifth);
  int StopAccompany(int reason);
  int PauseAccompany();
  int ResumeAccompany();
  int EnableAccompanyPlay(bool on);
  int EnableAccompanyLoopBack(bool on);
  int SetAccompanyVolume(double volume);
  double GetAccompanyVolume();
  int GetAccompanyFileTotalTimeByMs();
  int GetAccompanyFileCurrentPlayedTimeByMs();
  int SetAccompanyFileCurrentPlayedTimeByMs(uint32_t ms);
  bool IsAccompanyPlayEnd();
  int StartChorusVocalAccompaniment(const char* id);
  int StopChorusVocalAccompaniment();
  int ChorusVocalBufferNeedReset();
  int StartRecordForHardwareDelayTest();
  int StopRecordForHardwareDelayTest();
  int SetHardWareDelay(int ms);
  int StartPreviewDelayTest();
  int StopPreviewDelayTest();
  bool IsHardWareDelayRecordOverFlow();
  bool IsPreviewDelayTestEnd();

  // ---- Sound effects ----
  int PlayEffect(int id, const char* path, bool loop, double x, double y, double z);
  int PauseEffect(int id);
  int ResumeEffect(int id);
  int StopEffect(int id);
  int PauseAllEffects();
  int ResumeAllEffects();
  int StopAllEffects();
  double GetEffectsVolume();
  int SetEffectsVolume(double volume);
  double GetEffectVolume(int id);
  int SetEffectVolume(int id, double volume);
  int EnableEffectSend(int id, bool on);
  int SetEffectFileCurrentPlayedTimeByMs(int id, uint32_t ms);
  int GetEffectFileCurrentPlayedTimeByMs(int id);

  // ---- Recording ----
  int StartRecord(const char* path, int a, int b, bool c, bool d, bool e);
  int StopRecord();
  int PauseRecord();
  int ResumeRecord();
  int EnableRecordLocalMic(bool on);
  int EnableRecordAccompany(bool on);
  int EnableRecordRemote(bool on);

 protected:
  ~PyxoSingletonHelper() override;

 private:
  void LoadPyxoInstance();
  void Request(int state);
  void QueueRequest(int state);
  void RunQueuedRequest(int state);
  bool OnEngineTask() const { return m_pEngineTask->IsCurrentThread(); }
  template <class Record, class... A>
  void Queue(const char* name, A&&... args);
  // A per-call query of a named face: null without an engine instance or when the engine has none.
  template <class Face>
  Face* Query(const char* name);
  // The common pattern: status 2, else log and `notInited`; the engine lock; the face `find` gives,
  // else log `missingLog` (when set) and `missing`; then `call(face)`.
  template <class R, class Find, class Call>
  R Guarded(R notInited, R missing, const char* missingLog, Find find, Call call);
  template <class R, class Call>
  R WithDevice(uint8_t type, R notInited, R missing, Call call);
  void ShutDownEngineLocked() KYZ_REQUIRES(m_engineLock);
  ConfigSysInfoNew ReadClientConfig();

  // Guards the engine and its interfaces below; the operations reach them in the lambdas of
  // Guarded, which the analysis cannot see under the lock, so they are not marked.
  nskyz::av::CXPLock m_engineLock;
  nskyz::av::CXPLock m_requestLock;
  const PyxoEngineEntries m_oEntries;
  // Atomic: the accessors and the bridge's lock-free calls read them while the task may write.
  std::atomic<PX::CPYXOInstance*> m_pPyxoInstance{nullptr};
  std::atomic<PX::CSpeechEngine*> m_pAudioEngine{nullptr};
  CPYXODataInterface* m_pAudDataObserver = nullptr;
  CPYXOFileAccompyInterface* m_pAudioFileAccompyInterface = nullptr;
  CPYXOFileRecordInterface* m_pAudioFileRecordInterface = nullptr;
  CPYXOEffectInterface* m_pAudioEffectInterface = nullptr;
  std::atomic<PX::CPYXOArq*> m_pArqCtrl{nullptr};
  PX::CSpeakerControl* m_pSpeakerControl = nullptr;
  PX::CMicControl* m_pMicControl = nullptr;
  int32_t m_nAudioCategory = 7;
  std::atomic<int32_t> m_nStartEngineResult{0};
  std::atomic<bool> m_bSpeakerOn{false};
  std::atomic<int32_t> m_eInitStatus{kPyxoNotInited};
  CXPTaskIO* m_pEngineTask = nullptr;
  int32_t m_nRequestedState KYZ_GUARDED_BY(m_requestLock) = 0;
  std::atomic<IDriverInstaller*> m_pDriverInstaller{nullptr};
  bool m_bProcessHolder = false;  // the holder of GetInstance, which uses the process's installer
  std::atomic<ClientConfigReader> m_pfnClientConfig{nullptr};
};

KYZ_AC_CLASS(PyxoSingletonHelper);
KYZ_AC_RECORD(PyxoSingletonHelper, AsynInitPyxoImpl);
KYZ_AC_RECORD(PyxoSingletonHelper, AsynUninitPyxoImpl);
KYZ_AC_RECORD(PyxoSingletonHelper, OnCheckPyxoInitStatus);
KYZ_AC_RECORD(PyxoSingletonHelper, StartEngine);
KYZ_AC_RECORD(PyxoSingletonHelper, PauseEngineInner);
KYZ_AC_RECORD(PyxoSingletonHelper, AsynCallPyxoMethodWithoutArg);
KYZ_AC_RECORD(PyxoSingletonHelper, CallPyxoMethodWithBlock);
KYZ_AC_RECORD(PyxoSingletonHelper, SetScene);
KYZ_AC_RECORD(PyxoSingletonHelper, EnableSystemAudioHook);
KYZ_AC_RECORD(PyxoSingletonHelper, OnReselectDevice);
KYZ_AC_RECORD(PyxoSingletonHelper, OnDefaultDeviceChanged);

}  // namespace av
}  // namespace nskyz
