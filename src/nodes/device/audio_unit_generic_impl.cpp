// The shared unit's life cycle: the instance, its defaults, the units' creation, device preparation,
// configuration and initialisation, starts and stops, delegates and statistics.
#include "nodes/device/audio_unit_generic_impl.h"

#include <cstring>
#include <string>
#include <vector>

#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "nodes/device/aud_cap_base.h"
#include "nodes/device/aud_dev_base.h"
#include "nodes/device/audio_object_property_listener_manager.h"
#include "nodes/device/audio_unit_lock_internal.h"
#include "nodes/device/device_list.h"
#include "nodes/pyxo_audio_object.h"
#include "nodes/sys_calc_time_consumption.h"
#include "platform/audio/application_services.h"

namespace {

std::atomic<bool> g_bForceHighQuality{false};
std::atomic<int> g_nLastDeviceError{0};

PX::AudioUnitGeneric* SharedUnit() { return GetSharedAudioUnitGenericInstance(); }

// The engine core finds the unit as soon as the device layer is linked in.
const bool g_bRegistered = (PX::AudioUnitGeneric::RegisterSharedInstance(&SharedUnit), true);

#define UNIT_TIMER() PX::CSysCalcTimeConsumption unitTimer(__FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr)

AudioStreamBasicDescription Format(uint32_t rate, uint32_t channels, uint32_t bits, bool isFloat) {
  AudioStreamBasicDescription f{};
  f.sampleRate = rate;
  f.formatId = kAudioFormatLinearPCM;
  f.formatFlags = isFloat ? kAudioFormatFlagsFloatPacked : kAudioFormatFlagsInt16Packed;
  f.bytesPerPacket = bits / 8 * channels;
  f.framesPerPacket = 1;
  f.bytesPerFrame = bits / 8 * channels;
  f.channelsPerFrame = channels;
  f.bitsPerChannel = bits;
  return f;
}

// The unit side's client format: 32-bit floats (flags 9; 0x0C for 16 bits, 8 for any other width),
// four bytes a frame per channel.
AudioStreamBasicDescription ClientFormat(uint32_t rate, uint32_t channels, uint32_t bits) {
  AudioStreamBasicDescription f{};
  f.sampleRate = rate;
  f.formatId = kAudioFormatLinearPCM;
  f.formatFlags = bits == 32   ? kAudioFormatFlagsFloatPacked
                  : bits == 16 ? kAudioFormatFlagsInt16Packed
                               : kAudioFormatFlagIsPacked;
  f.bytesPerPacket = 4 * channels;
  f.framesPerPacket = 1;
  f.bytesPerFrame = 4 * channels;
  f.channelsPerFrame = channels;
  f.bitsPerChannel = bits;
  return f;
}

}  // namespace

AudioUnitGenericImpl* GetSharedAudioUnitGenericInstance() {
  static AudioUnitGenericImpl* unit = AudioUnitGenericImpl::Instance();
  return unit;
}

AudioUnitGenericImpl* AudioUnitGenericImpl::Instance() {
  static AudioUnitGenericImpl* unit = [] {
    (void)g_bRegistered;
    return new AudioUnitGenericImpl();  // lives as long as the process
  }();
  return unit;
}

extern "C" {

void SetForceHighQuanlityState(bool on) { g_bForceHighQuality = on; }
bool GetForceHighQuanlityState() { return g_bForceHighQuality; }
int PYXO_AudioUnitGenericImpl_GETLastDevice_error() { return g_nLastDeviceError; }

}  // extern "C"

AudioUnitGenericImpl::AudioUnitGenericImpl() : m_oTick(this) {
  LoadDefaultConfig();
  m_oByteRing.Init(kByteRingBytes);
}

void AudioUnitGenericImpl::LockUnit() {
  m_oLock.Acquire();
  ++m_nLockDepth;
}

void AudioUnitGenericImpl::UnlockUnit() {
  const bool outermost = --m_nLockDepth == 0;
  m_oLock.Release();
  if (outermost) ReconcileListener();
}

void AudioUnitGenericImpl::ReconcileListener() {
  m_bListenDirty = true;
  // One thread at a time talks to the platform; another one's wish is taken up by that thread. A
  // thread never waits here: the platform's removal may wait for a listener that calls into the unit.
  if (m_oListenerLock.TryLock() != 0) return;
  AudioObjectPropertyListenerManager* listener = AudioObjectPropertyListenerManager::SharedInstance();
  while (m_bListenDirty.exchange(false)) {
    const uint32_t wanted = m_nListenWanted.load();
    if (wanted == m_nListenActive) continue;
    if (m_nListenActive != 0) listener->RemoveAudioObjectPropertyListener(m_nListenActive);
    m_nListenActive = 0;
    if (wanted != 0) {
      const OSStatus st = listener->AddAudioObjectPropertyListener(wanted);
      if (st != 0)
        PYXO_LOG(PYXO_LOG_DEBUG,
                 "[AUGeneric] Registering AudioObjectDataSourcePropertyListener failed, %d.\n", st);
      m_nListenActive = wanted;
    }
  }
  m_oListenerLock.Unlock();
  if (m_bListenDirty) ReconcileListener();
}

void AudioUnitGenericImpl::RestartFirstCallbacks() {
  m_bFirstCapCallback = true;
  m_bFirstPlayCallback = true;
  m_nSilentCapBytes = 0;
  // The callbacks count these only while they hold the lock, as the caller does.
  m_nFirstPlayCallbacks = 0;
  m_nFirstPlayBytes = 0;
  m_nSilentCallbacks = 0;
}

void AudioUnitGenericImpl::LoadDefaultConfig() {
  m_bInited = false;
  m_bRecording = false;
  m_bPlaying = false;
  m_oRecordingAU = m_oPlaybackAU = nullptr;
  m_nRecordingId = 0;
  m_nPlaybackId = 0;
  m_oPlayoutConverter = m_oRecordConverter = nullptr;
  m_pCapDelegate = m_pRndDelegate = nullptr;
  m_oTick.RegisterCallbackContext(PyxoAudioUnitDataFlowCapture, nullptr);
  m_oTick.RegisterCallbackContext(PyxoAudioUnitDataFlowRender, nullptr);
  m_bLoopbackFirstRead = true;
  m_nDevState = VoiceChat;
  m_nScene = ePyxoVoiceChat;
  ClearOutputMeter();
  m_nIOSubtype = 0xFFFFFFFFu;
  m_nAsynSwitchState = -1;
  m_bfirstSpeech = false;
  RestartFirstCallbacks();
  m_bMixWithOthers = true;
  m_bWWise = false;
  m_nInitStartMs = 0;
  for (const std::string& mode : vad::BundleInfoList("UIBackgroundModes"))
    PYXO_LOG(PYXO_LOG_INFO, "[AUGeneric] UIBackgroundModes: %s\n", mode.c_str());
}

int AudioUnitGenericImpl::ClearAllState() {
  CUnitLockHold hold(this);
  // The defaults forget the handles: units still there would live on unreachable and keep the
  // platform from making new ones.
  if (m_oRecordingAU || m_oPlaybackAU) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] ClearAllState disposes the units still there\n");
    m_bRecording = m_bPlaying = false;
    DestoryInstance();
  }
  m_oTick.Stop();
  m_nListenWanted = 0;
  LoadDefaultConfig();
  return 0;
}

// ---- Creation ----

int AudioUnitGenericImpl::CreateInstance() {
  UNIT_TIMER();
  const bool high = IsHighQuanlityState();
  const uint32_t subtype = high ? kAudioUnitSubTypeHALOutput : kAudioUnitSubTypeVoiceProcessingIO;
  const AudioComponentDescription desc = {kAudioUnitTypeOutput, subtype, kAudioUnitManufacturerApple, 0, 0};
  PYXO_LOG(PYXO_LOG_INFO, "[AUGeneric] CreateInstance -- %s quality in Mac\n", high ? "High" : "Common");
  AudioComponent component = AudioComponentFindNext(nullptr, &desc);
  if (!component) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] CreateInstance -- AudioComponentFindNext failed.\n");
    RecordiOSAudioDeviceError(kErrNoComponent);
  }
  bool failed = false;
  OSStatus st = AudioComponentInstanceNew(component, &m_oRecordingAU);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING,
             "[AUGeneric] CreateInstance -- AudioComponentInstanceNew m_oRecordingAU failed, %d.\n", st);
    RecordiOSAudioDeviceError(kErrCreateInstance);
    m_oRecordingAU = nullptr;
    failed = true;
  }
  m_oPlaybackAU = m_oRecordingAU;
  if (high) {
    st = AudioComponentInstanceNew(component, &m_oPlaybackAU);
    if (st != 0) {
      PYXO_LOG(PYXO_LOG_WARNING,
               "[AUGeneric] CreateInstance -- AudioComponentInstanceNew m_oPlaybackAU failed, %d.\n", st);
      RecordiOSAudioDeviceError(kErrCreateInstance);
      m_oPlaybackAU = nullptr;
      failed = true;
    }
  }
  m_nIOSubtype = subtype;
  InitMacDeviceBufResample();
  if (failed) DestoryInstance();
  return failed ? -1 : 0;
}

int AudioUnitGenericImpl::InitMacDeviceBufResample() {
  const AudioStreamBasicDescription pcm = Format(48000, 1, 16, false);
  const AudioStreamBasicDescription flt = Format(48000, 1, 32, true);
  const OSStatus a = AudioConverterNew(&pcm, &flt, &m_oPlayoutConverter);
  const OSStatus b = AudioConverterNew(&flt, &pcm, &m_oRecordConverter);
  if (a != 0 || b != 0)
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] CreateInstance -- AudioConverterNew failed. %d\n", a | b);
  return a | b;
}

void AudioUnitGenericImpl::DestoryInstance() {
  if (m_oPlaybackAU && m_oPlaybackAU != m_oRecordingAU) AudioComponentInstanceDispose(m_oPlaybackAU);
  if (m_oRecordingAU) AudioComponentInstanceDispose(m_oRecordingAU);
  m_oRecordingAU = m_oPlaybackAU = nullptr;
  if (m_oPlayoutConverter) AudioConverterDispose(m_oPlayoutConverter);
  if (m_oRecordConverter) AudioConverterDispose(m_oRecordConverter);
  m_oPlayoutConverter = m_oRecordConverter = nullptr;
}

// ---- Device preparation ----

void AudioUnitGenericImpl::ShouldUseDefaultDeviceInMac(bool* playback, bool* recording) {
  *playback = *recording = true;
  const int inputs = PyxoAudioObjectInputDevicesNumber();
  const int outputs = PyxoAudioObjectOutputDevicesNumber();
  if (inputs < 1 || outputs < 1) {
    PYXO_LOG(PYXO_LOG_DEBUG,
             "AudioUnitGenericImpl::ShouldUseDefaultDeviceInMac -- No input or output device(%d, %d)\n",
             inputs, outputs);
    return;
  }
  std::vector<AudioObjectID> in, out;
  if (ListAudioDevices(kAudioScopeInput, &in) != 0) {
    PYXO_LOG(
        PYXO_LOG_DEBUG,
        "AudioUnitGenericImpl::ShouldUseDefaultDeviceInMac -- PyxoAudioObjectOutputDeviceIDs input failed\n");
    return;
  }
  if (ListAudioDevices(kAudioScopeOutput, &out) != 0) {
    PYXO_LOG(PYXO_LOG_DEBUG,
             "AudioUnitGenericImpl::ShouldUseDefaultDeviceInMac -- PyxoAudioObjectOutputDeviceIDs output "
             "failed\n");
    return;
  }
  *playback = !ContainsDevice(out, m_nPlaybackId);
  *recording = !ContainsDevice(in, m_nRecordingId);
}

int AudioUnitGenericImpl::EnableHardWareInput(AudioUnit unit, bool on) {
  const uint32_t value = on ? 1 : 0;
  return SetUnitProperty(unit, kAudioUnitPropertyEnableIO, kAudioUnitScopeInput, kAudioUnitBusInput, &value,
                         sizeof value, "[AUGeneric] Could not enable input, %d.\n", kErrEnableInput);
}

int AudioUnitGenericImpl::EnableHardWareOutput(AudioUnit unit, bool on) {
  const uint32_t value = on ? 1 : 0;
  return SetUnitProperty(unit, kAudioUnitPropertyEnableIO, kAudioUnitScopeOutput, kAudioUnitBusOutput, &value,
                         sizeof value, "[AUGeneric] Could not enable outnput, %d.\n", kErrEnableOutput);
}

int AudioUnitGenericImpl::PreprocessAudioDeviceInMac() {
  bool playbackDefault = true, recordingDefault = true;
  ShouldUseDefaultDeviceInMac(&playbackDefault, &recordingDefault);
  PYXO_LOG(PYXO_LOG_INFO, "[AUGeneric] preferred device ids: %d, %d.\n", m_nPlaybackId.load(),
           m_nRecordingId.load());
  AudioObjectID id = kAudioObjectUnknown;
  if (playbackDefault || m_nPlaybackId == 0) {
    const OSStatus st = PyxoAudioObjectDefaultOutputDevice(&id);
    if (st != 0) {
      PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] Getting id of output device failed, %d.\n", st);
      return st;
    }
    m_nPlaybackId = id;
  }
  if (recordingDefault || m_nRecordingId == 0) {
    const OSStatus st = PyxoAudioObjectDefaultInputDevice(&id);
    if (st != 0) {
      PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] Getting id of input device failed, %d.\n", st);
      return st;
    }
    m_nRecordingId = id;
  }
  const AudioObjectID playback = m_nPlaybackId;
  const AudioObjectID recording = m_nRecordingId;
  PYXO_LOG(PYXO_LOG_INFO, "[AUGeneric] actual device ids: %d, %d.\n", playback, recording);
  const bool high = m_oPlaybackAU != m_oRecordingAU;
  if (high) {
    const int r = EnableHardWareInput(m_oPlaybackAU, false) | EnableHardWareOutput(m_oPlaybackAU, true) |
                  EnableHardWareOutput(m_oRecordingAU, false) | EnableHardWareInput(m_oRecordingAU, true);
    if (r != 0) {
      PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] Enable input or output failed, %d.\n", r);
      return -1;
    }
  }
  OSStatus st = AudioUnitSetProperty(m_oPlaybackAU, kAudioUnitPropertyCurrentDevice, kAudioUnitScopeGlobal,
                                     kAudioUnitBusOutput, &playback, sizeof playback);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] Setting current device of output device failed, %d('%d').\n", st,
             playback);
    return st;
  }
  st = AudioUnitSetProperty(m_oRecordingAU, kAudioUnitPropertyCurrentDevice, kAudioUnitScopeGlobal,
                            kAudioUnitBusInput, &recording, sizeof recording);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] Setting current device of input device failed, %d('%d').\n", st,
             recording);
    return st;
  }
  if (high) {
    const double rate = GetCapSr();
    const double range[2] = {rate, rate};
    const AudioObjectPropertyAddress a = {kAudioSelectorNominalRate, kAudioScopeGlobal, kAudioElementMain};
    st = AudioObjectSetPropertyData(playback, &a, 0, nullptr, sizeof range, range);
    if (st != 0) {
      PYXO_LOG(PYXO_LOG_WARNING,
               "[AUGeneric] Setting preferred sample rate(%d) of output device failed, %d.\n", GetCapSr(),
               st);
      return st;
    }
    st = AudioObjectSetPropertyData(recording, &a, 0, nullptr, sizeof range, range);
    if (st != 0) {
      PYXO_LOG(PYXO_LOG_WARNING,
               "[AUGeneric] Setting preferred sample rate(%d) of input device failed, %d.\n", GetCapSr(), st);
      return st;
    }
  }
  // Watched from the moment the unit lock is no longer held.
  m_nListenWanted = playback;
  return 0;
}

// ---- Configuration ----

OSStatus AudioUnitGenericImpl::SetUnitProperty(AudioUnit unit, uint32_t property, uint32_t scope,
                                               uint32_t element, const void* data, uint32_t size,
                                               const char* failure, int bit) {
  const OSStatus st = AudioUnitSetProperty(unit, property, scope, element, data, size);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, failure, st);
    RecordiOSAudioDeviceError(bit);
  }
  return st;
}

int AudioUnitGenericImpl::ConfigCaptureCallback() {
  const AURenderCallbackStruct cb = {&AudioUnitGenericImpl::RecordingHandler, this};
  return SetUnitProperty(m_oRecordingAU, kAudioUnitPropertySetInputCallback, kAudioUnitScopeGlobal,
                         kAudioUnitBusInput, &cb, sizeof cb,
                         "[AUGeneric] Could not set input callback, %d.\n", kErrInputCallback);
}

int AudioUnitGenericImpl::ConfigRenderCallback() {
  const AURenderCallbackStruct cb = {&AudioUnitGenericImpl::PlayoutHandler, this};
  return SetUnitProperty(m_oPlaybackAU, kAudioUnitPropertySetRenderCallback, kAudioUnitScopeInput,
                         kAudioUnitBusOutput, &cb, sizeof cb,
                         "[AUGeneric] Could not set output callback, %d.\n", kErrOutputCallback);
}

int AudioUnitGenericImpl::SetInputStreamFormat() {
  const AudioStreamBasicDescription f = ClientFormat(Row().capSr, Row().capCh, kUnitBits);
  return SetUnitProperty(m_oRecordingAU, kAudioUnitPropertyStreamFormat, kAudioUnitScopeOutput,
                         kAudioUnitBusInput, &f, sizeof f,
                         "[AUGeneric] Could not set ASBD for input source, %d.\n", kErrInputFormat);
}

int AudioUnitGenericImpl::SetOutputStreamFormat() {
  const AudioStreamBasicDescription f = ClientFormat(Row().rndSr, Row().rndCh, kUnitBits);
  return SetUnitProperty(m_oPlaybackAU, kAudioUnitPropertyStreamFormat, kAudioUnitScopeInput,
                         kAudioUnitBusOutput, &f, sizeof f,
                         "[AUGeneric] Could not set ASBD for output source, %d.\n", kErrOutputFormat);
}

int AudioUnitGenericImpl::InitializeUnits() {
  OSStatus st = 0;
  for (int attempt = 0;; ++attempt) {
    st = AudioUnitInitialize(m_oRecordingAU);
    if (st == 0) break;
    PYXO_LOG(PYXO_LOG_WARNING,
             "[AUGeneric] AudioUnitInitialize m_oRecordingAU Failed, errorcode = %d. trycount = %d \n", st,
             attempt);
    if (attempt + 1 >= kInitAttempts) {
      PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] AudioUnitInitialize m_oRecordingAU too many failure\n");
      RecordiOSAudioDeviceError(kErrInitialize);
      return st;
    }
    SysSleep(kInitRetryMs);
  }
  if (m_oPlaybackAU != m_oRecordingAU) {
    st = AudioUnitInitialize(m_oPlaybackAU);
    if (st != 0) {
      PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] AudioUnitInitialize m_oPlaybackAU Failed, %d.\n", st);
      RecordiOSAudioDeviceError(kErrInitialize);
      return st;
    }
  }
  return 0;
}

int AudioUnitGenericImpl::InitAudioUnit() {
  if (m_bInited) return 0;
  CUnitLockHold hold(this);
  if (m_bInited) return 0;
  if (IsIdleState()) {
    m_bInited = true;
    m_nIOSubtype = 0;
    return 0;
  }
  UNIT_TIMER();
  m_nInitStartMs = SysGetTimeMS();
  CreateInstance();
  if (!m_oRecordingAU || !m_oPlaybackAU) {
    DestoryInstance();
    return -1;
  }
  int r = PreprocessAudioDeviceInMac();
  if (r == 0 && NeedMic()) {
    r = ConfigCaptureCallback();
    if (r == 0) r = SetInputStreamFormat();
  }
  if (r == 0) r = ConfigRenderCallback();
  if (r == 0) r = SetOutputStreamFormat();
  if (r == 0) r = InitializeUnits();
  if (r == 0) {
    {
      PX::CSysAutoLock stat(&m_oStatLock);
      m_oDevStat.nInitMs = SysGetTimeMS() - m_nInitStartMs;
    }
    m_bInited = true;
    m_bfirstSpeech = false;
    m_nRecordingCallbacks = 0;
    PYXO_LOG(PYXO_LOG_INFO, "[AUGeneric] AudioUnitInitialize Succeeded.\n");
  } else {
    DestoryInstance();
    m_nListenWanted = 0;
  }
  ClearOutputMeter();
  m_oByteRing.Clear();
  return r;
}

int AudioUnitGenericImpl::UninitAudioUnit() {
  if (!m_bInited) return 0;
  CUnitLockHold hold(this);
  if (!m_bInited) return 0;
  if (IsIdleState()) {
    m_bInited = false;
    return 0;
  }
  if (!m_bRecording && !m_bPlaying) {
    m_bInited = false;
    if (m_oRecordingAU) AudioUnitUninitialize(m_oRecordingAU);
    if (m_oPlaybackAU && m_oPlaybackAU != m_oRecordingAU) AudioUnitUninitialize(m_oPlaybackAU);
    m_nListenWanted = 0;
    DestoryInstance();
    PYXO_LOG(PYXO_LOG_INFO, "[AUGeneric] UninitAudioUnit.\n");
  }
  ClearOutputMeter();
  return 0;
}

bool AudioUnitGenericImpl::IsInited() {
  if (!m_bInited) return false;
  CUnitLockHold hold(this);
  return m_bInited;
}

// ---- Starts and stops ----

int AudioUnitGenericImpl::StartRecording() {
  CUnitLockHold hold(this);
  if (m_bRecording) return 0;
  if (IsIdleState()) {
    m_oTick.StartRecording();
    m_bRecording = true;
    return 0;
  }
  if (m_bPlaying || !m_oRecordingAU) {
    m_bRecording = true;
    return 0;
  }
  const uint32_t start = SysGetTimeMS();
  OSStatus st = AudioOutputUnitStart(m_oRecordingAU);
  g_nLastDeviceError = st;
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING,
             "[AUGeneric] StartRecording -- AudioOutputUnitStart m_oRecordingAU Failed, %d.\n", st);
    RecordiOSAudioDeviceError(kErrStart);
    OnReportDevError(0, 13, st);
    return -1;
  }
  if (m_oPlaybackAU == m_oRecordingAU) {
    const uint32_t now = SysGetTimeMS();
    PX::CSysAutoLock stat(&m_oStatLock);
    m_oDevStat.nStartMs = now - start;
    m_oDevStat.nInitToStartMs = now - m_nInitStartMs;
  } else {
    st = AudioOutputUnitStart(m_oPlaybackAU);
    if (st != 0) {
      PYXO_LOG(PYXO_LOG_WARNING,
               "[AUGeneric] StartRecording -- AudioOutputUnitStart m_oPlaybackAU Failed, %d.\n", st);
      RecordiOSAudioDeviceError(kErrStart);
      return -1;
    }
  }
  m_bRecording = true;
  return 0;
}

int AudioUnitGenericImpl::StartPlayout() {
  CUnitLockHold hold(this);
  if (m_bPlaying) return 0;
  if (IsIdleState()) {
    m_oTick.StartPlayout();
    m_bPlaying = true;
    return 0;
  }
  if (m_bRecording || !m_oPlaybackAU) {
    m_bPlaying = true;
    return 0;
  }
  OSStatus st = AudioOutputUnitStart(m_oPlaybackAU);
  g_nLastDeviceError = st;
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] StartPlayout -- AudioOutputUnitStart m_oPlaybackAU Failed, %d.\n",
             st);
    RecordiOSAudioDeviceError(kErrStart);
    OnReportDevError(0, 13, st);
    return -1;
  }
  if (m_oRecordingAU != m_oPlaybackAU) {
    st = AudioOutputUnitStart(m_oRecordingAU);
    if (st != 0) {
      PYXO_LOG(PYXO_LOG_WARNING,
               "[AUGeneric] StartRecording -- AudioOutputUnitStart m_oRecordingAU Failed, %d.\n", st);
      RecordiOSAudioDeviceError(kErrStart);
      return -1;
    }
  }
  m_bPlaying = true;
  return 0;
}

int AudioUnitGenericImpl::StopRecording() {
  CUnitLockHold hold(this);
  m_bRecording = false;
  if (IsIdleState()) {
    m_oTick.StopRecording();
    return 0;
  }
  if (m_bPlaying || !m_oRecordingAU) return 0;
  OSStatus st = AudioOutputUnitStop(m_oRecordingAU);
  if (m_oPlaybackAU && m_oPlaybackAU != m_oRecordingAU) st |= AudioOutputUnitStop(m_oPlaybackAU);
  return st;
}

int AudioUnitGenericImpl::StopPlayout() {
  CUnitLockHold hold(this);
  m_bPlaying = false;
  if (IsIdleState()) {
    m_oTick.StopPlayout();
    return 0;
  }
  if (m_bRecording || !m_oRecordingAU) return 0;
  OSStatus st = m_oPlaybackAU ? AudioOutputUnitStop(m_oPlaybackAU) : 0;
  if (m_oPlaybackAU != m_oRecordingAU) st |= AudioOutputUnitStop(m_oRecordingAU);
  return st;
}

// ---- Voice processing ----

int AudioUnitGenericImpl::BypassVoiceProcessingDsp(bool bypass) {
  CUnitLockHold hold(this);
  const uint32_t value = bypass ? 1 : 0;
  const OSStatus st = AudioUnitSetProperty(m_oRecordingAU, kAudioUnitPropertyBypassVoiceProcessing,
                                           kAudioUnitScopeGlobal, 0, &value, sizeof value);
  const char* what = bypass ? "Disable" : "Enable";
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] %s Voice Processing Failed, %d.\n", what, st);
    RecordiOSAudioDeviceError(kErrBypass);
    return -1;
  }
  PYXO_LOG(PYXO_LOG_INFO, "[AUGeneric] %s Voice Processing.\n", what);
  return 0;
}

bool AudioUnitGenericImpl::GetBypassVoiceProcessingDspState() {
  CUnitLockHold hold(this);
  uint32_t value = 0;
  uint32_t size = sizeof value;
  const OSStatus st = AudioUnitGetProperty(m_oRecordingAU, kAudioUnitPropertyBypassVoiceProcessing,
                                           kAudioUnitScopeGlobal, 0, &value, &size);
  if (st != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AUGeneric] Get Voice Processing State Failed, %d.\n", st);
    return false;
  }
  return value != 0;
}

// ---- Delegates ----

int AudioUnitGenericImpl::RegisterCallbackContext(int flow, AudioUnitCallbackDelegate* delegate) {
  CUnitLockHold hold(this);
  if (flow == PyxoAudioUnitDataFlowCapture) {
    m_pCapDelegate = delegate;
  } else if (flow == PyxoAudioUnitDataFlowRender) {
    m_pRndDelegate = delegate;
  } else {
    return 0;
  }
  m_oTick.RegisterCallbackContext(flow, delegate);
  return 0;
}

int AudioUnitGenericImpl::UnregisterCallbackContext(int flow, AudioUnitCallbackDelegate* delegate) {
  CUnitLockHold hold(this);
  if (flow == PyxoAudioUnitDataFlowCapture && m_pCapDelegate == delegate) {
    m_pCapDelegate = nullptr;
  } else if (flow == PyxoAudioUnitDataFlowRender && m_pRndDelegate == delegate) {
    m_pRndDelegate = nullptr;
  }
  m_oTick.WithdrawCallbackContext(flow, delegate);
  return 0;
}

bool AudioUnitGenericImpl::IsDelegate(int flow, AudioUnitCallbackDelegate* delegate) {
  CUnitLockHold hold(this);
  return (flow == PyxoAudioUnitDataFlowCapture ? m_pCapDelegate : m_pRndDelegate) == delegate;
}

// ---- Ids, statistics, settings ----

int AudioUnitGenericImpl::SetPlaybackAudioDeviceID(uint32_t id) {
  CUnitLockHold hold(this);
  m_nPlaybackId = id;
  return 0;
}

int AudioUnitGenericImpl::SetRecordingAudioDeviceID(uint32_t id) {
  CUnitLockHold hold(this);
  m_nRecordingId = id;
  return 0;
}

int AudioUnitGenericImpl::UseChosenDevice(bool capture, uint32_t id) {
  CUnitLockHold hold(this);
  (capture ? m_nRecordingId : m_nPlaybackId) = id;
  PYXO_LOG(PYXO_LOG_INFO, "[AUGeneric] %s device chosen: %u%s\n", capture ? "capture" : "playback", id,
           id == 0 ? " (the system default)" : "");
  if (!m_bRecording && !m_bPlaying) return 0;
  // What runs moves at once: the units are rebuilt on the device, as for a route change.
  return SwitchToDevState(GetCurrentDevState(), m_nScene, kSwitchSync, true) == 0 ? 0 : -1;
}

int AudioUnitGenericImpl::OnReportDevError(int type, int code, int value) {
  PX::CSysAutoLock hold(&m_oStatLock);
  switch (type) {
    case 0:
      m_oDevStat.nType0Value = value;
      m_oDevStat.nType0Code = code;
      return 0;
    case 1:
      m_oDevStat.nType1Value = value;
      m_oDevStat.nType1Code = code;
      return 0;
    case 2:
      m_oDevStat.nType2Value = value;
      m_oDevStat.nType2Code = code;
      return 0;
    default:
      return -1;
  }
}

int AudioUnitGenericImpl::getDevState(iOSDevStat_t* stat) {
  if (!stat) return -1;
  PX::CSysAutoLock hold(&m_oStatLock);
  m_oDevStat.nMaxInputPeak = PX::InDevMaxPeak.load(std::memory_order_relaxed);
  *stat = m_oDevStat;
  return 0;
}

int AudioUnitGenericImpl::getDevState(PX::DevStat_t* state) {
  if (!state) return -1;
  iOSDevStat_t stat;
  getDevState(&stat);
  memcpy(state, &stat, sizeof stat);
  return 0;
}

const char* AudioUnitGenericImpl::GetTips() {
  memset(m_aTips, 0, sizeof m_aTips);
  return m_aTips;
}

int AudioUnitGenericImpl::SetMixWithOthers(bool on) {
  m_bMixWithOthers = on;
  return 0;
}

int AudioUnitGenericImpl::SetLoopbackFirstRead() {
  m_bLoopbackFirstRead = true;
  return 0;
}

uint32_t AudioUnitGenericImpl::CalcBufSize(double seconds, uint32_t rate) {
  return static_cast<uint32_t>(rate * seconds * 4);
}
