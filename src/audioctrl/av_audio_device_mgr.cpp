#include "audioctrl/av_audio_device_mgr.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/adapter/main_schedule_ref.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/pyxo_audio_object.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kIdTextBytes = 24;
const AudioObjectPropertyAddress kDeviceListAddress = {kAudioSelectorDevices, kAudioScopeGlobal,
                                                       kAudioElementMain};
const AudioObjectPropertyAddress kDefaultAddresses[] = {
    {kAudioSelectorDefaultOutput, kAudioScopeGlobal, kAudioElementMain},
    {kAudioSelectorDefaultInput, kAudioScopeGlobal, kAudioElementMain}};

bool SameIds(const AVDeviceInfo& a, const AVDeviceInfo& b) { return a.id == b.id; }

bool Holds(const std::vector<AVDeviceInfo>& list, const AVDeviceInfo& device) {
  return std::any_of(list.begin(), list.end(), [&](const AVDeviceInfo& d) { return SameIds(d, device); });
}

}  // namespace

AVAudioDeviceMgr::AVAudioDeviceMgr() {
  m_speakers = Enumerate(kSpeaker);
  m_mics = Enumerate(kMic);
  m_defaultSpeaker = DefaultDevice(kSpeaker);
  m_defaultMic = DefaultDevice(kMic);
  m_listening =
      AudioObjectAddPropertyListener(kAudioObjectSystem, &kDeviceListAddress, OnPlatformChange, this) == 0;
  for (const AudioObjectPropertyAddress& address : kDefaultAddresses) {
    AudioObjectAddPropertyListener(kAudioObjectSystem, &address, OnPlatformChange, this);
  }
}

AVAudioDeviceMgr::~AVAudioDeviceMgr() {
  // Waits for a listener call still running; a change it queued finds this object unregistered.
  if (m_listening) {
    AudioObjectRemovePropertyListener(kAudioObjectSystem, &kDeviceListAddress, OnPlatformChange, this);
  }
  // Removing one that was never added changes nothing.
  for (const AudioObjectPropertyAddress& address : kDefaultAddresses) {
    AudioObjectRemovePropertyListener(kAudioObjectSystem, &address, OnPlatformChange, this);
  }
}

AudioObjectID AVAudioDeviceMgr::DefaultDevice(int ioType) {
  AudioObjectID id = kAudioObjectUnknown;
  const OSStatus status =
      ioType == kMic ? PyxoAudioObjectDefaultInputDevice(&id) : PyxoAudioObjectDefaultOutputDevice(&id);
  return status == 0 ? id : kAudioObjectUnknown;
}

std::vector<AVDeviceInfo> AVAudioDeviceMgr::Enumerate(int ioType) {
  std::vector<AVDeviceInfo> out;
  const int count =
      ioType == kMic ? PyxoAudioObjectInputDevicesNumber() : PyxoAudioObjectOutputDevicesNumber();
  for (int i = 0; i < count; ++i) {
    char name[kPyxoDeviceNameBytes] = {0};
    char id[kIdTextBytes] = {0};
    const OSStatus status =
        ioType == kMic ? PyxoAudioObjectInputDeviceDescription(i, name, sizeof(name), id, sizeof(id))
                       : PyxoAudioObjectOutputDeviceDescription(i, name, sizeof(name), id, sizeof(id));
    if (status != 0) continue;
    out.push_back({id, name});
  }
  return out;
}

int AVAudioDeviceMgr::GetDeviceCount(int ioType) {
  if (!util::IsOnMainThreadNow()) return 0;
  return static_cast<int>(ListOf(ioType).size());
}

int AVAudioDeviceMgr::GetDevicesList(int ioType, AVDeviceInfo** list, int n) {
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  if (!list) return AV_ERR_UNKNOWN;
  std::vector<AVDeviceInfo>& devices = ListOf(ioType);
  const int filled = std::min(n, static_cast<int>(devices.size()));
  for (int i = 0; i < filled; ++i) list[i] = &devices[static_cast<size_t>(i)];
  return 0;
}

int AVAudioDeviceMgr::GetCurrentDevice(int ioType, AVDeviceInfo& out) {
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  if (!util::IsAVCoreRoomMultiEntered()) return AV_ERR_ROOM_NOT_EXIST;
  out = AVDeviceInfo();
  const std::vector<AVDeviceInfo>& devices = ListOf(ioType);
  if (devices.empty()) return 0;
  // What the streams use: the unit's device (the chosen one once it is chosen), else the system's
  // default, which the unit opens when it has none; the first only when neither is listed.
  const std::string candidates[] = {std::to_string(InUse(ioType)), std::to_string(DefaultDevice(ioType))};
  for (const std::string& id : candidates) {
    for (const AVDeviceInfo& d : devices) {
      if (d.id == id) {
        out = d;
        return 0;
      }
    }
  }
  out = devices.front();
  return 0;
}

AudioObjectID AVAudioDeviceMgr::InUse(int ioType) {
  AudioUnitGenericImpl* unit = GetSharedAudioUnitGenericInstance();
  return ioType == kMic ? unit->GetRecordingAudioDeviceID() : unit->GetPlaybackAudioDeviceID();
}

int AVAudioDeviceMgr::SelectDevice(int ioType, const std::string& id) {
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  const std::vector<AVDeviceInfo>& devices = ListOf(ioType);
  if (id == kFirstDeviceId) {
    if (devices.empty()) return AV_ERR_DEVICE_NOT_EXIST;
    SelectionOf(ioType).clear();
    return Apply(ioType, kAudioObjectUnknown);
  }
  if (!Holds(devices, AVDeviceInfo{id, ""})) {
    KYZ_LOGE("SelectDevice: no device %s of direction %d", id.c_str(), ioType);
    return AV_ERR_INVALID_ARGUMENT;
  }
  SelectionOf(ioType) = id;
  return Apply(ioType, static_cast<AudioObjectID>(std::strtoul(id.c_str(), nullptr, 10)));
}

int AVAudioDeviceMgr::Apply(int ioType, AudioObjectID device) {
  // The engine's streams move to the device now (or open on it when they start).
  if (GetSharedAudioUnitGenericInstance()->UseChosenDevice(ioType == kMic, device) == 0) return 0;
  KYZ_LOGE("SelectDevice: direction %d could not open device %u", ioType, device);
  return AV_ERR_DEVICE_NOT_EXIST;
}

std::string AVAudioDeviceMgr::SelectedId(int ioType) { return SelectionOf(ioType); }

void AVAudioDeviceMgr::SetDeviceDetectNotify(DetectNotify callback, void* userData) {
  m_notify = callback;
  m_notifyUser = callback ? userData : nullptr;
}

OSStatus AVAudioDeviceMgr::OnPlatformChange(AudioObjectID object, uint32_t count,
                                            const AudioObjectPropertyAddress* addresses, void* context) {
  (void)object;
  (void)count;
  (void)addresses;
  auto* self = static_cast<AVAudioDeviceMgr*>(context);
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (schedule) {
    schedule->PostTask(
        self, self->MakeAsynCall<tag_ac_AVAudioDeviceMgrOnDeviceListChanged>(self, "OnDeviceListChanged"));
  }
  return 0;
}

void AVAudioDeviceMgr::OnDeviceListChanged() {
  for (int ioType : {static_cast<int>(kSpeaker), static_cast<int>(kMic)}) {
    std::vector<AVDeviceInfo> now = Enumerate(ioType);
    std::vector<AVDeviceInfo>& before = ListOf(ioType);
    std::vector<DetectedDeviceInfo> changes;
    for (const AVDeviceInfo& d : now) {
      if (!Holds(before, d)) changes.push_back({static_cast<uint32_t>(ioType), d.id, d.name, false, 0});
    }
    for (const AVDeviceInfo& d : before) {
      if (!Holds(now, d)) {
        changes.push_back({static_cast<uint32_t>(ioType), d.id, d.name, d.id == SelectionOf(ioType), 1});
        if (d.id == SelectionOf(ioType)) SelectionOf(ioType).clear();
      }
    }
    before = std::move(now);
    // The new default is told once it is listed; the device in use while none is selected.
    const AudioObjectID current = DefaultDevice(ioType);
    if (current != DefaultOf(ioType)) {
      DefaultOf(ioType) = current;
      const std::string id = std::to_string(current);
      for (const AVDeviceInfo& d : before) {
        if (d.id != id) continue;
        const std::string& selected = SelectionOf(ioType);
        changes.push_back(
            {static_cast<uint32_t>(ioType), d.id, d.name, selected.empty() || selected == d.id, 2});
      }
    }
    for (const DetectedDeviceInfo& change : changes) {
      if (m_notify) m_notify(change, m_notifyUser);
    }
  }
}

}  // namespace av
}  // namespace nskyz
