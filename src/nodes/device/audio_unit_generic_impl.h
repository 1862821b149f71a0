// audio_unit_generic_impl.h: the process-wide shared audio unit through which the engine captures
// and plays. It owns the platform output units: one voice-processing unit for both directions, or
// two HAL units (one recording, one playing, each on its own device) in the high-quality states and
// while the force flag is set. The capture and render nodes never touch the platform: each registers
// as a delegate, and the unit calls the capture delegate from the platform's input callback and the
// render delegate from its output callback with blocks of 16-bit PCM, converting from and to the
// platform side's 32-bit floats. The unit keeps the device state and the scene: the state selects a
// row of the state table (formats, unit kind); a state switch stops, tears down and rebuilds exactly
// what ran. On this platform only VoiceChat and VoiceChatHighQuality are ever entered. In the idle
// states (never entered here) no unit exists and the tick thread runs instead.
//
// Threads:
// - the capture and render nodes' threads and the engine's control threads: the operations;
// - the platform's real-time threads: RecordingHandler and PlayoutHandler, which allocate nothing
//   (their staging buffers are part of the object) and only try the unit lock: a busy lock drops the
//   input block or plays silence, so a switch never blocks a real-time thread;
// - any thread: the row queries, the flags and the ids, atomic words read without the lock.
// A node withdraws its delegate (UnregisterCallbackContext) when it stops and when it is destroyed;
// once that returns, no callback is inside the node or will reach it.
// Locks: unit lock before a node's own lock (a callback holds the unit lock while it calls a delegate).
// - m_oLock, the unit lock (recursive): the handles, the delegates and every change of the flags,
//   ids, state and scene; operations that change them hold it throughout;
// - m_oListenerLock: the device-change listener in place; taken (only tried) once the unit lock is
//   no longer held, so a listener that calls back into the unit never waits for a thread waiting
//   for it;
// - m_oStatLock: the statistics record.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/device/audio_unit_generic.h"
#include "engine/observer/ring_buf.h"
#include "engine/signal/sigslot.h"
#include "engineos/sys_lock.h"
#include "foundation/sys/xp_lock.h"
#include "nodes/device/dev_state_config.h"
#include "nodes/device/vr_tick.h"
#include "platform/audio/audio_platform.h"

// Receives the unit's blocks: the capture delegate the recorded 16-bit block, the render delegate a
// zeroed 16-bit block to fill. The list has one buffer of one channel; its byte size is the block's.
class AudioUnitCallbackDelegate {
 public:
  virtual OSStatus AUCallbackHandler(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                     uint32_t bus, uint32_t frames, AudioBufferList* list,
                                     bool formatChange) = 0;

 protected:
  virtual ~AudioUnitCallbackDelegate() = default;
};

enum PyxoAudioUnitDataFlow {
  PyxoAudioUnitDataFlowRender = 0,
  PyxoAudioUnitDataFlowCapture = 1,
};

// The device statistics the unit fills into the first 64 bytes of the engine's device-state record.
struct iOSDevStat_t {
  uint8_t reserved[24];
  int32_t nType1Value;
  int32_t nType1Code;
  int32_t nType0Value;
  int32_t nType0Code;
  int32_t nType2Value;
  int32_t nType2Code;
  int32_t nMaxInputPeak;    // the capture nodes' highest peak, taken when the record is read
  uint32_t nInitMs;         // the last successful initialisation
  uint32_t nStartMs;        // the last start of a lone voice-processing unit by StartRecording
  uint32_t nInitToStartMs;  // from the start of that initialisation to the end of that start
};
static_assert(sizeof(iOSDevStat_t) == 64, "the unit's device statistics are 64 bytes");

class AudioUnitGenericImpl : public PX::AudioUnitGeneric {
 public:
  // Bit numbers of the process-wide device error mask.
  enum EDeviceError {
    kErrCreateInstance = 10,
    kErrInitialize = 11,
    kErrStart = 12,
    kErrNoComponent = 13,
    kErrEnableInput = 14,
    kErrEnableOutput = 15,
    kErrInputCallback = 16,
    kErrOutputCallback = 17,
    kErrInputFormat = 18,
    kErrOutputFormat = 19,
    kErrBypass = 20,
    kErrCaptureInit = 21,
    kErrCaptureStart = 23,
    kErrCaptureStop = 24,
    kErrRecordingCallback = 26,
    kErrRenderInit = 28,
    kErrRenderStart = 30,
    kErrRenderStop = 31,
  };
  static constexpr int kStagingBytes = 96000;  // the float input of one callback
  static constexpr int kBlockBytes = kStagingBytes / 2;
  static constexpr int kByteRingBytes = 19200;
  static constexpr uint32_t kUnitBits = 32;  // the platform side's samples
  static constexpr int kInitAttempts = 3;
  static constexpr int kInitRetryMs = 100;
  static constexpr int kTipsBytes = 32 + 480;
  static constexpr int kMeterSlots = 5;
  static constexpr int kFirstPlayoutCallbacks = 5;
  static constexpr int kSilentCallbacksPerLog = 50;
  static constexpr uint32_t kCallbackLogEvery = 500;
  static constexpr int kRouteHeadphones = 3;
  static constexpr int kRouteSpeaker = 2;

  // The process-wide unit (GetSharedAudioUnitGenericInstance).
  static AudioUnitGenericImpl* Instance();

  // ---- PX::AudioUnitGeneric ----
  int GetScene() override;
  const char* GetMode() override { return ""; }
  uint32_t GetIOsubtype() override { return m_nIOSubtype.load(std::memory_order_relaxed); }
  const char* GetTips() override;
  // Refreshes the input peak and copies the statistics into the first 64 bytes; -1 for null.
  int getDevState(PX::DevStat_t* state) override;
  // Stored under the lock; used from the next initialisation on. 0.
  int SetPlaybackAudioDeviceID(uint32_t id) override;
  int SetRecordingAudioDeviceID(uint32_t id) override;
  // The device the host chose for a direction (0: the system default) becomes the unit's; a unit
  // that runs is rebuilt on it at once, its streams re-opened there. 0, or -1 when the rebuild
  // failed (the choice stays for the next one).
  int UseChosenDevice(bool capture, uint32_t id);
  int AcquireAudioDevice(bool force) override;
  int GetCapSr() override { return static_cast<int>(Row().capSr); }
  int GetCapCh() override { return static_cast<int>(Row().capCh); }
  int GetRndSr() override { return static_cast<int>(Row().rndSr); }
  int GetRndCh() override { return static_cast<int>(Row().rndCh); }
  PX::CVRTickInterface* GetTickPointer() override { return &m_oTick; }
  sigslot::signal0<>* GetSwitchSignal() override { return &m_sigSwitch; }
  sigslot::signal0<>* GetSecondSignal() override { return &m_sigSecond; }

  // ---- Delegates ----
  // Flow 1 the capture delegate, flow 0 the render delegate (also handed to the tick); others are
  // ignored. 0.
  virtual int RegisterCallbackContext(int flow, AudioUnitCallbackDelegate* delegate);
  // Clears the flow's delegate (and the tick's) when it is this one; when it returns, no callback
  // runs inside it. 0.
  virtual int UnregisterCallbackContext(int flow, AudioUnitCallbackDelegate* delegate);

  // ---- Units ----
  // Creates, configures and initialises the units (nothing in an idle state); 0, -1 or the failing
  // platform status.
  virtual int InitAudioUnit();
  // Ignored while a direction runs (only the output meter is cleared). 0.
  virtual int UninitAudioUnit();
  // Both directions' units run together, whichever direction started them. 0 or -1.
  virtual int StartPlayout();
  virtual int StopPlayout();
  virtual int StartRecording();
  virtual int StopRecording();
  virtual bool IsInited();
  // Sets the recording unit's voice-processing bypass; -1 on failure.
  virtual int BypassVoiceProcessingDsp(bool bypass);
  virtual bool GetBypassVoiceProcessingDspState();

  // ---- Device states and scenes ----
  // SwitchToDevState's flags: `asyn` is only reported in the log; without `force` a switch to the
  // state in place, while recording and playing, does nothing.
  static constexpr bool kSwitchSync = false;
  static constexpr bool kSwitchIfChanged = false;
  static constexpr bool kSwitchAlways = true;
  virtual int SwitchToDevState(int state, int scene, bool asyn, bool force);
  virtual int GetCurrentDevState() { return m_nDevState.load(std::memory_order_relaxed); }
  virtual const char* GetDevStateDescription() { return DevStateName(GetCurrentDevState()); }
  virtual int CaluDevState(int scene, int state, bool loopback, bool wwise);
  // 0 when the scene is the current one or the switch succeeded, -1 otherwise.
  virtual int SetScene(int scene);
  virtual int ReleaseAudioDevice();
  virtual bool IsAudioDeviceRelease() { return IsIdleState(); }
  virtual bool IsEnableWWise() { return m_bWWise.load(std::memory_order_relaxed); }
  virtual int EnableWWise(bool enable);
  virtual float GetIOBufSet() { return Row().ioBufSeconds; }
  virtual bool NeedMic() { return Row().needMic != 0; }
  // True for every state while the force flag is set.
  bool IsHighQuanlityState() override;
  virtual bool IsVoIPState();
  bool IsIdleState() override { return Row().idle != 0; }
  virtual bool IsGameState() { return DevStateIsGame(GetCurrentDevState()); }
  virtual int GetAsynSwitchState() { return m_nAsynSwitchState.load(std::memory_order_relaxed); }
  // The idle state of the current state's family.
  int GetRealIdle();
  // True when the state's row differs from the current one in a rate or a channel count.
  bool IsDeviceFormatChange(int state);

  // ---- Statistics and small settings ----
  // Type 0, 1 or 2 stores {value, code} in that slot; -1 for other types.
  virtual int OnReportDevError(int type, int code, int value);
  int getDevState(iOSDevStat_t* stat);
  // Every field back to its default; units that still exist are stopped and disposed first. 0.
  virtual int ClearAllState();
  virtual int SaveAudioSessionParam() { return 0; }
  virtual int RecoverAudioSessionParam() { return 0; }
  virtual bool NeedMixWithOthers() { return m_bMixWithOthers.load(std::memory_order_relaxed); }
  virtual int SetMixWithOthers(bool on);
  virtual int SetMicOrientationAndPolarPattern(int /*orientation*/, int /*pattern*/, bool) { return 0; }
  virtual int SetLoopbackFirstRead();
  virtual uint32_t GetRecordingAudioDeviceID() { return m_nRecordingId.load(std::memory_order_relaxed); }
  virtual uint32_t GetPlaybackAudioDeviceID() { return m_nPlaybackId.load(std::memory_order_relaxed); }
  virtual int PhoneInterruptBegin() { return 0; }
  virtual int PhoneInterruptEnd() { return 0; }
  virtual int ShowTipsOnTopView() { return 0; }
  virtual int IsHFPBlueAvailble() { return 0; }
  static uint32_t CalcBufSize(double seconds, uint32_t rate);
  int GetAudioSessionCategoryIndex() { return 7; }
  int GetAudioSessionModeIndex() { return 8; }
  int IsSupportSetSpecialIoBuf() { return 1; }

  // ---- Loopback mixing and the output meter ----
  // bytes / 2 samples of the observer's "eLoopback" source at 48 kHz mono; its answer.
  int ReadBufFromLoopbackBuf(unsigned char* buffer, int bytes);
  // Adds one block of the loopback source into buffer (saturated to +-32767), then meters it. 0.
  int MixWithLoopbackbuf(unsigned char* buffer, int bytes);
  int updataMeter(const unsigned char* buffer, int bytes);
  // out = a + b; short blocks through the observer's mix manager, long ones saturated to +-32767.
  int MixClipping(const short* a, const short* b, short* out, int samples);
  static int MixClippingoldversion(const short* a, const short* b, short* out, int samples);

  // ---- Platform callbacks (context: the unit) ----
  static OSStatus RecordingHandler(void* context, AudioUnitRenderActionFlags* flags,
                                   const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                                   AudioBufferList* data);
  static OSStatus PlayoutHandler(void* context, AudioUnitRenderActionFlags* flags,
                                 const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                                 AudioBufferList* data);

  // For the tests: the units' handles (equal for a voice-processing unit).
  AudioUnit RecordingUnit() { return m_oRecordingAU; }
  AudioUnit PlaybackUnit() { return m_oPlaybackAU; }
  bool IsRecording() const { return m_bRecording.load(); }
  // Whether the delegate is the one registered for the flow.
  bool IsDelegate(int flow, AudioUnitCallbackDelegate* delegate);
  bool IsPlaying() const { return m_bPlaying.load(); }

 private:
  friend class CUnitLockHold;
  AudioUnitGenericImpl();
  ~AudioUnitGenericImpl() override = default;

  const DevStateConfig_t& Row() const { return DevStateRow(m_nDevState.load(std::memory_order_relaxed)); }
  void LoadDefaultConfig();
  // Under the unit lock: the first-callback flags set, their counts and the silence count cleared.
  void RestartFirstCallbacks();
  int CreateInstance();
  void DestoryInstance();
  int InitMacDeviceBufResample();
  // Per direction: the device kept is not listed (or the lists cannot be read), so the default
  // takes its place; a choice for one direction leaves the other's alone.
  void ShouldUseDefaultDeviceInMac(bool* playback, bool* recording);
  int PreprocessAudioDeviceInMac();
  // AudioUnitSetProperty; a failure logs the text (with the status) and sets the error bit.
  static OSStatus SetUnitProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                                  const void* data, uint32_t size, const char* failure, int bit);
  int EnableHardWareInput(AudioUnit unit, bool on);
  int EnableHardWareOutput(AudioUnit unit, bool on);
  int ConfigCaptureCallback();
  int ConfigRenderCallback();
  int SetInputStreamFormat();
  int SetOutputStreamFormat();
  int InitializeUnits();
  void ClearOutputMeter();
  OSStatus RecordingHandlerImpl(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                uint32_t bus, uint32_t frames);
  void PlayoutHandlerImpl(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                          uint32_t frames, AudioBufferList* data);
  // Brings the data-source listener to the device the unit wants watched; runs without the unit lock.
  void ReconcileListener();
  void LockUnit() KYZ_ACQUIRE(m_oLock);
  void UnlockUnit() KYZ_RELEASE(m_oLock);

  sigslot::signal0<> m_sigSwitch;
  sigslot::signal0<> m_sigSecond;  // never raised

  // Guarded by the unit lock (the callbacks read them while they hold it).
  PX::CSysLock m_oLock;
  int m_nLockDepth = 0;
  AudioUnit m_oRecordingAU = nullptr;
  AudioUnit m_oPlaybackAU = nullptr;
  AudioConverterRef m_oPlayoutConverter = nullptr;  // int16 to float
  AudioConverterRef m_oRecordConverter = nullptr;   // float to int16
  AudioUnitCallbackDelegate* m_pCapDelegate = nullptr;
  AudioUnitCallbackDelegate* m_pRndDelegate = nullptr;
  uint32_t m_nInitStartMs = 0;

  // Written under the unit lock, read anywhere.
  std::atomic<uint32_t> m_nRecordingId{0};
  std::atomic<uint32_t> m_nPlaybackId{0};
  std::atomic<bool> m_bInited{false};
  std::atomic<bool> m_bRecording{false};
  std::atomic<bool> m_bPlaying{false};
  std::atomic<int> m_nDevState{VoiceChat};
  std::atomic<int> m_nScene{ePyxoVoiceChat};
  std::atomic<int> m_nAsynSwitchState{-1};
  std::atomic<uint32_t> m_nIOSubtype{0xFFFFFFFFu};
  std::atomic<bool> m_bMixWithOthers{true};
  std::atomic<bool> m_bWWise{false};
  std::atomic<bool> m_bLoopbackFirstRead{true};
  std::atomic<bool> m_bfirstSpeech{false};
  std::atomic<bool> m_bFirstCapCallback{true};
  std::atomic<bool> m_bFirstPlayCallback{true};
  std::atomic<uint32_t> m_nSilentCapBytes{0};
  std::atomic<uint32_t> m_nRecordingCallbacks{0};

  // The device-change listener of the playback device: the one wanted (set under the unit lock),
  // a wish not taken up yet, and the one in place (under m_oListenerLock).
  std::atomic<uint32_t> m_nListenWanted{0};
  std::atomic<bool> m_bListenDirty{false};
  nskyz::av::CXPLock m_oListenerLock;
  uint32_t m_nListenActive KYZ_GUARDED_BY(m_oListenerLock) = 0;

  // The statistics record, under its own lock (any thread reports errors).
  PX::CSysSpinLock m_oStatLock;
  iOSDevStat_t m_oDevStat KYZ_GUARDED_BY(m_oStatLock){};

  // The platform's input thread, under the unit lock.
  uint32_t m_nPrevCallbackMs = 0;
  int m_nSilentCallbacks = 0;
  // The platform's output thread, under the unit lock.
  int m_nFirstPlayCallbacks = 0;
  uint32_t m_nFirstPlayBytes = 0;
  // The output meter: the output path, cleared under the unit lock while no output runs.
  int32_t m_aOutMeter[kMeterSlots] = {};
  int m_nMeterSlot = 0;
  uint32_t m_nMeterBytes = 0;

  CVRTick m_oTick;
  PX::CRingBuf m_oByteRing;  // emptied at every initialisation
  char m_aTips[kTipsBytes] = {};
  // Staging for the callbacks (one thread each).
  float m_aCapStage[kStagingBytes / sizeof(float)];
  int16_t m_aCapBlock[kBlockBytes / sizeof(int16_t)];
  int16_t m_aPlayBlock[kBlockBytes / sizeof(int16_t)];
  int16_t m_aLoopBlock[kBlockBytes / sizeof(int16_t)];
};

// The process-wide unit, created on the first call and never destroyed. It is also the instance
// the engine core reads through PX::AudioUnitGeneric::SharedInstance.
AudioUnitGenericImpl* GetSharedAudioUnitGenericInstance();

extern "C" {

// While set, every state counts as high quality (two HAL units). The advanced parameter's switch.
void SetForceHighQuanlityState(bool on);
bool GetForceHighQuanlityState();
// The status of the most recent start of the first unit StartPlayout or StartRecording started.
int PYXO_AudioUnitGenericImpl_GETLastDevice_error();

}  // extern "C"
