/*
 * Plays PCM through the shared audio unit: the unit's output callback asks this node for a block,
 * which is filled first from bytes left over from the last frame and then from newly pulled
 * frames. InitDevice must come before playing, as it takes the unit's rate and channels and
 * allocates the leftover buffer. The node registers as render delegate before the parser starts
 * and withdraws in one of two stop hooks, depending on pull mode. The node lock guards the
 * leftover state between the control calls and the callback, which only tries it.
 */
#include "nodes/device/audio_unit_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/parser/par_ctx.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/aud_rnd_factory.h"
#include "nodes/device/device_list.h"
#include "nodes/device/device_pcm.h"
#include "nodes/pyxo_audio_object.h"

namespace PX {

namespace {

AudioUnitGenericImpl* Unit() { return GetSharedAudioUnitGenericInstance(); }

}  // namespace

CAudRndBase* CAudioUnitRender::Create() {
  CAudioUnitRender* node = new (std::nothrow) CAudioUnitRender();
  if (!node)
    PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][AURnd][Create] Create Object Failed, %s.\n", "out of memory");
  return node;
}

int CAudioUnitRender::Register() {
  static AudRndFactory_s record = {&CAudioUnitRender::Create, nullptr};
  return CAudRndFactory::RegisterAudRnd(&record);
}

CAudioUnitRender::CAudioUnitRender() : CAudRndBase("AudioUnitRender") {}

CAudioUnitRender::~CAudioUnitRender() {
  // Calls made in a destructor resolve to this class's versions, so the hook chosen is the one
  // that withdraws in the current mode, while the members the callback uses still exist.
  if (IsPullMode()) {
    BeforeStopParser();
  } else {
    StopParser();
  }
  // Repeated without looking at m_bRegistered; the unit clears the delegate only if it is this
  // node, so another node registered since then stays in place.
  Unit()->UnregisterCallbackContext(PyxoAudioUnitDataFlowRender, this);
}

int CAudioUnitRender::GetDevCnt(int* count) {
  if (!count) return kFWErrInvalidArgument;
  *count = PyxoAudioObjectOutputDevicesNumber();
  return 0;
}

int CAudioUnitRender::GetDevName(int index, char* name, int nameLen, char* id, int idLen) {
  return PyxoAudioObjectOutputDeviceDescription(index, name, nameLen, id, idLen);
}

int CAudioUnitRender::SelDev(int index) {
  AudioObjectID id = kAudioObjectUnknown;
  const OSStatus st = SelectDeviceByIndex(kAudioScopeOutput, index, "CAudioUnitRender", &id);
  // Stores the id only: output that is already running stays on its device until the next
  // initialisation.
  return st != 0 ? st : Unit()->SetPlaybackAudioDeviceID(id);
}

int CAudioUnitRender::GetSelDev(int* index) {
  if (!index) return kFWErrInvalidArgument;
  *index = 0;
  return 0;
}

int CAudioUnitRender::OnVolLinear(uint32_t volume) {
  m_fGain = LinearVolumeGain(volume);
  return 0;
}

int CAudioUnitRender::GetVolLinear(uint32_t* volume) {
  if (!volume) return kFWErrInvalidArgument;
  *volume = GainLinearVolume(m_fGain);
  return 0;
}

int CAudioUnitRender::GetInputType(int pin, int /*index*/, CParStrmType** out) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  // The caller receives the reference given up by Detach and must release it; on failure the
  // output stays null.
  CRefPtr<CPCMStrmType> type = MakePcmType(Unit()->GetRndSr(), Unit()->GetRndCh());
  if (!type) return -1;
  *out = type.Detach();
  return 0;
}

int CAudioUnitRender::CheckType(CParStrmType* type) {
  // No type counts as acceptable. A given type must match the unit's current rate and channel
  // count exactly, as nothing here converts.
  if (!type) return 0;
  const StrmTypeDetails_t* d = type->GetDetails();
  return d->nSampleRate == Unit()->GetRndSr() && d->nChannels == Unit()->GetRndCh() ? 0 : -1;
}

int CAudioUnitRender::GetBufSizetoPlayout() {
  CSysAutoLock hold(&m_oNodeLock);
  const int64_t perSecond = static_cast<int64_t>(m_nRate) * m_nChannels;
  return perSecond > 0 ? static_cast<int>(static_cast<int64_t>(m_nRemain) * 1000 / perSecond) : 0;
}

int CAudioUnitRender::GetDeviceQueueSize() { return m_nLeftoverSize / 2; }

int CAudioUnitRender::LeftoverBytes() {
  CSysAutoLock hold(&m_oNodeLock);
  return m_nRemain;
}

int CAudioUnitRender::InitDevice() {
  CSysAutoLock hold(&m_oNodeLock);
  if (Unit()->InitAudioUnit() != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][AURnd][InitDevice] InitAudioUnit Failed.\n");
    RecordiOSAudioDeviceError(AudioUnitGenericImpl::kErrRenderInit);
    return -1;
  }
  m_nRate = Unit()->GetRndSr();
  m_nChannels = Unit()->GetRndCh();
  // At 48000 Hz mono this is 96000 bytes. It is also the most that GetDataToPlayOldVersion can
  // keep of one frame.
  const int size = m_nRate * m_nChannels * 2;  // one second
  m_pLeftover.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]());
  m_nLeftoverSize = m_pLeftover ? size : 0;
  m_nRemain = m_nOffset = 0;
  // Restarts the two-callback handshake in AUCallbackHandler, so a newly initialised device
  // reports ready again.
  m_bReady = false;
  m_nCallbacks = 0;
  return m_pLeftover ? 0 : -1;
}

int CAudioUnitRender::UninitDevice() {
  CSysAutoLock hold(&m_oNodeLock);
  // The unit ignores this while a direction still runs, so ending playback does not tear down a
  // running recording. A callback that comes afterwards finds no leftover buffer and leaves its
  // block silent.
  Unit()->UninitAudioUnit();
  m_pLeftover.reset();
  m_nLeftoverSize = m_nRemain = m_nOffset = 0;
  return 0;
}

int CAudioUnitRender::StartDevice() {
  const int r = Unit()->StartPlayout();
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AURnd][StartDevice] Start %d.\n", r);
    RecordiOSAudioDeviceError(AudioUnitGenericImpl::kErrRenderStart);
  }
  return r;
}

int CAudioUnitRender::StopDevice() {
  const int r = Unit()->StopPlayout();
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[AURnd][StopDevice] Stop %d.\n", r);
    RecordiOSAudioDeviceError(AudioUnitGenericImpl::kErrRenderStop);
  }
  return r;
}

int CAudioUnitRender::WriteToDevice(const uint8_t* /*data*/, int length, int* written) {
  // Claims the whole length although the data is unused: sound leaves through the callback, which
  // pulls its own frames.
  if (written) *written = length;
  return 0;
}

int CAudioUnitRender::BeforeStartParser() {
  Unit()->RegisterCallbackContext(PyxoAudioUnitDataFlowRender, this);
  m_bRegistered = true;
  return 0;
}

void CAudioUnitRender::Withdraw() {
  // The exchange lets just one caller withdraw per registration, however many stop paths run. When
  // the unit's call returns, no callback is inside this node.
  if (m_bRegistered.exchange(false)) Unit()->UnregisterCallbackContext(PyxoAudioUnitDataFlowRender, this);
}

int CAudioUnitRender::BeforeStopParser() {
  const int r = CAudRndBase::BeforeStopParser();
  // The base class stops first in both hooks. Pull mode withdraws here and the other mode in
  // StopParser, so the delegate stays registered until its own mode's hook has run.
  if (IsPullMode()) Withdraw();
  return r;
}

int CAudioUnitRender::StopParser() {
  const int r = CAudRndBase::StopParser();
  if (!IsPullMode()) Withdraw();
  return r;
}

int CAudioUnitRender::RegisterRenderSemaphore(CPYXOSysSemaphore* semaphore) {
  CSysAutoLock hold(&m_oSemaphoreLock);
  // Replaced under the lock that ReleaseRenderSemaphore holds, so once this returns the previous
  // semaphore is no longer touched and its owner may destroy it.
  m_pSemaphore = semaphore;
  return 0;
}

void CAudioUnitRender::ReleaseRenderSemaphore() {
  // Held only for the release: the registration never waits behind a request for long.
  CSysAutoLock hold(&m_oSemaphoreLock);
  if (m_pSemaphore) m_pSemaphore->Release();
}

OSStatus CAudioUnitRender::AUCallbackHandler(AudioUnitRenderActionFlags* /*flags*/,
                                             const AudioTimeStamp* /*timeStamp*/, uint32_t /*bus*/,
                                             uint32_t /*frames*/, AudioBufferList* list, bool formatChange) {
  // Comes before the lock attempt, so the request is signalled even when this block is then
  // skipped.
  SignalRequest();
  // The registered semaphore is released once the request is served, whatever its outcome: its
  // waiter then reads the nodes while this thread no longer holds them.
  struct ReleaseAtEnd {
    CAudioUnitRender* node;
    // Runs on every return below; those paths release the node lock by hand first, so the order
    // holds.
    ~ReleaseAtEnd() { node->ReleaseRenderSemaphore(); }
  } releaseAtEnd{this};
  // InitDevice and UninitDevice hold the node lock while they enter the unit, whereas this
  // callback arrives with the unit lock held. Waiting here could therefore deadlock; trying costs
  // one silent block, since the unit hands the block over zeroed.
  if (m_oNodeLock.TryAcquire() != 0) return 0;
  if (IsStopRequested() || !m_pLeftover || !list || list->bufferCount < 1 || !list->buffers[0].data) {
    m_oNodeLock.Release();
    return 0;
  }
  // Leftover bytes belong to the old format and would play as noise or at the wrong speed, so they
  // are discarded. The signal's receivers run on the callback thread with the node lock held.
  if (formatChange) {
    memset(m_pLeftover.get(), 0, static_cast<size_t>(m_nLeftoverSize));
    m_nRemain = m_nOffset = 0;
    m_sigFormatChanged.emit();
  }
  uint8_t* block = static_cast<uint8_t*>(list->buffers[0].data);
  const int length = static_cast<int>(list->buffers[0].byteSize);
  const uint32_t now = SysGetTimeMS();
  if (m_nCallbacks == 0) m_nPrevCallbackMs = now;
  // The first callback after InitDevice plays silence and sets the count to 1, the second reports
  // ready and plays, and later ones go straight to the data.
  if (m_bReady) {
    GetDataToPlay(block, length);
  } else if (m_nCallbacks > 0) {
    m_bReady = true;
    PYXO_LOG(PYXO_LOG_INFO, " AUCallbackHandler 2,Report COMP_EVT_RND_READY,time: %d\n",
             static_cast<int>(now - m_nPrevCallbackMs));
    if (CParCtx* ctx = GetCtx()) ctx->NotifyEvent(kEventRenderReady, 0, 0);
    GetDataToPlay(block, length);
  } else {
    PYXO_LOG(PYXO_LOG_INFO, " AUCallbackHandler,Recv Playout callback, cnt:%d, last playcallback gap: %u\n",
             m_nCallbacks, now - m_nPrevCallbackMs);
    m_nCallbacks = 1;
    m_nPrevCallbackMs = now;
    memset(block, 0, static_cast<size_t>(length));
  }
  m_oNodeLock.Release();
  return 0;
}

int CAudioUnitRender::GetDataToPlay(uint8_t* block, int length) {
  return GetDataToPlayOldVersion(block, length);
}

// With 100 bytes left, a 960-byte block and a 1920-byte frame, 100 bytes come from the leftover
// and 860 from the frame, and 1060 are kept. The next call copies 960 of those and leaves 100 at
// offset 960. The callback ignores a -1: whatever was not filled stays zero.
int CAudioUnitRender::GetDataToPlayOldVersion(uint8_t* block, int length) {
  if (GetState() != AUDRND_STATE_STARTED) return -1;
  if (!block || length <= 0) return -1;
  if (m_bFirstPull) {
    m_sigPlayStarted.emit();
    m_bFirstPull = false;
    PYXO_LOG(PYXO_LOG_INFO, " System Play is Ready\n");
  }
  if (m_nRemain >= length) {
    memcpy(block, m_pLeftover.get() + m_nOffset, static_cast<size_t>(length));
    m_nOffset += length;
    m_nRemain -= length;
    return 0;
  }
  int filled = 0;
  if (m_nRemain > 0) {
    memcpy(block, m_pLeftover.get() + m_nOffset, static_cast<size_t>(m_nRemain));
    filled = m_nRemain;
  }
  // Emptied before pulling, so that a failed pull cannot make the next callback repeat bytes
  // already copied.
  m_nRemain = m_nOffset = 0;
  while (filled < length) {
    CDatBuf* got = nullptr;
    const int pulled = PullNextFrame(&got);
    CRefPtr<CDatBuf> buf;
    // Takes over the pulled reference, so every return below releases the frame.
    buf.Attach(got);
    if (pulled != 0 || !buf) return -1;
    CParStrmType* type = buf->PeekStrmType();
    if ((buf->GetFlags() & DATBUF_FLAG_TYPE_CHANGED) && type) {
      const StrmTypeDetails_t* d = type->GetDetails();
      SetInputFormat(d->nSampleRate, d->nChannels);
      CPCMStrmType* current = CurrentType();
      // A frame announcing the format being played is played; another format is not.
      if (!current || current->GetSampleRate() != d->nSampleRate || current->GetChannels() != d->nChannels) {
        PYXO_LOG(PYXO_LOG_WARNING, "[AURnd] a frame announces %d Hz %d channels, not played\n",
                 d->nSampleRate, d->nChannels);
        return -1;
      }
    }
    // Gain and meter run once on the whole frame, before it is split, so leftover bytes played
    // later must not pass through them again.
    ApplyDigitalGain(buf.get());
    UpdateMeter(buf.get());
    uint8_t* data = nullptr;
    int len = 0;
    // An empty frame ends the fill instead of pulling again, which keeps the loop from spinning on
    // the callback thread.
    if (buf->GetBuf(&data, &len) != 0 || !data || len <= 0) return -1;
    const int need = length - filled;
    if (len >= need) {
      memcpy(block + filled, data, static_cast<size_t>(need));
      // A remainder beyond the one-second buffer is cut off rather than written past its end.
      const int rest = std::min(len - need, m_nLeftoverSize);
      if (rest > 0) memcpy(m_pLeftover.get(), data + need, static_cast<size_t>(rest));
      m_nRemain = rest;
      m_nOffset = 0;
      return 0;
    }
    memcpy(block + filled, data, static_cast<size_t>(len));
    filled += len;
  }
  return 0;
}

}  // namespace PX
