// audio_unit_capture.h: the capture device node of the send graph on this platform. It is a
// capture node base, whose capture thread pulls 20 ms frames with FillBuffer, and a delegate of the
// shared audio unit, which pushes 16-bit blocks into it from the platform's input callback (or a
// host thread, through the unit's tick). Between the two sides a raw ring takes the device blocks
// and a record ring holds the audio ready to be pulled. It offers 16-bit PCM at the unit's capture
// format in 20 ms frames, and hands each block to the data observer's voice-changing, karaoke and
// loopback paths when the device state asks for it.
// Threads: the device side (AUCallbackHandler) only tries the node lock and drops the block when it
// is busy; the capture thread pulls (FillBuffer takes no node lock: the record ring serialises on
// the process-wide ring lock); the engine thread starts and stops the node. The node lock guards the
// raw ring, the frame buffer, the signals and the rings' existence. Lock order: unit lock, node
// lock, ring lock. The node withdraws its delegate from the unit when it stops and when it goes, so
// no device block reaches a stopped or destroyed node.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/observer/pyxo_data_interface.h"
#include "engine/signal/sigslot.h"
#include "engineos/sys_lock.h"
#include "engineos/tick_ring_buffer.h"
#include "foundation/log/log_every.h"
#include "nodes/device/aud_cap_base.h"
#include "nodes/device/aud_dev_extras.h"
#include "nodes/device/audio_unit_generic_impl.h"

namespace PX {

class CAudioUnitCapture : public CAudCapBase, public AudioUnitCallbackDelegate, public CAudDevExtras {
 public:
  static constexpr int kRawRingBytes = 96000;
  static constexpr int kRecordRingBytes = 96000;
  static constexpr int kFrameBufferBytes = 96000;
  static constexpr int kDisposeBytes = 960;  // 10 ms at 48 kHz mono
  static constexpr int kCaptureSourceType = 1;
  static constexpr const char* kDeviceManagerName = "InDevWrap";

  // A new node, or null (logged) when it cannot be made.
  static CAudCapBase* Create();
  // Appends Create to the capture factory's list. 0, or -1 when listed already.
  static int Register();

  CAudioUnitCapture();
  ~CAudioUnitCapture() override;

  // The unit's capture format {rate, channels, 16 bits, 20 ms} for pin 0, whatever the index.
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  int SetOutputFormat(int, int) override { return 0; }
  int SelMicSrc() override { return 0; }
  int SetDevMicBoost(bool) override { return 0; }
  int GetCurrentDeviceInfo(char*, int, char*, int) override { return 0; }
  // Registers with the shared unit as its capture delegate.
  int BeforeStartParser() override;
  // The base's stop, then the delegate is withdrawn.
  int BeforeStopParser() override;
  int IOSHandleFormatChange() override;
  int GetDevMicBoost(bool* on) override;
  int GetDeviceBufSize() override;
  int ApplyDigitalGain(CDatBuf* buf) override;
  int InitCapture() override;
  int UninitCapture() override;
  int StartCapture() override;
  int StopCapture() override;
  // Exactly one 20 ms frame of the unit's capture format (1920 bytes here) or 0.
  int FillBuffer(uint8_t* data, int length, uint32_t* flags, int* delay, uint64_t& deviceTime) override;
  int CheckType(CPCMStrmType* type) override;
  int GetDevCnt(int* count) override;
  int GetDevName(int index, char* name, int nameLen, char* id, int idLen) override;
  // Makes the index-th input device the one the unit records from at its next initialisation.
  int SelDev(int index) override;
  int GetSelDev(int* index) override;
  // gain = volume / 65535 (1.0 above 65535).
  int OnVolLinear(uint32_t volume) override;
  int GetVolLinear(uint32_t* volume) override;

  OSStatus AUCallbackHandler(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                             uint32_t frames, AudioBufferList* list, bool formatChange) override;

  // The device wrapper over the shared unit; no render path, so no semaphore (-1).
  const char* GetDeviceManagerName() override { return kDeviceManagerName; }
  int RegisterRenderSemaphore(CPYXOSysSemaphore*) override { return -1; }

  // For the tests.
  int RawRingBytes();
  uint32_t BusyDrops() const { return m_nBusyDrops.load(); }
  uint32_t RefusedBlocks() const { return m_nRefusedBlocks.load(); }

 private:
  // Under the node lock.
  void AppendRaw(const uint8_t* data, int n);
  int ReadRaw(uint8_t* dst, int n);
  void ZeroRawRing();
  void NormalProcess(int length);
  void WritebufWithDispose();
  // Node lock held: whether the capture thread has work, a whole frame or a format change.
  bool FrameReady();
  void DoVoiceDispose(uint8_t* data, int length);
  void WriteToLoopbackBuf(uint8_t* data, int length);
  void WriteRecordData(const uint8_t* data, int n);
  bool LowDelayWithHeadset();
  void ConnectObserver(bool on);

  CSysLock m_oNodeLock;
  std::unique_ptr<uint8_t[]> m_pRaw;
  int m_nRawSize = 0;
  int m_nRawRead = 0;
  int m_nRawWrite = 0;
  int m_nRawFill = 0;
  std::atomic<float> m_fGain{1.0f};
  sigslot::signal4<int, unsigned char*, int, const CPYXODataInterface::audio_param*> m_sigVoiceDispose;
  sigslot::signal3<unsigned char*, int, const CPYXODataInterface::audio_param*> m_sigVoiceChange;
  sigslot::signal3<unsigned char*, int, const CPYXODataInterface::audio_param*> m_sigKaraoke;
  std::unique_ptr<RingBuffer> m_pRecordRing;
  std::unique_ptr<uint8_t[]> m_pFrame;
  int m_nFrameSize = 0;
  uint64_t m_nDeliveredBytes = 0;  // the capture thread
  std::atomic<bool> m_bFormatPending{false};
  std::atomic<bool> m_bRegistered{false};
  std::atomic<uint32_t> m_nBusyDrops{0};
  std::atomic<uint32_t> m_nRefusedBlocks{0};
  nskyz::av::LogEvery m_overflowLog{100};  // the first, then every 100th
};

}  // namespace PX
