// The facade's operations that hand on to the graph, with their answers while no graph exists.
#include <algorithm>
#include <cstring>

#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/engine.h"
#include "enginegraph/engine_lock.h"
#include "enginegraph/fw_eng_err_str.h"
#include "engineos/pyxo_log.h"

namespace PX {

// The graph's namesake, or the answer without a graph.
#define KYZ_FORWARD_OR(Name, Params, Args, Missing) \
  int CEngine::Name Params { return m_pTopo ? m_pTopo->Name Args : (Missing); }
#define KYZ_FORWARD(Name, Params, Args) KYZ_FORWARD_OR(Name, Params, Args, kFWErrNullPointer)
// Another graph operation.
#define KYZ_FORWARD_TO(Name, Params, Target, Args, Missing) \
  int CEngine::Name Params { return m_pTopo ? m_pTopo->Target Args : (Missing); }
// A query: false without a graph.
#define KYZ_QUERY(Name) \
  bool CEngine::Name() { return m_pTopo && m_pTopo->Name(); }
// The graph's namesake, with a failure logged as the call reads.
#define KYZ_FORWARD_LOGGED(Name, Params, Args, Call)                                                       \
  int CEngine::Name Params {                                                                               \
    if (!m_pTopo) return kFWErrNullPointer;                                                                \
    const int r = m_pTopo->Name Args;                                                                      \
    if (r != 0)                                                                                            \
      PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] Engine -- m_pTopo->" Call " return error [%s]\n", FWEngErrStr(r)); \
    return r;                                                                                              \
  }

// clang-format off
KYZ_FORWARD_LOGGED(SetNetworkSink, (CNetworkSink* sink), (sink), "SetNetworkSink(pNetworkSink)")
KYZ_FORWARD_LOGGED(SetUserID, (unsigned uidLow, unsigned uidHigh), (uidLow, uidHigh),
                   "SetUserID(nUIDLo, nUIDHi)")
KYZ_FORWARD(SetPacketSpan, (int ms), (ms))
KYZ_FORWARD(SetAudioFormat, (int rate, int channels), (rate, channels))
KYZ_FORWARD(SetCodec, (int codecId, bool flag), (codecId, flag))
KYZ_FORWARD(SetBitRate, (int bitRate, bool isDefault), (bitRate, isDefault))
KYZ_FORWARD(SetPacketSizeInband, (int frames, bool isDefault), (frames, isDefault))
KYZ_FORWARD(SetPacketRedundance, (int percent, bool isDefault), (percent, isDefault))
KYZ_FORWARD(SetCodecRateControlType, (se_codec_rate_type type), (type))
KYZ_FORWARD(RequestFEC, (int a, int b, int c, int d), (a, b, c, d))
KYZ_FORWARD(SetRSPacketRedundance, (int n, int m, bool flag), (n, m, flag))
KYZ_FORWARD_LOGGED(EnableMic, (bool on), (on), "EnableMic(bEnable)")
KYZ_QUERY(IsMicEnabled)
KYZ_FORWARD_LOGGED(EnableSpeaker, (bool on), (on), "EnableSpeaker(bEnable)")
KYZ_QUERY(IsSpeakerEnabled)
KYZ_QUERY(IsInDevStarted)
KYZ_QUERY(IsOutDevStarted)
KYZ_FORWARD_TO(RegisterDeviceEvent, (IDeviceNotification* notification), RegisterAudioDeviceNotification,
               (notification), kFWErrNullPointer)
KYZ_FORWARD_TO(UnregisterDeviceEvent, (), UnregisterAudioDeviceNotification, (), kFWErrNullPointer)
KYZ_FORWARD(EnableDTX, (bool on), (on))
KYZ_QUERY(IsDTXEnabled)
KYZ_QUERY(IsVADEnabled)
KYZ_FORWARD(EnableVADreport, (bool on), (on))
KYZ_FORWARD(EnableAEC, (bool on), (on))
KYZ_QUERY(IsAECEnabled)
KYZ_FORWARD(EnableNS, (bool on), (on))
KYZ_QUERY(IsNSEnabled)
KYZ_FORWARD(EnableAGC, (bool on), (on))
KYZ_QUERY(IsAGCEnabled)
KYZ_FORWARD(ResetAGC, (), ())
KYZ_FORWARD_OR(EnableAiNS, (bool on), (on), 0)
KYZ_QUERY(IsAiNSEnabled)
KYZ_FORWARD_OR(SetAiNSModelFilePath, (const char* path), (path), 0)
KYZ_FORWARD(EnableStereoMix, (bool on), (on))
KYZ_FORWARD_TO(GetCurSteMixState, (), GetCurrentStereoMixState, (), kFWErrNullPointer)
KYZ_FORWARD(SetSoftwareStereoMix, (bool on), (on))
KYZ_FORWARD(IsStereoMixExist, (), ())
KYZ_FORWARD_TO(IsSoftMixEnable, (), IsSoftwareMixEnable, (), kFWErrNullPointer)
KYZ_FORWARD(GetCommunicateID, (unsigned& id), (id))
KYZ_FORWARD(GetChildProcRunningState, (unsigned long id), (id))
KYZ_FORWARD(ForceSetStereoMixByHook, (bool on), (on))
KYZ_FORWARD(GetSEAbilityProperty, (void* buf, int size), (buf, size))
KYZ_FORWARD(GetSEAbilityPropertySize, (int* size), (size))
KYZ_FORWARD(GetSEAbilityPropertyDec, (void* buf, int size), (buf, size))
KYZ_FORWARD(GetSEAbilityPropertySizeDec, (int* size), (size))
KYZ_FORWARD(GetRRStatisticsSize, (int* size), (size))
KYZ_FORWARD(GetRRStatistics, (SERReport_t* out, int* n), (out, n))
KYZ_FORWARD(EnableRRStatistics, (bool on), (on))
KYZ_QUERY(IsRRStatisticsEnabled)
KYZ_FORWARD(SetSEAudioMTU, (int mtu), (mtu))
KYZ_FORWARD(SetJitterDropRate, (int a, float b, int c, float d), (a, b, c, d))
KYZ_FORWARD(SetJitterDelay, (int a, int b, int c), (a, b, c))
KYZ_FORWARD(SetJitterAdjustRate, (float rate), (rate))
KYZ_FORWARD(SetJitterStatWindow, (int window), (window))
KYZ_FORWARD(SetJitterDuplicateCheck, (int check), (check))
KYZ_FORWARD(SetJitterAdjustThreshold, (int threshold), (threshold))
KYZ_FORWARD(GenFinalReport, (SpeechEngineStatReport_t* report), (report))
KYZ_FORWARD(GenReport, (SpeechEngineStatReport_t* report), (report))
KYZ_FORWARD(SetSpeechMixCount, (int count), (count))
KYZ_FORWARD_LOGGED(EnableSpeakerByUid, (bool on, unsigned uidLow, unsigned uidHigh), (on, uidLow, uidHigh),
                   "EnableSpeakerByUid(bEnable, nUIDLo, nUIDHi)")
KYZ_FORWARD(GetAudioRoute, (char* text, int len), (text, len))
KYZ_FORWARD(SetVADKind, (int kind), (kind))
KYZ_FORWARD(EnableHLS, (bool on), (on))
KYZ_QUERY(IsHLSEnabled)
KYZ_FORWARD(SetVirtual_Mic_Kind, (int kind), (kind))
KYZ_FORWARD(EnableAGCW, (bool on), (on))
KYZ_QUERY(IsAGCWEnabled)
KYZ_FORWARD(SetDSPOption, (const char* name, void* value, int len), (name, value, len))
KYZ_FORWARD(SetDSPParameter, (const char* version, const char* name, float value, int flag),
            (version, name, value, flag))
KYZ_FORWARD(GetDSPParameter, (const char* name, void* out, int len), (name, out, len))
KYZ_FORWARD(GetPESVinfo, (char* a, char* b, int len, float* value), (a, b, len, value))
KYZ_FORWARD(GetFECStatisticsSize, (int* size), (size))
KYZ_FORWARD(GetFECStatistics, (RSFECReport_t* out, int* n, unsigned* rate), (out, n, rate))
KYZ_FORWARD(GetFECStatisticsUID, (unsigned uidLow, unsigned uidHigh, RSFECReport_t* out, int* n),
            (uidLow, uidHigh, out, n))
KYZ_FORWARD(SetRttValue, (unsigned rtt), (rtt))
KYZ_FORWARD(EnablePyxoArq, (bool on), (on))
KYZ_FORWARD(SetPyxoArqParam, (stArqParam* param), (param))
KYZ_FORWARD_OR(GetPyxoArqInfoSize, (int* size), (size), 0)
KYZ_FORWARD_OR(GetPyxoArqStat, (ArqReport_t* out, int* n), (out, n), 0)
KYZ_FORWARD(RegisterARQFunc, (FECARQ_CBFunction function, void* context), (function, context))
KYZ_FORWARD(SetInternalSampleRate, (int rate, bool isDefault), (rate, isDefault))
KYZ_FORWARD(SetComplexity, (int complexity, bool isDefault), (complexity, isDefault))
KYZ_FORWARD(GetCodec, (int* codecId), (codecId))
KYZ_FORWARD(GetAudioFormat, (int* rate, int* channels), (rate, channels))
KYZ_FORWARD(GetBitRate, (int* bitRate), (bitRate))
KYZ_FORWARD(GetPacketRedundance, (int* percent), (percent))
KYZ_FORWARD(GetRSPacketRedundance, (int* n, int* m), (n, m))
KYZ_FORWARD_TO(GetLevel, (unsigned* level), GetAuxLevel, (level), kFWErrNullPointer)
KYZ_FORWARD(SetAccompanySystemVolume, (unsigned volume), (volume))
KYZ_FORWARD(GetAccompanySystemVolume, (unsigned& volume), (volume))
KYZ_FORWARD(GetJitterInfoSize, (int* size), (size))
KYZ_FORWARD(GetJitterInfoStatistic, (JITTERInfo_t* out, int* n), (out, n))
KYZ_FORWARD(SetJitterMinDelay, (int ms), (ms))
KYZ_FORWARD(SetJitterMaxDelayThreshold, (int a, int b, int c), (a, b, c))
KYZ_FORWARD(GetAecInfoStatistic, (tagAECInfo_t* info), (info))
KYZ_FORWARD(SetAecOption, (const char* name, void* value, int len), (name, value, len))
KYZ_FORWARD(GetAecOption, (const char* name, void* out, int len), (name, out, len))
KYZ_FORWARD_OR(SetSpatializerResourcePath, (const char* path, int len), (path, len), -1)
KYZ_FORWARD_OR(EnableSpatializer, (bool on), (on), -1)
KYZ_QUERY(IsEnableSpatializer)
KYZ_FORWARD_OR(UpdateSpatializer,
               (unsigned uidLow, unsigned uidHigh, float azimuth, float elevation, float distance),
               (uidLow, uidHigh, azimuth, elevation, distance), -1)
KYZ_FORWARD_OR(UpdateSpatializer_xyz, (unsigned uidLow, unsigned uidHigh, float x, float y, float z),
               (uidLow, uidHigh, x, y, z), -1)
KYZ_FORWARD_TO(FecSetMergePacketMode, (bool on), SetMergePacketMode, (on), 0)
KYZ_FORWARD(EnableEnergyReport, (bool on), (on))
KYZ_FORWARD_OR(GetFrameEnergy, (), (), 0)

// clang-format on

#undef KYZ_FORWARD_OR
#undef KYZ_FORWARD
#undef KYZ_FORWARD_TO
#undef KYZ_QUERY
#undef KYZ_FORWARD_LOGGED

bool CEngine::IsVADreported() { return m_pTopo ? m_pTopo->IsVADreported() : true; }

int CEngine::EnableVAD(bool on) {
  m_bVAD = on;
  return m_pTopo ? m_pTopo->EnableVAD(on) : kFWErrNullPointer;
}

int CEngine::GetSpeakerControl(CSpeakerControl** out) {
  if (!out) return kFWErrNullPointer;
  *out = &m_oSpkCtrl;
  return 0;
}

int CEngine::GetMicControl(CMicControl** out) {
  if (!out) return kFWErrNullPointer;
  *out = &m_oMicCtrl;
  return 0;
}

int CEngine::GetInDevState() {
  if (!m_pTopo || !m_pTopo->IsStarted()) return 3;
  if (!m_pTopo->IsInDevStarted()) return 2;
  return m_pTopo->IsMicEnabled() ? 0 : 1;
}

int CEngine::GetOutDevState() {
  if (!m_pTopo || !m_pTopo->IsStarted()) return 3;
  if (!m_pTopo->IsOutDevStarted()) return 2;
  return m_pTopo->IsSpeakerEnabled() ? 0 : 1;
}

int CEngine::GetJitterStat(SEJitterStat_t* out) {
  if (!out || !m_pTopo) return kFWErrNullPointer;
  FWTJitterStat_t stat;
  m_pTopo->GetJitterStat(&stat);
  memcpy(out->head, stat.head, sizeof(out->head));
  out->nWord = stat.nWord;
  // The count comes from the graph's record; the copy stops at the room of the client's.
  const uint32_t count = std::min<uint32_t>(stat.nCount, SEJitterStat_t::kMaxValues);
  out->nCount = count;
  if (count >= 1) memcpy(out->aValues, stat.aValues, count * sizeof(uint32_t));
  return 0;
}

int CEngine::WhiteListClearAudioRecvState(unsigned* uidLow, unsigned* uidHigh, unsigned count) {
  if (!uidLow || !uidHigh) {
    PYXO_LOG(PYXO_LOG_ERROR, "WhiteListClearAudioRecvState, uUIDLo == NULL || uUIDHi == NULL");
    return 0;
  }
  for (unsigned i = 0; i < count; ++i) {
    PYXO_LOG(PYXO_LOG_INFO, "WhiteListClearAudioRecvState, (%d,%d)", static_cast<int>(uidLow[i]),
             static_cast<int>(uidHigh[i]));
  }
  return m_pTopo ? m_pTopo->WhiteListClearAudioRecvState(uidLow, uidHigh, count) : kFWErrNullPointer;
}

int CEngine::SetAudioRoute(_PyxoiOSAudioRoute route) {
  if (!m_pTopo) return kFWErrNullPointer;
  CSysAutoLock hold(&g_lockEngine);
  return m_pTopo->SetAudioRoute(route);
}

bool CEngine::IsRunning() {
  CSysAutoLock hold(&g_lockEngine);
  return m_pTopo && m_pTopo->IsStarted();
}

int CEngine::InfoRecv(EInfoType type, void* data, int len) {
  if (!m_pTopo) return kFWErrNullPointer;
  CSysAutoLock hold(&g_lockEngine);
  if (CPYXOEngineStat::GetInstance()->GetEngineRunState() == E_UNINIT) {
    PYXO_LOG(PYXO_LOG_INFO, "Engine is Uninit\n");
    return -1;
  }
  return m_pTopo->InfoRecv(type, data, len);
}

int CEngine::SetPyxoArqMode(ArqAlgorithmMode /*mode*/) { return m_pTopo ? 0 : kFWErrNullPointer; }

int CEngine::GetSpeechBreakInfo_Multi(FWSTSpeechBreakStat* out, int* count) {
  if (!out || !count || !m_pTopo) return kFWErrNullPointer;
  STSpeechBreakStat records[CSpeechBreakDetector::kMaxRecords];
  const int room = std::max(0, std::min(*count, CSpeechBreakDetector::kMaxRecords));
  int n = 0;
  m_pTopo->GetSpeechBreakInfo_Multi(records, room, &n);
  for (int i = 0; i < n; ++i) {
    const STSpeechBreakStat& r = records[i];
    out[i].nRates = r.nReserved1 | (static_cast<uint32_t>(r.nMinorRate) << 8) |
                    (static_cast<uint32_t>(r.nSevereRate) << 16);
    out[i].nAvgDelay = r.nAvgDelay;
    out[i].uidLow = r.uidLow;
    out[i].uidHigh = r.uidHigh;
    out[i].nJitterLast = r.nJitterLast;
    out[i].nPlcLast = r.nPlcLast;
  }
  *count = n;
  return 0;
}

int CEngine::GetModuleReportInfo(unsigned** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (m_pTopo) m_pTopo->GetModuleReportInfo(out);
  return 0;
}

int CEngine::call_method_name(const char* name, void* arg, int len) {
  if (!m_pTopo) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR]  %s m_pTopo:%p", "call_method_name", static_cast<void*>(nullptr));
    return -1;
  }
  return m_pTopo->GetCtx()->call_method_name(name, arg, len);
}

int CEngine::call_method_name_noarg(const char* name) { return call_method_name(name, nullptr, 0); }

int CEngine::call_method_id(unsigned id, void* arg, int len) {
  if (!m_pTopo) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR]  %s m_pTopo:%p", "call_method_id", static_cast<void*>(nullptr));
    return -1;
  }
  return m_pTopo->GetCtx()->call_method_id(id, arg, len);
}

int CEngine::call_method_id_noarg(unsigned id) { return call_method_id(id, nullptr, 0); }

}  // namespace PX
