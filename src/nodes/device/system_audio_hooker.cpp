#include "nodes/device/system_audio_hooker.h"

#include <cstring>
#include <vector>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "foundation/log/log_every.h"
#include "nodes/device/aud_dev_base.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/device/device_list.h"
#include "nodes/device/mac_noticifation_manager.h"
#include "nodes/pyxo_audio_object.h"

namespace {

constexpr int kFailed = -5;
constexpr CPYXODataInterface::audio_param kLoopbackFormat = {SystemAudioHooker::kRate,
                                                             SystemAudioHooker::kChannels, 16};
constexpr uint32_t kFailureLogEvery = 100;
nskyz::av::LogEvery g_clampLog(kFailureLogEvery);

PX::ISystemAudioHooker* SharedHooker() { return SystemAudioHooker::GetInstance(); }

// The engine status finds the loopback as soon as the device layer is linked in.
const bool g_bRegistered = (PX::ISystemAudioHooker::RegisterInstance(&SharedHooker), true);

AudioStreamBasicDescription LoopbackAsbd() {
  AudioStreamBasicDescription f{};
  f.sampleRate = SystemAudioHooker::kRate;
  f.formatId = kAudioFormatLinearPCM;
  f.formatFlags = kAudioFormatFlagsInt16Packed;
  f.bytesPerPacket = 4;
  f.framesPerPacket = 1;
  f.bytesPerFrame = 4;
  f.channelsPerFrame = SystemAudioHooker::kChannels;
  f.bitsPerChannel = 16;
  return f;
}

PX::CPYXODataObserver* Observer() { return PX::CPYXODataObserver::GetDataObServerInstance(); }

}  // namespace

SystemAudioHooker* SystemAudioHooker::GetInstance() {
  static SystemAudioHooker* instance = [] {
    (void)g_bRegistered;
    return new SystemAudioHooker();  // lives as long as the process
  }();
  return instance;
}

SystemAudioHooker::SystemAudioHooker() { MacNoticifationManager::getInstance()->addTerminateObserver(); }

SystemAudioHooker::~SystemAudioHooker() { StopVirtualDeviceLoopBack(); }

bool SystemAudioHooker::SelectVirtualDevice() {
  const int count = PyxoAudioObjectOutputDevicesNumber();
  if (count < 1) return false;
  std::vector<AudioObjectID> ids(static_cast<size_t>(count), kAudioObjectUnknown);
  const OSStatus st = PyxoAudioObjectDeviceIDs(kAudioScopeOutput, ids.data(), count);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "getVirturalDevice -- PyxoAudioObjectOutputDeviceIDs failed %d\n", st);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (ids[i] == kAudioObjectUnknown) continue;
    char name[kNameBytes] = {0};
    const OSStatus named = PyxoAudioObjectOutputDeviceName(ids[i], name, kNameBytes);
    if (named != 0) {
      PYXO_LOG(PYXO_LOG_WARNING,
               "getVirturalDevice -- %d:PyxoAudioObjectOutputDeviceName failed error code:%d\n", i, named);
      continue;
    }
    PYXO_LOG(PYXO_LOG_INFO, "getVirturalDevice -- %d:%s \n", i, name);
    if (strcmp(name, kVirtualDeviceName) == 0) {
      PX::CSysAutoLock hold(&m_oLock);
      m_nVirtualDevice = ids[i];
      m_sVirtualName = name;
      return true;
    }
  }
  return false;
}

int SystemAudioHooker::StartVirturalDeviceLoopBack() {
  PX::CSysAutoLock hold(&m_oLock);
  if (m_bRunning) {
    PYXO_LOG(PYXO_LOG_INFO, "[SystemAudioHooker] the loopback runs already\n");
    return 0;
  }
  if (!SelectVirtualDevice()) return kFailed;
  const int created = CreateAudioUnit();
  if (created != 0) {
    DestoryAudioUnit();
    return created;
  }
  {
    PX::CSysAutoLock rings(&m_oRingLock);
    if (!m_pPlayRing) m_pPlayRing.reset(new PX::RingBuffer(kRingBytes, 0));
    if (!m_pSendRing) m_pSendRing.reset(new PX::RingBuffer(kRingBytes, 0));
    // One silent frame each: a pop needs more than a frame, so the first comes once real audio follows.
    static const unsigned char kSilence[kFrameBytes] = {0};
    for (PX::RingBuffer* ring : {m_pPlayRing.get(), m_pSendRing.get()}) {
      ring->Clear();
      ring->Push(kSilence, kFrameBytes, 0);
    }
  }
  const OSStatus st = AudioOutputUnitStart(m_oUnit);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING,
             "[AUGeneric] StartRecording -- AudioOutputUnitStart m_oRecordingAU Failed, %d.\n", st);
    StopVirtualDeviceLoopBack();
    return kFailed;
  }
  m_bRunning = true;
  if (PX::CPYXODataObserver* observer = Observer()) {
    observer->reg(PX::eSrcSyncMixtoPlay, &AudioDataCbForSrcMixToPlay, this, 1.0f, 0);
    observer->reg(PX::eSyncMixtosend, &AudioDataCbForSrcMixToSend, this, 1.0f, 0);
  }
  return 0;
}

int SystemAudioHooker::CreateAudioUnit() {
  if (m_sVirtualName.empty()) return -2;
  const AudioComponentDescription desc = {kAudioUnitTypeOutput, kAudioUnitSubTypeHALOutput,
                                          kAudioUnitManufacturerApple, 0, 0};
  AudioComponent component = AudioComponentFindNext(nullptr, &desc);
  const OSStatus made = AudioComponentInstanceNew(component, &m_oUnit);
  if (made != 0) {
    PYXO_LOG(PYXO_LOG_WARNING,
             "[AUGeneric] CreateInstance -- AudioComponentInstanceNew systemAudioHooker failed, %d.\n", made);
    m_oUnit = nullptr;
    return kFailed;
  }
  if (EnableVirtualDevice(true) != 0) return kFailed;
  const uint32_t on = 1, off = 0;
  if (AudioUnitSetProperty(m_oUnit, kAudioUnitPropertyEnableIO, kAudioUnitScopeInput, kAudioUnitBusInput, &on,
                           sizeof on) != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] AudioUnitSetProperty enableIO  %s failed", "input");
    return 5;
  }
  if (AudioUnitSetProperty(m_oUnit, kAudioUnitPropertyEnableIO, kAudioUnitScopeOutput, kAudioUnitBusOutput,
                           &off, sizeof off) != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] AudioUnitSetProperty enableIO  %s failed", "output");
    return 5;
  }
  if (SetVirtualDevice() != 0) return kFailed;
  const AURenderCallbackStruct input = {&SystemAudioHooker::RecordingHandler, this};
  OSStatus st = AudioUnitSetProperty(m_oUnit, kAudioUnitPropertySetInputCallback, kAudioUnitScopeGlobal,
                                     kAudioUnitBusInput, &input, sizeof input);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] Could not set input callback, %d.\n", st);
    return kFailed;
  }
  const AURenderCallbackStruct render = {&SystemAudioHooker::PlayoutHandler, this};
  st = AudioUnitSetProperty(m_oUnit, kAudioUnitPropertySetRenderCallback, kAudioUnitScopeInput,
                            kAudioUnitBusOutput, &render, sizeof render);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] Could not set output callback, %d.\n", st);
    return kFailed;
  }
  const AudioStreamBasicDescription asbd = LoopbackAsbd();
  st = AudioUnitSetProperty(m_oUnit, kAudioUnitPropertyStreamFormat, kAudioUnitScopeOutput,
                            kAudioUnitBusInput, &asbd, sizeof asbd);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] Could not set ASBD for virtual input source, %d.\n", st);
    return kFailed;
  }
  st = AudioUnitSetProperty(m_oUnit, kAudioUnitPropertyStreamFormat, kAudioUnitScopeInput,
                            kAudioUnitBusOutput, &asbd, sizeof asbd);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] Could not set ASBD for virtual output source, %d.\n", st);
    return kFailed;
  }
  st = AudioUnitInitialize(m_oUnit);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] AudioUnitInitialize systemAudioHooker Failed, errorcode = %d\n",
             st);
    return kFailed;
  }
  return 0;
}

int SystemAudioHooker::SetVirtualDevice() {
  const AudioObjectID virt = m_nVirtualDevice;
  AudioObjectID current = kAudioObjectUnknown;
  // The virtual device itself is never the one to restore: the user's device would be lost.
  if (PyxoAudioObjectDefaultOutputDevice(&current) == 0 && current != virt) m_nSavedOutput = current;
  OSStatus st = AudioUnitSetProperty(m_oUnit, kAudioUnitPropertyCurrentDevice, kAudioUnitScopeGlobal,
                                     kAudioUnitBusInput, &virt, sizeof virt);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] AudioUnitSetProperty set CurrentDevice failed");
    return kFailed;
  }
  AudioObjectID target = virt;
  st = PyxoAudioObjectSetDefaultOutputDevice(&target);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "AudioObjectSetPropertyData set DefaultOutputDevice failed errcode %d", st);
    return kFailed;
  }
  AudioObjectID now = kAudioObjectUnknown;
  if (PyxoAudioObjectDefaultOutputDevice(&now) != 0 || now != virt) {
    st = PyxoAudioObjectSetDefaultOutputDevice(&target);
    if (st != 0) {
      PYXO_LOG(PYXO_LOG_WARNING, "AudioObjectSetPropertyData set DefaultOutputDevice failed errcode %d", st);
      return kFailed;
    }
  }
  return 0;
}

int SystemAudioHooker::EnableVirtualDevice(bool on) {
  const AudioObjectID virt = m_nVirtualDevice;
  const double value = on ? 1.0 : 0.0;
  const double pair[2] = {value, value};
  const AudioObjectPropertyAddress rate = {kAudioSelectorNominalRate, kAudioScopeGlobal, kAudioElementMain};
  const OSStatus st = AudioObjectSetPropertyData(virt, &rate, 0, nullptr, sizeof pair, pair);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "AudioObjectSetPropertyData Failed");
    return kFailed;
  }
  if (!on) return 0;
  const AudioObjectPropertyAddress mute = {kAudioSelectorMute, kAudioScopeOutput, kAudioElementMain};
  bool settable = false;
  if (AudioHardwareServiceHasProperty(virt, &mute) &&
      AudioHardwareServiceIsPropertySettable(virt, &mute, &settable) == 0 && settable) {
    const uint32_t unmuted = 0;
    AudioHardwareServiceSetPropertyData(virt, &mute, 0, nullptr, sizeof unmuted, &unmuted);
  }
  return 0;
}

int SystemAudioHooker::StopVirtualDeviceLoopBack() {
  PX::CSysAutoLock hold(&m_oLock);
  if (m_bRunning) {
    if (PX::CPYXODataObserver* observer = Observer()) {
      observer->unreg(PX::eSrcSyncMixtoPlay, &AudioDataCbForSrcMixToPlay, 0);
      observer->unreg(PX::eSyncMixtosend, &AudioDataCbForSrcMixToSend, 0);
    }
  }
  if (m_oUnit) {
    AudioOutputUnitStop(m_oUnit);
    DestoryAudioUnit();
  }
  m_bRunning = false;
  PX::CSysAutoLock rings(&m_oRingLock);
  m_pPlayRing.reset();
  m_pSendRing.reset();
  return 0;
}

int SystemAudioHooker::DestoryAudioUnit() {
  OSStatus st = 0;
  if (m_oUnit) st = AudioComponentInstanceDispose(m_oUnit);
  m_oUnit = nullptr;
  if (m_nVirtualDevice != kAudioObjectUnknown) st = EnableVirtualDevice(false);
  AudioObjectID saved = m_nSavedOutput;
  if (saved != kAudioObjectUnknown) st = PyxoAudioObjectSetDefaultOutputDevice(&saved);
  m_nVirtualDevice = 0;
  m_nSavedOutput = 0;
  m_bRunning = false;
  return st;
}

int SystemAudioHooker::HandleDefaultDeviceChange() {
  PX::CSysAutoLock hold(&m_oLock);
  if (!m_oUnit) return 0;
  return SetVirtualDevice();
}

void SystemAudioHooker::HandleDeviceChange(uint32_t ids[2], bool gone[2]) {
  PX::CSysAutoLock hold(&m_oLock);
  AudioUnitGenericImpl* unit = GetSharedAudioUnitGenericInstance();
  ids[0] = unit->GetPlaybackAudioDeviceID();
  ids[1] = unit->GetRecordingAudioDeviceID();
  const AudioObjectID virt = m_nVirtualDevice;
  for (int direction = 0; direction < 2; ++direction) {
    const bool output = direction == 0;
    std::vector<AudioObjectID> list;
    if (ListAudioDevices(output ? kAudioScopeOutput : kAudioScopeInput, &list) != 0) return;
    if (!gone[direction] || list.empty()) continue;
    // The system's default of the direction takes over, as the sound server moves its own streams;
    // the first listed device where the default is not there to take.
    AudioObjectID fallback = kAudioObjectUnknown;
    if ((output ? PyxoAudioObjectDefaultOutputDevice(&fallback)
                : PyxoAudioObjectDefaultInputDevice(&fallback)) != 0 ||
        (m_bRunning && fallback == virt) || !ContainsDevice(list, fallback))
      fallback = kAudioObjectUnknown;
    AudioObjectID replacement = fallback;
    for (AudioObjectID id : list) {
      if (replacement != kAudioObjectUnknown) break;
      if (m_bRunning && id == virt) continue;
      replacement = id;
    }
    if (replacement == kAudioObjectUnknown) continue;
    ids[direction] = replacement;
    if (output) m_nSavedOutput = replacement;
    char name[kNameBytes] = {0};
    if (output) {
      PyxoAudioObjectOutputDeviceName(replacement, name, kNameBytes);
    } else {
      PyxoAudioObjectInputDeviceName(replacement, name, kNameBytes);
    }
    PYXO_LOG(PYXO_LOG_INFO, "HandleDeviceChange GetDeviceName type:%s -- %s \n", output ? "output" : "input",
             name);
  }
}

void SystemAudioHooker::SetCurrentOutPutDevice(uint32_t id) { m_nSavedOutput = id; }

// ---- Frames ----

OSStatus SystemAudioHooker::RecordingHandler(void* /*context*/, AudioUnitRenderActionFlags* flags,
                                             const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                                             AudioBufferList* /*data*/) {
  return GetInstance()->RecordingHandlerImp(flags, timeStamp, bus, frames);
}

OSStatus SystemAudioHooker::PlayoutHandler(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                           uint32_t, uint32_t, AudioBufferList*) {
  return 0;
}

OSStatus SystemAudioHooker::RecordingHandlerImp(AudioUnitRenderActionFlags* flags,
                                                const AudioTimeStamp* timeStamp, uint32_t bus,
                                                uint32_t frames) {
  if (m_oLock.TryAcquire() != 0) return 0;
  if (m_bRunning) {
    // The render buffer bounds one callback.
    const uint32_t maxFrames = kRenderBytes / 4;
    if (frames > maxFrames) {
      if (g_clampLog.Due())
        PYXO_LOG(PYXO_LOG_WARNING, "[SystemAudioHooker] %u frames cut to %u\n", frames, maxFrames);
      RecordiOSAudioDeviceError(AudioUnitGenericImpl::kErrRecordingCallback);
      frames = maxFrames;
    }
    const uint32_t bytes = frames * 4;
    AudioBufferList list;
    list.bufferCount = 1;
    list.buffers[0] = {kChannels, bytes, m_aRender};
    if (AudioUnitRender(m_oUnit, flags, timeStamp, bus, frames, &list) == 0) {
      PX::CSysAutoLock rings(&m_oRingLock);
      if (m_pPlayRing) m_pPlayRing->Push(m_aRender, static_cast<int>(bytes), 0);
      if (m_pSendRing) m_pSendRing->Push(m_aRender, static_cast<int>(bytes), 0);
    }
  }
  m_oLock.Release();
  return 0;
}

int SystemAudioHooker::PopFrame(PX::RingBuffer* ring, char* data, int* size,
                                CPYXODataInterface::audio_param* format) {
  if (format) *format = kLoopbackFormat;
  if (!size) return -1;
  *size = 0;
  if (!ring || !data || ring->RemainRead() <= kFrameBytes) return -1;
  if (!ring->Pop(data, kFrameBytes)) return -1;
  *size = kFrameBytes;
  return 0;
}

int SystemAudioHooker::GetOneFrameToPlay(char* data, int* size, CPYXODataInterface::audio_param* format) {
  PX::CSysAutoLock rings(&m_oRingLock);
  return PopFrame(m_pPlayRing.get(), data, size, format);
}

int SystemAudioHooker::GetOneFrameToSend(char* data, int* size, CPYXODataInterface::audio_param* format) {
  int r;
  {
    PX::CSysAutoLock rings(&m_oRingLock);
    r = PopFrame(m_pSendRing.get(), data, size, format);
  }
  // The send path hears no system sound while the microphone is off; the ring still drains.
  if (!PX::CPYXOEngineStat::GetInstance()->GetMicState()) {
    if (size) *size = 0;
    return -1;
  }
  return r;
}

int SystemAudioHooker::AudioDataCbForSrcMixToSend(int /*source*/, char* data, int* size,
                                                  CPYXODataInterface::audio_param* format,
                                                  CPYXODataInterface::usr_data* user) {
  SystemAudioHooker* self =
      user && user->pUserData ? static_cast<SystemAudioHooker*>(user->pUserData) : GetInstance();
  return self->GetOneFrameToSend(data, size, format);
}

int SystemAudioHooker::AudioDataCbForSrcMixToPlay(int /*source*/, char* data, int* size,
                                                  CPYXODataInterface::audio_param* format,
                                                  CPYXODataInterface::usr_data* user) {
  SystemAudioHooker* self =
      user && user->pUserData ? static_cast<SystemAudioHooker*>(user->pUserData) : GetInstance();
  return self->GetOneFrameToPlay(data, size, format);
}

int SystemAudioHooker::PlayRingBytes() {
  PX::CSysAutoLock rings(&m_oRingLock);
  return m_pPlayRing ? m_pPlayRing->RemainRead() : -1;
}

int SystemAudioHooker::SendRingBytes() {
  PX::CSysAutoLock rings(&m_oRingLock);
  return m_pSendRing ? m_pSendRing->RemainRead() : -1;
}
