/*
 * Keeps one counted engine for the process and offers it through plain C functions. Create and
 * destroy change the count, the pointer and the shared audio unit together under one lock, then
 * log and report from local copies once the lock is released. Each successful create needs one
 * matching destroy. CSpeechEngine::CreateEngine stands apart: it builds an engine that is neither
 * counted nor stored here.
 */
#include "enginegraph/pyxo_instance.h"

#include <atomic>
#include <cstring>

#include "codecs/pyxo_codec_translate.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/engine.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_lock.h"
#include "nodes/device/aud_cap_base.h"
#include "nodes/device/audio_unit_generic_impl.h"

namespace PX {

namespace {

constexpr int kMaxMode = 8;

CSysLock _g_instance_lock;                // serialises creation and release of the instance
std::atomic<int32_t> _g_instance_ref{0};  // changed under the lock; read without it for the logs
CPYXOInstance* gpyxoinstance KYZ_GUARDED_BY(_g_instance_lock) = nullptr;

// Must be called with the instance lock held, as both callers do, so that the unit's setting and
// the reported state change together.
void NotMixWithOthers(AudioUnitGenericImpl* unit) {
  unit->SetMixWithOthers(false);
  CPYXOEngineStat::GetInstance()->OnReportMixWithOthers(false);
  PYXO_LOG(PYXO_LOG_INFO, "%s %s\n", "OnReportMixWithOthers", "Off");
}

}  // namespace

CPYXOInstance* CPYXOInstance::CreateInstance(const char* config, int mode) {
  PYXO_LOG(PYXO_LOG_WARNING, "PYXO_WinDLL_CreateInstance entry  instance_ref:%d mode:%d",
           _g_instance_ref.load(), mode);
  // The cast turns a negative mode into a huge number, so one comparison rejects both ends: -1
  // becomes 4294967295. Nothing has been counted yet, so a refused create needs no destroy.
  if (static_cast<unsigned>(mode) > static_cast<unsigned>(kMaxMode)) return nullptr;
  int ref = 0;
  CPYXOInstance* instance = nullptr;
  {
    CSysAutoLock hold(&_g_instance_lock);
    AudioUnitGenericImpl* unit = GetSharedAudioUnitGenericInstance();
    const bool notMix = config && strcmp(config, "NotMixWithOthers") == 0;
    if (_g_instance_ref == 0) {
      CEngine* engine = new (std::nothrow) CEngine("", mode);
      // Leaves before the count or the pointer changes, so a later create can try again from the
      // start.
      if (!engine) return nullptr;
      gpyxoinstance = engine;
      CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
      stat->OnReportCurrentScene(mode);
      if (notMix) {
        NotMixWithOthers(unit);
      } else if (config && (strcmp(config, "WWise") == 0 || strcmp(config, "wwise") == 0)) {
        unit->EnableWWise(true);
      }
      // Done only by the create that builds the engine; the release that reaches 0 recovers these
      // settings.
      unit->SaveAudioSessionParam();
      stat->OnReportEngineRunState(E_CREATE);
    } else if (notMix) {
      NotMixWithOthers(unit);
    }
    // Count and pointer are copied while locked, so the log and the report below use a matching
    // pair even if another thread creates or releases meanwhile.
    ref = ++_g_instance_ref;
    instance = gpyxoinstance;
  }
  PYXO_LOG(PYXO_LOG_INFO, "PYXO_WinDLL_CreateInstance exit  instance_ref:%d instance:%p", ref,
           static_cast<void*>(instance));
  if (ref != 0) CPYXOEngineStat::GetInstance()->onReportPyxoRef(ref, instance);
  return instance;
}

int CPYXOInstance::DestroyInstance(CPYXOInstance* inst) {
  PYXO_LOG(PYXO_LOG_INFO, "PYXO_WinDLL_DestroyInstance entry  instance_ref:%d instance:%p",
           _g_instance_ref.load(), static_cast<void*>(inst));
  int ref = 0;
  CPYXOInstance* current = nullptr;
  {
    CSysAutoLock hold(&_g_instance_lock);
    // An extra release must not take the count below 0, or the next create would not see 0 and
    // would hand out an instance without building an engine.
    if (_g_instance_ref < 1) {
      PYXO_LOG(PYXO_LOG_WARNING, "[Warning]Has Been Destroyd Instance ref=%d,instance = %p\n",
               _g_instance_ref.load(), static_cast<void*>(inst));
      _g_instance_ref = 0;
      return 0;
    }
    if (--_g_instance_ref == 0) {
      PYXO_LOG(PYXO_LOG_WARNING, "[Warning] After --Ref  Instance ref=%d,instance = %p,we will destroy it \n",
               _g_instance_ref.load(), static_cast<void*>(inst));
      // The object deleted is the one passed in, not gpyxoinstance. The downcast is valid only for
      // a pointer that a create function returned.
      if (inst) delete static_cast<CEngine*>(inst);
      AudioUnitGenericImpl* unit = GetSharedAudioUnitGenericInstance();
      // The engine is destroyed first; only then is the shared unit's state cleared and its saved
      // session settings put back.
      unit->ClearAllState();
      unit->RecoverAudioSessionParam();
      gpyxoinstance = nullptr;
    }
    ref = _g_instance_ref;
    current = gpyxoinstance;
  }
  PYXO_LOG(PYXO_LOG_WARNING, "PYXO_WinDLL_DestroyInstance exit  instance_ref:%d", ref);
  if (ref != 0) CPYXOEngineStat::GetInstance()->onReportPyxoRef(ref, current);
  return 0;
}

int CPYXOInstance::GetInstanceRef() {
  CSysAutoLock hold(&_g_instance_lock);
  return _g_instance_ref;
}

CPYXOInstance* CPYXOInstance::GetCurrentInstance() {
  // The lock protects the read, but the caller gains no reference: the pointer dangles once the
  // last DestroyInstance has run.
  CSysAutoLock hold(&_g_instance_lock);
  return gpyxoinstance;
}

CSpeechEngine* CSpeechEngine::CreateEngine() {
  // This engine always uses scene 0 and must be released with DestroyEngine, since DestroyInstance
  // would lower the count of the shared one.
  CEngine* engine = new (std::nothrow) CEngine("", 0);
  if (!engine) return nullptr;
  void* face = nullptr;
  engine->GetInterface("pyxo_fw", &face);
  // The face comes back as void*, so this cast relies on GetInterface storing a CSpeechEngine
  // pointer under this name.
  return static_cast<CSpeechEngine*>(face);
}

int CSpeechEngine::DestroyEngine(CSpeechEngine* engine) {
  // A null engine is fine, as delete ignores it.
  delete engine;
  return 0;
}

int CSpeechEngine::SetLogFunc(void (*fn)(const char* line)) {
  CPYXOExtLog::Instance().SetTransport(fn);
  return 0;
}

int CSpeechEngine::SetLogFuncEx(void (*fn)(int level, const char* tag, const char* text)) {
  CPYXOExtLog::Instance().SetTransportEx(fn);
  return 0;
}

}  // namespace PX

extern "C" {

PX::CPYXOInstance* PYXO_WinDLL_CreateInstance() {
  // The peak restarts at 0 on every call, including one that only raises the count of a running
  // engine.
  PX::InDevMaxPeak = 0;
  return PX::CPYXOInstance::CreateInstance(nullptr, 0);
}

PX::CPYXOInstance* PYXO_WinDLL_CreateInstanceConfigStr(const char* config, int mode) {
  PX::InDevMaxPeak = 0;
  return PX::CPYXOInstance::CreateInstance(config, mode);
}

int PYXO_WinDLL_DestroyInstance(PX::CPYXOInstance* inst) { return PX::CPYXOInstance::DestroyInstance(inst); }

int PYXO_WinDLL_SetLogFunc(void (*fn)(const char* line)) { return PX::CSpeechEngine::SetLogFunc(fn); }

int PYXO_WinDLL_SetLogFuncEx(void (*fn)(int level, const char* tag, const char* text)) {
  return PX::CSpeechEngine::SetLogFuncEx(fn);
}

const char* PYXO_WinDLL_GetVersion() { return PX::kPyxoVersionText; }

// Translator objects aren't tied to the engine's count, so they can be created without an engine
// and need their own destroy call.
PX::CPYXOCodecTransLateInterface* PYXO_CreateCodecTransLateInstance() {
  return PX::CPYXOCodecTransLate::CreateInstance();
}

int PYXO_DestroyCodecTransLateInstance(PX::CPYXOCodecTransLateInterface* object) {
  return PX::CPYXOCodecTransLate::DestroyInstance(object);
}

}  // extern "C"
