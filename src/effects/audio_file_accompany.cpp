/*
 * Plays a WAVE file to two listeners from one reading thread. The thread cuts the file into 20 ms
 * frames, puts a head with the seek epoch and file position before each, and writes the record to
 * one ring per side. DeliverFrame, called through the observer, takes a frame from its side's
 * ring, applies the gain and returns it. Control calls reach both through atomics and m_oWake,
 * mostly under m_oCtrlLock. FinishStop has to join the old thread before StartAccompany touches
 * the reader or the rings again.
 */
#include "effects/audio_file_accompany.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/file/file_util.h"
#include "foundation/wave/wav_format.h"

namespace PX {

namespace {

// Marks an empty seek slot. No request can equal it, because SeekTo accepts a non-negative int, at
// most 0x7FFFFFFF.
constexpr uint32_t kNoSeek = 0xFFFFFFFFu;
constexpr int kMaxFrameBytes = 3840;  // 20 ms of 48 kHz stereo
constexpr int kRecordBytes = static_cast<int>(sizeof(uint32_t) * 2) + kMaxFrameBytes;
// The reading thread tops the rings up at least this often even when no callback wakes it.
constexpr int kFillWaitMs = 10;
constexpr int kMaxDelayTestSamples = 3000;

// Keeps the index inside the callback tables by taking the nearest slot: -3 becomes 0 and 25
// becomes 20.
int ClampIndex(int index) {
  if (index < 0) return 0;
  return index < CAudioFileAccompany::kMaxPlayers ? index : CAudioFileAccompany::kMaxPlayers - 1;
}

}  // namespace

// The player comes from the user data, not from Index; Index just gives each player a function of
// its own to register.
template <int Index, int Side>
int CAudioFileAccompany::OnFrame(int /*src*/, char* buf, int* len, SPYXOAudioParam* fmt, SPYXOUsrData* user) {
  if (!user || !user->pUserData) return -1;
  return static_cast<CAudioFileAccompany*>(user->pUserData)->DeliverFrame(Side, buf, len, fmt);
}

// Expands 0 to 20 into the two arrays, so that send[3] holds OnFrame<3, kSideSend>.
template <int... I>
CAudioFileAccompany::CallbackTable CAudioFileAccompany::MakeCallbacks(std::integer_sequence<int, I...>) {
  return CallbackTable{{&OnFrame<I, kSideSend>...}, {&OnFrame<I, kSidePlay>...}};
}

const CAudioFileAccompany::CallbackTable& CAudioFileAccompany::Callbacks() {
  static const CallbackTable table = MakeCallbacks(std::make_integer_sequence<int, kMaxPlayers>());
  return table;
}

CAudioFileAccompany::CAudioFileAccompany(int index, IPYXODataRegistrar* registrar)
    : m_nIndex(ClampIndex(index)), m_pRegistrar(registrar), m_nSeekMs(kNoSeek) {}

// The thread and the callbacks use the rings, so both have to be gone before the members are
// destroyed.
CAudioFileAccompany::~CAudioFileAccompany() {
  CSysAutoLock lock(&m_oCtrlLock);
  FinishStop();
}

PYXODataCallback CAudioFileAccompany::GetSendCallback() const { return Callbacks().send[m_nIndex]; }

PYXODataCallback CAudioFileAccompany::GetPlayCallback() const { return Callbacks().play[m_nIndex]; }

int CAudioFileAccompany::OpenFile(const char* path) {
  if (!m_oReader.Open(path)) {
    // The reader takes 16-bit PCM and float WAVE files only: a file that exists is of a type the
    // player cannot play.
    FILE* f = nskyz::av::util::kyz_fopen(path, "rb");  // never blocks: a FIFO is no file to play
    if (!f) {
      PYXO_LOG(PYXO_LOG_ERROR, "[Accompany %d] cannot open %s\n", m_nIndex, path);
      return kErrOpenFile;
    }
    fclose(f);
    PYXO_LOG(PYXO_LOG_ERROR, "[Accompany %d] %s: only 16-bit PCM WAVE files play\n", m_nIndex, path);
    return kErrFileType;
  }
  const int rate = static_cast<int>(m_oReader.GetSampleRate());
  const int channels = m_oReader.GetChannels();
  // Float files get past the reader but are refused here, because DeliverFrame scales the samples
  // as int16_t. A file without samples is refused too.
  if (m_oReader.GetFormatTag() != kWavFormatPcm || m_oReader.GetBitsPerSample() != kWavPcmBitsPerSample ||
      (channels != 1 && channels != 2) || !IsPYXOSampleRate(rate) || m_oReader.GetSampleCount() == 0) {
    PYXO_LOG(PYXO_LOG_ERROR,
             "[Accompany %d] %s: only 16-bit PCM WAVE files of 1 or 2 channels at 8000 to 48000 Hz play "
             "(tag %u, %u bits, %d channels, %d Hz, %u samples)\n",
             m_nIndex, path, m_oReader.GetFormatTag(), m_oReader.GetBitsPerSample(), channels, rate,
             m_oReader.GetSampleCount());
    m_oReader.Close();
    return kErrFileType;
  }
  m_nFileRate = rate;
  m_nFileChannels = channels;
  m_nFrameBytes = PYXOFrameBytes(rate, channels);
  // The sample count covers all channels: 441000 samples of 44100 Hz stereo are 220500 frames, or
  // 5000 ms. The product needs 64 bits, since frames * 1000 passes 32 bits after about 89 s at 48
  // kHz.
  const uint64_t frames = m_oReader.GetSampleCount() / static_cast<uint32_t>(channels);
  m_nFileMs.store(static_cast<int>(frames * 1000 / static_cast<uint64_t>(rate)), std::memory_order_release);
  m_bFileOpen.store(true, std::memory_order_release);
  return 0;
}

// Stops the old play, prepares buffers and file, resets the shared state, and then starts the
// thread and registers the callbacks, in that order. A failure after the stop leaves the player
// stopped.
int CAudioFileAccompany::StartAccompany(const char* path, bool flag, int loops, int /*a*/, int /*b*/,
                                        double volumeFactor, uint32_t /*c*/) {
  CSysAutoLock lock(&m_oCtrlLock);
  if (!path || !m_pRegistrar) return kErrArgument;
  FinishStop();
  if (!m_pFrame) m_pFrame.reset(new (std::nothrow) uint8_t[kRecordBytes]);
  if (!m_pFrame || !m_aRing[kSideSend].Init(kRingFrames * kRecordBytes) ||
      !m_aRing[kSidePlay].Init(kRingFrames * kRecordBytes)) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Accompany %d] no memory for the read-ahead\n", m_nIndex);
    return kErrStart;
  }
  const int rc = OpenFile(path);
  if (rc != 0) return rc;
  m_bLoopBack = flag;
  // -1 stays endless, while 0 and other negative values become one pass.
  m_nLoopsLeft = loops == -1 ? -1 : (loops < 1 ? 1 : loops);
  m_dSoundIdVolume.store(volumeFactor);
  m_aRing[kSideSend].Reset();
  m_aRing[kSidePlay].Reset();
  m_nEpoch.fetch_add(1);
  m_nPlayedMs.store(0);
  m_nDecodedMs.store(0);
  m_nSeekMs.store(kNoSeek);
  m_bFileEnded.store(false);
  m_bPlayEnd.store(false);
  m_bQuit.store(false);
  // The state and the cleared quit flag have to be in place before the thread starts: with m_bQuit
  // set its loop would end at once, and DeliverFrame returns no audio outside the start and
  // delay-stop states.
  m_nState.store(kStateStart);
  if (SysThread_Create(nullptr, nullptr) != 0) {
    FinishStop();
    return kErrStart;
  }
  // Set before the two registrations, so that FinishStop also removes the first callback when the
  // second one is refused.
  m_bRegistered = true;
  const PYXODataCallback send = GetSendCallback();
  const PYXODataCallback play = GetPlayCallback();
  if (m_pRegistrar->reg(eSyncMixtosend, send, this, 1.0f, 0) != 0 ||
      m_pRegistrar->reg(eSrcSyncMixtoPlay, play, this, 1.0f, 0) != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Accompany %d] the data observer refused a callback\n", m_nIndex);
    FinishStop();
    return kErrStart;
  }
  // Applies a level that was set before this start to the new registrations.
  if (m_nVolumeLevel != kUnityLevel) {
    m_pRegistrar->SetDB(eSyncMixtosend, send, m_nVolumeLevel);
    m_pRegistrar->SetDB(eSrcSyncMixtoPlay, play, m_nVolumeLevel);
  }
  PYXO_LOG(PYXO_LOG_INFO, "[Accompany %d] plays %s (%d Hz, %d ch, %d ms, loops %d)\n", m_nIndex, path,
           m_nFileRate, m_nFileChannels, m_nFileMs.load(), loops);
  return 0;
}

// Joins the thread before closing the reader, which the thread uses without a lock. It can run on
// a player that is already stopped, as StartAccompany does on each start.
void CAudioFileAccompany::FinishStop() {
  m_bQuit.store(true);
  m_oWake.Release();
  SysThread_WaitForExit();
  m_bQuit.store(false);
  if (m_bRegistered && m_pRegistrar) {
    m_pRegistrar->unreg(eSyncMixtosend, GetSendCallback(), 0);
    m_pRegistrar->unreg(eSrcSyncMixtoPlay, GetPlayCallback(), 0);
  }
  m_bRegistered = false;
  m_oReader.Close();
  m_bFileOpen.store(false, std::memory_order_release);
  m_nFileMs.store(0, std::memory_order_release);
  // A player that was never started stays in kStateNone.
  if (m_nState.load() != kStateNone) m_nState.store(kStateStop);
  m_bPlayEnd.store(true);
}

int CAudioFileAccompany::StopAccompany(int fadeMs) {
  CSysAutoLock lock(&m_oCtrlLock);
  const int state = m_nState.load();
  // When a delayed stop runs out, the reading thread sets kStateStop itself but cannot join itself
  // or unregister the callbacks; FinishStop does that here.
  if (state == kStateStop || state == kStateNone) {
    FinishStop();
    return 0;
  }
  // A second stop during a fade ends it at once.
  if (fadeMs <= 0 || state == kStateDelayStop || !m_bRegistered) {
    FinishStop();
    return 0;
  }
  // The observer fades the sent callback out and removes it; the played one has no fade.
  m_pRegistrar->unreg(eSyncMixtosend, GetSendCallback(), fadeMs);
  m_pRegistrar->unreg(eSrcSyncMixtoPlay, GetPlayCallback(), 0);
  const int fade = fadeMs < kFrameMs ? kFrameMs : fadeMs;
  // The deadline allows one frame beyond the fade: 500 ms gives now + 520, and 5 ms counts as 20
  // and gives now + 40. It is stored before the state, because the thread tests the state first
  // and could otherwise compare against an old deadline.
  m_nDelayStopDeadlineMs.store(static_cast<int64_t>(xc_tick_count()) + fade + kFrameMs);
  m_nState.store(kStateDelayStop);
  m_oWake.Release();
  return 0;
}

// Leaves the request for the reading thread and returns before the reader has moved; a second seek
// that comes before the thread takes the first replaces it.
int CAudioFileAccompany::SeekTo(int ms) {
  CSysAutoLock lock(&m_oCtrlLock);
  const int state = m_nState.load();
  if (ms < 0 || (state != kStateStart && state != kStatePause)) return kErrArgument;
  // The request is stored before the epoch moves, so a frame the reading thread tags with the new
  // epoch is always one it read after the seek.
  m_nSeekMs.store(static_cast<uint32_t>(ms));
  m_nEpoch.fetch_add(1);
  m_oWake.Release();
  return 0;
}

// While paused, DeliverFrame returns before it touches the ring, so the buffered frames wait there
// and are the first to play after a resume.
int CAudioFileAccompany::PauseAccompany() {
  CSysAutoLock lock(&m_oCtrlLock);
  if (m_nState.load() != kStateStart) return kErrArgument;
  m_nState.store(kStatePause);
  return 0;
}

int CAudioFileAccompany::ResumeAccompany() {
  CSysAutoLock lock(&m_oCtrlLock);
  if (m_nState.load() != kStatePause) return kErrArgument;
  m_nState.store(kStateStart);
  m_oWake.Release();
  return 0;
}

// The stored flags mean mute, hence the inversion. A muted side keeps taking frames from its ring,
// so it stays in time with the other one.
int CAudioFileAccompany::EnableSrc(int kind, int on) {
  if (kind == 0) {
    m_nMuteMixToSend.store(on ? 0 : 1);
  } else if (kind == 1) {
    m_nMuteMixToPlay.store(on ? 0 : 1);
  } else {
    PYXO_LOG(PYXO_LOG_ERROR, "[Accompany %d] EnableSrc: unknown kind %d\n", m_nIndex, kind);
    return kErrArgument;
  }
  return 0;
}

// The level is kept even when nothing is registered, and StartAccompany applies it later.
int CAudioFileAccompany::SetAccompanyVolumeDB(int level) {
  CSysAutoLock lock(&m_oCtrlLock);
  m_nVolumeLevel = level < 0 ? 0 : (level > 200 ? 200 : level);
  if (m_bRegistered && m_pRegistrar) {
    m_pRegistrar->SetDB(eSyncMixtosend, GetSendCallback(), m_nVolumeLevel);
    m_pRegistrar->SetDB(eSrcSyncMixtoPlay, GetPlayCallback(), m_nVolumeLevel);
  }
  return 0;
}

// Only negative factors are cut here; the upper limit applies to the product of all factors in
// DeliverFrame.
int CAudioFileAccompany::SetGlobalVolume(double factor) {
  m_dGlobalVolume.store(factor < 0.0 ? 0.0 : factor);
  return 0;
}

int CAudioFileAccompany::SetSoundIdVolume(double volume) {
  m_dSoundIdVolume.store(volume < 0.0 ? 0.0 : volume);
  return 0;
}

// The state test is needed because m_bPlayEnd is also true before the first start and after a
// stop.
bool CAudioFileAccompany::IsNeedStopAccompany() const {
  return m_nState.load() == kStateStart && m_bPlayEnd.load();
}

int CAudioFileAccompany::StartChorusVocalAccompaniment(uint64_t /*id*/) {
  m_bChorus.store(true);
  return 0;
}

int CAudioFileAccompany::StopChorusVocalAccompaniment() {
  m_bChorus.store(false);
  m_bChorusReset.store(false);
  return 0;
}

int CAudioFileAccompany::StartRecordForHardwareDelayTest() {
  CSysAutoLock lock(&m_oCtrlLock);
  for (auto& list : m_vecDelayTest) {
    list.clear();
    list.reserve(kMaxDelayTestSamples);
  }
  m_bDelayTestOverflow.store(false);
  return 0;
}

int CAudioFileAccompany::StopRecordForHardwareDelayTest() { return 0; }

int CAudioFileAccompany::StartPreviewDelayTest() {
  m_bPreviewDelayTestEnd.store(false);
  return 0;
}

int CAudioFileAccompany::StopPreviewDelayTest() {
  m_bPreviewDelayTestEnd.store(true);
  return 0;
}

// An index other than 0 or 1 gives 0, not an error code.
int CAudioFileAccompany::GetDelayTestSampleCount(int list) {
  CSysAutoLock lock(&m_oCtrlLock);
  if (list < 0 || list > 1) return 0;
  return static_cast<int>(m_vecDelayTest[list].size());
}

// Returns 0 with one frame in buf, or -1 when there is nothing to play. It works with atomics and
// its side's ring and does not take the control lock.
int CAudioFileAccompany::DeliverFrame(int side, char* buf, int* len, SPYXOAudioParam* fmt) {
  const int state = m_nState.load(std::memory_order_acquire);
  if (state != kStateStart && state != kStateDelayStop) return -1;
  if (!buf || !len || !fmt) return -1;
  CSpscByteRing& ring = m_aRing[side];
  const int frameBytes = m_nFrameBytes;
  const uint32_t epoch = m_nEpoch.load(std::memory_order_acquire);
  FrameHead head;
  // Frames read before the last seek are dropped; the ring holds at most kRingFrames of them.
  for (int i = 0; i <= kRingFrames; ++i) {
    // Once a head is read, its frame has to be read or skipped in full on every path, or the next
    // call would take samples for a head.
    if (!ring.Read(&head, static_cast<int>(sizeof head))) return -1;
    if (head.epoch == epoch) break;
    ring.Skip(frameBytes);
    if (i == kRingFrames) return -1;
  }
  m_oWake.Release();
  const bool muted = (side == kSideSend ? m_nMuteMixToSend.load() : m_nMuteMixToPlay.load()) != 0;
  // Dropping the frame while still advancing the position lets an unmuted side continue at the
  // current place in the file instead of where it was muted.
  if (muted || *len < frameBytes) {
    ring.Skip(frameBytes);
    m_nPlayedMs.store(head.positionMs + kFrameMs, std::memory_order_relaxed);
    return -1;
  }
  ring.Read(buf, frameBytes);
  m_nPlayedMs.store(head.positionMs + kFrameMs, std::memory_order_relaxed);
  // The three factors multiply before the limit: 2.0 * 4.0 * 5.0 is 40 and becomes 30.
  double gain = m_dGlobalVolume.load() * m_dGlobalVolumeMultiple.load() * m_dSoundIdVolume.load();
  if (gain > kMaxVolume) gain = kMaxVolume;
  // Within 0.001 of unity the samples pass through unchanged.
  if (gain < 0.999 || gain > 1.001) {
    int16_t* samples = reinterpret_cast<int16_t*>(buf);
    const float g = static_cast<float>(gain);
    for (int i = 0; i < frameBytes / 2; ++i) {
      float v = static_cast<float>(samples[i]) * g;
      // Clipping has to come before the cast, since converting an out-of-range float to int16_t is
      // undefined: 20000 at gain 2 gives 40000 and is held at 32767.
      if (v > 32767.0f) v = 32767.0f;
      if (v < -32768.0f) v = -32768.0f;
      samples[i] = static_cast<int16_t>(v);
    }
  }
  *len = frameBytes;
  fmt->nSampleRate = m_nFileRate;
  fmt->nChannels = m_nFileChannels;
  fmt->nBitsPerSample = 16;
  return 0;
}

// Fills one frame behind the space for its head and joins loops without a gap: if a pass ends 300
// samples into a frame of 960, the next pass supplies the other 660. Returns false only if no
// sample was read.
bool CAudioFileAccompany::ReadFrame() {
  int16_t* samples = reinterpret_cast<int16_t*>(m_pFrame.get() + sizeof(FrameHead));
  const int want = m_nFrameBytes / 2;
  int got = 0;
  bool rewound = false;
  while (got < want) {
    const int n = m_oReader.Read(samples + got, want - got);
    if (n > 0) {
      got += n;
      rewound = false;
      continue;
    }
    // End of one pass over the file: go round again while loops are left (a file that yields
    // nothing after a rewind ends the play instead of spinning).
    if (!rewound && (m_nLoopsLeft == -1 || m_nLoopsLeft > 1)) {
      // Counts passes, not rewinds: 3 goes to 2 and then 1, which is two rewinds and three passes.
      // -1 is left alone.
      if (m_nLoopsLeft > 1) --m_nLoopsLeft;
      m_oReader.Reset();
      rewound = true;
      continue;
    }
    break;
  }
  if (got == 0) return false;
  // The last frame of the play is padded with silence to full length, because the callbacks take
  // whole frames.
  memset(samples + got, 0, static_cast<size_t>(want - got) * 2);
  return true;
}

// Reads ahead until both rings lack room for a record, the file ends, or a quit or seek is
// pending; SysThreadProc then carries out the seek.
void CAudioFileAccompany::FillRings() {
  const int record = static_cast<int>(sizeof(FrameHead)) + m_nFrameBytes;
  for (;;) {
    // The epoch is taken before the seek test: a frame read across a seek keeps the old epoch and
    // is dropped by the callbacks.
    const uint32_t epoch = m_nEpoch.load();
    if (m_bFileEnded.load() || m_bQuit.load() || m_nSeekMs.load() != kNoSeek ||
        (m_aRing[kSideSend].GetRoom() < record && m_aRing[kSidePlay].GetRoom() < record)) {
      break;
    }
    if (!ReadFrame()) {
      m_bFileEnded.store(true);
      break;
    }
    // The position is where the frame starts; DeliverFrame adds 20 ms once it has taken the frame.
    FrameHead head{epoch, m_nDecodedMs.load()};
    memcpy(m_pFrame.get(), &head, sizeof head);
    // A side whose ring is full misses the frame: a callback nobody calls never holds up the other.
    for (CSpscByteRing& ring : m_aRing) ring.Write(m_pFrame.get(), record);
    m_nDecodedMs.fetch_add(kFrameMs);
  }
}

// Seeks by rewinding and reading samples away, with the frame buffer as scratch space. The number
// of loops left does not change.
void CAudioFileAccompany::DoSeek(uint32_t ms) {
  const uint32_t fileMs = static_cast<uint32_t>(m_nFileMs.load());
  if (ms > fileMs) ms = fileMs;
  m_oReader.Reset();
  // Multiplying by the channels last keeps the skip on a whole frame: 15 ms of 44100 Hz stereo is
  // 661 frames or 1322 samples, while 1323 would swap left and right.
  uint64_t skip = static_cast<uint64_t>(ms) * static_cast<uint64_t>(m_nFileRate) / 1000 *
                  static_cast<uint64_t>(m_nFileChannels);
  int16_t* samples = reinterpret_cast<int16_t*>(m_pFrame.get() + sizeof(FrameHead));
  while (skip > 0) {
    const int n =
        m_oReader.Read(samples, skip < kMaxFrameBytes / 2 ? static_cast<int>(skip) : kMaxFrameBytes / 2);
    if (n <= 0) break;
    skip -= static_cast<uint64_t>(n);
  }
  m_nDecodedMs.store(ms);
  m_nPlayedMs.store(ms);
  // Clearing both flags lets a file that was already played out run again from the new position.
  m_bFileEnded.store(false);
  m_bPlayEnd.store(false);
}

int CAudioFileAccompany::SysThreadProc() {
  while (!m_bQuit.load()) {
    // Taking and clearing the request in one step keeps a seek that arrives during DoSeek for the
    // next round.
    const uint32_t seek = m_nSeekMs.exchange(kNoSeek);
    if (seek != kNoSeek) DoSeek(seek);
    if (m_nState.load() == kStateDelayStop &&
        static_cast<int64_t>(xc_tick_count()) >= m_nDelayStopDeadlineMs.load()) {
      m_nState.store(kStateStop);
      m_bPlayEnd.store(true);
      m_oReader.Close();
      m_bFileOpen.store(false, std::memory_order_release);
      break;
    }
    FillRings();
    // Played out: the file is read to its end and a side has taken every frame of it.
    if (m_bFileEnded.load() && (m_aRing[kSideSend].GetFilled() == 0 || m_aRing[kSidePlay].GetFilled() == 0)) {
      m_bPlayEnd.store(true);
    }
    // The timeout also bounds how late a delay-stop deadline is noticed when no callback wakes the
    // thread.
    m_oWake.Acquire(kFillWaitMs);
  }
  return 0;
}

}  // namespace PX
