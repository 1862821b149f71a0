// audio_file_accompany.h: one accompaniment or sound-effect player. It plays a 16-bit PCM WAV file
// (mono or stereo, at a rate of the observer's table) through two callbacks it registers on the
// data observer: "eSyncMixtosend" (what the room hears) and "eSrcSyncMixtoPlay" (what the local
// user hears). Its own thread reads the file ahead, 20 ms at a time, into one lock-free ring per
// callback; a callback takes one frame per call and hands it over in the file's format, which the
// observer converts. Any other file gets kErrFileType and a log line.
// Threads: the control operations (Start..., Stop..., Pause..., SeekTo, volumes, EnableSrc, the test
// switches) may be called from any thread and serialise on the control lock; the two callbacks run
// on the audio threads that call the observer and never lock, wait or allocate; the reading thread
// is the player's own. The public fields are atomics that the observer reads and sets.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "effects/pyxo_data_registrar.h"
#include "effects/spsc_byte_ring.h"
#include "engineos/pyxo_sys_semaphore.h"
#include "engineos/sys_lock.h"
#include "engineos/sys_thread.h"
#include "foundation/wave/wav_reader.h"

namespace PX {

class CAudioFileAccompany : public CSysThread {
 public:
  // Player index 0 is the accompaniment, 1 to 20 the effect slots; each index has its own pair of
  // callback functions, because the observer keeps one registration per function and source.
  static constexpr int kMaxPlayers = 21;
  static constexpr int kFrameMs = 20;
  static constexpr int kRingFrames = 8;  // read-ahead per callback: 160 ms
  static constexpr int kUnityLevel = 100;
  static constexpr double kMaxVolume = 30.0;

  enum EState { kStateStop = 0, kStateStart = 1, kStatePause = 2, kStateDelayStop = 3, kStateNone = 4 };
  // Results of the operations besides 0.
  static constexpr int kErrArgument = -1;  // null path, bad index or kind, not playing
  static constexpr int kErrOpenFile = -2;  // the file cannot be opened
  static constexpr int kErrFileType = -3;  // not a WAVE file of 16-bit PCM, 1 or 2 channels, at a table rate
  static constexpr int kErrStart = -4;     // no thread, no memory, or the observer refused a callback

  CAudioFileAccompany(int index, IPYXODataRegistrar* registrar);
  ~CAudioFileAccompany() override;

  // Plays path from its start: loops -1 endlessly, otherwise loops times (at least once), at the
  // per-sound volume volumeFactor. flag, a, b and c are kept for the callers; the least player does
  // not use them. A player that plays is stopped first.
  int StartAccompany(const char* path, bool flag, int loops, int a, int b, double volumeFactor, uint32_t c);
  // fadeMs above 0 fades the sent audio out over that time and leaves the player in the delay-stop
  // state until the fade has run; otherwise it stops at once.
  int StopAccompany(int fadeMs);
  // Continues from ms into the file (the file's end at most); -1 when nothing plays.
  int SeekTo(int ms);
  int PauseAccompany();
  int ResumeAccompany();
  // kind 0 the sent audio, 1 the played audio: on clears the mute flag, off sets it. -1 for other kinds.
  int EnableSrc(int kind, int on);
  // The level (0 to 200) of both callbacks at the observer.
  int SetAccompanyVolumeDB(int level);
  int SetGlobalVolume(double factor);
  int SetSoundIdVolume(double volume);
  int GetFileTotalTimeByMs() const { return m_nFileMs.load(std::memory_order_acquire); }
  // True once a file that does not loop forever has been played out.
  bool IsNeedStopAccompany() const;

  // The chorus and delay-test operations keep their flags and lists only.
  int StartChorusVocalAccompaniment(uint64_t id);
  int StopChorusVocalAccompaniment();
  int StartRecordForHardwareDelayTest();
  int StopRecordForHardwareDelayTest();
  int StartPreviewDelayTest();
  int StopPreviewDelayTest();
  // Entries in delay-test sample list 0 or 1.
  int GetDelayTestSampleCount(int list);

  PYXODataCallback GetSendCallback() const;
  PYXODataCallback GetPlayCallback() const;
  int GetIndex() const { return m_nIndex; }
  // Milliseconds of the file handed to the callbacks, and read from it, since the start (growing
  // across loops).
  uint32_t GetPlayedMs() const { return m_nPlayedMs.load(std::memory_order_relaxed); }
  uint32_t GetDecodedMs() const { return m_nDecodedMs.load(std::memory_order_relaxed); }
  bool IsFileOpen() const { return m_bFileOpen.load(std::memory_order_acquire); }

  int SysThreadProc() override;

  // Fields the observer reads and sets.
  std::atomic<int> m_nState{kStateNone};
  std::atomic<int> m_nMuteMixToSend{0};
  std::atomic<int> m_nMuteMixToPlay{0};
  std::atomic<bool> m_bPlayEnd{true};
  std::atomic<bool> m_bPreviewDelayTestEnd{false};
  std::atomic<bool> m_bChorus{false};
  std::atomic<bool> m_bChorusReset{false};
  std::atomic<bool> m_bDelayTestOverflow{false};
  std::atomic<int> m_nFrameGap{5};
  std::atomic<bool> m_bFrameGapOn{false};
  std::atomic<double> m_dGlobalVolume{1.0};
  std::atomic<double> m_dGlobalVolumeMultiple{1.0};
  std::atomic<double> m_dSoundIdVolume{1.0};
  std::atomic<int> m_nKeyChange{0};

 private:
  enum ESide { kSideSend = 0, kSidePlay = 1, kSides = 2 };
  struct FrameHead {
    uint32_t epoch;
    uint32_t positionMs;
  };
  struct CallbackTable {
    PYXODataCallback send[kMaxPlayers];
    PYXODataCallback play[kMaxPlayers];
  };
  template <int Index, int Side>
  static int OnFrame(int src, char* buf, int* len, SPYXOAudioParam* fmt, SPYXOUsrData* user);
  template <int... I>
  static CallbackTable MakeCallbacks(std::integer_sequence<int, I...>);
  static const CallbackTable& Callbacks();

  // Audio threads: hands one frame of the side's ring to the observer.
  int DeliverFrame(int side, char* buf, int* len, SPYXOAudioParam* fmt);
  // Control lock held: ends the thread, removes both callbacks, closes the file.
  void FinishStop();
  int OpenFile(const char* path);
  // Reading thread.
  void FillRings();
  bool ReadFrame();
  void DoSeek(uint32_t ms);

  const int m_nIndex;
  IPYXODataRegistrar* const m_pRegistrar;

  // Guards the control operations and, while no reading thread runs, the reader.
  CSysLock m_oCtrlLock;
  bool m_bRegistered = false;
  int m_nVolumeLevel = kUnityLevel;
  bool m_bLoopBack = false;
  std::vector<int> m_vecDelayTest[2];

  // Set before the thread starts, read by all sides.
  WavReader m_oReader;  // the reading thread's while it runs
  int m_nFileRate = 0;
  int m_nFileChannels = 0;
  int m_nFrameBytes = 0;
  int m_nLoopsLeft = 0;  // -1 endless
  std::atomic<int> m_nFileMs{0};
  std::atomic<bool> m_bFileOpen{false};

  CSpscByteRing m_aRing[kSides];
  std::unique_ptr<uint8_t[]> m_pFrame;  // the reading thread's frame record
  std::atomic<uint32_t> m_nEpoch{0};    // bumped by every seek; older frames are skipped
  std::atomic<uint32_t> m_nPlayedMs{0};
  std::atomic<uint32_t> m_nDecodedMs{0};
  std::atomic<uint32_t> m_nSeekMs;
  std::atomic<int64_t> m_nDelayStopDeadlineMs{0};
  std::atomic<bool> m_bFileEnded{false};
  std::atomic<bool> m_bQuit{false};
  CPYXOSysSemaphore m_oWake;  // a callback took a frame, or a control request came
};

}  // namespace PX
