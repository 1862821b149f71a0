// The data observer's frame paths: what the engine nodes call every frame on their audio threads,
// and the steps with which the tick moves frames between the rings and the callbacks. Every buffer
// here was sized when its source was switched on or its callback registered; log lines go through
// rate limits.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/observer/frame_call_timer.h"
#include "engine/observer/observer_pcm.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/log/log_every.h"

namespace PX {

namespace {

// Half of the 20 ms that one frame lasts, so a logged call has used up at least half of its
// frame's time.
constexpr int kSlowCallMs = 10;
constexpr uint32_t kEmptyReadLogEvery = 100;
constexpr uint32_t kInvalidFrameLogEvery = 500;
// With 20 ms frames, 100 metered frames are 2 seconds of audio for a source that meters once per
// frame.
constexpr int kMeterFramesPerSlot = 100;
constexpr int kFadeStepMs = 20;
// StepFade returns either 0 or at least 20, so a time left of 19 or less can only be 0: the fade
// is over.
constexpr int kFadeEndMs = 19;
constexpr int kLoopbackWarnFrames = 4;
// Four bytes of length followed by four bytes of time stamp, ahead of the payload of an encoded
// record.
constexpr uint32_t kRecordHeadBytes = 8;

// Empty reads of the three mix sources, each counted on its own.
nskyz::av::LogEvery iLogCountRingBufSendEmpty(kEmptyReadLogEvery);
nskyz::av::LogEvery iLogCountRingBufPlayEmpty(kEmptyReadLogEvery);
nskyz::av::LogEvery iLogCountRingBufMixToMicEmpty(kEmptyReadLogEvery);

// Only rate and channel count are compared; where both match, a frame can skip the resampler and
// keep its byte length.
bool SameRateAndChannels(const CPYXODataInterface::audio_param& a, const CPYXODataInterface::audio_param& b) {
  return a.nSampleRate == b.nSampleRate && a.nChannels == b.nChannels;
}

// The sources for which ReadData gives an empty ring special treatment: switch off when no
// callback is left, otherwise log at a limited rate.
bool IsMixSource(int src) {
  return src == eMixToSend || src == eMixToPlay || src == eSyncMixtosend || src == eSrcMixToMic;
}

// The sources whose callbacks produce audio in UserDefinedVoiceDispose instead of being handed the
// caller's frame. Compared with IsMixSource it adds eSrcSyncMixtoPlay, so the two lists must not
// be merged.
bool IsMixInSource(int src) {
  return src == eMixToSend || src == eMixToPlay || src == eSyncMixtosend || src == eSrcSyncMixtoPlay ||
         src == eSrcMixToMic;
}

// src indexes strArray directly, so it has to be a source number that was already checked;
// WriteData and ReadData get here only after AcceptsFrame has passed it.
void LogSlowCall(int src, const CFrameCallTimer& timer) {
  const int64_t cost = timer.ElapsedMs();
  if (cost >= kSlowCallMs) {
    PYXO_LOG(PYXO_LOG_INFO, "[Info][DataObserver] src = %s ReadDta cost %d ms\n", strArray[src],
             static_cast<int>(cost));
  }
}

// Lowers a fade's time left by one frame: 20 ms, or to 0 from below 40 ms.
int StepFade(int leftMs) { return leftMs < 2 * kFadeStepMs ? 0 : leftMs - kFadeStepMs; }

}  // namespace

// ---- Helpers ----

void CPYXODataObserver::ApplyDigtalVolume(const audio_param* fmt, unsigned char* buf, int bytes,
                                          sCallbackData* cb) {
  // Without a callback record or a volume manager the samples stay as they are; this is not
  // treated as an error.
  if (!cb || !cb->pVolumeManager) return;
  short* samples = reinterpret_cast<short*>(buf);
  // Input and output are the same buffer, so the gain is applied in place. bytes / 2 turns the
  // byte length into a count of 16-bit samples.
  cb->pVolumeManager->ApplyDigtalVolume(fmt, samples, bytes / 2, samples, cb->fVolume);
}

// Keeps the highest peak of each slot and moves to the next slot after 100 calls. When the last
// slot is full, the peaks are logged and cleared. It counts calls, not time: in PullDataInternal
// it runs once per mixed callback, so two active callbacks fill a slot in 50 rounds.
void CPYXODataObserver::UpdateMeter(sSrcDataManage& s, int src, const unsigned char* buf, int bytes) {
  if (!buf) return;
  const int peak = PeakMagnitude(reinterpret_cast<const short*>(buf), bytes / 2);
  if (peak > s.aMeterPeaks[s.nMeterSlot]) s.aMeterPeaks[s.nMeterSlot] = peak;
  if (++s.nMeterFrames < kMeterFramesPerSlot) return;
  s.nMeterFrames = 0;
  if (++s.nMeterSlot < sSrcDataManage::kMeterSlots) return;
  PYXO_LOG(PYXO_LOG_INFO, "%s Meter : %d, %d, %d, %d, %d\n", strArray[src], s.aMeterPeaks[0],
           s.aMeterPeaks[1], s.aMeterPeaks[2], s.aMeterPeaks[3], s.aMeterPeaks[4]);
  memset(s.aMeterPeaks, 0, sizeof s.aMeterPeaks);
  s.nMeterSlot = 0;
}

// Applies the running fades to one frame and steps their time left. A null frame still uses up
// time. Returns true only when the fade-out has just ended, which tells the caller to remove this
// callback. For example, 60 ms left goes to 40, 20 and 0, so the third call returns true.
bool CPYXODataObserver::RunFades(sSrcDataManage& s, sCallbackData* cb, unsigned char* frame, int bytes) {
  if (cb->bFadeIn) {
    if (frame) cb->oFadeIn.process(frame, bytes);
    cb->nFadeInLeftMs = StepFade(cb->nFadeInLeftMs);
    if (cb->nFadeInLeftMs <= kFadeEndMs) {
      cb->bFadeIn = false;
      cb->nFadeInLeftMs = 0;
    }
    // The source keeps a copy of the time left. With several fading callbacks it holds the value
    // of the one processed last.
    s.nFadeInLeftMs = cb->nFadeInLeftMs;
  }
  // Not an else branch: a callback told to fade out while it still fades in gets both on the same
  // frame.
  if (cb->bFadeOut) {
    if (frame) cb->oFadeOut.process(frame, bytes);
    cb->nFadeOutLeftMs = StepFade(cb->nFadeOutLeftMs);
    s.nFadeOutLeftMs = cb->nFadeOutLeftMs;
    if (cb->nFadeOutLeftMs <= kFadeEndMs) {
      cb->bFadeOut = false;
      return true;
    }
  }
  return false;
}

// A callback that delivers nothing while it fades out still uses up its fade time, so that it is
// removed when the fade would have ended instead of keeping its source on for good.
static bool FadeOutWithoutFrame(sSrcDataManage& s, sCallbackData* cb) {
  if (!cb->bFadeOut) return false;
  cb->nFadeOutLeftMs = StepFade(cb->nFadeOutLeftMs);
  s.nFadeOutLeftMs = cb->nFadeOutLeftMs;
  // With 60 ms left the step gives 40 and the callback stays; with 30 ms left it gives 0 and the
  // caller has to remove the callback.
  if (cb->nFadeOutLeftMs > kFadeEndMs) return false;
  cb->bFadeOut = false;
  return true;
}

// ---- Queued writes and reads ----

bool CPYXODataObserver::AcceptsFrame(int src, const void* buf, int len, const audio_param* fmt) {
  // The pointers are tested before fmt is dereferenced, and the source number before IsEnableFlag
  // uses it. len has to be exactly one frame of the caller's own format, not of the source's.
  return IsRunning() && buf && fmt && CheckDataSrc(src) && IsGoodFrameFormat(fmt) &&
         len == FrameBytesOf(*fmt) && IsEnableFlag(src);
}

// Queues one frame, converted to the source format first if rate or channels differ, so the ring
// holds frames of s.fmt only. The timer starts before the lock is taken, so time spent waiting for
// the lock counts as part of the call.
int CPYXODataObserver::WriteData(int src, const unsigned char* buf, int len, const audio_param* fmt) {
  const CFrameCallTimer timer;
  if (!AcceptsFrame(src, buf, len, fmt)) return -1;
  sSrcDataManage& s = Src(src);
  int rc;
  {
    CSysAutoLock lock(&s.lock);
    // Checked again under the lock, since the source may have been switched off after AcceptsFrame
    // looked.
    if (!s.bEnable.load() || !s.pWorkBuf) return -1;
    const unsigned char* frame = buf;
    if (!SameRateAndChannels(*fmt, s.fmt)) {
      if (Resample(buf, fmt, s.pWorkBuf.get(), &s.fmt, s.pWriteConvert.get(), 1) != 0) return -1;
      frame = s.pWorkBuf.get();
    }
    const int bytes = FrameBytesOf(s.fmt);
    // A ring that does not take the whole frame makes the call fail.
    rc = s.ringbuf.WriteBuffer(frame, bytes) == bytes ? 0 : -1;
  }
  LogSlowCall(src, timer);
  return rc;
}

// Takes one frame out of the ring and hands it over in the caller's format, then applies the push
// volume and the mute. Returns -1 when less than a whole frame is buffered.
int CPYXODataObserver::ReadData(int src, unsigned char* buf, int len, const audio_param* fmt) {
  const CFrameCallTimer timer;
  if (!AcceptsFrame(src, buf, len, fmt)) return -1;
  sSrcDataManage& s = Src(src);
  int rc;
  {
    CSysAutoLock lock(&s.lock);
    if (!s.bEnable.load() || !s.pWorkBuf) return -1;
    // In push mode an empty ring is the host running late, not a source left without callbacks.
    if (IsMixSource(src) && !s.bPushMode && s.ringbuf.IsEmpty()) {
      // An empty ring with no callbacks means that nothing will fill it again: the caller gets one
      // frame of silence with result 0, and the source switches itself off. With callbacks
      // present, the code below only logs and the call then fails for lack of data.
      if (s.callbacks.empty()) {
        memset(buf, 0, static_cast<size_t>(len));
        PYXO_LOG(PYXO_LOG_INFO, "[Info][DataObserver] src = %s setDataEnableTofalse\n", strArray[src]);
        s.bEnable.store(false);
        return 0;
      }
      if (src == eMixToSend) {
        if (iLogCountRingBufSendEmpty.Due()) {
          PYXO_LOG(PYXO_LOG_INFO,
                   "[Info][DataObserver] src = %s ringbuf is empty,iLogCountRingBufSendEmpty: %d\n",
                   strArray[src], static_cast<int>(iLogCountRingBufSendEmpty.Count()));
        }
      } else if (src != eSyncMixtosend) {
        nskyz::av::LogEvery& log =
            src == eMixToPlay ? iLogCountRingBufPlayEmpty : iLogCountRingBufMixToMicEmpty;
        if (log.Due()) {
          PYXO_LOG(PYXO_LOG_INFO,
                   "[Info][DataObserver] src = %s ringbuf is empty,iLogCountRingBufPlayEmpty: %d\n",
                   strArray[src], static_cast<int>(log.Count()));
        }
      }
    }
    const int bytes = FrameBytesOf(s.fmt);
    // Checked before anything is read, so a partial frame stays in the ring and the frame
    // boundaries hold.
    if (s.ringbuf.GetBufferedSize() < bytes) return -1;
    if (SameRateAndChannels(*fmt, s.fmt)) {
      rc = s.ringbuf.ReadBuffer(buf, bytes) == bytes ? 0 : -1;
    } else {
      // The work buffer is shared with WriteData, which is why both use it only while holding
      // s.lock.
      s.ringbuf.ReadBuffer(s.pWorkBuf.get(), bytes);
      rc = Resample(s.pWorkBuf.get(), &s.fmt, buf, fmt, s.pReadConvert.get(), 1);
    }
    // A gain within 0.001 of 1 is treated as no change, which spares the loop below.
    if (s.bPushMode && s.pPushVolume && std::fabs(*s.pPushVolume - 1.0f) >= 0.001f) {
      short* samples = reinterpret_cast<short*>(buf);
      const float gain = *s.pPushVolume;
      for (int i = 0; i < len / 2; ++i) {
        float v = static_cast<float>(samples[i]) * gain;
        // Clamped before the cast, since a float outside the range of short has no defined
        // conversion. A sample of 30000 at gain 1.5 gives 45000 and is stored as 32767. Values in
        // range lose their fraction: 1001 at gain 0.5 becomes 500.
        v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
        samples[i] = static_cast<short>(v);
      }
    }
    // Muting comes after the read, so a muted source still drains its ring and resumes with
    // current audio rather than with a backlog.
    if (s.bMute) memset(buf, 0, static_cast<size_t>(len));
  }
  // The lock has been released by now, so logging does not hold up other users of the source.
  LogSlowCall(src, timer);
  return rc;
}

// ---- The tick's pushes and pulls ----

int CPYXODataObserver::PushDataInternal(int src) {
  sSrcDataManage& s = Src(src);
  // The tick's second push usually finds the ring empty; nothing is read then either way.
  if (s.ringbuf.GetCapacity() > 0 && s.ringbuf.IsEmpty()) return -1;
  unsigned char* copy = m_aScratch[3];
  const int bytes = FrameBytesOf(s.fmt);
  // A frame that lies in one piece is handed out where it lies rather than copied out first. It is
  // taken out of the ring before the callbacks run, so a callback that pushes again gets the next
  // frame; only a callback that fills the whole ring again would write over it.
  unsigned char* frame = s.ringbuf.PeekContiguous(bytes);
  if (frame) {
    s.ringbuf.Skip(bytes);
  } else {
    frame = m_aScratch[0];
    // Reached when the frame cannot be handed out in one piece, for instance because it wraps
    // around the end of the ring; a ring with too little data ends here too, with -1.
    if (s.ringbuf.ReadBuffer(frame, bytes) != bytes) return -1;
  }
  int rc = 0;
  size_t i = 0;
  while (i < s.callbacks.size()) {
    sCallbackData* rec = s.callbacks[i];
    // Copied before the call because the callback may remove its own record, after which rec must
    // not be dereferenced. Later on rec is only compared as a pointer.
    const DataCallback fcb = rec->fcb;
    // Each callback gets the frame as read, whatever the one before wrote; the last one may have
    // the read frame itself, as nothing reads it after.
    unsigned char* delivered = frame;
    if (i + 1 < s.callbacks.size()) {
      memcpy(copy, frame, static_cast<size_t>(bytes));
      delivered = copy;
    }
    ApplyDigtalVolume(&s.fmt, delivered, bytes, rec);
    // Length and format are fresh copies for each callback, so a callback that changes them
    // affects neither the source nor the next callback.
    int length = bytes;
    audio_param format = s.fmt;
    usr_data user{rec->pUserData, 0, 0};
    rc = fcb(src, reinterpret_cast<char*>(delivered), &length, &format, &user);
    if (rc != 0) {
      if (m_oLogCounts.notify.Due()) {
        PYXO_LOG(PYXO_LOG_WARNING, "[DataObserver] Notify Buf Something Wrong,fcb = %p,src = %s\n",
                 reinterpret_cast<void*>(fcb), strArray[src]);
      }
    } else {
      UpdateMeter(s, src, delivered, bytes);
    }
    // A callback that removed itself leaves the next one at the same index.
    if (i < s.callbacks.size() && s.callbacks[i] == rec) ++i;
  }
  return rc;
}

// Passes one encoded record to the callbacks. They receive the time stamp and the payload
// together, without the length field: a payload of 100 bytes was stored with length 104, and the
// callbacks get 104 bytes that begin with the time stamp.
int CPYXODataObserver::PushEncodedStreamDataInternal(int src) {
  sSrcDataManage& s = Src(src);
  uint32_t length = 0;
  if (s.ringbuf.GetBufferedSize() < static_cast<int>(sizeof length)) return -1;
  if (s.ringbuf.ReadBuffer(reinterpret_cast<uint8_t*>(&length), sizeof length) != sizeof length ||
      length == 0) {
    return -1;
  }
  if (length > static_cast<uint32_t>(s.nWorkBufSize)) {
    // Records larger than the work buffer are refused when written; a ring that holds one anyway
    // has lost its record boundaries.
    s.ringbuf.Clear();
    return -1;
  }
  // Read before the test for callbacks, so records are used up even when nobody listens and the
  // ring does not fill with old ones.
  const int got = s.ringbuf.ReadBuffer(s.pWorkBuf.get(), static_cast<int>(length));
  if (s.callbacks.empty()) return 0;
  int combined = 0;
  size_t i = 0;
  while (i < s.callbacks.size()) {
    sCallbackData* rec = s.callbacks[i];
    const DataCallback fcb = rec->fcb;
    int len = got;
    audio_param format = s.fmt;
    usr_data user{rec->pUserData, 0, 0};
    // The callbacks share the work buffer without a copy between them, so a later one sees what an
    // earlier one wrote. The results are combined with OR, which makes the return value non-zero
    // if one of them failed.
    combined |= fcb(src, reinterpret_cast<char*>(s.pWorkBuf.get()), &len, &format, &user);
    if (combined != 0 && m_oLogCounts.notify.Due()) {
      PYXO_LOG(PYXO_LOG_WARNING, "[DataObserver] Notify Buf Something Wrong,fcb = %p,src = %s\n",
               reinterpret_cast<void*>(fcb), strArray[src]);
    }
    if (i < s.callbacks.size() && s.callbacks[i] == rec) ++i;
  }
  return combined;
}

// buf has to hold a whole frame in the source's format, as its length is not passed but worked out
// from s.fmt.
int CPYXODataObserver::WriteBufToRingBuf(int src, const unsigned char* buf) {
  sSrcDataManage& s = Src(src);
  const int bytes = FrameBytesOf(s.fmt);
  return s.ringbuf.WriteBuffer(buf, bytes) == bytes ? 0 : -1;
}

// Asks each callback for a frame, brings it to the source format, applies volume and fades, and
// adds it to the accumulator. The sum goes into the ring once, after the loop. The scratch buffers
// come from the caller, so that pulls from different threads can work in separate memory.
int CPYXODataObserver::PullDataInternal(int src, unsigned char* const scratch[4]) {
  sSrcDataManage& s = Src(src);
  unsigned char* delivered = scratch[0];
  unsigned char* accumulator = scratch[1];
  unsigned char* converted = scratch[2];
  if (s.callbacks.empty()) return 0;
  const int bytes = FrameBytesOf(s.fmt);
  // The accumulator starts as silence: until a first mix has written it, silence stands in for it.
  const short* silence = reinterpret_cast<const short*>(m_mutebuf);
  bool accumulated = false;
  bool productive = false;
  size_t i = 0;
  while (i < s.callbacks.size()) {
    sCallbackData* rec = s.callbacks[i];
    const DataCallback fcb = rec->fcb;
    // Refilled before each call, so a frame left by the previous callback cannot pass for this
    // one's. A callback that reports success without writing leaves the fill in place, which the
    // comparison with invalidFrame is there to catch.
    memset(delivered, 0x7F, kScratchBytes);
    int length = bytes;
    audio_param format = s.fmt;
    usr_data user{rec->pUserData, 0, 0};
    const int rc = fcb(src, reinterpret_cast<char*>(delivered), &length, &format, &user);
    // Its frame is dropped, and i stays as it is because the next callback has moved into this
    // place.
    if (i >= s.callbacks.size() || s.callbacks[i] != rec) continue;  // it removed itself
    bool skip = rc != 0 || length == 0;
    // The reported length comes from the callback, so it is bounded before memcmp uses it.
    if (length > 0 && length <= kScratchBytes &&
        memcmp(delivered, invalidFrame.data(), static_cast<size_t>(length)) == 0) {
      // The count runs across the callbacks of the source and is not reset by a good frame, so the
      // log reports 500 such frames in total, not in a row.
      if (++s.nInvalidFrames >= kInvalidFrameLogEvery) {
        PYXO_LOG(PYXO_LOG_WARNING,
                 "[Warning]Pull One Frame Invaild Data,may be client not fill data,src = %s,nLen = %d,sr = "
                 "%d,ch = %d "
                 "nSilenceCount = %d\n",
                 strArray[src], length, format.nSampleRate, format.nChannels,
                 static_cast<int>(s.nInvalidFrames));
        s.nInvalidFrames = 0;
      }
      skip = true;
    }
    if (skip) {
      if (FadeOutWithoutFrame(s, rec)) {
        EraseCallback(s, i);
        continue;
      }
      ++i;
      continue;
    }
    // The format a callback reports must be one we can convert, and its frame must fit the buffer.
    if (!IsGoodFrameFormat(&format) || length != FrameBytesOf(format)) {
      if (m_oLogCounts.lengths.Due()) {
        PYXO_LOG(PYXO_LOG_WARNING,
                 "[DataObserver] The buf Len Is Not match,fcb = %p,src = %s,bufLen = %d,ap:(%d,%d)\n",
                 reinterpret_cast<void*>(fcb), strArray[src], length, format.nSampleRate, format.nChannels);
      }
      return -1;
    }
    // A frame in the source format needs no conversion: it is worked on where the callback put it.
    unsigned char* frame = delivered;
    int converted_rc = 0;
    if (!rec->pConvert || !SameRateAndChannels(format, s.fmt)) {
      converted_rc = Resample(delivered, &format, converted, &s.fmt, rec->pConvert.get(), 1);
      frame = converted;
    }
    ApplyDigtalVolume(&s.fmt, frame, bytes, rec);
    const bool fadeEnded = RunFades(s, rec, frame, bytes);
    // From the second successful mix on, the accumulator is both input and output of Mix.
    const short* sum = accumulated ? reinterpret_cast<const short*>(accumulator) : silence;
    const int mixed = rec->pMixManager
                          ? rec->pMixManager->Mix(&s.fmt, sum, reinterpret_cast<short*>(frame),
                                                  reinterpret_cast<short*>(accumulator), bytes / 2)
                          : -1;
    // A mix that fails leaves its output untouched.
    accumulated = accumulated || mixed == 0;
    UpdateMeter(s, src, accumulated ? accumulator : m_mutebuf, bytes);
    if (converted_rc == 0 && mixed == 0) {
      // PullDataExternal refuses to work while this count is 0, so it depends on an earlier pull
      // having succeeded.
      s.nPulledBytes += static_cast<uint32_t>(bytes);
      productive = true;
    }
    if (fadeEnded) {
      // The source stays on; an empty mix source switches itself off at its next empty read.
      EraseCallback(s, i);
      continue;
    }
    ++i;
  }
  // If no callback contributed, nothing is queued, not even silence. ReadData then finds the ring
  // empty and can tell that there is no audio.
  if (!productive) return 0;
  if (s.ringbuf.IsFull()) {
    PYXO_LOG(PYXO_LOG_INFO, "[DataObserver] XXXX src = %s ringbuf is full\n", strArray[src]);
  }
  WriteBufToRingBuf(src, accumulator);
  return 0;
}

// Lets a caller outside the tick refill a source. The pull lock is taken before a source lock and
// guards the external scratch buffers, which are separate from the tick's.
int CPYXODataObserver::PullDataExternal(int src) {
  if (!IsRunning() || !CheckDataSrc(src) || !IsEnableFlag(src)) return -1;
  CSysAutoLock pullLock(&m_oPullLock);
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  if (s.bPushMode || s.nPulledBytes == 0) return -1;
  unsigned char* const scratch[4] = {m_aExternalScratch[0], m_aExternalScratch[1], m_aExternalScratch[2],
                                     m_aExternalScratch[3]};
  if (s.bEnable.load() && !s.ringbuf.IsFull()) PullDataInternal(src, scratch);
  if (src == eMixToSend || src == eMixToPlay) {
    const int other = src == eMixToSend ? eMixToPlay : eMixToSend;
    sSrcDataManage& o = Src(other);
    // Here two source locks are held at once. The pull lock keeps a second external call, made for
    // the opposite source, from taking them in reverse order and waiting forever.
    CSysAutoLock otherLock(&o.lock);
    if (o.bEnable.load() && !o.bPushMode && o.ringbuf.GetCapacity() > 0 && !o.ringbuf.IsFull()) {
      PullDataInternal(other, scratch);
    }
  }
  return -1;
}

// ---- The synchronous hook ----

void CPYXODataObserver::UserDefinedVoiceDispose(int src, unsigned char* buf, int len,
                                                const audio_param* fmt) {
  if (!IsRunning() || !CheckDataSrc(src)) return;
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  if (s.callbacks.empty() || !s.bEnable.load() || !buf || !fmt || !IsGoodFrameFormat(fmt)) return;
  const int full = FrameBytesOf(*fmt);
  int divisor;
  // A full frame is 20 ms. At 16 kHz mono that is 640 bytes, so a len of 640 gives divisor 1 and a
  // len of 320, which is 10 ms, gives divisor 2. Other lengths are refused.
  if (len == full) {
    divisor = 1;
  } else if (len == full / 2) {
    divisor = 2;
  } else {
    if (m_oLogCounts.hook.Due()) {
      PYXO_LOG(PYXO_LOG_WARNING,
               "[DataObserver] Only Support 10ms or 20ms process,nbytelen = %d,nrlen = %d\n", len, full);
    }
    return;
  }
  const bool mixIn = IsMixInSource(src);
  const bool inPlace = src == eVoiceDispose;
  audio_param callbackFmt = s.fmt;
  // p reads as zeros wherever nothing was put into it; a and b are only read where a conversion
  // has just written them, so they need no clearing.
  alignas(16) unsigned char p[kScratchBytes];
  alignas(16) unsigned char a[kScratchBytes];
  alignas(16) unsigned char b[kScratchBytes];
  int offered = kScratchBytes;
  if (!mixIn) {
    // 10 ms and 20 ms pieces go through different converters, so neither has to cope with a change
    // of block size.
    CPCMFormatConvert* in = divisor == 2 ? s.pHookInConvert.get() : s.pReadConvert.get();
    if (Resample(buf, fmt, p, &s.fmt, in, divisor) != 0) {
      if (m_oLogCounts.hook.Due()) {
        PYXO_LOG(PYXO_LOG_WARNING, "[DataObserver] Notify %s Resample Out Wrong,src = %s\n",
                 "UserDefinedVoiceDispose", strArray[src]);
      }
      return;
    }
    // The callbacks are told the length of the converted piece. Mix-in callbacks start without
    // input and are offered the whole buffer instead.
    offered = FrameBytesOf(s.fmt) / divisor;
    memset(p + offered, 0, static_cast<size_t>(kScratchBytes - offered));
  }
  bool contributed = false;
  bool previousFailed = false;
  int lastResult = 0;
  size_t i = 0;
  while (i < s.callbacks.size()) {
    sCallbackData* rec = s.callbacks[i];
    const DataCallback fcb = rec->fcb;
    if (previousFailed && m_oLogCounts.hook.Due()) {
      PYXO_LOG(PYXO_LOG_WARNING, "[DataObserver] Notify %s ApplyDigtalVolume Wrong,src = %s\n",
               "UserDefinedVoiceDispose", strArray[src]);
    }
    previousFailed = false;
    // Each mix-in callback fills a clean frame, so a short one never repeats the one before.
    if (mixIn) memset(p, 0, sizeof p);
    int length = offered;
    usr_data user{rec->pUserData, 0, 0};
    // One format variable serves the whole loop. For eVoiceDispose this keeps the frame in p
    // together with the format last reported for it, and the conversion back after the loop relies
    // on that.
    lastResult = fcb(src, reinterpret_cast<char*>(p), &length, &callbackFmt, &user);
    if (i >= s.callbacks.size() || s.callbacks[i] != rec) continue;  // it removed itself
    if (lastResult != 0) {
      previousFailed = true;
      // Among the sources handled here only eSyncMixtosend fades, so only its callbacks can be
      // removed by a fade that ends.
      if (src == eSyncMixtosend && FadeOutWithoutFrame(s, rec)) {
        RetireCallback(s, i);
        continue;
      }
      ++i;
      continue;
    }
    if (!mixIn && !inPlace) {
      ++i;
      continue;
    }
    if (!IsGoodFrameFormat(&callbackFmt)) {
      // A callback that reports a format we cannot convert contributes nothing.
      previousFailed = true;
      ++i;
      continue;
    }
    ApplyDigtalVolume(&callbackFmt, p, FrameBytesOf(callbackFmt) / divisor, rec);
    if (inPlace) {
      ++i;
      continue;
    }
    const bool fadeEnded = src == eSyncMixtosend && RunFades(s, rec, p, FrameBytesOf(callbackFmt));
    CPCMFormatConvert* back = divisor == 2 ? s.pHookBackConvert.get() : rec->pConvert.get();
    // The first frame that converts goes straight into a and needs no mixing. Later ones go into b
    // and are then added to a. If the first conversion fails, contributed stays false and the next
    // callback writes to a instead.
    bool ok = Resample(p, &callbackFmt, contributed ? b : a, fmt, back, divisor) == 0;
    if (ok && contributed) {
      // The last argument counts samples: a full frame of 640 bytes with divisor 2 gives 320
      // bytes, or 160 samples.
      ok = rec->pMixManager &&
           rec->pMixManager->Mix(fmt, reinterpret_cast<short*>(a), reinterpret_cast<short*>(b),
                                 reinterpret_cast<short*>(a), full / divisor / 2) == 0;
    }
    if (ok) {
      contributed = true;
    } else {
      previousFailed = true;
      if (m_oLogCounts.hook.Due()) {
        PYXO_LOG(PYXO_LOG_WARNING, "[DataObserver] Notify %s Resample back Wrong,fcb = %p,src = %s\n",
                 "UserDefinedVoiceDispose", reinterpret_cast<void*>(fcb), strArray[src]);
      }
    }
    if (fadeEnded) {
      RetireCallback(s, i);
      continue;
    }
    ++i;
  }
  if (mixIn) {
    // buf is replaced by the callbacks' sum, not mixed with it. If no callback contributed, the
    // caller's audio stays untouched.
    if (contributed) memcpy(buf, a, static_cast<size_t>(full / divisor));
  } else if (inPlace && IsGoodFrameFormat(&callbackFmt)) {
    // The conversion is evaluated before lastResult, so the converter sees the frame even if the
    // last callback failed; buf is overwritten only when both succeeded.
    if (Resample(p, &callbackFmt, a, fmt, s.pHookBackConvert.get(), divisor) == 0 && lastResult == 0) {
      memcpy(buf, a, static_cast<size_t>(full / divisor));
    }
  }
}

// ---- Per-user frames of the network stream ----

int CPYXODataObserver::WriteDataWithUin(int src, unsigned char* buf, int len, const audio_param* fmt,
                                        uint32_t uidHigh, uint32_t uidLow) {
  if (!IsRunning() || !CheckDataSrc(src)) return -1;
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  // With the filter on, users who are not in the list are turned away before a converter is looked
  // up for them.
  if (s.bFilter && !s.uinList.IsInList(uidHigh, uidLow)) return -1;
  if (s.callbacks.empty() || !s.bEnable.load()) return -1;
  if (src != eNetStream) {
    if (m_oLogCounts.notify.Due()) {
      PYXO_LOG(PYXO_LOG_ERROR, "[DataObserver]Unspport this src = %d\n", src);
    }
    return -1;
  }
  if (!buf || !fmt || !IsGoodFrameFormat(fmt) || len != FrameBytesOf(*fmt) || !s.pWorkBuf) return -1;
  const int index = GetResampleByUin(uidHigh, uidLow);
  if (index < 0) return -1;
  sNetStrmResample& entry = sNetStrmResampleArray[index];
  unsigned char* work = s.pWorkBuf.get();
  if (Resample(buf, fmt, work, &s.fmt, entry.pConvertIn.get(), 1) != 0) return -1;
  const int bytes = FrameBytesOf(s.fmt);
  bool changed = false;
  size_t i = 0;
  while (i < s.callbacks.size()) {
    sCallbackData* rec = s.callbacks[i];
    const DataCallback fcb = rec->fcb;
    int length = bytes;
    audio_param format = s.fmt;
    usr_data user{rec->pUserData, uidHigh, uidLow};
    // The callbacks work one after another on the same frame, so each sees the changes of those
    // before it, unlike in PushDataInternal, where each gets the frame as read.
    if (fcb(src, reinterpret_cast<char*>(work), &length, &format, &user) != 0) {
      if (m_oLogCounts.notify.Due()) {
        PYXO_LOG(PYXO_LOG_WARNING, "[DataObserver] Notify BufWithUin Something Wrong,fcb = %p,src = %s\n",
                 reinterpret_cast<void*>(fcb), strArray[src]);
      }
      // A failure ends the round for the remaining callbacks. The call still returns 0, and the
      // frame is written back if an earlier callback succeeded.
      break;
    }
    UpdateMeter(s, src, work, bytes);
    changed = true;
    if (i < s.callbacks.size() && s.callbacks[i] == rec) ++i;
  }
  // Back once, after the last callback: the out-converter's state then follows the stream.
  if (changed) Resample(work, &s.fmt, buf, fmt, entry.pConvertOut.get(), 1);
  return 0;
}

// ---- Loopback by samples ----

bool CPYXODataObserver::SameRate(const sSrcDataManage& s, const audio_param* fmt, const char* op,
                                 nskyz::av::LogEvery& logCount) {
  // Only the rate has to match here; a different channel count is left to ChannelResample in the
  // two callers.
  if (fmt->nSampleRate == s.fmt.nSampleRate) return true;
  if (logCount.Due()) {
    PYXO_LOG(PYXO_LOG_WARNING,
             "[DataObserver],%s must match samplerate, the buf sr is = %d,your request sr is = %d\n", op,
             s.fmt.nSampleRate, fmt->nSampleRate);
  }
  return false;
}

// samples counts 16-bit values over all channels, so the input is samples * 2 bytes long. The rate
// is never converted, only the channels: 960 mono samples are 1920 bytes and become 3840 bytes for
// a stereo source.
int CPYXODataObserver::WriteDataBySamplesWithoutresample(int src, const unsigned char* buf, int samples,
                                                         const audio_param* fmt) {
  if (!IsRunning() || samples < 1 || !buf || !fmt || !CheckDataSrc(src)) return -1;
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  if (!SameRate(s, fmt, "WriteSamples", m_oLogCounts.loopbackWriteRate)) return -1;
  if (!s.bEnable.load() || !s.pWorkBuf || samples > s.nWorkBufSize) return -1;
  const int n = ChannelResample(buf, samples * 2, fmt, s.pWorkBuf.get(), s.nWorkBufSize, &s.fmt);
  if (n < 0) return -1;
  // A block larger than the whole ring could not fit even if the ring were empty, so it is refused
  // before the write.
  if (n > s.ringbuf.GetCapacity()) return -1;
  return s.ringbuf.WriteBuffer(s.pWorkBuf.get(), n) == n ? 0 : -1;
}

// Reads as many source bytes as are needed to give the caller the requested samples after the
// channel conversion. If too few are buffered it fails and leaves them in the ring, so the caller
// can try again later.
int CPYXODataObserver::ReadDataBySamplesWithoutresample(int src, unsigned char* buf, int samples,
                                                        const audio_param* fmt) {
  if (!IsRunning() || samples < 1 || !buf || !fmt || !CheckDataSrc(src)) return -1;
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  if (!SameRate(s, fmt, "ReadSamples", m_oLogCounts.loopbackReadRate)) return -1;
  if (!s.bEnable.load() || !s.pWorkBuf) return -1;
  if (src == eLoopback) {
    CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
    if (stat->IsBlutToothRouteChange()) {
      const int size = stat->isBluetoothOn() ? kLoopbackBluetoothRingBytes : kLoopbackRingBytes;
      // Resized only when the size really changes, and the work buffer grows with the ring.
      if (s.ringbuf.GetCapacity() != size) {
        ReInitRingbufSize(src, size);
        if (s.nWorkBufSize < size) {
          s.pWorkBuf.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]());
          // The size follows the outcome of the allocation, because the checks against
          // nWorkBufSize must never allow more than the buffer really holds.
          s.nWorkBufSize = s.pWorkBuf ? size : 0;
          if (!s.pWorkBuf) return -1;
        }
      }
    }
  }
  if (s.ringbuf.GetCapacity() == 0 || s.ringbuf.IsEmpty()) {
    if (m_oLogCounts.loopbackEmpty.Due()) {
      PYXO_LOG(PYXO_LOG_INFO, "[DataObserver] src = %s ringbuf is empty\n", strArray[src]);
    }
    return -1;
  }
  // Refused before anything is read, as the calculation below only holds for a step between mono
  // and stereo.
  if (fmt->nChannels != 1 && fmt->nChannels != 2) return -1;
  // Bytes to take from the ring. For 960 requested samples this is 1920 with equal channels, 3840
  // when stereo is reduced to mono, and 960 when mono is doubled to stereo. The 64-bit arithmetic
  // keeps a large request from overflowing before it is compared.
  const int64_t want = fmt->nChannels == s.fmt.nChannels  ? 2LL * samples
                       : s.fmt.nChannels > fmt->nChannels ? 4LL * samples
                                                          : static_cast<int64_t>(samples);
  const int buffered = s.ringbuf.GetBufferedSize();
  if (want > buffered || want > s.nWorkBufSize ||
      s.ringbuf.ReadBuffer(s.pWorkBuf.get(), static_cast<int>(want)) != want) {
    if (m_oLogCounts.loopbackShort.Due()) {
      PYXO_LOG(PYXO_LOG_INFO, "m_sSrcDataManageList[src].ringbuf.bufsize = %d,readlen = %d\n", buffered,
               static_cast<int>(want));
    }
    return -1;
  }
  int rc = 0;
  // The bytes have already left the ring, so a muted reader keeps pace with the writer.
  if (s.bMute) {
    memset(buf, 0, static_cast<size_t>(samples) * 2);
  } else if (ChannelResample(s.pWorkBuf.get(), static_cast<int>(want), &s.fmt, buf, samples * 2, fmt) < 0) {
    rc = -1;
  }
  const int frame = FrameBytesOf(s.fmt);
  // Measured after the read, so it shows what is still waiting. At 16 kHz mono a frame is 640
  // bytes, and the warning needs more than 2560.
  if (rc == 0 && s.ringbuf.GetBufferedSize() > kLoopbackWarnFrames * frame &&
      m_oLogCounts.loopbackBacklog.Due()) {
    PYXO_LOG(PYXO_LOG_WARNING, "[DataObserver] src = %s ringbuf holds %d bytes, more than 80 ms (frame %d)\n",
             strArray[src], s.ringbuf.GetBufferedSize(), frame);
  }
  return rc;
}

// ---- Encoded records ----

int CPYXODataObserver::WriteRawStreamData(int src, const unsigned char* data, int len, uint32_t timeStamp) {
  if (!CheckDataSrc(src) || !IsEnableFlag(src) || !data || len < 1) return -1;
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  if (!s.bEncoded || !s.bEnable.load()) return -1;
  // The tick reads a record (time stamp and payload) into the work buffer in one piece.
  if (static_cast<int64_t>(len) + 4 > s.nWorkBufSize) {
    if (m_oLogCounts.record.Due()) {
      PYXO_LOG(PYXO_LOG_WARNING, "[Warning][DataObserver] src = %s record of %d bytes is larger than %d\n",
               strArray[src], len, s.nWorkBufSize - 4);
    }
    return -1;
  }
  // Room for the whole record is checked before the first of the three writes. A record cut short
  // would make the reader take payload bytes for the next length.
  if (s.ringbuf.GetRoom() < len + static_cast<int>(kRecordHeadBytes)) {
    if (m_oLogCounts.record.Due()) {
      PYXO_LOG(PYXO_LOG_WARNING, "[Warning][DataObserver] src = %s ringbuf is not enough\n", strArray[src]);
    }
    return -1;
  }
  const uint32_t length = static_cast<uint32_t>(len) + 4;
  s.ringbuf.WriteBuffer(reinterpret_cast<const uint8_t*>(&length), sizeof length);
  s.ringbuf.WriteBuffer(reinterpret_cast<const uint8_t*>(&timeStamp), sizeof timeStamp);
  return s.ringbuf.WriteBuffer(data, len) == len ? 0 : -1;
}

// Takes one record out of the ring. On entry *len is the capacity of buf, on success it becomes
// the payload size. The time stamp may already have been written when the call fails, so it only
// counts together with a result of 0.
int CPYXODataObserver::ReadRawStreamData(int src, unsigned char* buf, int* len, uint32_t* timeStamp) {
  if (!CheckDataSrc(src) || !buf || !len || *len <= 0 || !timeStamp || !IsEnableFlag(src)) return -1;
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  // The result is 0 here too, but *len and *timeStamp stay as the caller set them.
  if (!s.bEncoded) return 0;
  if (!s.bEnable.load()) return -1;
  const int buffered = s.ringbuf.GetBufferedSize();
  if (buffered < static_cast<int>(kRecordHeadBytes)) {
    if (m_oLogCounts.record.Due()) {
      PYXO_LOG(PYXO_LOG_WARNING, "[Warning][DataObserver] src = %s ringbuf is empty\n", strArray[src]);
    }
    return -1;
  }
  uint32_t length = 0;
  const int gotLength = s.ringbuf.ReadBuffer(reinterpret_cast<uint8_t*>(&length), sizeof length);
  // The length must cover at least the time stamp and at most what was buffered behind the length
  // field: with 108 bytes buffered, 4 to 104 is accepted. The subtraction cannot go below zero,
  // since at least 8 bytes were present. On other values the boundaries are lost, and only an
  // empty ring gives a clean start.
  if (length < 4 || length > static_cast<uint32_t>(buffered) - sizeof length) {
    s.ringbuf.Clear();
    *len = 0;
    return -1;
  }
  const int gotStamp = s.ringbuf.ReadBuffer(reinterpret_cast<uint8_t*>(timeStamp), sizeof *timeStamp);
  const int payload = static_cast<int>(length) - 4;
  if (payload > *len) {
    // The caller's buffer is too small: the record is dropped rather than written past its end.
    if (payload > 0) s.ringbuf.ReadBuffer(s.pWorkBuf.get(), payload);
    if (m_oLogCounts.record.Due()) {
      PYXO_LOG(PYXO_LOG_WARNING,
               "[Warning][DataObserver] src = %s record of %d bytes dropped, buffer holds %d\n",
               strArray[src], payload, *len);
    }
    *len = 0;
    return -1;
  }
  // A record may consist of the time stamp alone; it then succeeds with *len set to 0.
  const int gotPayload = payload > 0 ? s.ringbuf.ReadBuffer(buf, payload) : 0;
  if (gotLength == static_cast<int>(sizeof length) && gotStamp == static_cast<int>(sizeof *timeStamp) &&
      gotPayload == payload) {
    *len = payload;
    return 0;
  }
  *len = 0;
  return -1;
}

}  // namespace PX
