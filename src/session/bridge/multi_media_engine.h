// multi_media_engine.h: the media-engine bridge, one per room session. It reaches the process's
// single engine only through the engine holder and adds what a session needs on top: the pause
// policy (three pause kinds, the engine runs again only when none is left), the adapters through
// which encoded audio and engine events leave the engine, the state that must outlive engine
// restarts (audio parameters, per-member volumes asked for early, the user id), the try-locked
// receive path and the statistics record.
// Threads: any thread may call it; the receive path runs on the room's network task and never waits
// for the engine lock, the send path on the engine's network-sink thread. See each lock's comment.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/obj/xp_weak_ref_support.h"
#include "foundation/stat/vjv_sample_stat.h"
#include "foundation/str/strutf16.h"
#include "foundation/sys/xp_lock.h"
#include "session/base/media_engine_sink.h"
#include "session/bridge/me_audio_stat.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "session/qos/bit_rate_stat.h"
#include "session/qos/cqos.h"
#include "session/qos/transport_qos.h"
#include "session/records/me_aud_param.h"
#include "session/records/pyxo_config.h"
#include "transport/binary/bi_object.h"

namespace nskyz {
namespace av {

// Declares the interface a session uses to drive voice audio and the class that implements it.
// Most overrides are one-line forwards: they ask H() for the engine holder, pass the arguments on
// and return the holder's result unchanged. The rest are defined out of line and work with state
// kept in the object, such as pause flags, parameters, sinks and counters. That state is divided
// among several locks, and the KYZ_GUARDED_BY marks tie a field to its lock, while lone values
// that cross threads are atomics. Callers get an object from CreateMultiMediaEngine and use it
// through the interface pointer.
class CNetWorkSinkImp;
class CSpeechNotifyImp;
class CDeviceNotifyImp;

// The application's DSP overrides (0 off, 1 on, other values pass the request through) and the
// value last applied of each.
extern std::atomic<int> m_nAppForceSetAudioEngineAECFlag;
// These flags are atomics shared by the whole process, so a single load or store is whole without
// a lock. Reading several in turn gives no common snapshot, because one may change between two
// loads.
extern std::atomic<int> m_nAppForceSetAudioEngineAGCFlag;
extern std::atomic<int> m_nAppForceSetAudioEngineANSFlag;
extern std::atomic<int> m_nAppForceSetAudioEngineAiNSFlag;
extern std::atomic<int> m_nAppForceSetAudioEngineVADFlag;
extern std::atomic<int> m_nAppForceSetAudioEngineHowlingFlag;

// The methods are pure virtual, so a method added here also needs an override in
// CMultiMediaEngine, or that class turns abstract and can no longer be created. The base class
// supplies weak reference support for the interface type itself, so weak holders can work with the
// interface and need not know the implementation.
class IMultiMediaEngine : public CXPWeakRefSupport<IMultiMediaEngine> {
 public:
  using DataCallback = PyxoSingletonHelper::DataCallback;

  virtual int SetMediaEngineSink(IMediaEngineSink* sink) = 0;
  virtual int SetUserID(uint64_t id) = 0;
  virtual int EnableSend(bool on) = 0;
  virtual int EnableRecv(bool on) = 0;
  virtual int EnableMixPlayout(bool on) = 0;
  virtual int SetScene(int scene) = 0;
  virtual int GetScene() = 0;
  // The bool tells whether the call worked and the answer comes back through the pointer, so test
  // the result before reading the output. The device and volume queries below follow the same
  // pattern.
  virtual bool GetAudioDeviceCount(uint8_t direction, uint32_t* count) = 0;
  virtual bool GetAudioDeviceName(uint8_t direction, uint32_t index, xp::strutf16* name, xp::strutf16* id,
                                  uint8_t** extra) = 0;
  virtual bool GetDynamicVolumn(uint8_t direction, uint32_t* level) = 0;
  virtual bool GetVolumn(uint8_t direction, uint32_t* volume) = 0;
  virtual bool SetVolumn(uint8_t direction, uint32_t volume) = 0;
  virtual bool GetDeviceVolumn(uint8_t direction, uint32_t* volume) = 0;
  virtual bool SetDeviceVolumn(uint8_t direction, uint32_t volume) = 0;
  virtual bool GetAudioMetrics(emMEAudioMetrics kind, xp::strutf16* id) = 0;
  virtual int SelectDevice(uint8_t direction, uint32_t index) = 0;
  virtual int SelectDevice(uint8_t direction, const xp::strutf16& id) = 0;
  virtual int SetSpeakerVolumeByOpenID(uint64_t id, int volume) = 0;
  virtual int GetSpeakerVolumeByOpenID(uint64_t id) = 0;
  virtual bool GetLocalAbilityTable(stMediaEngineAbilityDef* out) = 0;
  // The parameter is a modifiable reference: a temporary cannot be passed, and a caller should not
  // count on the struct being unchanged on return. ResetAudParam has the same form.
  virtual int SetAudParam(tagMEAudParam& param) = 0;
  virtual int ResetAudParam(tagMEAudParam& param) = 0;
  virtual int SetAudEncArg(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
  virtual int SetAudFecArg(uint32_t a, uint32_t b, uint32_t c) = 0;
  virtual int ReceiveNetData(uint64_t userId, uint32_t seqA, uint32_t seqB, uint8_t* data, uint32_t length,
                             int* engineOut) = 0;
  virtual int GetEngineStat(char* text, int size) = 0;
  virtual int GetAudioStat(tagMEAudioStatDef* out, bool refresh) = 0;
  virtual void OnHelloEnd(uint32_t roundTripTime, uint16_t roomType) = 0;
  virtual uint32_t GetKalmanThreshold() = 0;
  virtual void ReselectAudioDevice(uint8_t direction) = 0;
  virtual int GetAudioErrorInfo(tagMEAudioErrorInfoDef* info) = 0;
  virtual PX::CPYXOInstance* GetPyxoInstance() = 0;
  // The three results are references, so a caller must supply three real variables and cannot pass
  // null for one it does not need.
  virtual void GetAudioQuality(uint64_t& evaluation, uint64_t& quality, uint64_t& lowQuality) = 0;
  virtual void SetUdtSwitch(uint32_t on) = 0;
  virtual void SetForceAudioDev(uint32_t count1, const xp::strutf16* list1, uint32_t count2,
                                const xp::strutf16* list2) = 0;
  virtual int EnableLoopback(bool on) = 0;
  virtual void OnRoomUserNetStateNotify(bi_array* states) = 0;
  virtual int SetAccompanyKey(int key) = 0;
  virtual int StartAccompany(const char* path, bool loopBack, int loopCount, int fourth, uint32_t fifth) = 0;
  virtual int StopAccompany(int reason) = 0;
  virtual int PauseAccompany() = 0;
  virtual int ResumeAccompany() = 0;
  virtual bool IsAccompanyPlayEnd() = 0;
  virtual int EnableAccompanyPlay(bool on) = 0;
  virtual int EnableAccompanyLoopBack(bool on) = 0;
  virtual int SetAccompanyVolume(double volume) = 0;
  virtual double GetAccompanyVolume() = 0;
  virtual int GetAccompanyFileTotalTimeByMs() = 0;
  virtual int GetAccompanyFileCurrentPlayedTimeByMs() = 0;
  virtual int SetAccompanyFileCurrentPlayedTimeByMs(uint32_t ms) = 0;
  virtual int StartChorusVocalAccompaniment(const char* path) = 0;
  virtual int StopChorusVocalAccompaniment() = 0;
  virtual int ChorusVocalBufferNeedReset() = 0;
  virtual int StartRecordForHardwareDelayTest() = 0;
  virtual int StopRecordForHardwareDelayTest() = 0;
  virtual int SetHardWareDelay(int ms) = 0;
  virtual int StartPreviewDelayTest() = 0;
  virtual int StopPreviewDelayTest() = 0;
  virtual bool IsPreviewDelayTestEnd() = 0;
  virtual bool IsHardWareDelayRecordOverFlow() = 0;
  virtual int OpenSpeaker(bool on) = 0;
  virtual double GetEffectsVolume() = 0;
  virtual int SetEffectsVolume(double volume) = 0;
  virtual double GetEffectVolume(int id) = 0;
  virtual int SetEffectVolume(int id, double volume) = 0;
  virtual int PlayEffect(int id, const char* path, bool loop, double pitch, double pan, double gain) = 0;
  virtual int PauseEffect(int id) = 0;
  virtual int PauseAllEffects() = 0;
  virtual int ResumeEffect(int id) = 0;
  virtual int ResumeAllEffects() = 0;
  virtual int StopEffect(int id) = 0;
  virtual int StopAllEffects() = 0;
  virtual int EnableEffectSend(int id, bool on) = 0;
  virtual int SetEffectFileCurrentPlayedTimeByMs(int id, uint32_t ms) = 0;
  virtual int GetEffectFileCurrentPlayedTimeByMs(int id) = 0;
  virtual int StartRecord(const char* path, int a, int b, bool c, bool d, bool e) = 0;
  virtual int StopRecord() = 0;
  virtual int PauseRecord() = 0;
  virtual int ResumeRecord() = 0;
  virtual int EnableRecordLocalMic(bool on) = 0;
  virtual int EnableRecordAccompany(bool on) = 0;
  virtual int EnableRecordRemote(bool on) = 0;
  virtual int RegAudioDataCb(int source, DataCallback cb, void* user, int fade) = 0;
  virtual int UnregAudioDataCb(int source, DataCallback cb, int fade) = 0;
  // There is no two-argument form: a call names either the source alone, or the source, the
  // callback and the fade together.
  virtual int UnregAudioDataCb(int source) = 0;
  virtual int SetAudioDataFormat(int source, CPYXODataInterface::audio_param* format) = 0;
  virtual int GetAudioDataFormat(int source, CPYXODataInterface::audio_param* format) = 0;
  virtual int SetAudioDataVolume(int source, DataCallback cb, float volume) = 0;
  virtual int GetAudioDataVolume(int source, DataCallback cb, float* volume) = 0;
  virtual int SetAudioDataDBVolume(int source, DataCallback cb, int db) = 0;
  virtual int GetAudioDataDBVolume(int source, DataCallback cb, int* db) = 0;
  virtual int SetAudioFeatureParam(int key, int value) = 0;
  virtual int GetAudioFeatureParam(int key, int* value) = 0;
  virtual int GetCapPlayDelay() = 0;
  virtual int SetVoiceChangeType(int type) = 0;
  virtual int SetKaraokeType(int type) = 0;
  virtual int SetKaraokeType(float* equalizer, float* reverb) = 0;
  virtual int InitAudEngine() = 0;
  virtual int UnInitAudEngine() = 0;
  virtual int PauseEngine() = 0;
  virtual int StartEngine() = 0;
  virtual int ClearAudioRecvState() = 0;
  virtual int ResetJitterBuffer() = 0;
  virtual bool WhiteListClearAudioRecvState(uint32_t* lows, uint32_t* highs, uint32_t count) = 0;
  virtual int EnableSpatializer(bool on) = 0;
  virtual int IsEnableSpatializer() = 0;
  virtual int InitSpatializer(const std::string& path) = 0;
  virtual int UpdateSpatializer(uint64_t userId, float a, float b, float c) = 0;
  virtual int FillExternalAudioFrame(char* data, int length, int a, int b, int c) = 0;
  virtual int EnableExternalCap(bool on) = 0;
  virtual int IsEnableExternalCap() = 0;
  virtual int EnableExternalRnd(bool on) = 0;
  virtual int IsEnableExternalRnd() = 0;
  virtual int ExternalPullRndBuffer(char* data, int length, int a, int b, int c) = 0;
  virtual void GetTATimeStamp(uint64_t userId, uint32_t* a, uint32_t* b) = 0;
  virtual int GetDynamicVolume(uint64_t userId) = 0;
  virtual int GetSendDynamicVolume() = 0;
  virtual void SetAudioBandwidth(uint32_t value) = 0;
  virtual void SetAudioNetStatus(uint32_t value) = 0;
  virtual int GetRecvMixStreamCount() = 0;
  // This internal start is part of the interface, while PauseEngineInternal exists only in
  // CMultiMediaEngine, so code that holds just an interface pointer can reach the first but not
  // the second.
  virtual int StartEngineInternal() = 0;
  virtual int SetAudioMixCount(int count) = 0;

 protected:
  // Protected, so delete through an interface pointer does not compile. Lifetime goes by reference
  // count, and a direct delete would destroy the object under its other holders.
  ~IMultiMediaEngine() override = default;
};

// Creates a bridge (one reference, the caller's) in *out; 1. holder: the engine holder it uses,
// null for the process's (tests hand in their own).
int CreateMultiMediaEngine(const xp::strutf16& name, IMultiMediaEngine** out, int audioCategory,
                           int recvMixStreamCount, int streamType, int wwise,
                           PyxoSingletonHelper* holder = nullptr);

// Keep the split between forwards and stateful methods in mind when changing this class. A forward
// relies on the holder for its locking and its checks, while a method that touches a marked field
// must first take the lock named in the mark. Atomics may be read without a lock, but two of them
// read in turn need not belong together.
class CMultiMediaEngine : public IMultiMediaEngine {
 public:
  // The break analysis table: the engine reports at most this many members.
  static constexpr int kMaxBreakEntries = 40;
  static constexpr int kMaxReports = 10;
  static constexpr uint32_t kMaxReceiveBytes = 1500;

  CMultiMediaEngine(const xp::strutf16& name, PyxoSingletonHelper* holder);

  int SetMediaEngineSink(IMediaEngineSink* sink) override;
  int SetUserID(uint64_t id) override;
  // The pause flags are not consulted here or in the next two calls. A switch made while the
  // engine is paused still goes to the holder at once.
  int EnableSend(bool on) override { return H()->EnableSend(on); }
  int EnableRecv(bool on) override { return H()->EnableRecv(on); }
  int EnableMixPlayout(bool on) override { return H()->EnableMixPlayout(on); }
  int SetScene(int scene) override;
  // The engine method is chosen by a string at run time. A misspelt or renamed method still
  // compiles, so keep the text in step with the engine; ClearAudioRecvState and ResetJitterBuffer
  // below depend on this too.
  int GetScene() override { return H()->CallPyxoMethodWithoutArg("GetScene"); }
  bool GetAudioDeviceCount(uint8_t d, uint32_t* count) override { return H()->GetAudioDeviceCount(d, count); }
  bool GetAudioDeviceName(uint8_t d, uint32_t index, xp::strutf16* name, xp::strutf16* id,
                          uint8_t** extra) override {
    return H()->GetAudioDeviceName(d, index, name, id, extra);
  }
  bool GetDynamicVolumn(uint8_t d, uint32_t* level) override { return H()->GetDynamicVolumn(d, level); }
  bool GetVolumn(uint8_t d, uint32_t* v) override { return H()->GetVolumn(d, v); }
  bool SetVolumn(uint8_t d, uint32_t v) override { return H()->SetVolumn(d, v); }
  bool GetDeviceVolumn(uint8_t d, uint32_t* v) override { return H()->GetDeviceVolumn(d, v); }
  bool SetDeviceVolumn(uint8_t d, uint32_t v) override { return H()->SetDeviceVolumn(d, v); }
  bool GetAudioMetrics(emMEAudioMetrics kind, xp::strutf16* id) override {
    return H()->GetAudioMetrics(kind, id);
  }
  int SelectDevice(uint8_t d, uint32_t index) override { return H()->SelectDevice(d, index); }
  // The index overload is a plain forward, while this one has a body of its own, so a change to
  // how a device is picked by id does not reach callers that pick by index.
  int SelectDevice(uint8_t direction, const xp::strutf16& id) override;
  int SetSpeakerVolumeByOpenID(uint64_t id, int volume) override;
  int GetSpeakerVolumeByOpenID(uint64_t id) override;
  bool GetLocalAbilityTable(stMediaEngineAbilityDef* out) override;
  // Setting and resetting share InternalSetAudParam and differ only in the last argument, true
  // here and false for ResetAudParam. A change to the shared method therefore affects both.
  int SetAudParam(tagMEAudParam& param) override { return InternalSetAudParam(param, true); }
  int ResetAudParam(tagMEAudParam& param) override { return InternalSetAudParam(param, false); }
  int SetAudEncArg(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
    return H()->SetAudEncArg(a, b, c, d);
  }
  int SetAudFecArg(uint32_t a, uint32_t b, uint32_t c) override { return H()->SetAudFecArg(a, b, c); }
  // Keep blocking work out of this path. It runs on the room's network task, so a wait added here
  // would hold up that task's other work as well as the audio.
  int ReceiveNetData(uint64_t userId, uint32_t seqA, uint32_t seqB, uint8_t* data, uint32_t length,
                     int* engineOut) override;
  int GetEngineStat(char* text, int size) override { return H()->GetEngineStat(text, size); }
  int GetAudioStat(tagMEAudioStatDef* out, bool refresh) override;
  void OnHelloEnd(uint32_t roundTripTime, uint16_t roomType) override;
  // Reads the atomic without a lock, so it never blocks. SetKalmanThreshold below is a setter on
  // this class only, not on the interface.
  uint32_t GetKalmanThreshold() override { return m_uKalmanThreshold.load(); }
  void ReselectAudioDevice(uint8_t direction) override;
  int GetAudioErrorInfo(tagMEAudioErrorInfoDef* info) override;
  // The raw pointer says nothing about how long the instance lives. Do not keep it across
  // UnInitAudEngine; ask again when it is needed.
  PX::CPYXOInstance* GetPyxoInstance() override { return H()->GetPyxoInstance(); }
  void GetAudioQuality(uint64_t& evaluation, uint64_t& quality, uint64_t& lowQuality) override;
  void SetUdtSwitch(uint32_t on) override;
  void SetForceAudioDev(uint32_t count1, const xp::strutf16* list1, uint32_t count2,
                        const xp::strutf16* list2) override;
  int EnableLoopback(bool on) override { return H()->EnableLoopback(on); }
  void OnRoomUserNetStateNotify(bi_array* states) override;
  int SetAccompanyKey(int key) override;
  // The last two arguments are handed on by position and are not interpreted here, so their order
  // must match the holder's method.
  int StartAccompany(const char* path, bool loopBack, int loopCount, int fourth, uint32_t fifth) override {
    return H()->StartAccompany(path, loopBack, loopCount, fourth, fifth);
  }
  int StopAccompany(int reason) override { return H()->StopAccompany(reason); }
  int PauseAccompany() override { return H()->PauseAccompany(); }
  int ResumeAccompany() override { return H()->ResumeAccompany(); }
  bool IsAccompanyPlayEnd() override { return H()->IsAccompanyPlayEnd(); }
  int EnableAccompanyPlay(bool on) override { return H()->EnableAccompanyPlay(on); }
  int EnableAccompanyLoopBack(bool on) override { return H()->EnableAccompanyLoopBack(on); }
  int SetAccompanyVolume(double v) override { return H()->SetAccompanyVolume(v); }
  double GetAccompanyVolume() override { return H()->GetAccompanyVolume(); }
  // Never wait for the engine lock (0 and -1 while it is taken): see AccompanyTime.
  int GetAccompanyFileTotalTimeByMs() override { return AccompanyTime(true); }
  // Both time getters use AccompanyTime, with true for the total and false for the played time. As
  // the value may only mean that the lock was taken, a caller polling for progress should ask
  // again rather than treat it as a position.
  int GetAccompanyFileCurrentPlayedTimeByMs() override { return AccompanyTime(false); }
  // Unlike the two getters above, this goes straight to the holder, so their promise not to wait
  // does not cover it.
  int SetAccompanyFileCurrentPlayedTimeByMs(uint32_t ms) override {
    return H()->SetAccompanyFileCurrentPlayedTimeByMs(ms);
  }
  int StartChorusVocalAccompaniment(const char* p) override { return H()->StartChorusVocalAccompaniment(p); }
  int StopChorusVocalAccompaniment() override { return H()->StopChorusVocalAccompaniment(); }
  int ChorusVocalBufferNeedReset() override { return H()->ChorusVocalBufferNeedReset(); }
  int StartRecordForHardwareDelayTest() override { return H()->StartRecordForHardwareDelayTest(); }
  int StopRecordForHardwareDelayTest() override { return H()->StopRecordForHardwareDelayTest(); }
  int SetHardWareDelay(int ms) override { return H()->SetHardWareDelay(ms); }
  int StartPreviewDelayTest() override { return H()->StartPreviewDelayTest(); }
  int StopPreviewDelayTest() override { return H()->StopPreviewDelayTest(); }
  bool IsPreviewDelayTestEnd() override { return H()->IsPreviewDelayTestEnd(); }
  bool IsHardWareDelayRecordOverFlow() override { return H()->IsHardWareDelayRecordOverFlow(); }
  int OpenSpeaker(bool on) override { return H()->OpenSpeaker(on); }
  double GetEffectsVolume() override { return H()->GetEffectsVolume(); }
  int SetEffectsVolume(double v) override { return H()->SetEffectsVolume(v); }
  double GetEffectVolume(int id) override { return H()->GetEffectVolume(id); }
  int SetEffectVolume(int id, double v) override { return H()->SetEffectVolume(id, v); }
  // Pitch, pan and gain are three doubles in a row, so the compiler accepts them in a wrong order.
  // Check the order at each call and in the holder's signature when changing either.
  int PlayEffect(int id, const char* path, bool loop, double pitch, double pan, double gain) override {
    return H()->PlayEffect(id, path, loop, pitch, pan, gain);
  }
  int PauseEffect(int id) override { return H()->PauseEffect(id); }
  int PauseAllEffects() override { return H()->PauseAllEffects(); }
  int ResumeEffect(int id) override { return H()->ResumeEffect(id); }
  int ResumeAllEffects() override { return H()->ResumeAllEffects(); }
  int StopEffect(int id) override { return H()->StopEffect(id); }
  int StopAllEffects() override { return H()->StopAllEffects(); }
  int EnableEffectSend(int id, bool on) override { return H()->EnableEffectSend(id, on); }
  int SetEffectFileCurrentPlayedTimeByMs(int id, uint32_t ms) override {
    return H()->SetEffectFileCurrentPlayedTimeByMs(id, ms);
  }
  // The effect time does not go through AccompanyTime, so the no-wait behaviour of the
  // accompaniment getters must not be assumed here.
  int GetEffectFileCurrentPlayedTimeByMs(int id) override {
    return H()->GetEffectFileCurrentPlayedTimeByMs(id);
  }
  // The three trailing flags are all bool and passed by position, so swapped arguments compile
  // without a warning.
  int StartRecord(const char* path, int a, int b, bool c, bool d, bool e) override {
    return H()->StartRecord(path, a, b, c, d, e);
  }
  int StopRecord() override { return H()->StopRecord(); }
  int PauseRecord() override { return H()->PauseRecord(); }
  int ResumeRecord() override { return H()->ResumeRecord(); }
  int EnableRecordLocalMic(bool on) override { return H()->EnableRecordLocalMic(on); }
  int EnableRecordAccompany(bool on) override { return H()->EnableRecordAccompany(on); }
  int EnableRecordRemote(bool on) override { return H()->EnableRecordRemote(on); }
  // This class has no field that records registrations, so it cannot tell later which callbacks a
  // caller left behind. The caller should pair this with UnregAudioDataCb while user still points
  // to a live object.
  int RegAudioDataCb(int s, DataCallback cb, void* user, int fade) override {
    return H()->RegAudioDataCb(s, cb, user, fade);
  }
  int UnregAudioDataCb(int s, DataCallback cb, int fade) override {
    return H()->UnregAudioDataCb(s, cb, fade);
  }
  int UnregAudioDataCb(int s) override { return H()->UnregAudioDataCb(s); }
  int SetAudioDataFormat(int s, CPYXODataInterface::audio_param* f) override {
    return H()->SetAudioDataFormat(s, f);
  }
  int GetAudioDataFormat(int s, CPYXODataInterface::audio_param* f) override {
    return H()->GetAudioDataFormat(s, f);
  }
  int SetAudioDataVolume(int s, DataCallback cb, float v) override {
    return H()->SetAudioDataVolume(s, cb, v);
  }
  int GetAudioDataVolume(int s, DataCallback cb, float* v) override {
    return H()->GetAudioDataVolume(s, cb, v);
  }
  int SetAudioDataDBVolume(int s, DataCallback cb, int db) override {
    return H()->SetAudioDataDBVolume(s, cb, db);
  }
  int GetAudioDataDBVolume(int s, DataCallback cb, int* db) override {
    return H()->GetAudioDataDBVolume(s, cb, db);
  }
  int SetAudioFeatureParam(int, int) override { return 0; }
  int GetAudioFeatureParam(int, int*) override { return 0; }
  int GetCapPlayDelay() override { return H()->GetCapPlayDelay(); }
  int SetVoiceChangeType(int type) override;
  int SetKaraokeType(int type) override { return H()->SetKaraokeType(type); }
  // Both arrays arrive as bare pointers without a length, so their sizes are a contract between
  // the caller and the holder. The int overload above is a separate holder call.
  int SetKaraokeType(float* equalizer, float* reverb) override {
    return H()->SetKaraokeType(equalizer, reverb);
  }
  int InitAudEngine() override;
  // May block: it waits up to kUninitWaitMs, 2000 ms or two seconds, for the engine to go. Do not
  // call it from a thread that has to stay responsive, such as the one running ReceiveNetData.
  int UnInitAudEngine() override;
  int PauseEngine() override;
  int StartEngine() override;
  int ClearAudioRecvState() override { return H()->CallPyxoMethodWithoutArg("ClearAudioRecvState"); }
  int ResetJitterBuffer() override { return H()->CallPyxoMethodWithoutArg("ResetJitterBuffer"); }
  // One count serves both arrays, so each must hold at least that many entries.
  bool WhiteListClearAudioRecvState(uint32_t* lows, uint32_t* highs, uint32_t count) override {
    return H()->WhiteListClearAudioRecvState(lows, highs, count);
  }
  int EnableSpatializer(bool on) override;
  int IsEnableSpatializer() override { return H()->IsEnableSpatializer(); }
  int InitSpatializer(const std::string& path) override;
  int UpdateSpatializer(uint64_t id, float a, float b, float c) override {
    return H()->UpdateSpatializer(id, a, b, c);
  }
  int FillExternalAudioFrame(char* d, int n, int a, int b, int c) override {
    return H()->FillExternalAudioFrame(d, n, a, b, c);
  }
  int EnableExternalCap(bool on) override { return H()->EnableExternalCap(on); }
  int IsEnableExternalCap() override { return H()->IsEnableExternalCap(); }
  int EnableExternalRnd(bool on) override { return H()->EnableExternalRnd(on); }
  int IsEnableExternalRnd() override { return H()->IsEnableExternalRnd(); }
  int ExternalPullRndBuffer(char* d, int n, int a, int b, int c) override {
    return H()->ExternalPullRndBuffer(d, n, a, b, c);
  }
  void GetTATimeStamp(uint64_t userId, uint32_t* a, uint32_t* b) override;
  // One letter apart from GetDynamicVolumn, but a different call: this one takes a 64-bit user id
  // and returns the value, the other takes a direction and writes through a pointer.
  int GetDynamicVolume(uint64_t id) override { return H()->GetDynamicVolume(id); }
  int GetSendDynamicVolume() override { return H()->GetSendDynamicVolume(); }
  // Only stores the value; the holder is not called. SetAudioNetStatus works the same way, and
  // neither store waits for a lock.
  void SetAudioBandwidth(uint32_t v) override { m_uBandwidth = v; }
  void SetAudioNetStatus(uint32_t v) override { m_uNetStatus = v; }
  int GetRecvMixStreamCount() override { return H()->GetRecvMixStreamCount(); }
  int StartEngineInternal() override;
  // The holder's method has a different name, SetSpeechMixCount, so search for both names when
  // tracing this setting.
  int SetAudioMixCount(int count) override { return H()->SetSpeechMixCount(count); }

  // Pause policy: the system-interruption and voice-message kinds.
  int InterruptPause();
  // Ending the interruption need not restart the engine. If the client pause is also set, the
  // engine stays paused after this call and runs again only once that pause is lifted too.
  int InterruptResume();
  // The engine's pause result; -1 when the engine is not initialised.
  int InterruptPauseForPtt();
  int InterruptResumeForPtt();
  // Reports one of the three pause kinds. False does not mean that the engine is running, since an
  // interruption or a voice message may still hold it.
  bool GetClientPauseState() const { return m_bClientPause.load(); }
  // Pauses the engine without setting any of the three flags, so the flags alone do not show this
  // pause. Code that needs the pause remembered has to set a flag itself.
  int PauseEngineInternal() { return H()->PauseEngine(); }
  // Changes the flag and nothing else. Passing false while the engine is paused leaves it paused
  // until a resume path runs, and passing true does not stop a running engine. The result is
  // always 0.
  int ChagenInterrtptPauseFlages(bool on) {
    m_bInterruptPause = on;
    return 0;
  }
  void SetKalmanThreshold(uint32_t value) { m_uKalmanThreshold = value; }
  // The engine's retransmission-request hook; context is the bridge.
  static int FECARQ_CBFunction(unsigned* low, unsigned* high, unsigned* value, unsigned* list, void* unused,
                               void* context);
  // The spatializer's result codes as the room reports them.
  static int ParseVoice3DResult(int r);
  // How long UnInitAudEngine waits for the engine to go before it gives up.
  static constexpr uint64_t kUninitWaitMs = 2000;

 protected:
  // Protected like the interface's destructor, so outside code cannot delete the object or put it
  // on the stack. The body is out of line because the adapter classes are only forward declared in
  // this header, and releasing them needs their full types.
  ~CMultiMediaEngine() override;

 private:
  // Yields m_pHolder if one was given and the process's holder otherwise. The forwards use the
  // result without testing it, so it must never be null.
  PyxoSingletonHelper* H() const;
  int InternalSetAudParam(tagMEAudParam& param, bool checkSame);
  void ResumeThroughSink();
  // The caller must already hold the stat lock. Clearing the bins, the sums and the sample count
  // within one hold keeps a reader from seeing empty bins beside an old sum.
  void ZeroQualityCounters() KYZ_REQUIRES(m_oStatLock);
  // The array parameters are plain pointers to the compiler, and no capacity is passed with them.
  // The caller must give entries room for kMaxBreakEntries, that is 40 elements.
  void RunBreakAnalysis(PX::CSpeechEngine* engine, uint32_t* combined, uint32_t* low, uint8_t* valid,
                        uint32_t scores[], uint32_t flags[], PX::FWSTSpeechBreakStat entries[], int* count);
  int AccompanyTime(bool total);
  void UpdateAudioDSPStatistic();
  // Entered with the stat lock held, unlike UpdateAudioDSPStatistic, which carries no such mark. A
  // new caller has to take the lock first.
  void UpdateAudioArqStatistic() KYZ_REQUIRES(m_oStatLock);
  // Face is fixed at compile time but the name is a run-time string, so the compiler cannot tell
  // whether the two match; the call site must pair them correctly. The body is not in this header,
  // so the template can be used only where its definition is visible.
  template <class Face>
  Face* EngineFace(const char* name);

  // The pointer itself is const, so the choice of holder is made once at construction and can be
  // read from any thread without a lock.
  PyxoSingletonHelper* const m_pHolder;                                   // null: the process's holder
  CNetWorkSinkImp* m_pNetworkSink KYZ_GUARDED_BY(m_oStatLock) = nullptr;  // under the stat lock
  CSpeechNotifyImp* m_pSpeechNotify = nullptr;
  CDeviceNotifyImp* m_pDeviceNotify = nullptr;
  // Three separate flags rather than one counter: pausing twice for the same reason still sets one
  // flag, and a single clear undoes it. With a counter, a repeated pause without a matching resume
  // would keep the engine silent.
  std::atomic<bool> m_bClientPause{false};
  std::atomic<bool> m_bInterruptPause{false};
  std::atomic<bool> m_bInterruptPttPause{false};
  nskyz::av::CXPLock m_oParamLock;  // guards the current audio parameters
  tagMEAudParam m_oCurAudParam KYZ_GUARDED_BY(m_oParamLock);
  // Atomic because a plain 64-bit value may be read half written on a 32-bit target, which would
  // give an id that belongs to nobody.
  std::atomic<uint64_t> m_uUserId{0};
  uint32_t m_uErrorCode = 0;
  // Quality counters, under the stat lock.
  uint32_t m_aEvaBins[6] KYZ_GUARDED_BY(m_oStatLock) = {};
  uint32_t m_uEvaSum KYZ_GUARDED_BY(m_oStatLock) = 0;
  uint32_t m_aQualityBins[6] KYZ_GUARDED_BY(m_oStatLock) = {};
  uint32_t m_uQualitySum KYZ_GUARDED_BY(m_oStatLock) = 0;
  uint32_t m_uSampleCount KYZ_GUARDED_BY(m_oStatLock) = 0;
  // Eight bins here, but six in the two arrays above. A loop bound of 8 shared among them would
  // write elements 6 and 7 past the end of the shorter ones.
  uint32_t m_aLowBins[8] KYZ_GUARDED_BY(m_oStatLock) = {};
  double m_audioBigBreak = 0;
  double m_audioSmallBreak = 0;
  // Both device lists share this lock, so they can be replaced within one hold and a reader does
  // not meet a new list beside an old one. The vectors hold string objects, not pointers into a
  // caller's array.
  nskyz::av::CXPLock m_oForceLock;
  std::vector<xp::strutf16> m_vForceCapture KYZ_GUARDED_BY(m_oForceLock);
  std::vector<xp::strutf16> m_vForceRender KYZ_GUARDED_BY(m_oForceLock);
  nskyz::av::CXPLock m_oSinkLock;
  // Replacing the sink means giving up the reference to the old one as well as taking one on the
  // new. Code that calls the sink after leaving the lock needs a reference of its own, or a swap
  // on another thread could free the sink during the call.
  IMediaEngineSink* m_pSink KYZ_GUARDED_BY(m_oSinkLock) = nullptr;  // one reference held
  stMediaEngineAbilityDef m_oAbility;
  std::atomic<uint32_t> m_uUdtSwitch{0};
  nskyz::av::CXPLock m_oRecvLock;  // the receive statistics and QoS, window, count and time
  CVjvSampleStat m_oRecvSampleStat KYZ_GUARDED_BY(m_oRecvLock);
  CVjvSampleStat m_oSendSampleStat;
  uint32_t m_aThreshold1[4];
  uint32_t m_aThreshold2[4];
  std::atomic<uint32_t> m_uMeanUpDelay{0};
  std::atomic<uint32_t> m_uMeanUpLoss{0};
  CTransportQos m_oTransportQos KYZ_GUARDED_BY(m_oRecvLock);
  // This value and the room type below are each atomic, but not as a pair: a reader may see a
  // fresh round trip time next to an older room type.
  std::atomic<uint32_t> m_uRtt{0};
  std::atomic<uint16_t> m_wRoomType{0};
  // Belongs to the stat lock, while the similarly named m_uRecvBitRate belongs to the receive
  // lock. Check which one is meant before reading either.
  uint32_t m_uRecvRate KYZ_GUARDED_BY(m_oStatLock) = 0;
  std::atomic<uint32_t> m_uKalmanThreshold{0};
  xp::strutf16 m_strName;
  // Being separate from the receive lock, it lets statistics be read without holding up work that
  // needs only the receive fields.
  nskyz::av::CXPLock m_oStatLock;
  tagMEAudioStatDef m_oStat KYZ_GUARDED_BY(m_oStatLock);
  nskyz::av::CXPLock m_oVolumeLock;
  uint32_t m_uRecvBitRate KYZ_GUARDED_BY(m_oRecvLock) = 0;
  BitRateStat m_oRecvWindow KYZ_GUARDED_BY(m_oRecvLock);
  // Lookups need this lock as well as inserts, because a std::map may not be searched while
  // another thread inserts into it or erases from it.
  nskyz::av::CXPLock m_oMapLock;
  // The engine's two synchronisation stamps of each user, always stored together.
  std::map<uint64_t, std::pair<uint32_t, uint32_t>> m_mSync KYZ_GUARDED_BY(m_oMapLock);
  uint64_t m_uLastRecvTime KYZ_GUARDED_BY(m_oRecvLock) = 0;
  uint32_t m_uRecvCount KYZ_GUARDED_BY(m_oRecvLock) = 0;
  // Shares a lock with m_uRecvCount, so the two can be compared as one consistent pair. Both are
  // unsigned 32-bit values, so their difference survives a wrap: 3 minus 4294967294 gives 5.
  uint32_t m_uRecvCountAtStat KYZ_GUARDED_BY(m_oRecvLock) = 0;
  PX::tagAECInfo_t m_oAecInfo{};
  // This and the next three buffers are raw bytes that start as zeros. They have only byte
  // alignment, so copy wider values out with memcpy instead of casting the pointer.
  uint8_t m_aAgcInfo[32] = {};
  uint8_t m_aVadInfo[8] = {};
  uint8_t m_aCngInfo[8] = {};
  uint8_t m_aHowlingInfo[4] = {};
  PX::DevStat_t m_oDevStat{};
  std::atomic<uint32_t> m_uBandwidth{0};
  std::atomic<uint32_t> m_uNetStatus{0};
  std::string m_strSpatializerPath;
  // Keyed by user id, so repeated early requests for one member cannot pile up: there is at most
  // one entry for each id.
  std::map<uint64_t, int> m_mPendingVolumes KYZ_GUARDED_BY(m_oVolumeLock);  // under the volume lock
};

// The process-wide receive QoS of the bridges (each new bridge restarts it), under its own lock.
CQOS& MultiMediaEngineQos(std::unique_lock<std::mutex>& hold);

}  // namespace av
}  // namespace nskyz
