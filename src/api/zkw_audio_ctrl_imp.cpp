/*
 * Carries the host's audio control calls to the audio proxy, the room and the device manager, and
 * turns what they report back into JSON host events. Member and device ids pass CheckHostTexts
 * before use, and an id that is too long ends the call there. OnInit registers this object with
 * the device manager as the receiver of detection callbacks; OnUinit and the destructor take that
 * registration back. Device queries hand the host pointers into stored records, not copies, so the
 * records' lifetime matters to the caller.
 */
#include "api/zkw_audio_ctrl_imp.h"
#include "api/host_text.h"

#include <vector>

#include "api/av_audio_ctrl_host_proxy.h"
#include "api/av_speaking_volume_tracker.h"
#include "api/zkw_host_events.h"
#include "context/av_context_proxy.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"

using nskyz::av::AVAudioCtrlHostProxy;
using nskyz::av::AVContextProxy;
using nskyz::av::AVDeviceInfo;
using nskyz::av::AVDeviceMgr;
using nskyz::av::AVRoomProxy;
using nskyz::av::CheckHostTexts;
using nskyz::av::HostText;
namespace avjson = nskyz::av::Json;

namespace {
// Highest device type accepted, and the microphone row of kDetectEvents; type 0 is the speaker
// row.
constexpr uint32_t kMicDevice = 1;
constexpr uint32_t kDeviceChanges = 3;
// Event per detected-device type and change (added, removed, default changed).
constexpr int kDetectEvents[2][kDeviceChanges] = {
    {IZKW_EVENTID_NEW_SPEAKER_DEVICE, IZKW_EVENTID_LOST_SPEAKER_DEVICE, IZKW_EVENTID_DEFAULT_SPEAKER_CHANGED},
    {IZKW_EVENTID_NEW_MIC_DEVICE, IZKW_EVENTID_LOST_MIC_DEVICE, IZKW_EVENTID_DEFAULT_MIC_CHANGED},
};

AVContextProxy* Facade() { return AVContextProxy::CreateInstance(); }
AVAudioCtrlHostProxy* Audio() { return AVAudioCtrlHostProxy::GetInstance(); }
AVRoomProxy* Room() { return Facade()->GetRoom(); }

// Facade() is called for its effect alone, so that the facade is created before the context is
// asked for. The result can be null while there is no context, which is why the callers test it.
AVDeviceMgr* DeviceMgr() {
  Facade();
  nskyz::av::AVCoreContext* context = AVContextProxy::GetContext();
  return context ? context->GetAVAudioDeviceMgr() : nullptr;
}

// Keeps a null argument away from the std::string constructor, where a null pointer is undefined
// behaviour. CheckHostTexts lets null through, so the methods that pass a std::string still need
// this after the check.
std::string TextOf(const char* text) { return text ? text : ""; }

// A literal lives as long as the program, so a device record that points here stays readable after
// the call that filled it.
const char* const kEmptyText = "";

// Receives the answer to CheckDeviceMuteState. Without a host delegate it returns before any JSON
// is built.
void s_HBNCheckMuteState(bool muteSwitchIsOn) {
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload(::Json::objectValue);
  payload["muteSwitchIsOn"] = muteSwitchIsOn;
  nskyz::av::DeliverHostEvent(IZKW_EVENTID_MUTE_SWITCH_STATE, nskyz::av::WriteHostJsonCompact(payload));
}

// Receives the tracker's JSON and forwards the text as it is, without parsing or rebuilding it.
void s_HBNUserVolumesChangeCallback(const char* json) {
  nskyz::av::DeliverHostEvent(IZKW_EVENTID_USER_VOLUMES, json ? json : "");
}

}  // namespace

// Clears the registration that holds this object's address, in case OnUinit did not run. It asks
// GetContext directly instead of using DeviceMgr(), so destruction does not call CreateInstance on
// the facade.
ZKWAudioCtrlImp::~ZKWAudioCtrlImp() {
  if (AVContextProxy::GetContext()) {
    if (AVDeviceMgr* mgr = AVContextProxy::GetContext()->GetAVAudioDeviceMgr()) {
      mgr->SetDeviceDetectNotify(nullptr, nullptr);
    }
  }
}

// Hands over this as the user data, so the object must stay alive until the registration is
// cleared. With no device manager nothing is registered, and no detection events follow.
void ZKWAudioCtrlImp::OnInit() {
  if (AVDeviceMgr* mgr = DeviceMgr())
    mgr->SetDeviceDetectNotify(&ZKWAudioCtrlImp::OnDeviveDetectNotify, this);
}

void ZKWAudioCtrlImp::OnUinit() {
  // The facade's stop ends the tracking; it lives beside this object.
  nskyz::av::AVSpeakingVolumeTracker::GetInstance()->StopTrackingVolume();
  if (AVDeviceMgr* mgr = DeviceMgr()) mgr->SetDeviceDetectNotify(nullptr, nullptr);
}

// Static because the manager takes a plain function pointer; the user data set in OnInit brings
// the object back. Null user data is what a cleared registration leaves, and it is ignored.
void ZKWAudioCtrlImp::OnDeviveDetectNotify(const nskyz::av::DetectedDeviceInfo& info, void* userData) {
  if (userData) static_cast<ZKWAudioCtrlImp*>(userData)->OnDeviceDetected(info);
}

void ZKWAudioCtrlImp::OnDeviceDetected(const nskyz::av::DetectedDeviceInfo& info) {
  // Guards the table lookup below, which has two rows and three columns: type 2 or change 3 would
  // read past it. Such reports are dropped without an event.
  if (info.type > kMicDevice || info.change >= kDeviceChanges) return;
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload(::Json::objectValue);
  payload["result"] = 0;
  payload["error_info"] = "";
  // True for an added device alone. A removed device and a changed default both give false, and
  // the host tells those two apart by the event id.
  payload["isNewDevice"] = info.change == 0;
  payload["isUsedDevice"] = info.inUse;
  payload["deviceID"] = info.id;
  payload["deviceName"] = info.name;
  // Type 1 with change 0, for example, picks IZKW_EVENTID_NEW_MIC_DEVICE, and type 0 with change 2
  // picks IZKW_EVENTID_DEFAULT_SPEAKER_CHANGED.
  nskyz::av::DeliverHostEvent(kDetectEvents[info.type][info.change],
                              nskyz::av::WriteHostJsonCompact(payload));
}

// Switches the capture device and the sending together. Both calls are made even when the first
// fails, and a capture failure hides a send failure: results 5 and 7 give 5, results 0 and 7 give
// 7. Nothing is rolled back, so after an error one half may have switched.
int ZKWAudioCtrlImp::EnableMic(bool enable) {
  const int capture = EnableAudioCaptureDevice(enable);
  const int send = EnableAudioSend(enable);
  return capture != 0 ? capture : send;
}

// Answers 1 when the capture device is on and sending is on too, else 0. Sending is not queried
// when the device is off.
int ZKWAudioCtrlImp::GetMicState() { return IsAudioCaptureDeviceEnabled() ? IsAudioSendEnabled() : 0; }

// The playing counterpart of EnableMic, with the same rule: both halves are attempted and the play
// device's error comes first.
int ZKWAudioCtrlImp::EnableSpeaker(bool enable) {
  const int play = EnableAudioPlayDevice(enable);
  const int recv = EnableAudioRecv(enable);
  return play != 0 ? play : recv;
}

int ZKWAudioCtrlImp::GetSpeakerState() { return IsAudioPlayDeviceEnabled() ? IsAudioRecvEnabled() : 0; }

int ZKWAudioCtrlImp::EnableAudioCaptureDevice(bool enable) {
  return Audio()->EnableAudioCaptureDevice(enable);
}
int ZKWAudioCtrlImp::EnableAudioPlayDevice(bool enable) { return Audio()->EnableAudioPlayDevice(enable); }
bool ZKWAudioCtrlImp::IsAudioCaptureDeviceEnabled() { return Audio()->IsAudioCaptureDeviceEnabled(); }
bool ZKWAudioCtrlImp::IsAudioPlayDeviceEnabled() { return Audio()->IsAudioPlayDeviceEnabled(); }
int ZKWAudioCtrlImp::EnableAudioSend(bool enable) { return Audio()->EnableAudioSend(enable); }
int ZKWAudioCtrlImp::EnableAudioRecv(bool enable) { return Audio()->EnableAudioRecv(enable); }
bool ZKWAudioCtrlImp::IsAudioSendEnabled() { return Audio()->IsAudioSendEnabled(); }
bool ZKWAudioCtrlImp::IsAudioRecvEnabled() { return Audio()->IsAudioRecvEnabled(); }
int ZKWAudioCtrlImp::GetMicLevel() { return Audio()->GetMicDynamicVolume(); }
// The cast wraps a negative volume: with a 32-bit int, -1 arrives as 4294967295.
int ZKWAudioCtrlImp::SetMicVolume(int volume) { return Audio()->SetMicVolume(static_cast<unsigned>(volume)); }
int ZKWAudioCtrlImp::GetMicVolume() { return Audio()->GetMicVolume(); }
int ZKWAudioCtrlImp::GetSpeakerLevel() { return Audio()->GetSpeakerDynamicVolume(); }
int ZKWAudioCtrlImp::SetSpeakerVolume(int volume) {
  return Audio()->SetSpeakerVolume(static_cast<unsigned>(volume));
}
int ZKWAudioCtrlImp::GetSpeakerVolume() { return Audio()->GetSpeakerVolume(); }
// A text over the limit returns 1004 from the check, and the volume is left as it was.
int ZKWAudioCtrlImp::SetSpeakerVolumeByOpenID(const char* openId, int volume) {
  if (const int ret = CheckHostTexts("SetSpeakerVolumeByOpenID", {{"openId", openId, HostText::kId}}))
    return ret;
  return Audio()->SetSpeakerVolumeByOpenID(TextOf(openId), volume);
}
int ZKWAudioCtrlImp::GetSpeakerVolumeByOpenID(const char* openId) {
  if (const int ret = CheckHostTexts("GetSpeakerVolumeByOpenID", {{"openId", openId, HostText::kId}}))
    return ret;
  return Audio()->GetSpeakerVolumeByOpenID(TextOf(openId));
}

// Fills the host's array with pointers into the device manager's own records. Nothing is copied,
// so the texts are readable only as long as the manager keeps those records unchanged.
int ZKWAudioCtrlImp::GetDeviceList(int direction, ZKWAudioDeviceInfo* devices, int count) {
  AVDeviceMgr* mgr = DeviceMgr();
  if (!mgr) return 0;
  // One slot is kept even for a count of zero or less, so data() points at real storage; the
  // manager still receives the original count. The null fill marks where the filled records end.
  std::vector<AVDeviceInfo*> records(count > 0 ? static_cast<size_t>(count) : 1, nullptr);
  const int ret = mgr->GetDevicesList(direction, records.data(), count);
  if (ret != 0 || count < 1 || !devices) return ret;
  // Only the records the manager filled: it stops at its own device count.
  for (int i = 0; i < count && records[i]; ++i) {
    // With a count of 4 and two devices, records[2] is null and ends the loop, so devices[2] and
    // devices[3] keep what the host had in them.
    devices[i].pDeviceID = records[i]->id.c_str();
    devices[i].pDeviceName = records[i]->name.c_str();
  }
  return ret;
}

// Answers through a cache in this object. The returned pointers hold until the next query for the
// same direction rewrites that cache, or until the object is destroyed.
int ZKWAudioCtrlImp::GetCurrentDevice(int direction, ZKWAudioDeviceInfo& device) {
  // Set before anything can fail, so the host finds valid pointers in the record on the error
  // returns too.
  device.pDeviceID = kEmptyText;
  device.pDeviceName = kEmptyText;
  AVDeviceMgr* mgr = DeviceMgr();
  if (!mgr) return nskyz::av::AV_ERR_CONTEXT_NOT_START;
  // One cache per direction, so asking for the speaker does not disturb the pointers given out for
  // the microphone. Any direction other than kMic uses the speaker cache.
  AVDeviceInfo& cache = direction == AVDeviceMgr::kMic ? m_micCache : m_speakerCache;
  const int ret = mgr->GetCurrentDevice(direction, cache);
  if (ret != 0) return ret;
  device.pDeviceID = cache.id.c_str();
  device.pDeviceName = cache.name.c_str();
  return 0;
}

int ZKWAudioCtrlImp::GetMicListCount() { return Audio()->GetMicListCount(); }
int ZKWAudioCtrlImp::GetMicList(ZKWAudioDeviceInfo* devices, int count) {
  return GetDeviceList(AVDeviceMgr::kMic, devices, count);
}
int ZKWAudioCtrlImp::GetCurrentMic(ZKWAudioDeviceInfo& device) {
  return GetCurrentDevice(AVDeviceMgr::kMic, device);
}
// The check comes before the log line, so the id written to the log is bounded. Null is replaced
// for the log, since %s must not get a null pointer, while the audio control receives the pointer
// as given.
int ZKWAudioCtrlImp::SelectMic(const char* deviceId) {
  if (const int ret = CheckHostTexts("SelectMic", {{"deviceId", deviceId, HostText::kId}})) return ret;
  KYZ_LOGI("[API]micid=%s", deviceId ? deviceId : "");
  return Audio()->SelectMic(deviceId);
}
int ZKWAudioCtrlImp::GetSpeakerListCount() { return Audio()->GetSpeakerListCount(); }
int ZKWAudioCtrlImp::GetSpeakerList(ZKWAudioDeviceInfo* devices, int count) {
  return GetDeviceList(AVDeviceMgr::kSpeaker, devices, count);
}
int ZKWAudioCtrlImp::GetCurrentSpeaker(ZKWAudioDeviceInfo& device) {
  return GetCurrentDevice(AVDeviceMgr::kSpeaker, device);
}
int ZKWAudioCtrlImp::SelectSpeaker(const char* deviceId) {
  if (const int ret = CheckHostTexts("SelectSpeaker", {{"deviceId", deviceId, HostText::kId}})) return ret;
  KYZ_LOGI("[API]speakid=%s", deviceId ? deviceId : "");
  return Audio()->SelectSpeaker(deviceId);
}

int ZKWAudioCtrlImp::EnableLoopBack(bool enable) { return Audio()->EnableLoopBack(enable); }
int ZKWAudioCtrlImp::EnableMixSystemAudioToSend(bool enable) {
  return Audio()->EnableMixSystemAudioToSend(enable);
}
// The black list belongs to the room, not to the audio proxy, so this and the spatializer list
// methods go through Room().
int ZKWAudioCtrlImp::AddAudioBlackList(const char* openId) {
  if (const int ret = CheckHostTexts("AddAudioBlackList", {{"openId", openId, HostText::kId}})) return ret;
  return Room()->AddAudioBlackList(TextOf(openId));
}
int ZKWAudioCtrlImp::RemoveAudioBlackList(const char* openId) {
  if (const int ret = CheckHostTexts("RemoveAudioBlackList", {{"openId", openId, HostText::kId}})) return ret;
  return Room()->RemoveAudioBlackList(TextOf(openId));
}
// A bool cannot carry the error code, so an id that is too long reads as not listed; the log line
// from the check is the only sign of the difference.
bool ZKWAudioCtrlImp::IsOpenIdInAudioBlackList(const char* openId) {
  if (CheckHostTexts("IsOpenIdInAudioBlackList", {{"openId", openId, HostText::kId}}) != 0) return false;
  return Room()->IsOpenIdInAudioBlackList(TextOf(openId));
}
int ZKWAudioCtrlImp::GetSendStreamLevel() { return Audio()->GetDynamicVolumeById(""); }
int ZKWAudioCtrlImp::GetRecvStreamLevel(const char* openId) {
  if (const int ret = CheckHostTexts("GetRecvStreamLevel", {{"openId", openId, HostText::kId}})) return ret;
  return Audio()->GetDynamicVolumeById(openId ? openId : "");
}
int ZKWAudioCtrlImp::InitSpatializer(const char* modelPath) { return Audio()->InitSpatializer(modelPath); }
int ZKWAudioCtrlImp::EnableSpatializer(bool enable, bool applyTeam) {
  return Audio()->EnableSpatializer(enable, applyTeam);
}
bool ZKWAudioCtrlImp::IsEnableSpatializer() { return Audio()->IsEnableSpatializer(); }
int ZKWAudioCtrlImp::SetAudioMixCount(int count) { return Audio()->SetAudioMixCount(count); }
int ZKWAudioCtrlImp::AddSameTeamSpatializer(const char* openId) {
  if (const int ret = CheckHostTexts("AddSameTeamSpatializer", {{"openId", openId, HostText::kId}}))
    return ret;
  return Room()->AddSameTeamSpatializer(TextOf(openId));
}
int ZKWAudioCtrlImp::RemoveSameTeamSpatializer(const char* openId) {
  if (const int ret = CheckHostTexts("RemoveSameTeamSpatializer", {{"openId", openId, HostText::kId}}))
    return ret;
  return Room()->RemoveSameTeamSpatializer(TextOf(openId));
}
int ZKWAudioCtrlImp::AddSpatializerBlacklist(const char* openId) {
  if (const int ret = CheckHostTexts("AddSpatializerBlacklist", {{"openId", openId, HostText::kId}}))
    return ret;
  return Room()->AddSpatializerBlacklist(TextOf(openId));
}
int ZKWAudioCtrlImp::RemoveSpatializerBlacklist(const char* openId) {
  if (const int ret = CheckHostTexts("RemoveSpatializerBlacklist", {{"openId", openId, HostText::kId}}))
    return ret;
  return Room()->RemoveSpatializerBlacklist(TextOf(openId));
}
int ZKWAudioCtrlImp::ClearSpatializerBlacklist() { return Room()->ClearSpatializerBlacklist(); }
// The return value covers the request alone. The switch state itself arrives in
// s_HBNCheckMuteState and reaches the host as an event.
int ZKWAudioCtrlImp::CheckDeviceMuteState() { return Audio()->CheckDeviceMuteState(&s_HBNCheckMuteState); }

// The tracker is a shared singleton, not part of this object, so tracking runs on until
// StopTrackingVolume or OnUinit ends it.
int ZKWAudioCtrlImp::TrackingVolume(float interval) {
  return nskyz::av::AVSpeakingVolumeTracker::GetInstance()->TrackingVolume(interval,
                                                                           &s_HBNUserVolumesChangeCallback);
}

int ZKWAudioCtrlImp::StopTrackingVolume() {
  return nskyz::av::AVSpeakingVolumeTracker::GetInstance()->StopTrackingVolume();
}

int ZKWAudioCtrlImp::EnableAccompanyPlay(bool enable) { return Audio()->EnableAccompanyPlay(enable); }
int ZKWAudioCtrlImp::EnableAccompanyLoopBack(bool enable) { return Audio()->EnableAccompanyLoopBack(enable); }

// A free function that needs no ZKWAudioCtrlImp, so it calls Facade() itself before using the
// audio proxy.
extern "C" int ZKWSetAudioDataCallback(AUDIO_DATA_TYPE type, KYZAudioDataCallback callback, void* userData) {
  Facade();
  return AVAudioCtrlHostProxy::GetInstance()->SetAudioDataCallback(type, callback, userData);
}
