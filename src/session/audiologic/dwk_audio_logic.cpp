/*
 * Drives the multimedia engine for one session: devices, streams, volumes, speaking detection,
 * accompaniment and audio parameters. Setters store the wanted state, then methods such as
 * AsynUpdateDevice and AsynCheckStream move to the worker task and apply it there, while plain
 * forwarders call the engine on the caller's thread. Create must come first: the engine is reached
 * through the holder it stores, and without one calls return a fallback value. User activity
 * enters at CheckUserAudio, ages in OnTimer and leaves as sink reports. Parameters pushed by the
 * server take the place of the codec parameters when a stream starts.
 */
#include "session/audiologic/dwk_audio_logic.h"

#include <cstring>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "packet/audio_capability.h"
#include "session/audiologic/audio_capability_dec.h"
#include "session/base/str_units.h"
#include "session/bridge/net_work_sink_imp.h"

using nskyz::av::bi_array;
using nskyz::av::IMultiMediaEngine;

namespace {

// Result of many forwarded calls when there is no engine, or no session where one is needed. It
// lies apart from the codes the Parse functions build from small negative engine results.
constexpr int kAvErrUnknown = 0x10000;
// Handed to SelectDevice as an index when the requested id is "0", in place of the id string.
constexpr uint32_t kDefaultDeviceIndex = 0xFFFFFFFEu;
const char16_t kDefaultId[] = u"0";
const char* kMicName = "\\audio\\mic";
const char* kPlayerName = "\\audio\\player";

// Only logs. The code after it still runs, so each use needs its own return.
#define AUDIO_ASSERT_FAILED() KYZ_LOGE("AV_ASSERT_NO_MESSAGE Failed %s(%d)", __FILE__, __LINE__)

// Builds the array completely before it is handed over, so out is left as it was on failure. An
// empty id list still gives an array, with nothing in it.
bool MakeIdArray(const std::vector<uint64_t>& ids, bi_array** out) {
  if (!out) {
    AUDIO_ASSERT_FAILED();
    return false;
  }
  bi_array* array = nullptr;
  if (!nskyz::av::bi_create_array(&array) || !array) {
    AUDIO_ASSERT_FAILED();
    return false;
  }
  for (uint64_t id : ids) array->insert_uint64(-1, id);
  *out = array;
  return true;
}

std::string Utf8(const nskyz::av::xp::strutf16& s) { return nskyz::av::xp::strutf8(s).c_str(); }

}  // namespace

// The timer gets the same worker task as the asynchronous methods. The speaker state is read once,
// here, and starts both the player's device flag and its stream flag; the microphone's flags are
// not touched.
CDWKAudioLogic::CDWKAudioLogic() : CXPTimer(1) {
  SetTimerTask(m_task.GetTask());
  const bool speaker = nskyz::av::PyxoSingletonHelper::GetInstance()->GetSpeakerSatus();
  m_aDevices[0].requestedId = strutf16(kDefaultId);
  m_aDevices[1].requestedId = strutf16(kDefaultId);
  m_aDevices[1].deviceEnabled = speaker;
  m_aDevices[1].streamEnabled = speaker;
}

// Gives back the holder reference that Create took. Destroy does not do this, so the engine can
// still be reached between the two.
CDWKAudioLogic::~CDWKAudioLogic() {
  KillTimer(kAllTimers);
  if (m_pEngineHolder) m_pEngineHolder->Release();
}

// Off the worker task this only queues itself, so the timers are stopped and the base class
// deletes the object on the task where the queued calls run.
void CDWKAudioLogic::DeleteObject() {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_task.GetTask(),
                                     MakeAsynCall<tag_ac_CDWKAudioLogicDeleteObject>(this, "DeleteObject"));
    return;
  }
  KillTimer(kAllTimers);
  AVObject::DeleteObject();
}

// A missing task counts as being on it. The asynchronous methods then do their work at once on the
// calling thread rather than push to a null task.
bool CDWKAudioLogic::OnTask() {
  nskyz::av::CXPTaskBase* task = m_task.GetTask();
  return task == nullptr || task->IsCurrentThread();
}

// Can be called again with another engine. A null engine leaves no holder, after which GetEngine
// fails and calls fall back. The holder lock is let go before the sink lock is taken, so the two
// are not nested.
int CDWKAudioLogic::Create(IMultiMediaEngine* engine, CSessionProxy* session, nskyz::av::IAudioSink* sink) {
  {
    nskyz::av::CXPLockGuard hold(m_oHolderLock);
    nskyz::av::CXPEntityHolder<IMultiMediaEngine>* holder = nullptr;
    if (engine) engine->GetEntityHolder(&holder);  // with a reference for this logic
    // The old reference goes only after the new one is taken, so passing the same engine again
    // can't drop its holder's last reference in between.
    if (m_pEngineHolder) m_pEngineHolder->Release();
    m_pEngineHolder = holder;
    m_pSession = session;
  }
  nskyz::av::CXPLockGuard hold(m_oSinkLock);
  m_pSink = sink;
  return 1;
}

// Cuts off the sink and forgets the users, but keeps the engine holder and the session. The sink
// goes first, so the closing KillCheckTimer has nobody to report to.
void CDWKAudioLogic::Destroy() {
  {
    nskyz::av::CXPLockGuard hold(m_oSinkLock);
    // WithSink holds this lock during a callback, so Destroy waits here for one that is running on
    // another thread, and later reports find no sink.
    m_pSink = nullptr;
  }
  {
    nskyz::av::CXPLockGuard hold(m_oSpeakingLock);
    m_mSpeaking.clear();
  }
  {
    nskyz::av::CXPLockGuard hold(m_oBlackLock);
    m_sBlacklist.clear();
  }
  KillCheckTimer();
}

// Turns the stored holder into an engine pointer for one piece of work. It fails if Create stored
// no holder or if the holder no longer gives out its engine; out is filled only on success.
bool CDWKAudioLogic::GetEngine(AVScopePtr<IMultiMediaEngine>* out) {
  nskyz::av::CXPEntityHolder<IMultiMediaEngine>* holder;
  {
    nskyz::av::CXPLockGuard hold(m_oHolderLock);
    holder = m_pEngineHolder;
    if (!holder) return false;
    // The extra reference is taken under the lock. Without it, Create on another thread could
    // release the holder before GetEntity is called on it below.
    holder->AddRef();
  }
  IMultiMediaEngine* engine = nullptr;
  const bool got = holder->GetEntity(&engine);
  holder->Release();
  if (!got) return false;
  out->Attach(engine);
  return true;
}

// Copies the proxy under the lock and asks it for the session after the lock is released. No
// proxy, a refusal by the proxy and a null session all count as failure.
bool CDWKAudioLogic::GetSession(AVScopePtr<ICoreSession>* out) {
  AVScopePtr<CSessionProxy> proxy;
  {
    nskyz::av::CXPLockGuard hold(m_oHolderLock);
    proxy = m_pSession;
  }
  ICoreSession* session = nullptr;
  if (!proxy || !proxy->GetObject(&session) || !session) return false;
  out->Attach(session);
  return true;
}

// Runs f on the engine with none of this class's locks held, and returns none if the engine can't
// be had. R comes from none, so its type decides what f's result is converted to.
template <class R, class F>
R CDWKAudioLogic::WithEngine(R none, F f) {
  AVScopePtr<IMultiMediaEngine> engine;
  if (!GetEngine(&engine)) return none;
  return f(engine.get());
}

// The session is a condition here, not an argument: f gets the engine alone, and the session
// pointer is held until f has returned.
template <class R, class F>
R CDWKAudioLogic::WithEngineAndSession(R none, F f) {
  AVScopePtr<ICoreSession> session;
  if (!GetSession(&session)) return none;
  return WithEngine(none, f);
}

// Calls f with the sink lock held, so the sink can't be replaced during the call. A sink method
// must therefore not wait for another thread that is inside Create or Destroy, or both would hang.
template <class F>
void CDWKAudioLogic::WithSink(F f) {
  nskyz::av::CXPLockGuard hold(m_oSinkLock);
  if (m_pSink) f(m_pSink.get());
}

// ---- Engine start and stop ----

void CDWKAudioLogic::AsyncInitAudEngine(AVObject* caller) {
  // The pattern of the asynchronous methods: off the worker task the call is packed with its
  // arguments, queued, and the method returns; the queued run finds OnTask true and goes on below.
  // The caller learns neither when that happens nor how it ended.
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_CDWKAudioLogicAsyncInitAudEngine>(
                                                           this, "AsyncInitAudEngine", caller));
    return;
  }
  AVScopePtr<IMultiMediaEngine> engine;
  if (!GetEngine(&engine)) return;
  // A result of 0 ends the start here. After any other, parameters pushed earlier are given to the
  // engine again; with no push yet, AsynCheckStream supplies parameters when a stream starts.
  if (engine->InitAudEngine() == 0) return;
  tagMEAudParam pushed;
  {
    // The parameters are copied out so that the engine call below runs without the lock, and a
    // push arriving meanwhile needn't wait for the engine.
    nskyz::av::CXPLockGuard hold(m_oParamLock);
    if (!m_pPushedParam) return;
    pushed = *m_pPushedParam;
  }
  engine->ResetAudParam(pushed);
}

void CDWKAudioLogic::AsyncUnInitAudEngine(AVObject* caller) {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(
        m_task.GetTask(),
        MakeAsynCall<tag_ac_CDWKAudioLogicAsyncUnInitAudEngine>(this, "AsyncUnInitAudEngine", caller));
    return;
  }
  // These run on the worker task already, so AsynCheckStream works at once and the streams stop
  // before UnInitAudEngine, provided there is a session. The flags stay false: a later
  // AsyncInitAudEngine doesn't turn the streams on again.
  EnableAudioSend(false);
  EnableAudioRecv(false);
  WithEngine(0, [](IMultiMediaEngine* e) { return e->UnInitAudEngine(); });
}

int CDWKAudioLogic::PauseEngine() {
  return WithEngine(-1, [](IMultiMediaEngine* e) { return e->PauseEngine(); });
}

void CDWKAudioLogic::StartEngine() {
  WithEngine(0, [](IMultiMediaEngine* e) { return e->StartEngine(); });
}

// ---- Devices ----

void CDWKAudioLogic::EnableAudioCapture(bool on) {
  // The flag is stored before the update is queued, and the update reads the flag rather than an
  // argument. With on and off set in quick succession, both queued updates may see off. Mask bit 1
  // means microphone and bit 2 player, which are sides 0 and 1.
  m_aDevices[0].deviceEnabled = on;
  AsynUpdateDevice(nullptr, 1);
}

void CDWKAudioLogic::EnableAudioPlay(bool on) {
  m_aDevices[1].deviceEnabled = on;
  AsynUpdateDevice(nullptr, 2);
}

void CDWKAudioLogic::SetRecDeviceID(strutf16 id, bool force) {
  {
    // Id and force are written under one lock, which is released before the update, since
    // UpdateSide takes the same lock to read the id.
    nskyz::av::CXPLockGuard hold(m_oDeviceLock);
    m_aDevices[0].requestedId = id;
    m_aDevices[0].force = force;
  }
  AsynUpdateDevice(nullptr, 1);
}

void CDWKAudioLogic::SetPlayDeviceID(strutf16 id, bool force) {
  {
    nskyz::av::CXPLockGuard hold(m_oDeviceLock);
    m_aDevices[1].requestedId = id;
    m_aDevices[1].force = force;
  }
  AsynUpdateDevice(nullptr, 2);
}

// Applies the stored device state for the sides in the mask. Both engine and session are needed;
// if either is missing, nothing is applied and the stored state waits for the next update.
void CDWKAudioLogic::AsynUpdateDevice(AVObject* caller, uint32_t mask) {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_CDWKAudioLogicAsynUpdateDevice>(
                                                           this, "AsynUpdateDevice", caller, mask));
    return;
  }
  AVScopePtr<IMultiMediaEngine> engine;
  AVScopePtr<ICoreSession> session;
  if (!GetEngine(&engine) || !GetSession(&session)) return;
  // Compared for equality, not tested as a bit: the reset belongs to an update of the microphone
  // alone, so mask 3 skips it.
  if (mask == 1) engine->ChorusVocalBufferNeedReset();
  if (mask & 1) UpdateSide(engine.get(), session.get(), 0);
  if (mask & 2) UpdateSide(engine.get(), session.get(), 1);
}

// Runs on the worker task. It sets the scene first, then selects the device if needed, and tells
// the sink last.
void CDWKAudioLogic::UpdateSide(IMultiMediaEngine* engine, ICoreSession* session, int side) {
  tagAudioDevice& d = m_aDevices[side];
  if (side == 0) {
    KYZ_LOGI("enable recorder| enableDevice=%d enableStream=%d", d.deviceEnabled.load(),
             d.streamEnabled.load());
  } else {
    KYZ_LOGI("enable player| enableDevice=%d, enableStream=%d", d.deviceEnabled.load(),
             d.streamEnabled.load());
  }
  strutf16 requested;
  {
    nskyz::av::CXPLockGuard hold(m_oDeviceLock);
    requested = d.requestedId;
  }
  // An empty id counts as off even when the device flag is set, so the sink is then told of a
  // stop.
  const bool on = d.deviceEnabled && !requested.empty();
  // The bridge's reset is the engine holder's, on the holder the bridge uses.
  if (side == 0 && session->GetRoomType() == 3) engine->ResetJitterBuffer();
  // A session that doesn't offer this interface gets scene 0. The scene is set at each device
  // update, so it replaces one set earlier through SetScene.
  auto* categories = dynamic_cast<nskyz::av::IAudioLogicSession*>(session);
  engine->SetScene(categories ? categories->GetAudioCategory() : 0);
  if (side == 1) engine->EnableMixPlayout(on);
  // An unchanged id is not selected again unless force asks for it, so switching a device on or
  // off doesn't by itself choose it anew.
  if (!nskyz::av::SameUnits(d.currentId, requested) || d.force) {
    if (side == 0) {
      KYZ_LOGI("set recorder id| id=%s", Utf8(requested).c_str());
    } else {
      KYZ_LOGI("set player id| id=%s", Utf8(requested).c_str());
    }
    // "0" picks the default device by index, any other text picks by id, and an empty id selects
    // nothing. The empty id is still remembered as current, so going from "a" to empty and back to
    // "a" selects "a" a second time.
    if (nskyz::av::SameUnits(requested, strutf16(kDefaultId))) {
      engine->SelectDevice(static_cast<uint8_t>(side), kDefaultDeviceIndex);
    } else if (!requested.empty()) {
      engine->SelectDevice(static_cast<uint8_t>(side), requested);
    }
    d.currentId = requested;  // only the worker task touches it
  }
  const char* name = side == 0 ? kMicName : kPlayerName;
  // The report follows the wanted state, not a result from the engine, and is sent at each update,
  // even if nothing changed.
  WithSink([&](nskyz::av::IAudioSink* sink) {
    if (on) {
      sink->OnDeviceStart(name, 0);
    } else {
      sink->OnDeviceStop(name, 0);
    }
  });
}

int CDWKAudioLogic::EnableLoopback(bool on) {
  return WithEngine(0, [&](IMultiMediaEngine* e) { return e->EnableLoopback(on); });
}

// Returns 1 if the engine supplied the id, else 0. Without an engine, out keeps its old content.
int CDWKAudioLogic::GetRecDeviceID(strutf16& out) {
  return WithEngine(0, [&](IMultiMediaEngine* e) {
    return e->GetAudioMetrics(nskyz::av::kMEAudioMetricsMicId, &out) ? 1 : 0;
  });
}

int CDWKAudioLogic::GetPlayDeviceID(strutf16& out) {
  return WithEngine(0, [&](IMultiMediaEngine* e) {
    return e->GetAudioMetrics(nskyz::av::kMEAudioMetricsSpeakerId, &out) ? 1 : 0;
  });
}

// ---- Streams ----

void CDWKAudioLogic::EnableAudioSend(bool on) {
  // The stream flag is separate from the device flag: this changes sending and leaves the selected
  // device alone. As with devices, the queued check reads the flag when it runs.
  m_aDevices[0].streamEnabled = on;
  AsynCheckStream(nullptr, 1);
}

void CDWKAudioLogic::EnableAudioRecv(bool on) {
  m_aDevices[1].streamEnabled = on;
  AsynCheckStream(nullptr, 2);
}

// Builds engine parameters for the time before the first server push. Flags are cut to their low 8
// bits, so 1 stays 1 but 256 would become 0.
tagMEAudParam CDWKAudioLogic::FromCodecParam(const tagAudParam& p) {
  tagMEAudParam m;
  // Clears the whole record, so that members not set below hold 0 rather than chance values.
  std::memset(static_cast<void*>(&m), 0, sizeof(m));
  m.uCodecValue2 = p.dwFs;
  m.uCodecType = p.dwCodec;
  m.uCodecValue3 = p.dwCh;
  m.uCodecValue4 = p.dwBitrate;
  m.uPacketSpan = p.dwDuration;
  m.uRsFecValue1 = 6;
  m.bAEC = static_cast<uint8_t>(p.dwAecFlag);
  m.bAGC = static_cast<uint8_t>(p.dwAgcFlag);
  m.bNS = static_cast<uint8_t>(p.dwAnsFlag);
  m.bAiNS = static_cast<uint8_t>(p.dwAinsFlag);
  m.bVAD = static_cast<uint8_t>(p.dwVadFlag);
  m.bRRStatistics = 1;
  // Slot order matters: the smaller bound of the maximum delay, the larger bound, then the drop
  // scale factor. The minimum delay has a member of its own.
  m.uJitterMaxDelayThreshold[0] = p.dwAudJitterMinMaxDelayMs;
  m.uJitterMaxDelayThreshold[1] = p.dwAudJitterMaxMaxDelayMs;
  m.uJitterMaxDelayThreshold[2] = p.dwAudJitterDropScalefactor;
  m.uJitterMinDelay = p.dwAudJitterMinDelayMs;
  m.bRsFec = 1;
  return m;
}

// Applies the stream flags of the sides in the mask and, if one of them is on, the audio
// parameters after that.
void CDWKAudioLogic::AsynCheckStream(AVObject* caller, uint32_t mask) {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_CDWKAudioLogicAsynCheckStream>(
                                                           this, "AsynCheckStream", caller, mask));
    return;
  }
  KYZ_LOGI("AsynCheckStream dwDeviceFlags(%d)", mask);
  AVScopePtr<IMultiMediaEngine> engine;
  AVScopePtr<ICoreSession> session;
  if (!GetEngine(&engine) || !GetSession(&session)) return;
  // Becomes true once a side in the mask is on. A check that only stops streams returns before the
  // parameters are touched.
  bool started = false;
  if (mask & 1) {
    const bool on = m_aDevices[0].streamEnabled;
    KYZ_LOGI(on ? "Start Record" : "Stop Record");
    started = started || on;
    engine->EnableSend(on);
    // SetRecVolumn only stores its value while the stream is off, so the stored volume has to be
    // given to the engine here.
    engine->SetVolumn(0, ToEngineVolume(m_aDevices[0].volume));
  }
  if (mask & 2) {
    const bool on = m_aDevices[1].streamEnabled;
    KYZ_LOGI(on ? "Start Play" : "Stop Play");
    started = started || on;
    engine->EnableRecv(on);
    engine->SetVolumn(1, ToEngineVolume(m_aDevices[1].volume));
  }
  if (!started) return;
  tagMEAudParam param;
  {
    // A server push takes precedence over the role's codec parameters. The choice is made under
    // the lock and the engine called after it, so OnRecvQosPush can't change the record halfway
    // through the copy.
    nskyz::av::CXPLockGuard hold(m_oParamLock);
    if (m_pPushedParam) {
      param = *m_pPushedParam;
    } else {
      KYZ_LOGI("<==Before Received Audio QOS Push, Set AudParam By SpeciAudParam==>");
      param = FromCodecParam(m_oCodecParam);
    }
  }
  engine->SetAudParam(param);
}

// ---- Volumes ----

uint32_t CDWKAudioLogic::ToPercent(uint32_t value) {
  // Turns the 0 to 65535 scale into percent. Adding 0.2 before the cut lifts fractions of about
  // 0.8 and more: 65535 gives 100, 525 gives 1.001 and so 1, 524 gives 0.9996 and so 0. The
  // product is 32 bits wide and wraps for values above 42949672.
  return static_cast<uint32_t>(static_cast<float>(static_cast<uint32_t>(value * 100u)) / 65535.0 + 0.2);
}

// Returns the volume stored by SetRecVolumn on its own scale; the engine isn't asked and no
// percentage is made.
int CDWKAudioLogic::GetRecVolumn(uint32_t* out) {
  if (!out) return 0;
  *out = m_aDevices[0].volume;
  return 1;
}

int CDWKAudioLogic::GetPlayVolumn(uint32_t* out) {
  if (!out) return 0;
  *out = m_aDevices[1].volume;
  return 1;
}

// The value is kept even if the stream is off; AsynCheckStream then applies it when the stream is
// started.
void CDWKAudioLogic::SetRecVolumn(uint32_t v) {
  m_aDevices[0].volume = v;
  if (IsRecStreamEnabled()) AsynSetVolumn(nullptr, 1, v);
}

void CDWKAudioLogic::SetPlayVolumn(uint32_t v) {
  m_aDevices[1].volume = v;
  if (IsPlayStreamEnabled()) AsynSetVolumn(nullptr, 2, v);
}

// Unlike the flags, the volume travels with the queued call, so each call applies its own value in
// the order the calls run.
void CDWKAudioLogic::AsynSetVolumn(AVObject* caller, uint32_t mask, uint32_t volume) {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_CDWKAudioLogicAsynSetVolumn>(
                                                           this, "AsynSetVolumn", caller, mask, volume));
    return;
  }
  WithEngine(0, [&](IMultiMediaEngine* e) {
    if (mask & 1) e->SetVolumn(0, ToEngineVolume(volume));
    if (mask & 2) e->SetVolumn(1, ToEngineVolume(volume));
    return 0;
  });
}

// A device volume is not stored. Set while the device is disabled it is dropped, and enabling the
// device later doesn't bring it back.
void CDWKAudioLogic::SetRecDeviceVolumn(uint32_t v) {
  if (IsRecDeviceEnabled()) AsynSetDeviceVolumn(nullptr, 1, v);
}

void CDWKAudioLogic::SetPlayDeviceVolumn(uint32_t v) {
  if (IsPlayDeviceEnabled()) AsynSetDeviceVolumn(nullptr, 2, v);
}

void CDWKAudioLogic::AsynSetDeviceVolumn(AVObject* caller, uint32_t mask, uint32_t volume) {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(
        m_task.GetTask(), MakeAsynCall<tag_ac_CDWKAudioLogicAsynSetDeviceVolumn>(this, "AsynSetDeviceVolumn",
                                                                                 caller, mask, volume));
    return;
  }
  WithEngine(0, [&](IMultiMediaEngine* e) {
    if (mask & 1) e->SetDeviceVolumn(0, ToEngineVolume(volume));
    if (mask & 2) e->SetDeviceVolumn(1, ToEngineVolume(volume));
    return 0;
  });
}

// Gives the device level in percent. A disabled device yields 0 in out and a result of 0, without
// a question to the engine; with no engine the result is 0 and out stays as it was.
int CDWKAudioLogic::DeviceVolumn(int side, uint32_t* out) {
  if (!out) {
    AUDIO_ASSERT_FAILED();
    return 0;
  }
  if (!m_aDevices[side].deviceEnabled) {
    *out = 0;
    return 0;
  }
  return WithEngine(0, [&](IMultiMediaEngine* e) {
    const int r = e->GetDeviceVolumn(static_cast<uint8_t>(side), out) ? 1 : 0;
    *out = ToPercent(*out);
    return r;
  });
}

// Works like DeviceVolumn but doesn't look at the device flag, so the engine is asked even for a
// disabled device.
int CDWKAudioLogic::DynamicVolumn(int side, uint32_t* out) {
  if (!out) {
    AUDIO_ASSERT_FAILED();
    return 0;
  }
  return WithEngine(0, [&](IMultiMediaEngine* e) {
    const int r = e->GetDynamicVolumn(static_cast<uint8_t>(side), out) ? 1 : 0;
    *out = ToPercent(*out);
    return r;
  });
}

// Id 0 and the user's own id mean the local sending level; other ids ask for that user's received
// level. Without an engine the answer is 0, the same as for silence.
int CDWKAudioLogic::GetDynamicVolume(uint64_t tinyId) {
  return WithEngine(0, [&](IMultiMediaEngine* e) {
    const int v = tinyId == 0 || tinyId == nskyz::av::AVContextInfo::selfTinyId()
                      ? e->GetSendDynamicVolume()
                      : e->GetDynamicVolume(tinyId);
    // Integer division cuts the fraction: 32767 gives 100, 16384 gives 50, and 300 gives 0.
    return v * 100 / 32767;
  });
}

int CDWKAudioLogic::SetSpeakerVolumeByOpenID(uint64_t tinyId, int v) {
  return WithEngine(0, [&](IMultiMediaEngine* e) { return e->SetSpeakerVolumeByOpenID(tinyId, v); });
}

int CDWKAudioLogic::GetSpeakerVolumeByOpenID(uint64_t tinyId) {
  return WithEngine(0, [&](IMultiMediaEngine* e) { return e->GetSpeakerVolumeByOpenID(tinyId); });
}

// ---- Scenes ----

int CDWKAudioLogic::SetScene(int scene) {
  // Works on the caller's thread and returns the engine's result, or -1 without an engine. The
  // scene lasts until the next device update, where UpdateSide sets it from the session.
  return WithEngine(-1, [&](IMultiMediaEngine* e) { return e->SetScene(scene); });
}

int CDWKAudioLogic::GetScene() {
  return WithEngine(-1, [](IMultiMediaEngine* e) { return e->GetScene(); });
}

// Does the same on the worker task, where the result is lost; use SetScene if the result matters.
void CDWKAudioLogic::AsyncSetSceneInner(AVObject* caller, int scene) {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_CDWKAudioLogicAsyncSetSceneInner>(
                                                           this, "AsyncSetSceneInner", caller, scene));
    return;
  }
  SetScene(scene);
}

void CDWKAudioLogic::AsynUpdateScene(AVObject* caller) {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_CDWKAudioLogicAsynUpdateScene>(
                                                           this, "AsynUpdateScene", caller));
  }
}

int CDWKAudioLogic::ClearAudioRecvState() {
  return WithEngine(-1, [](IMultiMediaEngine* e) { return e->ClearAudioRecvState(); });
}

// ---- Speaking detection ----

void CDWKAudioLogic::SetCheckTimer(uint32_t interval, uint32_t threshold) {
  // The threshold is a number of timer ticks, not a time. It is stored before the timer is
  // started, so CheckUserAudio already accepts users. If either argument is 0, detection stops.
  m_uThreshold = threshold;
  if (interval != 0 && threshold != 0) {
    StartCheckTimer(interval);
  } else {
    KillCheckTimer();
  }
}

void CDWKAudioLogic::StartCheckTimer(uint32_t interval) {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_CDWKAudioLogicStartCheckTimer>(
                                                           this, "StartCheckTimer", interval));
    return;
  }
  SetTimer(interval, 0, 0);
}

// Stops detection and reports the users still held as speaking as stopped, so the sink isn't left
// with users who never end.
void CDWKAudioLogic::KillCheckTimer() {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(
        m_task.GetTask(), MakeAsynCall<tag_ac_CDWKAudioLogicKillCheckTimer>(this, "KillCheckTimer"));
    return;
  }
  KillTimer(kAllTimers);
  // The ids are collected under the lock and reported after it is released, so the sink may ask
  // IsUinSpeaking or GetAllSpeakingUin from its callback.
  std::vector<uint64_t> stopped;
  {
    nskyz::av::CXPLockGuard hold(m_oSpeakingLock);
    for (const auto& entry : m_mSpeaking) stopped.push_back(entry.first);
    m_mSpeaking.clear();
  }
  if (stopped.empty()) return;
  WithSink([&](nskyz::av::IAudioSink* sink) { sink->OnUserSwitch({}, stopped, {}, {}); });
}

// To be called when audio of a user arrives. It restarts the user's silence count, and only a user
// not yet in the map is reported, so a steady stream gives one report.
void CDWKAudioLogic::CheckUserAudio(uint64_t tinyId) {
  // A blacklisted user isn't refreshed either: one who was speaking when added to the list ages
  // out in OnTimer and is then reported as stopped.
  if (Blacklist_Exist(tinyId)) return;
  if (m_uThreshold == 0) return;
  bool fresh;
  {
    nskyz::av::CXPLockGuard hold(m_oSpeakingLock);
    auto it = m_mSpeaking.find(tinyId);
    // Must be worked out before the next line, which adds the user to the map.
    fresh = it == m_mSpeaking.end();
    m_mSpeaking[tinyId] = 0;
  }
  if (!fresh) return;
  WithSink([&](nskyz::av::IAudioSink* sink) { sink->OnUserSwitch({tinyId}, {}, {}, {}); });
}

// One tick of silence for everyone. CheckUserAudio sets a count back to 0, so only users without
// new audio reach the limit.
void CDWKAudioLogic::OnTimer(unsigned int) {
  const uint32_t threshold = m_uThreshold;
  std::vector<uint64_t> stopped;
  {
    nskyz::av::CXPLockGuard hold(m_oSpeakingLock);
    for (auto it = m_mSpeaking.begin(); it != m_mSpeaking.end();) {
      // The count is raised first and must exceed the threshold: with 3, a user silent since the
      // last reset survives three ticks and is removed on the fourth.
      if (++it->second > threshold) {
        stopped.push_back(it->first);
        it = m_mSpeaking.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (!stopped.empty())
    WithSink([&](nskyz::av::IAudioSink* sink) { sink->OnUserSwitch({}, stopped, {}, {}); });
  // Accompaniment entries of other users age by the same threshold. They do so only while the
  // check timer runs; without it they stay, however old.
  nskyz::av::CXPLockGuard hold(m_oAccLock);
  for (auto it = m_mAccInfo.begin(); it != m_mAccInfo.end();) {
    if (++it->second.age > threshold) {
      it = m_mAccInfo.erase(it);
    } else {
      ++it;
    }
  }
}

// Forgets the speaking users without telling the sink, unlike KillCheckTimer. A user heard
// afterwards is reported as started again.
void CDWKAudioLogic::ClearCheckMap() {
  nskyz::av::CXPLockGuard hold(m_oSpeakingLock);
  m_mSpeaking.clear();
}

// Takes a snapshot under the lock and builds the array outside it, so the answer may be out of
// date when it is read. A null out is refused in MakeIdArray.
int CDWKAudioLogic::GetAllSpeakingUin(bi_array** out) {
  std::vector<uint64_t> ids;
  {
    nskyz::av::CXPLockGuard hold(m_oSpeakingLock);
    for (const auto& entry : m_mSpeaking) ids.push_back(entry.first);
  }
  return MakeIdArray(ids, out) ? 1 : 0;
}

bool CDWKAudioLogic::IsUinSpeaking(uint64_t tinyId) {
  nskyz::av::CXPLockGuard hold(m_oSpeakingLock);
  return m_mSpeaking.count(tinyId) != 0;
}

// ---- Stores ----

void CDWKAudioLogic::Blacklist_Add(uint64_t tinyId) {
  // Adding an id twice changes nothing. The speaking map is not touched, so a user who is speaking
  // stays in it until the count runs out.
  nskyz::av::CXPLockGuard hold(m_oBlackLock);
  m_sBlacklist.insert(tinyId);
}

void CDWKAudioLogic::Blacklist_Remove(uint64_t tinyId) {
  nskyz::av::CXPLockGuard hold(m_oBlackLock);
  m_sBlacklist.erase(tinyId);
}

void CDWKAudioLogic::Blacklist_Clear() {
  nskyz::av::CXPLockGuard hold(m_oBlackLock);
  m_sBlacklist.clear();
}

bool CDWKAudioLogic::Blacklist_Exist(uint64_t tinyId) {
  nskyz::av::CXPLockGuard hold(m_oBlackLock);
  return m_sBlacklist.count(tinyId) != 0;
}

// The list is copied under the lock, as in GetAllSpeakingUin, and the array is built from the
// copy.
int CDWKAudioLogic::Blacklist_GetAll(bi_array** out) {
  std::vector<uint64_t> ids;
  {
    nskyz::av::CXPLockGuard hold(m_oBlackLock);
    ids.assign(m_sBlacklist.begin(), m_sBlacklist.end());
  }
  return MakeIdArray(ids, out) ? 1 : 0;
}

// Keeps one stamp per user; a newer call overwrites it, even with a smaller value.
void CDWKAudioLogic::AudioStampAccount(uint64_t tinyId, uint64_t stamp) {
  nskyz::av::CXPLockGuard hold(m_oStampLock);
  m_mStamps[tinyId] = stamp;
}

// With stored false the answer is the present time, whoever the user is. With stored true it is
// the stamp from AudioStampAccount, or 0 as result and out unchanged if there is none.
int CDWKAudioLogic::GetUserAudioStamp(uint64_t tinyId, uint64_t& out, bool stored) {
  nskyz::av::CXPLockGuard hold(m_oStampLock);
  if (!stored) {
    out = nskyz::av::BridgeNowMs();
    return 1;
  }
  auto it = m_mStamps.find(tinyId);
  if (it == m_mStamps.end()) return 0;
  out = it->second;
  return 1;
}

// Keeps an estimate of how far another user's accompaniment has played. The reported time may
// stand still between changes, so the estimate moves on with the clock and is held at or below the
// reported time.
void CDWKAudioLogic::SetOtherAccompanyTimeByMs(const char* id, uint32_t total, uint32_t played,
                                               uint32_t latency) {
  if (!id) return;
  // The clock is cut to 32 bits. Differences between two ticks are taken in unsigned arithmetic,
  // so they stay right when the value wraps to 0.
  const uint32_t now = static_cast<uint32_t>(nskyz::av::BridgeNowMs());
  nskyz::av::CXPLockGuard hold(m_oAccLock);
  auto it = m_mAccInfo.find(id);
  uint32_t position;
  if (it == m_mAccInfo.end()) {
    // The first report is taken as it is, with no latency taken off.
    position = played;
  } else {
    const AccInfo& e = it->second;
    if (played != 0 && played == e.lastReported) {
      // The reported time did not move: the stored position goes on with the time passed.
      position = e.playedMs + now - e.lastTick;
    } else {
      // The latency comes off, but not below 0, and the position doesn't fall behind the stored
      // one. Played 10000 with latency 200 gives 9800; if 9900 is stored, it stays 9900.
      position = played < latency ? 0 : played - latency;
      if (position < e.playedMs) position = e.playedMs;
    }
  }
  AccInfo& e = m_mAccInfo[id];
  e.totalMs = total;
  // The cap also handles a jump back: with 9800 stored, a report of 5000 and latency 200 gives
  // 4800, is raised to 9800 and ends at 5000.
  e.playedMs = position < played ? position : played;
  // A fresh report starts the ageing in OnTimer anew.
  e.age = 0;
  e.lastTick = now;
  e.lastReported = played;
}

// The user's own id is answered by the engine, other ids by their last report. A null id, an
// unknown one and one that has aged out all give 0.
uint32_t CDWKAudioLogic::GetAccompanyFileTotalTimeByMs(const char* id) {
  if (id && nskyz::av::AVContextInfo::selfIdentifier() == id) return GetAccompanyFileTotalTimeByMs();
  nskyz::av::CXPLockGuard hold(m_oAccLock);
  auto it = id ? m_mAccInfo.find(id) : m_mAccInfo.end();
  return it == m_mAccInfo.end() ? 0 : it->second.totalMs;
}

// For other users this is the position as of the last report; the time passed since then is not
// added.
uint32_t CDWKAudioLogic::GetAccompanyFileCurrentPlayedTimeByMs(const char* id) {
  if (id && nskyz::av::AVContextInfo::selfIdentifier() == id) return GetAccompanyFileCurrentPlayedTimeByMs();
  nskyz::av::CXPLockGuard hold(m_oAccLock);
  auto it = id ? m_mAccInfo.find(id) : m_mAccInfo.end();
  return it == m_mAccInfo.end() ? 0 : it->second.playedMs;
}

// ---- Parameters ----

int CDWKAudioLogic::GetPushAudioParam(tagMEAudParam* out) {
  // Tells only of parameters pushed by the server. Before the first push the result is 0 and out
  // is unchanged, even if codec parameters are set.
  if (!out) {
    AUDIO_ASSERT_FAILED();
    return 0;
  }
  nskyz::av::CXPLockGuard hold(m_oParamLock);
  if (!m_pPushedParam) return 0;
  *out = *m_pPushedParam;
  return 1;
}

// Only stores a copy. It takes effect at the next stream start while no push has arrived, and in
// the next enter request.
bool CDWKAudioLogic::SetAudioCodecParam(tagAudParam* p) {
  if (!p) return false;
  nskyz::av::CXPLockGuard hold(m_oParamLock);
  m_oCodecParam = *p;
  return true;
}

// Maps the server's record to the engine's. The index in f is the field number less one, so f[4]
// is field 5.
tagMEAudParam CDWKAudioLogic::FromAudioControl(const tagAudioControl& c) {
  tagMEAudParam m;
  std::memset(static_cast<void*>(&m), 0, sizeof(m));
  const uint32_t* f = c.dwField1To10;  // AudioControl fields 1 to 10
  m.uCodecValue2 = f[0];
  m.uCodecType = f[1];
  m.uCodecValue3 = f[2];
  m.uCodecValue4 = f[3];
  m.uPacketSpan = f[4];
  m.uFecRedundance = f[5];
  // These two cross over: field 8 goes into the first value and field 7 into the second. Keep that
  // when editing the list.
  m.uRsFecValue1 = f[7];
  m.uRsFecValue2 = f[6];
  m.uRateControlType = f[8];
  m.uMtu = f[9];
  // The record's switches in order hold AudioControl fields 11, 12, 13, 35, 14, 15 and 16.
  m.bAEC = c.bField11;
  m.bAGC = c.bField12;
  m.bNS = c.bField13;
  m.bAiNS = c.bField14;
  m.bDTX = c.bField15;
  m.bVAD = c.bField16;
  m.bRRStatistics = c.bField17;
  // In the control record the minimum delay comes last of the four, after the three values for the
  // threshold slots.
  m.uJitterMaxDelayThreshold[0] = c.dwField18To21[0];
  m.uJitterMaxDelayThreshold[1] = c.dwField18To21[1];
  m.uJitterMaxDelayThreshold[2] = c.dwField18To21[2];
  m.uJitterMinDelay = c.dwField18To21[3];
  m.bRsFec = c.bField22;
  m.uKalmanThreshold = c.dwKth;
  m.bArq = c.bArq;
  m.uArqMode = static_cast<uint8_t>(c.dwArqMode);
  // The engine record has no named member for this value, so its four bytes go into the reserved
  // area in the machine's own byte order.
  std::memcpy(m.reserved, &c.dwArqMode2, 4);
  m.uArqVar = c.dwArqVar;
  m.uArqAvg = c.dwArqAvg;
  m.uArqFactor = c.dwArqFactor;
  m.uArqDelay = c.dwArqDl;
  m.uArqReqCount = c.dwArqReqCnt;
  m.uArqHoldFactor = c.dwJitFac;
  m.uArqGap = c.dwArqGap;
  m.uArqJitterDelay = c.dwJDelay;
  return m;
}

// Runs on the caller's thread. Without an engine the push is refused and not stored, so later
// stream starts go on with what was there before.
void CDWKAudioLogic::OnRecvQosPush(tagAudioControl* ctl) {
  AVScopePtr<IMultiMediaEngine> engine;
  if (!ctl || !GetEngine(&engine)) {
    AUDIO_ASSERT_FAILED();
    return;
  }
  tagMEAudParam m = FromAudioControl(*ctl);
  {
    // Stored first, so that a stream started or an engine set up later gets the same parameters;
    // the running engine gets them below, outside the lock.
    nskyz::av::CXPLockGuard hold(m_oParamLock);
    if (!m_pPushedParam) m_pPushedParam.reset(new tagMEAudParam());
    *m_pPushedParam = m;
  }
  engine->SetAudParam(m);
}

// ---- Capability and enter-request limits ----

bool CDWKAudioLogic::FillAudioLimit(stMediaEngineAbilityDef*, tagDWKAbilityOption* option) {
  // Fills the audio part of the enter request from the engine's capability blob and the codec
  // parameters. On false the option has not been changed, since the checks come before the first
  // write to it. The first argument is not used.
  AVScopePtr<IMultiMediaEngine> engine;
  if (!option || !GetEngine(&engine)) {
    AUDIO_ASSERT_FAILED();
    return false;
  }
  uint8_t blob[PX::kAudioCapabilityBlobBytes + 16] = {};
  const int length = PX::AudioCapabilityEnc(blob);
  nskyz::av::TAudioLimit limit;
  // Decoding serves as a check of the blob and supplies the version; the codec entries are not
  // used further. An empty blob fails here too, as the decoder refuses a length below 1.
  if (length < 0 || !nskyz::av::AudioCapabilityDec(blob, length, &limit)) {
    KYZ_LOGE(" AudioCapabilityDec audio enc err");
    return false;
  }
  // Of these three the decoder sets only the version, so the check info and the channel carry
  // their initial 0.
  option->audioLimit.dwCheckInfo = limit.uFirst;
  option->audioLimit.dwVersion = limit.uVersion;
  option->audioLimit.dwChannel = limit.uThird;
  if (length != 0) {
    static const uint8_t kEncode[4] = {0x00, 0xB0, 0x00, 0xB0};
    option->audioLimit.bufEncode.assign(kEncode, 4);
    // The blob goes out as it was encoded, not rebuilt from the decoded record.
    option->audioLimit.bufDecode.assign(blob, length);
  }
  static const uint8_t kAA88[2] = {0xAA, 0x88};
  static const uint8_t k00B0[2] = {0x00, 0xB0};
  // Presence bit k is binary entry k + 1; entries 2 to 9 sit in bufItems2To9.
  option->dwMask |= 0x20;
  // Example of the numbering: mask 0x20 is bit 5, so entry 6, found at index 4 because the array
  // starts with entry 2. The bit and the data must be set together.
  option->bufItems2To9[6 - 2].assign(kAA88, 2);
  option->dwMask |= 0x80;
  option->bufItems2To9[8 - 2].assign(kAA88, 2);
  option->dwMask |= 0x40;
  option->bufItems2To9[7 - 2].assign(k00B0, 2);
  option->dwMask |= 0x100;
  option->bufItems2To9[9 - 2].assign(k00B0, 2);
  option->dwMask |= 0x200;
  // Mask 0x200 is bit 9, so entry 10, which lies beyond the array and has its own member.
  option->cItem10 = 3;
  FillSpeciLimit(option);
  return true;
}

// Copies the role's codec parameters into the request, even if the server has already pushed
// others. A null option is accepted and also gives true.
bool CDWKAudioLogic::FillSpeciLimit(tagDWKAbilityOption* option) {
  if (!option) return true;
  // An existing record is used again, and all the members named below are overwritten.
  if (!option->speciParam.pAudParam) option->speciParam.pAudParam.reset(new tagSpeciAudParam());
  tagSpeciAudParam& s = *option->speciParam.pAudParam;
  tagAudParam p;
  {
    nskyz::av::CXPLockGuard hold(m_oParamLock);
    p = m_oCodecParam;
  }
  s.dwCodec = p.dwCodec;
  s.dwFs = p.dwFs;
  s.dwCh = p.dwCh;
  s.dwDuration = p.dwDuration;
  s.dwBitrate = p.dwBitrate;
  s.dwAecFlag = p.dwAecFlag;
  s.dwAgcFlag = p.dwAgcFlag;
  s.dwAnsFlag = p.dwAnsFlag;
  s.dwAinsFlag = p.dwAinsFlag;
  s.dwVadFlag = p.dwVadFlag;
  s.dwFecFlag = p.dwFecFlag;
  s.dwSpJitterMinmaxDelayMs = p.dwAudJitterMinMaxDelayMs;
  s.dwSpJitterMaxmaxDelayMs = p.dwAudJitterMaxMaxDelayMs;
  s.dwSpJitterDropScalefactor = p.dwAudJitterDropScalefactor;
  s.dwSpJitterMinDelayMs = p.dwAudJitterMinDelayMs;
  KYZ_LOGI(
      "FillAudioSpeciLimit Codec:%d Fs:%d Ch:%d Duration:%d Bitrate:%d                    Aec:%d Agc:%d "
      "Ans:%d "
      "Ains:%d Vad:%d Fec:%d, Jitter:%d[%d--%d, JS:%d]",
      s.dwCodec, s.dwFs, s.dwCh, s.dwDuration, s.dwBitrate, s.dwAecFlag, s.dwAgcFlag, s.dwAnsFlag,
      s.dwAinsFlag, s.dwVadFlag, s.dwFecFlag, s.dwSpJitterMinDelayMs, s.dwSpJitterMinmaxDelayMs,
      s.dwSpJitterMaxmaxDelayMs, s.dwSpJitterDropScalefactor);
  return true;
}

void CDWKAudioLogic::OnHelloEnd(uint32_t rtt, uint16_t roomType) {
  // The engine method's result isn't used; the 0 is there because WithEngine has to return a
  // value.
  WithEngine(0, [&](IMultiMediaEngine* e) {
    e->OnHelloEnd(rtt, roomType);
    return 0;
  });
}

// The report goes straight to the sink on the caller's thread, with the sink lock held.
void CDWKAudioLogic::OnDetectAudioDataIssue(uint32_t kind) {
  WithSink([&](nskyz::av::IAudioSink* sink) { sink->OnDetectAudioDataIssue(kind); });
}

uint32_t CDWKAudioLogic::GetKalmanThreshold() {
  return WithEngine(0u, [](IMultiMediaEngine* e) { return e->GetKalmanThreshold(); });
}

// ---- Error codes ----

int CDWKAudioLogic::ParseAccompanyErrorCode(int r) {
  // Negative engine results become positive codes from 4001 on: -3 gives 4003. Only -10 has a code
  // of its own. Results 1 to 3 are warnings: they are logged and count as success.
  if (r < 0) {
    KYZ_LOGE("ERROR: Accompany operation failed errorcode = %d", r);
    return r == -10 ? nskyz::av::AV_ERR_PLUGIN_NOT_AVAILABLE : 4000 - r;
  }
  if (r == 1) KYZ_LOGI("WARNNING: Accompany ducker time is larger than lifttime");
  if (r == 2) KYZ_LOGI("WARNNING: Accompany repetitive operation");
  if (r == 3) KYZ_LOGI("WARNNING: Accompany ducker time is too short");
  return 0;
}

int CDWKAudioLogic::ParseEffectErrorCode(int r) {
  // Logged for each result, success included. The base is 4050, so -3 gives 4053, and -10 has no
  // special meaning here.
  KYZ_LOGI("ERROR: Effect operation failed errorcode = %d", r);
  return r < 0 ? 4050 - r : 0;
}

int CDWKAudioLogic::ParseRecordErrorCode(int r) {
  // Also logged on success. The base is 5000, so -3 gives 5003, while -10 means a missing plugin,
  // as for accompaniment.
  KYZ_LOGI("ERROR: Record operation failed errorcode = %d", r);
  if (r == -10) return nskyz::av::AV_ERR_PLUGIN_NOT_AVAILABLE;
  return r < 0 ? 5000 - r : 0;
}

// ---- Forwarded ----

#define KYZ_FWD(Ret, Sig, Call, None)                                         \
  Ret CDWKAudioLogic::Sig {                                                   \
    return WithEngine<Ret>(None, [&](IMultiMediaEngine* e) { return Call; }); \
  }
// For calls that also need a live session. Both macros name the engine pointer e for use in Call,
// and give Ret explicitly, so None and the result are converted to the declared type.
#define KYZ_FWD_SESSION(Ret, Sig, Call, None)                                           \
  Ret CDWKAudioLogic::Sig {                                                             \
    return WithEngineAndSession<Ret>(None, [&](IMultiMediaEngine* e) { return Call; }); \
  }

// In the forwarders below, starting accompaniment needs a session but stopping it needs only the
// engine, so it can still be stopped once the session is gone. Volumes are percentages outside and
// factors inside: 50 becomes 0.5, and on the way back the fraction is cut, not rounded. Questions
// such as IsAccompanyPlayEnd answer true without an engine, so a caller waiting for the end isn't
// held up. StartAccompany ignores its fourth argument and passes 0.
KYZ_FWD(int, GetStat(nskyz::av::tagMEAudioStatDef* stat, bool refresh), e->GetAudioStat(stat, refresh), 0)
KYZ_FWD(int, GetEngineStat(char* text, int size), e->GetEngineStat(text, size), 0)
KYZ_FWD(int, GetErrorInfo(nskyz::av::tagMEAudioErrorInfoDef* info), e->GetAudioErrorInfo(info), 0)
KYZ_FWD(int, GetCapPlayDelay(), e->GetCapPlayDelay(), 0)
KYZ_FWD(int, GetRecvMixStreamCount(), e->GetRecvMixStreamCount(), -1)
KYZ_FWD(int, SetAudioMixCount(int n), e->SetAudioMixCount(n) == 0 ? 0 : nskyz::av::AV_ERR_INVALID_ARGUMENT,
        -1)
KYZ_FWD(int, RegAudioDataCb(int s, DataCallback cb, void* user, int fade),
        e->RegAudioDataCb(s, cb, user, fade), kAvErrUnknown)
KYZ_FWD(int, UnregAudioDataCb(int s, DataCallback cb, int fade), e->UnregAudioDataCb(s, cb, fade),
        kAvErrUnknown)
KYZ_FWD(int, UnregAudioDataCb(int s), e->UnregAudioDataCb(s), kAvErrUnknown)
KYZ_FWD(int, SetAudioDataFormat(int s, CPYXODataInterface::audio_param* f), e->SetAudioDataFormat(s, f),
        kAvErrUnknown)
KYZ_FWD(int, GetAudioDataFormat(int s, CPYXODataInterface::audio_param* f), e->GetAudioDataFormat(s, f),
        kAvErrUnknown)
KYZ_FWD(int, SetAudioDataVolume(int s, DataCallback cb, float v), e->SetAudioDataVolume(s, cb, v),
        kAvErrUnknown)
KYZ_FWD(int, GetAudioDataVolume(int s, DataCallback cb, float* v), e->GetAudioDataVolume(s, cb, v),
        kAvErrUnknown)
KYZ_FWD(int, SetAudioDataDBVolume(int s, DataCallback cb, int db), e->SetAudioDataDBVolume(s, cb, db),
        kAvErrUnknown)
KYZ_FWD(int, GetAudioDataDBVolume(int s, DataCallback cb, int* db), e->GetAudioDataDBVolume(s, cb, db),
        kAvErrUnknown)
KYZ_FWD(int, SetAudioFeatureParam(int k, int v), e->SetAudioFeatureParam(k, v), -1)
KYZ_FWD(int, GetAudioFeatureParam(int k, int* v), e->GetAudioFeatureParam(k, v), -1)
KYZ_FWD(int, SetVoiceChangeType(int t), e->SetVoiceChangeType(t), kAvErrUnknown)
KYZ_FWD(int, SetKaraokeType(int t), e->SetKaraokeType(t), kAvErrUnknown)
KYZ_FWD(int, SetKaraokeType(float* eq, float* reverb), e->SetKaraokeType(eq, reverb), kAvErrUnknown)
KYZ_FWD(int, EnableSpatializer(bool on), e->EnableSpatializer(on), -1)
KYZ_FWD(int, UpdateSpatializer(uint64_t id, float x, float y, float z), e->UpdateSpatializer(id, x, y, z), -1)
KYZ_FWD(int, IsEnableSpatializer(), e->IsEnableSpatializer(), 0)
KYZ_FWD(int, FillExternalAudioFrame(char* d, int n, int a, int b, int c),
        e->FillExternalAudioFrame(d, n, a, b, c), kAvErrUnknown)
KYZ_FWD(int, EnableExternalCap(bool on), e->EnableExternalCap(on), kAvErrUnknown)
KYZ_FWD(int, IsEnableExternalCap(), e->IsEnableExternalCap(), 0)
KYZ_FWD(int, EnableExternalRnd(bool on), e->EnableExternalRnd(on), kAvErrUnknown)
KYZ_FWD(int, IsEnableExternalRnd(), e->IsEnableExternalRnd(), 0)
KYZ_FWD(int, ExternalPullRndBuffer(char* d, int n, int a, int b, int c),
        e->ExternalPullRndBuffer(d, n, a, b, c), kAvErrUnknown)
KYZ_FWD_SESSION(int, SetAccompanyKey(int k), ParseAccompanyErrorCode(e->SetAccompanyKey(k)), kAvErrUnknown)
KYZ_FWD_SESSION(int, StartAccompany(const char* path, bool loopBack, int loopCount, int, uint32_t fifth),
                ParseAccompanyErrorCode(e->StartAccompany(path, loopBack, loopCount, 0, fifth)),
                kAvErrUnknown)
KYZ_FWD_SESSION(int, StartChorusVocalAccompaniment(const char* path),
                ParseAccompanyErrorCode(e->StartChorusVocalAccompaniment(path)), kAvErrUnknown)
KYZ_FWD_SESSION(int, StopChorusVocalAccompaniment(),
                ParseAccompanyErrorCode(e->StopChorusVocalAccompaniment()), kAvErrUnknown)
KYZ_FWD_SESSION(int, EnableAccompanyLoopBack(bool on),
                ParseAccompanyErrorCode(e->EnableAccompanyLoopBack(on)), kAvErrUnknown)
KYZ_FWD(int, StopAccompany(int n), ParseAccompanyErrorCode(e->StopAccompany(n)), kAvErrUnknown)
KYZ_FWD(int, PauseAccompany(), ParseAccompanyErrorCode(e->PauseAccompany()), kAvErrUnknown)
KYZ_FWD(int, ResumeAccompany(), ParseAccompanyErrorCode(e->ResumeAccompany()), kAvErrUnknown)
KYZ_FWD(int, EnableAccompanyPlay(bool on), ParseAccompanyErrorCode(e->EnableAccompanyPlay(on)), kAvErrUnknown)
KYZ_FWD(int, SetAccompanyFileCurrentPlayedTimeByMs(uint32_t ms),
        ParseAccompanyErrorCode(e->SetAccompanyFileCurrentPlayedTimeByMs(ms)), kAvErrUnknown)
KYZ_FWD(int, SetAccompanyVolume(int v), ParseAccompanyErrorCode(e->SetAccompanyVolume(v / 100.0)),
        kAvErrUnknown)
KYZ_FWD(int, GetAccompanyVolume(), static_cast<int>(e->GetAccompanyVolume() * 100.0), 100)
KYZ_FWD(bool, IsAccompanyPlayEnd(), e->IsAccompanyPlayEnd(), true)
KYZ_FWD(uint32_t, GetAccompanyFileTotalTimeByMs(), static_cast<uint32_t>(e->GetAccompanyFileTotalTimeByMs()),
        0u)
KYZ_FWD(uint32_t, GetAccompanyFileCurrentPlayedTimeByMs(),
        static_cast<uint32_t>(e->GetAccompanyFileCurrentPlayedTimeByMs()), 0u)
KYZ_FWD(int, SetEffectsVolume(int v), ParseEffectErrorCode(e->SetEffectsVolume(v / 100.0)), kAvErrUnknown)
KYZ_FWD(int, SetEffectVolume(int id, int v), ParseEffectErrorCode(e->SetEffectVolume(id, v / 100.0)),
        kAvErrUnknown)
KYZ_FWD(int, GetEffectsVolume(), static_cast<int>(e->GetEffectsVolume() * 100.0), 0)
KYZ_FWD(int, GetEffectVolume(int id), static_cast<int>(e->GetEffectVolume(id) * 100.0), 0)
KYZ_FWD(int, PlayEffect(int id, const char* path, bool loop, double pitch, double pan, int gain),
        ParseEffectErrorCode(e->PlayEffect(id, path, loop, pitch, pan, gain / 100.0)), kAvErrUnknown)
KYZ_FWD(int, PauseEffect(int id), ParseEffectErrorCode(e->PauseEffect(id)), kAvErrUnknown)
KYZ_FWD(int, PauseAllEffects(), ParseEffectErrorCode(e->PauseAllEffects()), kAvErrUnknown)
KYZ_FWD(int, ResumeEffect(int id), ParseEffectErrorCode(e->ResumeEffect(id)), kAvErrUnknown)
KYZ_FWD(int, ResumeAllEffects(), ParseEffectErrorCode(e->ResumeAllEffects()), kAvErrUnknown)
KYZ_FWD(int, StopEffect(int id), ParseEffectErrorCode(e->StopEffect(id)), kAvErrUnknown)
KYZ_FWD(int, StopAllEffects(), ParseEffectErrorCode(e->StopAllEffects()), kAvErrUnknown)
KYZ_FWD(int, EnableEffectSend(int id, bool on), ParseEffectErrorCode(e->EnableEffectSend(id, on)),
        kAvErrUnknown)
KYZ_FWD(int, SetEffectFileCurrentPlayedTimeByMs(int id, uint32_t ms),
        ParseEffectErrorCode(e->SetEffectFileCurrentPlayedTimeByMs(id, ms)), kAvErrUnknown)
KYZ_FWD(int, GetEffectFileCurrentPlayedTimeByMs(int id), e->GetEffectFileCurrentPlayedTimeByMs(id), 0)
KYZ_FWD(int, StartRecord(const char* path, int a, int b, bool c, bool d, bool f),
        ParseRecordErrorCode(e->StartRecord(path, a, b, c, d, f)), kAvErrUnknown)
KYZ_FWD(int, StopRecord(), ParseRecordErrorCode(e->StopRecord()), kAvErrUnknown)
KYZ_FWD(int, PauseRecord(), ParseRecordErrorCode(e->PauseRecord()), kAvErrUnknown)
KYZ_FWD(int, ResumeRecord(), ParseRecordErrorCode(e->ResumeRecord()), kAvErrUnknown)
KYZ_FWD(int, EnableRecordLocalMic(bool on), ParseRecordErrorCode(e->EnableRecordLocalMic(on)), kAvErrUnknown)
KYZ_FWD(int, EnableRecordAccompany(bool on), ParseRecordErrorCode(e->EnableRecordAccompany(on)),
        kAvErrUnknown)
KYZ_FWD(int, EnableRecordRemote(bool on), ParseRecordErrorCode(e->EnableRecordRemote(on)), kAvErrUnknown)
KYZ_FWD_SESSION(int, StartRecordForHardwareDelayTest(), e->StartRecordForHardwareDelayTest(), kAvErrUnknown)
KYZ_FWD_SESSION(int, StopRecordForHardwareDelayTest(), e->StopRecordForHardwareDelayTest(), kAvErrUnknown)
KYZ_FWD_SESSION(int, StartPreviewDelayTest(), e->StartPreviewDelayTest(), kAvErrUnknown)
KYZ_FWD_SESSION(int, StopPreviewDelayTest(), e->StopPreviewDelayTest(), kAvErrUnknown)
KYZ_FWD(bool, IsPreviewDelayTestEnd(), e->IsPreviewDelayTestEnd(), true)
KYZ_FWD(bool, IsHardWareDelayRecordOverFlow(), e->IsHardWareDelayRecordOverFlow(), true)
KYZ_FWD(int, OpenSpeaker(bool on), e->OpenSpeaker(on), 1)

void CDWKAudioLogic::SetHardWareDelay(int ms) {
  // The result isn't returned, so failure shows only in the log. The line appears both when engine
  // or session is missing and when the engine itself answers -1.
  if (WithEngineAndSession<int>(-1, [&](IMultiMediaEngine* e) { return e->SetHardWareDelay(ms); }) == -1)
    KYZ_LOGE("AV_ERROR UNKNOW ");
}

void CDWKAudioLogic::GetAudioQuality(uint64_t& a, uint64_t& b, uint64_t& c) {
  // Without an engine the three references keep the caller's values, and nothing tells the caller
  // so; set them before the call.
  WithEngine(0, [&](IMultiMediaEngine* e) {
    e->GetAudioQuality(a, b, c);
    return 0;
  });
}
