// system_audio_hooker.h: the system-audio loopback. It captures what the computer itself plays so
// that the room hears it (mixed into the sent audio) and the local user keeps hearing it (mixed into
// the played audio). While it runs, the virtual loopback output device "VIMB Audio Device" is the
// system's default output, so every application plays into it; a HAL unit opened on that device with
// its input enabled receives the audio (48 kHz stereo 16-bit) and two 96,000-byte rings hand it to
// the data observer 20 ms at a time, as the sources "eSyncMixtosend" (7) and "eSrcSyncMixtoPlay"
// (13). Stopping restores the user's default output device. It is also the loopback the engine
// status finds through PX::ISystemAudioHooker.
// Threads: the engine status's caller (start, stop, default reset), the device-change listener's
// notification thread, the platform's I/O thread (the input callback), the observer's tick thread
// (frame pulls) and the application's main thread at termination. The main lock (recursive)
// serialises start, stop and device changes; the input callback only tries it. The ring lock guards
// both rings; the callback takes it after the main lock, the pulls take only the ring lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/device/i_system_audio_hooker.h"
#include "engine/observer/pyxo_data_interface.h"
#include "engineos/sys_lock.h"
#include "engineos/tick_ring_buffer.h"
#include "platform/audio/audio_platform.h"

class SystemAudioHooker : public PX::ISystemAudioHooker {
 public:
  static constexpr const char* kVirtualDeviceName = "VIMB Audio Device";
  static constexpr int kRenderBytes = 96000;
  static constexpr int kRingBytes = 96000;  // 500 ms of the loopback format
  static constexpr int kFrameBytes = 3840;  // 20 ms
  static constexpr int kNameBytes = 1024;
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;

  // Created on the first call (which must not race with another) and never replaced.
  static SystemAudioHooker* GetInstance();

  // True when the virtual device exists (it is then selected).
  bool SelectVirtualDevice() override;
  // 0; -5 without the virtual device or when the unit cannot be made or started, -2 without its
  // name, 5 when its directions cannot be set.
  int StartVirturalDeviceLoopBack() override;
  // 0.
  int StopVirtualDeviceLoopBack() override;
  // The user's new default output becomes the one to restore, and the virtual device the default
  // again (while a unit exists). 0, or the failure of making it the default again.
  int HandleDefaultDeviceChange() override;
  // ids start as the shared unit's playback and recording devices; a gone direction gets the first
  // device of its list (the first that is not the virtual device while the loopback runs).
  void HandleDeviceChange(uint32_t ids[2], bool gone[2]);
  void SetCurrentOutPutDevice(uint32_t id);

  // The data observer's pulls: one 20 ms frame when more than one is buffered; 0, or -1 with size 0.
  static int AudioDataCbForSrcMixToSend(int source, char* data, int* size,
                                        CPYXODataInterface::audio_param* format,
                                        CPYXODataInterface::usr_data* user);
  static int AudioDataCbForSrcMixToPlay(int source, char* data, int* size,
                                        CPYXODataInterface::audio_param* format,
                                        CPYXODataInterface::usr_data* user);
  int GetOneFrameToPlay(char* data, int* size, CPYXODataInterface::audio_param* format);
  // As GetOneFrameToPlay, but a frame taken while the microphone is off is discarded.
  int GetOneFrameToSend(char* data, int* size, CPYXODataInterface::audio_param* format);

  // The unit's callbacks (context: ignored, the instance is used).
  static OSStatus RecordingHandler(void* context, AudioUnitRenderActionFlags* flags,
                                   const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                                   AudioBufferList* data);
  static OSStatus PlayoutHandler(void* context, AudioUnitRenderActionFlags* flags,
                                 const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                                 AudioBufferList* data);

  // For the tests and the status.
  bool IsRunning() const { return m_bRunning.load(); }
  AudioObjectID VirtualDevice() const { return m_nVirtualDevice.load(); }
  AudioObjectID SavedOutputDevice() const { return m_nSavedOutput.load(); }
  // Bytes buffered in each ring (-1 without rings).
  int PlayRingBytes();
  int SendRingBytes();

 private:
  SystemAudioHooker();
  ~SystemAudioHooker() override;

  int CreateAudioUnit();
  int DestoryAudioUnit();
  int SetVirtualDevice();
  int EnableVirtualDevice(bool on);
  OSStatus RecordingHandlerImp(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                               uint32_t bus, uint32_t frames);
  int PopFrame(PX::RingBuffer* ring, char* data, int* size, CPYXODataInterface::audio_param* format);

  PX::CSysLock m_oLock;  // the main lock
  AudioUnit m_oUnit = nullptr;
  std::atomic<AudioObjectID> m_nVirtualDevice{0};
  std::atomic<AudioObjectID> m_nSavedOutput{0};
  std::string m_sVirtualName;
  std::atomic<bool> m_bRunning{false};
  PX::CSysLock m_oRingLock;  // guards both rings
  std::unique_ptr<PX::RingBuffer> m_pPlayRing;
  std::unique_ptr<PX::RingBuffer> m_pSendRing;
  unsigned char m_aRender[kRenderBytes];  // the input callback's
};
