// pyxo_singleton_helper_internal.h: the engine's face names and the common pattern of the holder's
// operations, shared by the holder's source files.
// Threads: see pyxo_singleton_helper.h.
#pragma once

#include "foundation/log/log_writer.h"
#include "session/holder/pyxo_singleton_helper.h"

namespace nskyz {
namespace av {

constexpr const char* kFaceSpeechEngine = "pyxo_fw";
constexpr const char* kFaceEngineStat = "pyxo_engine_stat_interface_id";
constexpr const char* kFaceData = "pyxo_do";
constexpr const char* kFaceAccompany = "pyxo_fileAccompany";
constexpr const char* kFaceRecord = "pyxo_fileRecord";
constexpr const char* kFaceEffect = "pyxo_EFFECT";
constexpr const char* kFaceArq = "pyxo_arq";
constexpr const char* kFaceMethods = "pyxo_methods";
constexpr const char* kFaceDSPCtrl = "pyxo_DSPctrl";
constexpr const char* kFaceSpatializer = "pyxo_spatializer";
constexpr const char* kFaceSpeakerById = "pyxo_enable_speaker_by_id";
constexpr const char* kFaceLoopback = "pyxo_loopback";
constexpr const char* kFaceAecInfo = "pyxo_AecInfo";
constexpr const char* kFaceRsFec = "pyxo_rsfec";
constexpr const char* kFaceFecConfig = "pyxo_fecconfig";
constexpr const char* kFaceJitter = "pyxo_JitterInfo";

template <class Record, class... A>
void PyxoSingletonHelper::Queue(const char* name, A&&... args) {
  CXPTaskBase::PushTask(m_pEngineTask, MakeAsynCall<Record>(this, name, std::forward<A>(args)...));
}

template <class Face>
Face* PyxoSingletonHelper::Query(const char* name) {
  void* face = nullptr;
  if (!m_pPyxoInstance || m_pPyxoInstance.load()->GetInterface(name, &face) != 0) return nullptr;
  return static_cast<Face*>(face);
}

template <class R, class Find, class Call>
R PyxoSingletonHelper::Guarded(R notInited, R missing, const char* missingLog, Find find, Call call) {
  if (GetPyxoInitStatus() != kPyxoInited) {
    KYZ_LOGE("Pyxo is not inited");
    return notInited;
  }
  nskyz::av::CXPLockGuard hold(m_engineLock);
  auto* face = find();
  if (!face) {
    if (missingLog) KYZ_LOGE("%s", missingLog);
    return missing;
  }
  return static_cast<R>(call(face));
}

template <class R, class Call>
R PyxoSingletonHelper::WithDevice(uint8_t type, R notInited, R missing, Call call) {
  if (GetPyxoInitStatus() != kPyxoInited) {
    KYZ_LOGE("Pyxo is not inited");
    return notInited;
  }
  nskyz::av::CXPLockGuard hold(m_engineLock);
  if (type == 0) return m_pMicControl ? static_cast<R>(call(m_pMicControl)) : missing;
  return m_pSpeakerControl ? static_cast<R>(call(m_pSpeakerControl)) : missing;
}

}  // namespace av
}  // namespace nskyz
