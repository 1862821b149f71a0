// The engine holder's control operations: codec and packet settings, processing switches, devices,
// the status interface, the system-audio hook, the per-call sub-interfaces and retransmission.
#include <cstring>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "session/base/av_context_services.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "session/holder/pyxo_singleton_helper_internal.h"
#include "session/installer/kyz_privileged_helper.h"

namespace nskyz {
namespace av {

#define KYZ_MEMBER(m) [this] { return m; }
#define KYZ_FACE(T, name) [this] { return Query<T>(name); }

namespace {
constexpr int kHookOnEvent = 2001;
constexpr int kHookOffEvent = 2002;
}  // namespace

// ---- Speech engine ----

int PyxoSingletonHelper::SetUserID(uint32_t low, uint32_t high) {
  if (GetPyxoInitStatus() != kPyxoInited) {
    KYZ_LOGE("Pyxo is not inited");
    return AV_ERR_UNKNOWN;
  }
  PX::CSpeechEngine* e = m_pAudioEngine.load();
  if (!e) {
    KYZ_LOGE("m_pAudioEngine == NULL.");
    return AV_ERR_UNKNOWN;
  }
  return e->SetUserID(low, high);
}

int PyxoSingletonHelper::SetAudEncArg(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Guarded(1, 1, nullptr, KYZ_MEMBER(m_pAudioEngine.load()), [&](PX::CSpeechEngine* e) {
    e->SetAudioFormat(static_cast<int>(b), static_cast<int>(c));
    e->SetBitRate(static_cast<int>(d), false);
    e->SetCodec(static_cast<int>(a), false);
    return 1;
  });
  return 1;
}

int PyxoSingletonHelper::SetAudFecArg(uint32_t a, uint32_t b, uint32_t c) {
  Guarded(1, 1, nullptr, KYZ_MEMBER(m_pAudioEngine.load()), [&](PX::CSpeechEngine* e) {
    e->SetPacketRedundance(static_cast<int>(a), false);
    e->SetRSPacketRedundance(static_cast<int>(b), static_cast<int>(c), false);
    return 1;
  });
  return 1;
}

int PyxoSingletonHelper::SetSpeechMixCount(int count) {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, nullptr, KYZ_MEMBER(m_pAudioEngine.load()),
                 [&](PX::CSpeechEngine* e) { return e->SetSpeechMixCount(count); });
}

int PyxoSingletonHelper::GetRRStatisticsSize(int* size) {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, nullptr, KYZ_MEMBER(m_pAudioEngine.load()),
                 [&](PX::CSpeechEngine* e) { return e->GetRRStatisticsSize(size); });
}

int PyxoSingletonHelper::GetRRStatistics(PX::SERReport_t* reports, int* count) {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, nullptr, KYZ_MEMBER(m_pAudioEngine.load()),
                 [&](PX::CSpeechEngine* e) { return e->GetRRStatistics(reports, count); });
}

#define KYZ_SWITCH_ZERO(Op, Call)                                                                  \
  int PyxoSingletonHelper::Op(bool on) {                                                           \
    return Guarded(-1, -1, nullptr, KYZ_MEMBER(m_pAudioEngine.load()), [&](PX::CSpeechEngine* e) { \
      e->Call(on);                                                                                 \
      return 0;                                                                                    \
    });                                                                                            \
  }
KYZ_SWITCH_ZERO(EnableAEC, EnableAEC)
KYZ_SWITCH_ZERO(EnableAGC, EnableAGC)
KYZ_SWITCH_ZERO(EnableNS, EnableNS)
KYZ_SWITCH_ZERO(EnableAiNS, EnableAiNS)
KYZ_SWITCH_ZERO(EnableVAD, EnableVAD)
#undef KYZ_SWITCH_ZERO

int PyxoSingletonHelper::EnableSend(bool on) {
  return Guarded(-1, -1, nullptr, KYZ_MEMBER(m_pAudioEngine.load()),
                 [&](PX::CSpeechEngine* e) { return e->EnableMic(on); });
}

int PyxoSingletonHelper::EnableMixPlayout(bool on) {
  return Guarded(-1, -1, nullptr, KYZ_MEMBER(m_pAudioEngine.load()),
                 [&](PX::CSpeechEngine* e) { return e->EnableSpeaker(on); });
}

int PyxoSingletonHelper::RestJitterBuffer() { return CallPyxoMethodWithoutArg("ResetJitterBuffer"); }

// ---- Devices ----

int PyxoSingletonHelper::SetSpeakerVolumeByOpenID(uint64_t id, int volume) {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, nullptr, KYZ_MEMBER(m_pSpeakerControl),
                 [&](PX::CSpeakerControl* s) { return s->SetSpeakerVolumeByOpenID(id, volume); });
}

bool PyxoSingletonHelper::GetSpeakerVolumeByOpenID(uint64_t id, int* volume) {
  return Guarded(false, false, nullptr, KYZ_MEMBER(m_pSpeakerControl), [&](PX::CSpeakerControl* s) {
    const int v = s->GetSpeakerVolumeByOpenID(id);
    if (volume) *volume = v;
    return true;
  });
}

bool PyxoSingletonHelper::GetVolumn(uint8_t type, uint32_t* volume) {
  if (!volume) return false;
  return WithDevice(type, false, false, [&](auto* c) {
    c->GetVolume(volume);
    return true;
  });
}

bool PyxoSingletonHelper::SetVolumn(uint8_t type, uint32_t volume) {
  return WithDevice(type, true, true, [&](auto* c) {
    c->SetVolume(volume);
    return true;
  });
}

bool PyxoSingletonHelper::GetDeviceVolumn(uint8_t type, uint32_t* volume) {
  if (!volume) return false;
  return WithDevice(type, false, false, [&](auto* c) {
    c->GetHardwareVolume(volume);
    return true;
  });
}

bool PyxoSingletonHelper::SetDeviceVolumn(uint8_t type, uint32_t volume) {
  return WithDevice(type, true, true, [&](auto* c) {
    c->SetHardwareVolume(volume);
    return true;
  });
}

bool PyxoSingletonHelper::GetDynamicVolumn(uint8_t type, uint32_t* level) {
  if (!level) return false;
  if (type != 0) {
    return Guarded(false, false, nullptr, KYZ_MEMBER(m_pSpeakerControl), [&](PX::CSpeakerControl* s) {
      s->GetLevel(level);
      return true;
    });
  }
  // The pre-processing meter after gain control, doubled.
  return Guarded(false, false, nullptr, KYZ_FACE(PX::CPYXOEngieStatInterface, kFaceEngineStat),
                 [&](PX::CPYXOEngieStatInterface* stat) {
                   *level = 2u * static_cast<uint32_t>(stat->GetPrepDynamicVolume());
                   return true;
                 });
}

bool PyxoSingletonHelper::GetAudioDeviceCount(uint8_t type, uint32_t* count) {
  if (!count) return false;
  return WithDevice(type, false, false, [&](auto* c) {
    if (!m_pAudioEngine) return false;
    int n = 0;
    c->GetDeviceCount(&n);
    *count = static_cast<uint32_t>(n < 0 ? 0 : n);
    return true;
  });
}

bool PyxoSingletonHelper::GetAudioDeviceName(uint8_t type, uint32_t index, xp::strutf16* name,
                                             xp::strutf16* id, uint8_t** /*unused*/) {
  return WithDevice(type, false, false, [&](auto* c) {
    PX::DEV_INFO_t info;
    std::memset(&info, 0, sizeof(info));
    c->DescribeDevice(static_cast<int>(index), &info);
    info.szName[sizeof(info.szName) - 1] = 0;
    info.szId[sizeof(info.szId) - 1] = 0;
    if (name) *name = xp::strutf16(info.szName);
    if (id) *id = xp::strutf16(info.szId);
    return true;
  });
}

bool PyxoSingletonHelper::GetAudioMetrics(emMEAudioMetrics kind, xp::strutf16* id) {
  if (kind != kMEAudioMetricsMicId && kind != kMEAudioMetricsSpeakerId) return false;
  return WithDevice(kind == kMEAudioMetricsMicId ? 0 : 1, false, false, [&](auto* c) {
    PX::DEV_INFO_t info;
    std::memset(&info, 0, sizeof(info));
    c->GetCurrentDeviceInfo(&info);
    info.szId[sizeof(info.szId) - 1] = 0;
    if (id) *id = xp::strutf16(info.szId);
    return true;
  });
}

bool PyxoSingletonHelper::GetCurrentSpeakder(PX::DEV_INFO_t& info) {
  nskyz::av::CXPLockGuard hold(m_engineLock);
  return m_pSpeakerControl && m_pSpeakerControl->GetCurrentDeviceInfo(&info) == 0;
}

bool PyxoSingletonHelper::GetCurrentMic(PX::DEV_INFO_t& info) {
  nskyz::av::CXPLockGuard hold(m_engineLock);
  return m_pMicControl && m_pMicControl->GetCurrentDeviceInfo(&info) == 0;
}

int PyxoSingletonHelper::SelectDevice(uint8_t /*type*/, uint32_t /*index*/) { return 0; }

int PyxoSingletonHelper::SetForceAudioDev(stForceAudioDevInfo& /*info*/) { return -1; }

// ---- Engine status ----

#define KYZ_STAT KYZ_FACE(PX::CPYXOEngieStatInterface, kFaceEngineStat)

int PyxoSingletonHelper::GetDynamicVolume(uint64_t id) {
  return Guarded(-1, -1, "no pEngieStatInterface", KYZ_STAT, [&](PX::CPYXOEngieStatInterface* s) {
    return s->GetDynamicVolume(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32));
  });
}

int PyxoSingletonHelper::GetSendDynamicVolume() {
  return Guarded(-1, 0, "no pEngieStatInterface", KYZ_STAT,
                 [&](PX::CPYXOEngieStatInterface* s) { return s->GetSendDynamicVolume(); });
}

int PyxoSingletonHelper::GetEngineStat(char* text, int size) {
  return Guarded(255, 0, "no pinst or no pEngieStatInterface", KYZ_STAT, [&](PX::CPYXOEngieStatInterface* s) {
    s->getAudioEngineStat(text, size);
    return 1;
  });
}

int PyxoSingletonHelper::GetRecvMixStreamCount() {
  return Guarded(0, 0, "no pEngieStatInterface", KYZ_STAT,
                 [&](PX::CPYXOEngieStatInterface* s) { return s->getRecvMixStrmCnt(); });
}

int PyxoSingletonHelper::GetCapPlayDelay() {
  return Guarded(0, 0, "pEngieStatInterface is null", KYZ_STAT,
                 [&](PX::CPYXOEngieStatInterface* s) { return s->getCapPlayDelay(); });
}

int PyxoSingletonHelper::EnableRecv(bool on) {
  return Guarded(0, 0, nullptr, KYZ_STAT, [&](PX::CPYXOEngieStatInterface* s) {
    s->EnableNetStream(on);
    return 0;
  });
}

int PyxoSingletonHelper::UpdateAudioDeviceStatistic(PX::DevStat_t* state) {
  return Guarded(-1, -1, nullptr, KYZ_STAT, [&](PX::CPYXOEngieStatInterface* s) {
    s->getDevState(state);
    return 0;
  });
}

void PyxoSingletonHelper::EnableSystemAudioHook(bool on) {
  if (!OnEngineTask()) {
    Queue<tag_ac_PyxoSingletonHelperEnableSystemAudioHook>("EnableSystemAudioHook", on);
    return;
  }
  KYZ_LOGI("EnableSystemAudioHook start");
  auto* stat = Query<PX::CPYXOEngieStatInterface>(kFaceEngineStat);
  IDriverInstaller* installer = m_pDriverInstaller.load();
  if (!installer && m_bProcessHolder) installer = KYZPrivilegedHelper::GetInstance();
  if (on && installer && installer->CanInstallDriver() && stat && !stat->CheckAudioHookIsEnable()) {
    // The installer reports its own outcome.
    installer->DownloadDriver();
    return;
  }
  int result = AV_ERR_ROOM_NOT_EXIST;
  if (stat) {
    result = stat->EnableSystemAudioHook(on);
    if (result < 0) result = 6000 - result;
  }
  PostContextRoomEvent(on ? kHookOnEvent : kHookOffEvent, result);
}

void PyxoSingletonHelper::OnReselectDevice(uint32_t a, uint32_t b) {
  if (!OnEngineTask()) {
    Queue<tag_ac_PyxoSingletonHelperOnReselectDevice>("OnReselectDevice", a, b);
    return;
  }
  if (auto* stat = Query<PX::CPYXOEngieStatInterface>(kFaceEngineStat)) stat->NeedReselectDevice(a, b);
}

void PyxoSingletonHelper::OnDefaultDeviceChanged(bool flag) {
  if (!OnEngineTask()) {
    Queue<tag_ac_PyxoSingletonHelperOnDefaultDeviceChanged>("OnDefaultDeviceChanged", flag);
    return;
  }
  if (auto* stat = Query<PX::CPYXOEngieStatInterface>(kFaceEngineStat))
    stat->ResetDefautlForSystemAudioHook(flag);
}

#undef KYZ_STAT

// ---- Sub-interfaces queried per call ----

int PyxoSingletonHelper::EnableHowling(bool on) {
  return Guarded(-1, -1, nullptr, KYZ_FACE(PX::CPYXODSPCtrl, kFaceDSPCtrl), [&](PX::CPYXODSPCtrl* d) {
    const int r = d->SetDSPParameter("DSP1.0", "howlingOn", on ? 1.0f : 0.0f, 0);
    if (on) {
      KYZ_LOGI("Open Howling with rst = %d", r);
    } else {
      KYZ_LOGI("Close Howling with rst = %d", r);
    }
    return r;
  });
}

int PyxoSingletonHelper::GetDSPParameter(const char* key, void* value, int size) {
  return Guarded(-1, -1, "PyxoSingletonHelper::GetDSPParameter pDSPCtrl == NULL",
                 KYZ_FACE(PX::CPYXODSPCtrl, kFaceDSPCtrl),
                 [&](PX::CPYXODSPCtrl* d) { return d->GetDSPParameter(key, value, size); });
}

int PyxoSingletonHelper::InitSpatializer(const std::string& path) {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, "pSpatializer == NULL.",
                 KYZ_FACE(PX::CPYXOSpatializer, kFaceSpatializer), [&](PX::CPYXOSpatializer* s) {
                   return s->SetSpatializerResourcePath(path.c_str(), static_cast<int>(path.size()));
                 });
}

int PyxoSingletonHelper::EnableSpatializer(bool on) {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, "pSpatializer == NULL.",
                 KYZ_FACE(PX::CPYXOSpatializer, kFaceSpatializer),
                 [&](PX::CPYXOSpatializer* s) { return s->EnableSpatializer(on); });
}

int PyxoSingletonHelper::IsEnableSpatializer() {
  return Guarded(0, 0, nullptr, KYZ_FACE(PX::CPYXOSpatializer, kFaceSpatializer),
                 [&](PX::CPYXOSpatializer* s) { return s->IsEnableSpatializer() ? 1 : 0; });
}

int PyxoSingletonHelper::UpdateSpatializer(uint64_t id, float a, float b, float c) {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, nullptr, KYZ_FACE(PX::CPYXOSpatializer, kFaceSpatializer),
                 [&](PX::CPYXOSpatializer* s) {
                   return s->UpdateSpatializer(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32), a,
                                               b, c);
                 });
}

bool PyxoSingletonHelper::WhiteListClearAudioRecvState(uint32_t* lows, uint32_t* highs, uint32_t count) {
  return Guarded(false, false, "GetEngineInterface failed ",
                 KYZ_FACE(PX::CPYXOEnableSpeakerByUid, kFaceSpeakerById),
                 [&](PX::CPYXOEnableSpeakerByUid* s) {
                   return s->WhiteListClearAudioRecvState(lows, highs, count) != 0;
                 });
}

int PyxoSingletonHelper::EnableLoopback(bool on) {
  return Guarded(0, 0, "PyxoSingletonHelper::EnableLoopback pLoopbackCtrl == NULL",
                 KYZ_FACE(PX::CPYXOLoopback, kFaceLoopback),
                 [&](PX::CPYXOLoopback* l) { return l->EnableLoopback(on); });
}

int PyxoSingletonHelper::GetAecInfoStatistic(PX::tagAECInfo_t* info) {
  return Guarded(-1, -1, "PyxoSingletonHelper::GetAecInfoStatistic pAecCtrl == NULL",
                 KYZ_FACE(PX::CPYXOAecCtrl, kFaceAecInfo),
                 [&](PX::CPYXOAecCtrl* a) { return a->GetAecInfoStatistic(info); });
}

int PyxoSingletonHelper::GetRSGroupFail() {
  return Guarded(0, 0, nullptr, KYZ_FACE(PX::CPYXORsFEC, kFaceRsFec), [&](PX::CPYXORsFEC* fec) {
    int n = 0;
    fec->GetFECStatisticsSize(&n);
    std::vector<PX::RSFECReport_t> reports(static_cast<size_t>(n > 0 ? n : 0));
    unsigned failures = 0;
    fec->GetFECStatistics(reports.empty() ? nullptr : reports.data(), &n, &failures);
    return static_cast<int>(failures);
  });
}

// ---- Retransmission ----

int PyxoSingletonHelper::RegisterARQFunc(PX::FECARQ_CBFunction callback, void* user) {
  PX::CPYXOArq* arq = m_pArqCtrl.load();
  return arq ? arq->RegisterARQFunc(callback, user) : -1;
}

int PyxoSingletonHelper::GetPyxoArqInfoSize(int* size) {
  return Guarded(-1, -1, "PyxoSingletonHelper::GetPyxoArqInfoSize m_pArqCtrl == NULL",
                 KYZ_MEMBER(m_pArqCtrl.load()), [&](PX::CPYXOArq* a) { return a->GetPyxoArqInfoSize(size); });
}

int PyxoSingletonHelper::GetPyxoArqStat(PX::ArqReport_t* reports, int* count) {
  return Guarded(-1, -1, "PyxoSingletonHelper::GetPyxoArqStat m_pArqCtrl == NULL",
                 KYZ_MEMBER(m_pArqCtrl.load()),
                 [&](PX::CPYXOArq* a) { return a->GetPyxoArqStat(reports, count); });
}

}  // namespace av
}  // namespace nskyz
