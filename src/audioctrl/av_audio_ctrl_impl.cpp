#include "audioctrl/av_audio_ctrl_impl.h"

#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "room/av_room_types.h"
#include "room/multi/av_room_multi_impl.h"
#include "signalling/commands/cs0x403_0x404.h"

namespace nskyz {
namespace av {

namespace {
// The room's answer to a microphone-state report; only logged.
class MicReportCallback : public IDWKReportMicStatusCallback {
 public:
  void OnCallback(EDWKCALLBACK_RESULT result, bool micStatus) override {
    KYZ_LOGI("ReportMicStatus OnCallback result = %d micStatus = %d", static_cast<int>(result),
             micStatus ? 1 : 0);
  }

 protected:
  ~MicReportCallback() override = default;
};

AVScopePtr<AVRoomMultiImpl> EnteredRoom() {
  AVScopePtr<AVCoreRoomMulti> room;
  room.Attach(util::AcquireAVCoreRoomMulti());
  return AVScopePtr<AVRoomMultiImpl>(dynamic_cast<AVRoomMultiImpl*>(room.get()));
}
}  // namespace

std::atomic<int> AVAudioCtrlImpl::s_live{0};

bool AVAudioCtrlImpl::CreateInstance(AVCoreAudioCtrl** out, AVAudioCtrlImpl** impl) {
  if (!out) return false;
  auto* created = new AVAudioCtrlImpl();
  *out = created;
  if (impl) *impl = created;
  return true;
}

int AVAudioCtrlImpl::LiveCount() { return s_live.load(std::memory_order_acquire); }

AVAudioCtrlImpl::AVAudioCtrlImpl() {
  m_micReportCallback.Attach(new MicReportCallback());
  s_live.fetch_add(1, std::memory_order_acq_rel);
}

AVAudioCtrlImpl::~AVAudioCtrlImpl() { s_live.fetch_sub(1, std::memory_order_acq_rel); }

bool AVAudioCtrlImpl::RoomAudioLogic(AVScopePtr<ICoreAudioLogic>& out, bool& roomEntered) {
  roomEntered = util::IsAVCoreRoomMultiEntered();
  if (!roomEntered) return false;
  AVScopePtr<AVRoomMultiImpl> room = EnteredRoom();
  return room && room->QueryCoreAudioLogic(out);
}

bool AVAudioCtrlImpl::ReportMicStatus(bool micOn, IDWKReportMicStatusCallback* callback) {
  AVScopePtr<AVRoomMultiImpl> room = EnteredRoom();
  AVScopePtr<CDWKRoomLogic> logic = room ? room->AcquireRoomLogic() : AVScopePtr<CDWKRoomLogic>();
  return logic && logic->ReportMicStatus(micOn, callback);
}

template <class Apply>
int AVAudioCtrlImpl::Switch(const char* name, bool enable, Apply apply) {
  KYZ_LOGI("%s bEnable = %d", name, enable ? 1 : 0);
  AVScopePtr<ICoreAudioLogic> logic;
  bool entered = false;
  if (!RoomAudioLogic(logic, entered)) {
    KYZ_LOGE("%s failed: %s", name, entered ? "no audio logic" : AV_ERR_ROOM_NOT_EXIST_INFO);
    return entered ? AV_ERR_UNKNOWN : AV_ERR_ROOM_NOT_EXIST;
  }
  apply(logic.get());
  return AV_OK;
}

template <class Query>
bool AVAudioCtrlImpl::State(Query query) {
  AVScopePtr<ICoreAudioLogic> logic;
  bool entered = false;
  return RoomAudioLogic(logic, entered) && query(logic.get());
}

int AVAudioCtrlImpl::EnableAudioCaptureDevice(bool enable) {
  return Switch("EnableAudioCaptureDevice", enable,
                [enable](ICoreAudioLogic* l) { l->EnableAudioCapture(enable); });
}

int AVAudioCtrlImpl::EnableAudioPlayDevice(bool enable) {
  return Switch("EnableAudioPlayDevice", enable,
                [enable](ICoreAudioLogic* l) { l->EnableAudioPlay(enable); });
}

int AVAudioCtrlImpl::EnableAudioSend(bool enable) {
  return Switch("EnableAudioSend", enable, [enable](ICoreAudioLogic* l) { l->EnableAudioSend(enable); });
}

int AVAudioCtrlImpl::EnableAudioRecv(bool enable) {
  return Switch("EnableAudioRecv", enable, [enable](ICoreAudioLogic* l) { l->EnableAudioRecv(enable); });
}

bool AVAudioCtrlImpl::IsAudioCaptureDeviceEnabled() {
  return State([](ICoreAudioLogic* l) { return l->IsRecDeviceEnabled(); });
}

bool AVAudioCtrlImpl::IsAudioPlayDeviceEnabled() {
  return State([](ICoreAudioLogic* l) { return l->IsPlayDeviceEnabled(); });
}

bool AVAudioCtrlImpl::IsAudioSendEnabled() {
  return State([](ICoreAudioLogic* l) { return l->IsRecStreamEnabled(); });
}

bool AVAudioCtrlImpl::IsAudioRecvEnabled() {
  return State([](ICoreAudioLogic* l) { return l->IsPlayStreamEnabled(); });
}

void AVAudioCtrlImpl::setForbidOperator(bool forbid) {
  KYZ_LOGI("setForbidOperator forbid = %d", forbid ? 1 : 0);
  m_forbidOperator.store(forbid, std::memory_order_release);
}

void AVAudioCtrlImpl::ForceSyncMicState() { m_micCheck.store(true, std::memory_order_release); }

void AVAudioCtrlImpl::CheckAudioMicState() {
  // Taken before the report so that a request made meanwhile is not lost; put back when not sent.
  if (!m_micCheck.exchange(false, std::memory_order_acq_rel)) return;
  AVScopePtr<ICoreAudioLogic> logic;
  bool entered = false;
  bool sent = false;
  if (RoomAudioLogic(logic, entered)) {
    const bool micOn = logic->IsRecDeviceEnabled() && logic->IsRecStreamEnabled();
    KYZ_LOGI("CheckAudioMicState report micOn = %d", micOn ? 1 : 0);
    sent = ReportMicStatus(micOn, m_micReportCallback.get());
  }
  if (!sent) m_micCheck.store(true, std::memory_order_release);
}

int AVAudioCtrlImpl::StartChorusVocalAccompaniment(const std::string& tinyIdText) {
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<ICoreAudioLogic> logic;
  bool entered = false;
  if (!RoomAudioLogic(logic, entered)) return entered ? AV_ERR_UNKNOWN : AV_ERR_ROOM_NOT_EXIST;
  return logic->StartChorusVocalAccompaniment(tinyIdText.c_str());
}

int AVAudioCtrlImpl::StopChorusVocalAccompaniment() {
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<ICoreAudioLogic> logic;
  bool entered = false;
  if (!RoomAudioLogic(logic, entered)) return entered ? AV_ERR_UNKNOWN : AV_ERR_ROOM_NOT_EXIST;
  return logic->StopChorusVocalAccompaniment();
}

int AVAudioCtrlImpl::PauseAudio() {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_paused = true;
  return AV_OK;
}

int AVAudioCtrlImpl::ResumeAudio() {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_paused = false;
  return AV_OK;
}

bool AVAudioCtrlImpl::IsPaused() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_paused;
}

void AVAudioCtrlImpl::SetHardWareDelay(int delayMs) {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_hardwareDelayMs = delayMs;
}

int AVAudioCtrlImpl::GetHardWareDelay() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_hardwareDelayMs;
}

namespace {
constexpr int kMicDataType = 0;  // the engine's captured-microphone source
}  // namespace

int AVAudioCtrlImpl::StartRealTimeASR(AVASRChannel* channel) {
  if (!channel) return AV_ERR_INVALID_ARGUMENT;
  AVScopePtr<ICoreAudioLogic> logic;
  bool entered = false;
  if (!RoomAudioLogic(logic, entered)) return AV_ERR_ROOM_NOT_EXIST;
  {
    nskyz::av::CXPLockGuard guard(m_asrLock);
    m_asr = channel;
  }
  const int ret = logic->RegAudioDataCb(kMicDataType, &AVAudioCtrlImpl::AudioMicDataCallback, this, 0);
  if (ret != 0) {
    KYZ_LOGE("StartRealTimeASR RegAudioDataCb failed ret=%d", ret);
    AVScopePtr<AVASRChannel> old;
    nskyz::av::CXPLockGuard guard(m_asrLock);
    old = std::move(m_asr);
  }
  return ret;
}

int AVAudioCtrlImpl::StopRealTimeASR() {
  AVScopePtr<ICoreAudioLogic> logic;
  bool entered = false;
  int ret = 0;
  if (RoomAudioLogic(logic, entered)) {
    ret = logic->UnregAudioDataCb(kMicDataType, &AVAudioCtrlImpl::AudioMicDataCallback, 0);
  }
  AVScopePtr<AVASRChannel> old;
  nskyz::av::CXPLockGuard guard(m_asrLock);
  old = std::move(m_asr);
  return ret;
}

bool AVAudioCtrlImpl::FeedsRealTimeASR() {
  nskyz::av::CXPLockGuard guard(m_asrLock);
  return static_cast<bool>(m_asr);
}

int AVAudioCtrlImpl::AudioMicDataCallback(int type, char* data, int* length,
                                          CPYXODataInterface::audio_param* format,
                                          CPYXODataInterface::usr_data* user) {
  if (type != kMicDataType || !data || !length || *length <= 0 || !format || !user || !user->pUserData)
    return 0;
  auto* self = static_cast<AVAudioCtrlImpl*>(user->pUserData);
  AVScopePtr<AVASRChannel> channel;
  {
    nskyz::av::CXPLockGuard guard(self->m_asrLock);
    channel = self->m_asr;
  }
  if (!channel) return 0;
  CBIBuffer block;
  block.CopyFrom(reinterpret_cast<const unsigned char*>(data), static_cast<uint32_t>(*length));
  channel->SendAudioData(block, format->nSampleRate, format->nChannels);
  return 0;
}

}  // namespace av
}  // namespace nskyz
