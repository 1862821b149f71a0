/*
 * Turns one stream's pulls into weighted-mix input. A cycle starts with PullNextFrame, which keeps
 * at most one frame; LockFrameBuffer then converts it into the staging buffer, and
 * UnlockFrameBuffer consumes what was read. CalcWeithVal and TakePendingPosition pick up what the
 * control thread left under the spin lock, so the setters only record values and the pull thread
 * acts on them. Setup has to come before the first pull, since a channel without an index or
 * vertex refuses it.
 */
#include "nodes/mix_channel.h"

#include <cinttypes>

#include "engine/stream/par_strm_type.h"
#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

namespace {

constexpr int kFrameMs = 20;
constexpr int kAcceptedRates[] = {8000, 12000, 16000, 24000, 32000, 44100, 48000};

// Guards the converter against in-band formats it is not set up for: 44100 Hz stereo passes, 22050
// Hz mono does not.
bool AcceptedFormat(int rate, int channels) {
  if (channels != 1 && channels != 2) return false;
  for (int r : kAcceptedRates) {
    if (r == rate) return true;
  }
  return false;
}

uint64_t Uid(uint32_t high, uint32_t low) { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace

CMixChannel::CMixChannel() {
  m_oStaging.Create(kStagingBytes);
  m_oStaging.CreateInternal();
  // A stream's format change reaches the converter on the render thread.
  m_oConvert.PrepareBackEnds();
  m_oConvert.SetFormat(m_nInRate, m_nInChannels, m_nOutRate, m_nOutChannels);
}

CMixChannel::~CMixChannel() = default;

void CMixChannel::Setup(int index, CParserNotify* notify) {
  m_nIndex = index;
  m_pNotify = notify;
}

// The user id, track weight, position, source and formats survive a reset.
void CMixChannel::Reset() {
  DropFrame();
  m_nIndex = kNoIndex;
  m_pNotify = nullptr;
  m_oStaging.Reset();
}

void CMixChannel::SetInputFormat(int rate, int channels) {
  m_nInRate = rate;
  m_nInChannels = channels;
  m_oConvert.SetFormat(m_nInRate, m_nInChannels, m_nOutRate, m_nOutChannels);
}

void CMixChannel::SetOutputFormat(int rate, int channels) {
  m_nOutRate = rate;
  m_nOutChannels = channels;
  m_oConvert.SetFormat(m_nInRate, m_nInChannels, m_nOutRate, m_nOutChannels);
}

int CMixChannel::GetInputFormat(int* rate, int* channels) const {
  if (rate) *rate = m_nInRate;
  if (channels) *channels = m_nInChannels;
  return m_pFrame ? 0 : 1;
}

void CMixChannel::DropFrame() { m_pFrame.Reset(); }

void CMixChannel::ResetTrackWeight() {
  // Setting the last target and the current weight along with the target makes a new user start at
  // 1.0 at once, with no fade left over from the previous one.
  m_fTarget = m_fLastTarget = m_fCurrent = 1.0f;
  m_fStep = 0.0f;
  m_fFadeInMs = m_fFadeOutMs = kDefaultFadeMs;
}

int CMixChannel::PullNextFrame(bool* formatChanged, int64_t ts0, int64_t ts1) {
  if (m_nIndex < 0 || !m_pNotify) return -1;
  // Dropped before any early return, so a gap can't leave the previous frame to be mixed a second
  // time.
  DropFrame();
  // The pull would only fail: the same gap, without a buffer from the pool or a walk up the graph.
  const IMixChannelSource* source = m_pSource.load(std::memory_order_acquire);
  if (source && source->HasNothingToGive()) {
    m_bGap = true;
    return 0;
  }
  CDatBuf* raw = nullptr;
  if (m_pNotify->GetInputBuffer(m_nIndex, &raw) != 0 || !raw) {
    if (raw) raw->Release();
    return kFWErrOutOfMemory;
  }
  CRefPtr<CDatBuf> buf;
  buf.Attach(raw);
  buf->SetTS0(ts0);
  buf->SetTS1(ts1);
  if (m_pNotify->PullInput(m_nIndex, buf.get(), false) != 0) {
    m_bGap = true;
    return 0;
  }
  const uint32_t flags = buf->GetFlags();
  if (flags & DATBUF_FLAG_UID_VALID) {
    uint32_t high = 0, low = 0;
    buf->GetUID(&high, &low);
    const uint64_t uid = Uid(high, low);
    const uint64_t old = m_nUid.exchange(uid, std::memory_order_acq_rel);
    // A weight belongs to a user, not to the slot, so it must not carry over when another user
    // appears here.
    if (uid != old) {
      {
        CSysAutoLock hold(&m_oLock);
        ResetTrackWeight();
      }
      PYXO_LOG(PYXO_LOG_INFO,
               "[INFO][MIX] UID Changed Reset TrackWeight[u64:%" PRIu64 "]-->[u64:%" PRIu64 "]\n", old, uid);
    }
  }
  CParStrmType* type = buf->PeekStrmType();
  if ((flags & DATBUF_FLAG_TYPE_CHANGED) && type && type->GetCat() == CAT_AUDIO &&
      type->GetType() == TYPE_PCM) {
    const int rate = type->GetDetails()->nSampleRate;
    const int channels = type->GetDetails()->nChannels;
    // A refused format leaves the previous input format in force, and the frame is still kept.
    if (AcceptedFormat(rate, channels)) {
      SetInputFormat(rate, channels);
      *formatChanged = true;
    } else {
      PYXO_LOG(PYXO_LOG_INFO,
               "[INFO][MIX] CMixChannel::PullNextFrame wrong!! nSampleRate = %d,nChannels = %d \n", rate,
               channels);
    }
  }
  if (flags & DATBUF_FLAG_EOS) {
    *formatChanged = true;
    m_bGap = true;
    return 0;
  }
  // An empty buffer does not end the gap; the flag waits for the first one with data.
  if (buf->GetLen() > 0 && m_bGap) {
    *formatChanged = true;
    m_bGap = false;
  }
  m_pFrame = buf.get();
  return 0;
}

int CMixChannel::LockFrameBuffer(uint8_t** ptr, int* len) {
  *ptr = nullptr;
  *len = 0;
  uint8_t* data = nullptr;
  int bytes = 0;
  if (m_pFrame) m_pFrame->GetBuf(&data, &bytes);
  if (!data || bytes <= 0) {
    DropFrame();
    return kParNoMoreEntries;
  }
  uint8_t* room = nullptr;
  int free = 0;
  m_oStaging.LockWrite(&room, &free);
  const int written = room ? m_oConvert.Process(data, bytes, room, free) : -1;
  m_oStaging.UnlockWrite(room, free, written);
  // The samples now sit in the staging buffer, so the frame can go before the caller reads them.
  DropFrame();
  m_oStaging.LockRead(ptr, len);
  return 0;
}

void CMixChannel::UnlockFrameBuffer(uint8_t* ptr, int len) {
  m_oStaging.UnlockRead(ptr, m_oStaging.GetFill(), len);
}

float CMixChannel::CalcWeithVal() {
  CSysAutoLock hold(&m_oLock);
  // A fade's step is fixed once, when the target changes: 1.0 to 2.0 over 1000 ms gives 1.0 * 20 /
  // 1000 = 0.02 a frame, so 50 frames. A time of 0, or of 10000 ms and more, leaves the whole
  // difference as one step.
  if (m_fTarget != m_fLastTarget) {
    const float time = m_fLastTarget < m_fTarget ? m_fFadeInMs : m_fFadeOutMs;
    float step = m_fTarget - m_fLastTarget;
    if (time > 0.0f && time < kImmediateFadeMs) step = step * kFrameMs / time;
    m_fStep = step;
    m_fLastTarget = m_fTarget;
  }
  m_fCurrent += m_fStep;
  // The step stays non-zero after arrival, so this clamp is also what holds the weight at the
  // target on later frames.
  if ((m_fStep > 0.0f && m_fCurrent > m_fTarget) || (m_fStep < 0.0f && m_fCurrent < m_fTarget)) {
    m_fCurrent = m_fTarget;
  }
  return m_fCurrent;
}

void CMixChannel::SetTrackWeight(float target, float fadeInMs, float fadeOutMs) {
  CSysAutoLock hold(&m_oLock);
  // Repeating the current target starts no new fade, and new times don't alter one already
  // running.
  m_fTarget = target;
  m_fFadeInMs = fadeInMs;
  m_fFadeOutMs = fadeOutMs;
}

void CMixChannel::SetPosition(const Position& p) {
  CSysAutoLock hold(&m_oLock);
  m_oPosition = p;
  m_bPositionPending = true;
}

bool CMixChannel::TakePendingPosition(Position* p) {
  CSysAutoLock hold(&m_oLock);
  // Only the latest position is handed over; the flag starts out true, so the first call delivers
  // the default one.
  if (!m_bPositionPending) return false;
  *p = m_oPosition;
  m_bPositionPending = false;
  return true;
}

}  // namespace PX
