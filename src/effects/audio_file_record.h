// audio_file_record.h: the file recorder. It writes a 16-bit PCM WAV file of what it hears through
// the data observer: the local microphone ("eSrcOutLoopback") when the mic part is on, and on the
// play side either everything played ("eSrcPostMixToPlay", the remote talkers with the
// accompaniment) when the accompaniment part is on, or the remote talkers alone
// ("eSrcMixNetStream") when only the remote part is on. It sets those sources' output format to the
// file's, so each callback hands over the file format; the two sides are mixed with saturation.
// Threads: the control operations may be called from any thread and serialise on the control lock;
// the callbacks run on the tick and mixer threads and only copy into lock-free rings; the recorder's
// own thread mixes and writes the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "effects/pyxo_data_registrar.h"
#include "effects/spsc_byte_ring.h"
#include "engineos/pyxo_sys_semaphore.h"
#include "engineos/sys_lock.h"
#include "engineos/sys_thread.h"
#include "engineos/wave_file.h"

namespace PX {

class CAudioFileRecord : public CSysThread {
 public:
  static constexpr int kFrameMs = 20;
  static constexpr int kRingMs = 1000;  // per side
  // A side that is this far ahead of the other is written with silence for the missing side.
  static constexpr int kMaxSkewMs = 100;

  enum EState { kStateStop = 0, kStateStart = 1, kStatePause = 2, kStateNone = 3 };
  static constexpr int kErrArgument = -1;  // null path, rate or channels the observer cannot give
  static constexpr int kErrOpenFile = -2;  // the file cannot be created, or (at the stop) written
  static constexpr int kErrState = -3;     // already recording, or not recording
  static constexpr int kErrStart = -4;     // no thread, no memory, or the observer refused a callback

  explicit CAudioFileRecord(IPYXODataRegistrar* registrar);
  ~CAudioFileRecord() override;

  // Records into path at rate (a rate of the observer's table) and 1 or 2 channels.
  int StartRecord(const char* path, int rate, int channels, bool recordMic, bool recordRemote,
                  bool recordAccompany, bool accompanimentPlaying);
  // Writes what is buffered, completes the file's header and closes it; kErrOpenFile, with the
  // partial file removed, when a write failed (a full disk).
  int StopRecord();
  // While paused the callbacks drop what they hear.
  int PauseRecord();
  int ResumeRecord();
  // 20 ms of silence on the play side, so that an accompaniment that starts now lines up.
  int AddSlienceFrame2PlayBuffer();
  // Bytes of samples written to the file so far.
  int GetRecordedBytes() const { return m_nRecordedBytes.load(std::memory_order_relaxed); }

  int SysThreadProc() override;

  std::atomic<int> m_nState{kStateNone};
  std::atomic<int> m_nFrameGap{5};

 private:
  enum ESide { kSideMic = 0, kSidePlay = 1, kSides = 2 };
  static int OnMicFrame(int src, char* buf, int* len, SPYXOAudioParam* fmt, SPYXOUsrData* user);
  static int OnPlayFrame(int src, char* buf, int* len, SPYXOAudioParam* fmt, SPYXOUsrData* user);
  // Tick or mixer thread: copies a frame of the file format into the side's ring.
  int Capture(int side, const char* buf, const int* len, const SPYXOAudioParam* fmt);
  // Recorder thread: bytes a side holds, and reads them (the play side's pending silence first).
  int Available(int side) const;
  void ReadSide(int side, uint8_t* dst, int n);
  // Recorder thread: mixes and writes whole 20 ms chunks; with drain, every whole chunk left.
  void WriteAvailable(bool drain);
  void Unregister();

  IPYXODataRegistrar* const m_pRegistrar;
  CSysLock m_oCtrlLock;  // guards the control operations and the members up to the rings
  int m_nMicSrc = -1;    // the registered sources, -1 for a side that is off
  int m_nPlaySrc = -1;
  bool m_bAccompanimentPlaying = false;
  CWaveFile m_oFile;  // the recorder thread's while it runs

  int m_nRate = 0;
  int m_nChannels = 0;
  std::atomic<bool> m_aSideOn[kSides] = {{false}, {false}};
  CSpscByteRing m_aRing[kSides];
  std::unique_ptr<uint8_t[]> m_pMix;  // the recorder thread's work buffers
  std::unique_ptr<uint8_t[]> m_pOther;
  std::atomic<int> m_nRecordedBytes{0};
  std::atomic<int> m_nPlaySilenceBytes{0};
  std::atomic<bool> m_bQuit{false};
  std::atomic<bool> m_bWriteFailed{false};  // set by the recorder thread; the file is dropped
  std::string m_strPath;                    // of the recording under way, under the control lock
  CPYXOSysSemaphore m_oWake;
};

}  // namespace PX
