// aud_cap_base.h: the platform-independent part of every capture device node, the push source at
// the head of the send graph. The device side (a platform subclass) collects device audio and
// signals the capture event; the node's capture thread wakes (or gives up after 500 ms), takes up
// to 11 whole 20 ms frames from the subclass's FillBuffer, stamps, meters and amplifies each and
// hands it downstream synchronously, so the whole send path runs on this thread. The node decides
// its output format from the capture type list, reopens the device on a format change, tells the
// engine when the microphone gave no or only a weak signal in its first five seconds, and ends the
// stream when capture stops (not in the media-playback scene).
// Threads: the graph's control thread links, starts, stops and sets the format and volume; the
// capture thread runs the loop; the device side may call ActiveEvent or signal GetCapEvent from
// any thread, including a real-time callback (it never blocks). The node lock (recursive)
// serialises each wake of the capture thread with SetOutputType, SetOutputFormat, SetDevVol and
// the stop request; the thread is joined outside it. Stop the node (BeforeStopParser) before
// destroying it: a subclass's FillBuffer must not run while the subclass is being destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/parser/push_src_parser_base.h"
#include "engine/stream/pcm_strm_type.h"
#include "engineos/pyxo_sys_semaphore.h"
#include "engineos/sys_lock.h"
#include "engineos/sys_thread.h"
#include "nodes/device/aud_dev_base.h"
#include "nodes/device/dev_meter_window.h"

namespace PX {

// The highest capture window peak seen in the process plus 200000, for the device-state record.
extern std::atomic<int32_t> InDevMaxPeak;

class CAudCapBase : public CPushSrcParserBase, public CSysThread, public CAudDevBase {
 public:
  static constexpr int kParserFlags = 25;
  static constexpr int kInitCaptureFailed = static_cast<int>(0x80010001u);
  static constexpr int kCreateThreadFailed = static_cast<int>(0x80010002u);
  static constexpr int kEventCaptureReady = 1004;
  static constexpr int kEventNoSignal = 1006;
  static constexpr int kEventWeakSignal = 1007;
  static constexpr int kCapWaitMs = 500;
  static constexpr int kMaxFramesPerWake = 11;
  static constexpr int kSlowWaitMs = 161;
  static constexpr int kSlowDeliveryMs = 81;
  static constexpr int kMediaPlaybackScene = 2;
  static constexpr uint32_t kFrameFlags = 0x200C;
  static constexpr uint32_t kVirtualMicMinVol = 400;
  static constexpr uint32_t kVirtualMicMaxVol = 2097120;
  // Signal detection over the first frames of the node's life.
  static constexpr int kDetectFrames = 250;      // 5 s
  static constexpr int kLoudSampleLevel = 1001;  // a sample this loud counts
  static constexpr int kWeakLoudSamples = 172;   // at most this many loud samples is weak
  static constexpr int kNoSignalPeak = 31;       // a peak below this is no signal

  // The name is kept by pointer (a literal); the source type is the platform's, answered as is.
  CAudCapBase(const char* name, int captureSourceType);
  ~CAudCapBase() override;

  // Stream node. Output types are the capture type list's entries (the pin is not checked).
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  // A copy of the type becomes the output type once CheckType accepts it; a type without details
  // (or null) clears it. kFWErrInvalidArgument for a pin other than 0.
  int SetOutputType(int pin, CParStrmType* type) override;
  // One buffer of the list's largest frame (3840 bytes).
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;
  // Opens the device and starts the capture thread, unless disabled or started already (then 0):
  // -1 without an output type, 0x80010001 when InitCapture fails, 0x80010002 when the thread
  // cannot start.
  int AfterStartParser() override;
  int BeforeStopParser() override;
  int GetParserFlags() override { return kParserFlags; }

  virtual bool IsEnabled();
  // Takes effect at the next start.
  virtual int Enable(bool on);
  bool IsDevStarted() override;
  // A new output format {rate, channels, 16 bits, 20 ms}: marks the next buffer, and while
  // capturing makes the capture thread reopen the device. The current format changes nothing.
  // -1 without an output type, kFWErrNullPointer for a rate or channel count below 1; the failing step's
  // result.
  virtual int SetOutputFormat(int rate, int channels);
  // The shared unit's switch signal lands here; it only logs.
  virtual int ResetCapTS2();
  // The device's format changed: the subclass adopts it (usually through SetOutputFormat).
  virtual int IOSHandleFormatChange() = 0;
  // The device base's volume mapping under the node lock.
  int SetDevVol(uint32_t volume) override;
  virtual int SelMicSrc() = 0;
  virtual int GetDevMicBoost(bool* on) = 0;
  virtual int SetDevMicBoost(bool on) = 0;
  // Wakes the capture thread; any thread, never blocks.
  virtual int ActiveEvent();
  virtual int GetCaptureSrcType();
  virtual int EnableCapTimer(bool on);
  virtual int SetVirtual_Mic_Kind(int kind);
  // Volumes 400 to 2097120 set the gain volume / 65535; others are logged and ignored. 0.
  virtual int SetVirtual_Mic_Gain(uint32_t volume);
  virtual int GetDeviceBufSize() { return 0; }
  // The meter value of the last frame.
  int GetDevMeter() override;
  virtual int GetCurfDBVol(float* /*dB*/) { return -1; }
  // The capture loop.
  int SysThreadProc() override;
  // Multiplies every sample by the digital gain (nothing at gain 1). 0.
  virtual int ApplyDigitalGain(CDatBuf* buf);
  // The device: open, close, start and stop it.
  virtual int InitCapture() = 0;
  virtual int UninitCapture() = 0;
  virtual int StartCapture() = 0;
  virtual int StopCapture() = 0;
  // Copies exactly length bytes of captured audio into data and answers length, or answers 0 while
  // a whole frame is not available; delay gets the bytes still buffered behind the frame and
  // deviceTime the device's time stamp of the frame.
  virtual int FillBuffer(uint8_t* data, int length, uint32_t* flags, int* delay, uint64_t& deviceTime) = 0;
  // 0 for null, a type without details, or a rate and channel count of the capture type list; -1.
  virtual int CheckType(CPCMStrmType* type);
  // The event the device side signals once per block.
  virtual CPYXOSysSemaphore* GetCapEvent() { return &m_oCapEvent; }

  // The output type (no reference added); valid under the node lock.
  CPCMStrmType* CurrentType() { return m_pOutType.get(); }
  // Sends an end-of-stream buffer downstream (nothing without a vertex or a buffer). 0.
  int SendEOS();
  // Stops, closes, reopens and restarts the device; the first failure's result.
  int HandleFormatChange();
  // Counts loud samples and the peak over the first 250 frames, then raises event 1006 or 1007
  // once in the node's life. -1 for no data, 0 otherwise.
  int DetectSignal(const uint8_t* data, int length);
  // Meters the frame (the device base's meter, the 2 s windows, the process-wide peak); a full
  // set of five non-silent windows clears the device error mask.
  int UpdateMeter(CDatBuf* buf);

 protected:
  // Stamps a filled frame: TS0 the running stream time, TS1 the capture time (wall clock minus the
  // audio still buffered), TS2 the monotonic ms, flags 0x200C.
  void Timestamp(CDatBuf* buf, int delay);
  float GetVirtualMicGain() const { return m_fVirtualMicGain.load(std::memory_order_relaxed); }
  int GetVirtualMicKind() const { return m_nVirtualMicKind.load(std::memory_order_relaxed); }
  bool IsCapTimerEnabled() const { return m_bCapTimer.load(std::memory_order_relaxed); }
  uint32_t GetDeliveredFrames() const { return m_nDelivered; }
  // The stop flag: set from the stop request until the next start (any thread reads it).
  bool IsStopRequested() const { return m_bStop.load(); }
  // The next buffer carries the output type.
  void MarkNextBufType() { m_bNextBufType = true; }

  // Written by the subclass's FillBuffer on the capture thread.
  uint64_t m_nDevTS = 0;

 private:
  // Slots for the shared unit's signals.
  void OnUnitSwitched() { ResetCapTS2(); }
  void OnUnitWake() { ActiveEvent(); }
  void ConnectUnitSignals();
  // One wake's frames; true when the thread is to end.
  bool TakeFrames();
  void NotifyEngineEvent(uint32_t event);
  // Ends a thread that is still running (a stop that never came).
  void StopThread();

  CSysLock m_oLock;  // the node lock, see the header comment
  CPYXOSysSemaphore m_oCapEvent;
  // Capture thread, or the control thread while the thread is not running.
  int64_t m_nTS = 0;
  bool m_bTSAnchoredRun = false;
  bool m_bTSAnchoredOnce = false;
  std::atomic<bool> m_bStop{false};  // set under the node lock
  std::atomic<bool> m_bEnabled{true};
  std::atomic<bool> m_bDevStarted{false};
  bool m_bFormatChange = false;  // guarded by the node lock
  std::atomic<bool> m_bNextBufType{true};
  bool m_bDetectEnabled = true;
  bool m_bDetectDone = false;
  CRefPtr<CPCMStrmType> m_pOutType;  // guarded by the node lock
  const int32_t m_nCapSrcType;
  std::atomic<bool> m_bCapTimer{false};
  std::atomic<int32_t> m_nVirtualMicKind{1};
  std::atomic<float> m_fVirtualMicGain{1.0f};
  uint32_t m_nDelivered = 0;
  uint32_t m_nLastDeliverMs = 0;
  std::atomic<int32_t> m_nDevMeter{0};
  CDevMeterWindow m_oMeterWindow;  // capture thread
  // Signal detection, capture thread.
  int32_t m_nDetectFrame = 0;
  int32_t m_nDetectLoud = 0;
  int32_t m_nDetectPeak = 0;
};

}  // namespace PX
