/*
 * Records microphone and playback audio into one WAVE file. The observer's callbacks go through
 * Capture, which copies matching frames into one ring per side; the recorder thread takes equal
 * chunks from the rings, mixes them and writes the file. Control calls share m_oCtrlLock, while
 * callbacks and thread meet in the rings, atomics and m_oWake. A stop has to unregister the
 * callbacks first, then let the thread drain the rings, and close the file last.
 */
#include "effects/audio_file_record.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "engineos/pyxo_log.h"

namespace PX {

namespace {

constexpr int kMaxFrameBytes = 3840;  // 20 ms of 48 kHz stereo
// Sized for the largest format, so smaller ones get more time: 16 kHz mono needs 640 bytes per 20
// ms and fits six times as long.
constexpr int kRingBytes = kMaxFrameBytes * (CAudioFileRecord::kRingMs / CAudioFileRecord::kFrameMs);

// Adds b into a. The sum is formed as int and clipped, so 30000 + 10000 gives 32767 instead of
// wrapping to a negative sample.
void MixSaturated(int16_t* a, const int16_t* b, int n) {
  for (int i = 0; i < n; ++i) {
    const int v = a[i] + b[i];
    a[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
  }
}

}  // namespace

CAudioFileRecord::CAudioFileRecord(IPYXODataRegistrar* registrar) : m_pRegistrar(registrar) {}

CAudioFileRecord::~CAudioFileRecord() { StopRecord(); }

// The two static callbacks differ only in the side they pass on; the recorder itself comes from
// the user data.
int CAudioFileRecord::OnMicFrame(int /*src*/, char* buf, int* len, SPYXOAudioParam* fmt, SPYXOUsrData* user) {
  if (!user || !user->pUserData) return -1;
  return static_cast<CAudioFileRecord*>(user->pUserData)->Capture(kSideMic, buf, len, fmt);
}

int CAudioFileRecord::OnPlayFrame(int /*src*/, char* buf, int* len, SPYXOAudioParam* fmt,
                                  SPYXOUsrData* user) {
  if (!user || !user->pUserData) return -1;
  return static_cast<CAudioFileRecord*>(user->pUserData)->Capture(kSidePlay, buf, len, fmt);
}

// Opens the file and starts the thread before it registers the callbacks, so the rings have a
// reader from the first frame on.
int CAudioFileRecord::StartRecord(const char* path, int rate, int channels, bool recordMic, bool recordRemote,
                                  bool recordAccompany, bool accompanimentPlaying) {
  CSysAutoLock lock(&m_oCtrlLock);
  const int state = m_nState.load();
  if (state == kStateStart || state == kStatePause) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Record] StartRecord: already recording\n");
    return kErrState;
  }
  if (!path || !m_pRegistrar || !IsPYXOSampleRate(rate) || (channels != 1 && channels != 2)) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Record] StartRecord refused: path %s, %d Hz, %d channels\n",
             path ? path : "(null)", rate, channels);
    return kErrArgument;
  }
  if (!m_pMix) m_pMix.reset(new (std::nothrow) uint8_t[kMaxFrameBytes]);
  if (!m_pOther) m_pOther.reset(new (std::nothrow) uint8_t[kMaxFrameBytes]);
  if (!m_pMix || !m_pOther || !m_aRing[kSideMic].Init(kRingBytes) || !m_aRing[kSidePlay].Init(kRingBytes)) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Record] no memory for the record buffers\n");
    return kErrStart;
  }
  if (m_oFile.OpenWrite(path, WaveFileFormat_t{channels, rate}) != 0) return kErrOpenFile;
  m_strPath = path;
  m_bWriteFailed.store(false);
  m_nRate = rate;
  m_nChannels = channels;
  m_bAccompanimentPlaying = accompanimentPlaying;
  m_nMicSrc = recordMic ? eSrcOutLoopback : -1;
  // recordAccompany takes precedence: with both flags set, just the post-mix source is registered
  // for this side. -1 means the side is off.
  m_nPlaySrc = recordAccompany ? eSrcPostMixToPlay : (recordRemote ? eSrcMixNetStream : -1);
  // Kept apart from the source numbers, because Unregister sets those to -1 while the final drain
  // still has to know which sides were recorded.
  m_aSideOn[kSideMic].store(m_nMicSrc >= 0);
  m_aSideOn[kSidePlay].store(m_nPlaySrc >= 0);
  for (CSpscByteRing& ring : m_aRing) ring.Reset();
  m_nRecordedBytes.store(0);
  m_nPlaySilenceBytes.store(0);
  m_bQuit.store(false);
  m_nState.store(kStateStart);
  if (SysThread_Create(nullptr, nullptr) != 0) {
    m_nState.store(kStateStop);
    m_oFile.Close();
    return kErrStart;
  }
  SPYXOAudioParam fmt{rate, channels, 16};
  const int sources[kSides] = {m_nMicSrc, m_nPlaySrc};
  const PYXODataCallback callbacks[kSides] = {&OnMicFrame, &OnPlayFrame};
  for (int side = 0; side < kSides; ++side) {
    if (sources[side] < 0) continue;
    // Requests the file's format before frames arrive, since Capture refuses frames in another
    // one.
    m_pRegistrar->SetOutputFormat(sources[side], &fmt);
    if (m_pRegistrar->reg(sources[side], callbacks[side], this, 1.0f, 0) != 0) {
      PYXO_LOG(PYXO_LOG_ERROR, "[Record] the data observer refused the callback of source %d\n",
               sources[side]);
      // Marking the refused source as unused keeps StopRecord from unregistering it.
      if (side == kSidePlay) m_nPlaySrc = -1;
      if (side == kSideMic) m_nMicSrc = -1;
      // StopRecord takes m_oCtrlLock again while it is held here, so this path relies on the lock
      // letting the same thread enter twice.
      StopRecord();
      return kErrStart;
    }
  }
  PYXO_LOG(PYXO_LOG_INFO, "[Record] records %s at %d Hz, %d ch: record mic %d, remote %d, accompany %d\n",
           path, rate, channels, recordMic, recordRemote, recordAccompany);
  return 0;
}

// Resetting the sources makes a second call do nothing.
void CAudioFileRecord::Unregister() {
  if (m_nMicSrc >= 0) m_pRegistrar->unreg(m_nMicSrc, &OnMicFrame, 0);
  if (m_nPlaySrc >= 0) m_pRegistrar->unreg(m_nPlaySrc, &OnPlayFrame, 0);
  m_nMicSrc = -1;
  m_nPlaySrc = -1;
}

int CAudioFileRecord::StopRecord() {
  CSysAutoLock lock(&m_oCtrlLock);
  const int state = m_nState.load();
  if (state != kStateStart && state != kStatePause) return 0;
  // No callback runs once unreg returns, so the thread drains rings that no longer grow.
  Unregister();
  m_bQuit.store(true);
  m_oWake.Release();
  SysThread_WaitForExit();
  // A failed close counts like a failed write, and the file is removed.
  const bool closed = m_oFile.Close() == 0;
  m_nState.store(kStateStop);
  if (!closed || m_bWriteFailed.load()) {
    // Cut short by a full disk: no recording to keep.
    PYXO_LOG(PYXO_LOG_ERROR, "[Record] writing %s failed after %d bytes: file removed\n", m_strPath.c_str(),
             m_nRecordedBytes.load());
    unlink(m_strPath.c_str());
    return kErrOpenFile;
  }
  PYXO_LOG(PYXO_LOG_INFO, "[Record] stopped after %d bytes\n", m_nRecordedBytes.load());
  return 0;
}

// Capture discards frames during a pause, so the audio before and after it adjoins in the file.
int CAudioFileRecord::PauseRecord() {
  CSysAutoLock lock(&m_oCtrlLock);
  if (m_nState.load() != kStateStart) return kErrState;
  m_nState.store(kStatePause);
  return 0;
}

int CAudioFileRecord::ResumeRecord() {
  CSysAutoLock lock(&m_oCtrlLock);
  if (m_nState.load() != kStatePause) return kErrState;
  m_nState.store(kStateStart);
  return 0;
}

// Adds one 20 ms frame of silence to the playback side, as a byte count and not as data in the
// ring.
int CAudioFileRecord::AddSlienceFrame2PlayBuffer() {
  CSysAutoLock lock(&m_oCtrlLock);
  const int state = m_nState.load();
  if ((state != kStateStart && state != kStatePause) || m_nPlaySrc < 0) return 0;
  // The recorder thread reads it ahead of the play ring, which has one writer only.
  m_nPlaySilenceBytes.fetch_add(PYXOFrameBytes(m_nRate, m_nChannels));
  m_oWake.Release();
  return 0;
}

int CAudioFileRecord::Capture(int side, const char* buf, const int* len, const SPYXOAudioParam* fmt) {
  if (m_nState.load(std::memory_order_acquire) != kStateStart) return 0;
  if (!buf || !len || !fmt || *len < 1) return -1;
  // Another user of the source may have changed its format since; such frames are not recorded.
  if (fmt->nSampleRate != m_nRate || fmt->nChannels != m_nChannels) return -1;
  m_aRing[side].Write(buf, *len);
  m_oWake.Release();
  return 0;
}

// A side that is off counts as empty; pending silence counts as playback data.
int CAudioFileRecord::Available(int side) const {
  if (!m_aSideOn[side].load()) return 0;
  const int filled = m_aRing[side].GetFilled();
  return side == kSidePlay ? filled + m_nPlaySilenceBytes.load() : filled;
}

// Delivers pending silence before ring data: with 640 bytes pending, a 640-byte read leaves the
// ring untouched. The caller checks first that Available covers n.
void CAudioFileRecord::ReadSide(int side, uint8_t* dst, int n) {
  if (side == kSidePlay) {
    int silence = m_nPlaySilenceBytes.load();
    if (silence > n) silence = n;
    if (silence > 0) {
      memset(dst, 0, static_cast<size_t>(silence));
      // Subtracts instead of storing 0, so silence that a control call adds in the meantime is
      // kept.
      m_nPlaySilenceBytes.fetch_sub(silence);
      dst += silence;
      n -= silence;
    }
  }
  if (n > 0) m_aRing[side].Read(dst, n);
}

// Writes whole chunks until neither side has enough; a remainder shorter than a chunk stays in the
// ring.
void CAudioFileRecord::WriteAvailable(bool drain) {
  const int chunk = PYXOFrameBytes(m_nRate, m_nChannels);
  const int skew = chunk * (kMaxSkewMs / kFrameMs);
  const bool both = m_aSideOn[kSideMic].load() && m_aSideOn[kSidePlay].load();
  for (;;) {
    const int mic = Available(kSideMic);
    const int play = Available(kSidePlay);
    // A side without a partner waits until its backlog reaches the skew, which gives late audio
    // the chance to be mixed. In the final drain nothing more will come, so one chunk is enough.
    const int least = drain ? chunk : skew;
    bool haveMic = false;
    bool havePlay = false;
    if (both && mic >= chunk && play >= chunk) {
      haveMic = havePlay = true;
    } else if (both) {
      // One side is silent (its node does not run): after a while the other is written alone.
      haveMic = mic >= least;
      havePlay = !haveMic && play >= least;
    } else {
      haveMic = mic >= chunk;
      havePlay = play >= chunk;
    }
    if (!haveMic && !havePlay) return;
    if (haveMic) ReadSide(kSideMic, m_pMix.get(), chunk);
    // A lone playback chunk goes straight into m_pMix, the buffer that is written to the file.
    if (havePlay) ReadSide(kSidePlay, haveMic ? m_pOther.get() : m_pMix.get(), chunk);
    if (haveMic && havePlay) {
      MixSaturated(reinterpret_cast<int16_t*>(m_pMix.get()), reinterpret_cast<const int16_t*>(m_pOther.get()),
                   chunk / 2);
    }
    // After a failed write (a full disk) the rest is drained and dropped; the stop reports it.
    if (m_bWriteFailed.load(std::memory_order_relaxed)) continue;
    // A short write counts as a failure too.
    if (m_oFile.Write(m_pMix.get(), chunk) == chunk) {
      m_nRecordedBytes.fetch_add(chunk);
    } else {
      m_bWriteFailed.store(true);
    }
  }
}

int CAudioFileRecord::SysThreadProc() {
  while (!m_bQuit.load()) {
    WriteAvailable(false);
    m_oWake.Acquire(kFrameMs);
  }
  // The callbacks were unregistered before the quit flag was set, so this single pass sees all
  // that was captured.
  WriteAvailable(true);
  return 0;
}

}  // namespace PX
