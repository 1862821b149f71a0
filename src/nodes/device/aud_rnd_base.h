// aud_rnd_base.h: the platform-independent part of every render device node, the sink at the end
// of the receive graph and the graph's clock. It runs in one of two stream modes:
// - pull (the default): the device side asks for audio and each request pulls one frame through
//   the graph (PullNextFrame), so decoding and mixing run on the device's request thread; the
//   node's thread only starts and stops the device and tells the data observer that playback
//   began;
// - push: upstream pushes frames into the node's queue (at most 2 s; the oldest frame goes first
//   when it is full); the node's thread fills the device to 60 ms before starting it, keeps it fed,
//   writes silence when the queue runs dry (reporting the shortfall as node event 1), and after the
//   end of the stream pads with silence until only padding is left, then stops the device.
// It maps the render volume 0 to 200 (100 = unity) through the Myvolumes table, meters what it
// plays, keeps the playback statistics and a clock that never runs back, and offers the platform
// node a format-change procedure.
// Threads: the control thread links, starts and stops the node and sets the volume; the pushing
// thread calls ProcessInput; the node's own thread runs the loop of its mode; the device side
// calls PullNextFrame (pull mode) and SignalRequest on every request from its own thread;
// GetClockTime and GetStat may be called from any thread. The queue has its own lock; the stream
// lock guards the statistics and the pending format, the clock lock the clock and the input type
// while it changes (HandleFormatChange runs on the thread that plays, as the platform node calls
// it); the two are never held together. Per-frame settings are atomic words. The subclass's
// GetBufferedSize must be safe to call from any thread. Stop the node before destroying it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "engine/parser/rnd_base.h"
#include "engine/signal/sigslot.h"
#include "engine/stream/buf_queue.h"
#include "engine/stream/pcm_strm_type.h"
#include "engineos/pyxo_sys_semaphore.h"
#include "engineos/sys_lock.h"
#include "engineos/sys_thread.h"
#include "foundation/log/log_every.h"
#include "nodes/device/aud_dev_base.h"
#include "nodes/device/dev_meter_window.h"

namespace PX {

class CSysEvent;

// Playback statistics: the input format, three counters this base leaves at 0, the silence
// written because the queue ran dry (100 ns) and the fullness (10 ms units, computed when read).
struct AudRndStat_t {
  int32_t nSampleRate;
  int32_t nChannels;
  int32_t nBitsPerSample;
  int32_t nCounters[3];
  uint32_t nBreakTime;
  int32_t nFullness;
};

enum EAudRndState {
  AUDRND_STATE_STOPPED = 0,
  AUDRND_STATE_STARTING = 1,
  AUDRND_STATE_STARTED = 2,
  AUDRND_STATE_STOPPING = 3,
};

class CAudRndBase : public CAudDevBase, public CRndBase, public CSysThread {
 public:
  static constexpr int kParserFlags = 38;
  static constexpr int kCreateThreadFailed = static_cast<int>(0x80010004u);
  static constexpr int kVolumeMax = 200;
  static constexpr uint32_t kDevVolMax = 65500;
  static constexpr uint32_t kDevVolLimit = 655000;
  static constexpr int kFamineDuration = 600000;          // 60 ms
  static constexpr int64_t kQueueCapDuration = 20000000;  // 2 s
  static constexpr int kPullWaitMs = 200;
  static constexpr int kSlowPullMs = 61;
  static constexpr int kNodeEventFamine = 1;
  static constexpr int64_t kVolumeDumpMaxBytes = 16 * 1024 * 1024;  // per file

  // The name is kept by pointer (a literal).
  explicit CAudRndBase(const char* name);
  ~CAudRndBase() override;

  // Device base: the volume is a level 0 to 200 through the Myvolumes table.
  bool IsDevStarted() override;
  // The first level whose gain reaches the current one (0 for a gain of 0); -1 for null.
  int GetDevVol(uint32_t* volume) override;
  // Clamps to 0..200 (a negative value counts as 0); 0.
  int SetDevVol(uint32_t volume) override;
  int GetDevMeter() override;

  // Stream node. Input types are the AUDR_TYPES rows; kParNoMoreEntries past them.
  int GetInputType(int pin, int index, CParStrmType** out) override;
  // A copy of a type CheckType accepts becomes the input type (null clears it).
  int SetInputType(int pin, CParStrmType* type) override;
  // Index 0 pull, index 1 push; other indexes mode 0 and 3.
  int GetInputStreamMode(int pin, int index, int* mode) override;
  int SetInputStreamMode(int pin, int mode) override;
  // Push side: queues the frame and wakes the node's thread; after an end of stream everything is
  // dropped until the next start. 0.
  int ProcessInput(int pin, CDatBuf* buf) override;
  int GetInputStrmId(int pin, CParStrmId* id) override;  // -1
  int SetInputStrmId(int pin, CParStrmId* id) override;  // -1
  // {enough frames for one second beside what the device holds, at least 1; frame size; 2}.
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  // Push mode: opens the device and starts the thread (the failure's code, or 0x80010004). In
  // both modes: the volume dump, when the developer dump setting is on and "dumpvol.config"
  // exists in the documents folder.
  int StartParser() override;
  int StopParser() override;
  // Pull mode: opens the device and starts the thread.
  int AfterStartParser() override;
  int BeforeStopParser() override;
  int GetParserFlags() override { return kParserFlags; }
  // The played position plus the silence since, less what the device still holds; never less than
  // the last answer. 0 (kFWErrNullPointer for a null time).
  int GetClockTime(int64_t* time, uint64_t* extra) override;

  virtual int GetStat(AudRndStat_t* stat);
  // From now on every pushed frame is zeroed on arrival. 0.
  virtual int SetDbgZeroOutput();
  // Makes {rate, channels, 16 bits, 20 ms} pending for HandleFormatChange (nothing when it is
  // the current format); the type creation's result.
  virtual int SetInputFormat(int rate, int channels);
  virtual int MuteMicSrcOfRender(bool /*mute*/) { return 0; }
  virtual int GetBufSizetoPlayout() { return 0; }
  // The device side's request: fill data with length bytes to play.
  virtual int GetDataToPlay(uint8_t* data, int length) = 0;
  virtual int DoRndDevDetect() { return 0; }
  virtual int SetRndDevDetectEventHandle(CSysEvent* /*event*/) { return 0; }
  int SysThreadProc() override;
  // Multiplies every sample by the playback volume gain (times the device base's digital gain),
  // clipped to 16 bits; nothing within 0.001 of unity. -1 without an input type or data.
  virtual int ApplyDigitalGain(CDatBuf* buf);
  // Writes silence frames (not counted as played) while the device holds at most 60 ms.
  virtual int prerollSilenceFrame();
  // Bytes the device can hold.
  virtual int GetDeviceQueueSize() = 0;
  virtual int InitDevice() = 0;
  virtual int UninitDevice() = 0;
  virtual int StartDevice() = 0;
  virtual int StopDevice() = 0;
  // Queues bytes to the device; *written gets the bytes it took.
  virtual int WriteToDevice(const uint8_t* data, int length, int* written) = 0;
  // Non-zero while the device takes more data.
  virtual int CanWriteDevice() = 0;
  // Bytes written to the device and not played yet.
  virtual int GetBufferedSize() = 0;
  // 0 for null or audio PCM whose rate, channels and bits form an AUDR_TYPES row (the duration is
  // not compared); -1.
  virtual int CheckType(CParStrmType* type);
  // Sets the system time to 0 and answers GetBufferedSize().
  virtual int GetBufferedSizeAndSystemTime(uint64_t* systemTime);

  // For the platform node.
  // Pulls one frame through the graph into a buffer of the input pin (TS0 the played position,
  // flags 0x4); the pull's answer, or-ed with 1 when the frame came back empty. The caller
  // releases *out.
  int PullNextFrame(CDatBuf** out);
  int UpdateMeter(CDatBuf* buf);
  // Applies a pending format: reopens the device in it. -1 without one; the failing step's code.
  int HandleFormatChange();
  CPCMStrmType* CurrentType() { return m_pInputType.get(); }
  // Queues an end-of-stream buffer (0); any other buffer answers 1.
  int ProcessSpecialPkt(CDatBuf* buf);
  int WriteBuffer(CDatBuf* buf);
  // Writes one silence frame, adding its duration to the played position (played) or to the
  // silence since the last stream data; the bytes the device took.
  int WriteSilenceFrame(bool played);
  int CreateSilence();
  void DestroySilence();
  int CalcFullness();
  int CalcFamineLevel();
  int NotifyFamine(int deficit);
  // The oldest queued buffer (the caller releases it); -1 and null when the queue is empty.
  int PullFromQueue(CDatBuf** out);
  void StatIncBreak();
  void ResetStat();
  void SetState(int state);
  int GetState() const { return m_nState.load(); }
  // The event the device side signals on every request.
  CPYXOSysSemaphore* GetRndEvent() { return &m_oRndEvent; }
  // The device side's signal for one request: the event, while the pull loop still has work on a
  // request (the device to start or the play-started signal to raise). Once the device plays the
  // loop only waits for the stop, which signals the event itself, so requests no longer wake it.
  void SignalRequest() {
    if (m_bWakeOnRequest.load(std::memory_order_relaxed)) m_oRndEvent.Release();
  }
  bool IsPullMode() const { return m_nStrmMode.load() == STREAM_MODE_PULL; }
  // Frames dropped because the push queue held 2 s already.
  uint32_t GetQueueDropCount() const { return m_nQueueDropped.load(); }

  // The stop flag: set from the stop request until the next start (any thread reads it).
  bool IsStopRequested() const { return m_bStop.load(); }

  sigslot::signal0<> m_sigFormatChanged;  // raised by the platform node
  sigslot::signal0<> m_sigPlayStarted;    // the data observer listens

 private:
  int PullLoop();
  int PushLoop();
  // Prefill until the device holds more than 60 ms, then start it; sets *eos when the stream
  // ended first. The start's failure, or 0.
  int Prefill(bool* eos, bool* stopped);
  // Keeps the device fed until the end of the stream (true) or a stop request (false).
  bool Run();
  // Pads silence after the end of the stream until only padding is left, then stops the device.
  void Drain();
  // Writes silence while the device holds at most 60 ms and takes it.
  void PadToFamine();
  void WriteFrame(CDatBuf* buf);
  void PrepareRun();
  void JoinThread();
  void ClearQueue();
  // At the input type; 0 without one.
  int64_t Duration(int64_t bytes) const;
  int64_t Bytes(int64_t duration) const;
  void OpenVolumeDump();
  void CloseVolumeDump();
  void Dump(bool before, const uint8_t* data, int len);

  std::atomic<bool> m_bStop{false};
  CPYXOSysSemaphore m_oRndEvent;
  std::atomic<bool> m_bWakeOnRequest{true};
  CSafeBufQueue m_oQueue;
  std::atomic<int64_t> m_nQueuedBytes{0};
  std::atomic<int64_t> m_nQueueCapBytes{0};
  std::atomic<uint32_t> m_nQueueDropped{0};
  // Lines that could come every frame are rate-limited per node (the first, then every 100th).
  nskyz::av::LogEvery m_dropLog{100};
  nskyz::av::LogEvery m_breakLog{100};
  nskyz::av::LogEvery m_paddingLog{100};
  std::atomic<int64_t> m_nPlayedPos{0};
  std::atomic<int64_t> m_nSilenceSince{0};
  std::atomic<int64_t> m_nQueuedEnd{0};
  CRefPtr<CDatBlk> m_pSilence;  // the node's thread, or the control thread while it is stopped
  std::atomic<int32_t> m_nState{AUDRND_STATE_STOPPED};
  std::atomic<int32_t> m_nStatRate{8000};
  std::atomic<int32_t> m_nStatChannels{1};
  std::atomic<int32_t> m_nStatBits{16};
  std::atomic<uint32_t> m_nBreakTime{0};
  int32_t m_nFullness = 0;  // guarded by m_oStreamLock
  std::atomic<bool> m_bDbgZero{false};
  std::atomic<int32_t> m_nFamineLevel{0};
  std::atomic<bool> m_bDevStarted{false};
  CRefPtr<CPCMStrmType> m_pInputType;  // changed under m_oClockLock, see the header comment
  int64_t m_nLastClock = 0;            // guarded by m_oClockLock
  std::atomic<bool> m_bEOS{false};
  std::atomic<int32_t> m_nStrmMode{STREAM_MODE_PULL};
  CRefPtr<CPCMStrmType> m_pPendingType;  // guarded by m_oStreamLock
  bool m_bReinitialize = false;          // guarded by m_oStreamLock
  CSysLock m_oStreamLock;
  CSysLock m_oClockLock;
  CDevMeterWindow m_oMeterWindow;  // the thread that plays
  std::atomic<int32_t> m_nDevMeter{0};
  std::atomic<float> m_fVolumeGain{1.0f};
  // Volume dump, developer builds of the setting only.
  std::atomic<bool> m_bDumpVol{false};
  CSysLock m_oDumpLock;  // guards the two files and their sizes
  FILE* m_pDumpBefore = nullptr;
  FILE* m_pDumpAfter = nullptr;
  int64_t m_nDumpBeforeBytes = 0;
  int64_t m_nDumpAfterBytes = 0;
};

}  // namespace PX
