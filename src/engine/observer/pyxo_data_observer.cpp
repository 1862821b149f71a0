// The data observer's instance, sources, registration, switches, formats, volumes and the queries
// of the engine nodes. The tick, the frame paths and the players live in the files beside.
#include "engine/observer/pyxo_data_observer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/observer/observer_pcm.h"
#include "engine/observer/volume_manager.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/log_trace.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"

namespace PX {

// Indexed by source number, so the order must follow the source enum. A new source needs an entry
// here and in IsConsumerArray: a missing one would still compile, as a null name here and as false
// there.
const char* const strArray[kPYXODataSrcCount] = {"eMic",
                                                 "eMixToSend",
                                                 "eSend",
                                                 "eMixToPlay",
                                                 "ePlay",
                                                 "eNetStream",
                                                 "eVoiceDispose",
                                                 "eSyncMixtosend",
                                                 "eSrcAACRawStraem ",
                                                 "eLoopback",
                                                 "sSrcExternalCap",
                                                 "sSrcExternalRnd",
                                                 "sSrcSpeakerLoopback",
                                                 "eSrcSyncMixtoPlay",
                                                 "eSrcSyncMic",
                                                 "eSrcSyncPlay",
                                                 "eSrcSyncSend",
                                                 "eSrcSyncSpeaker",
                                                 "eSrcOutLoopback",
                                                 "eSrcMixNetStream",
                                                 "eSrcPostMixToPlay",
                                                 "eSrcMixToMic"};

const bool IsConsumerArray[kPYXODataSrcCount] = {false, true,  false, true,  false, false, false, false,
                                                 true,  false, true,  true,  false, false, false, false,
                                                 false, false, false, false, false, false};

// The format each source starts with, except loopback. It makes 48000 * 2 channels * 2 bytes =
// 192000 bytes a second, so 192 bytes a millisecond and 3840 bytes for a 20 ms tick.
const CPYXODataInterface::audio_param maxAudioParam = {48000, 2, 16};
const unsigned char silenceFrame[kSilenceFrameBytes] = {0};

namespace {

// Being constexpr, this lets the array below be filled before any run-time initialiser runs. Two
// 0x7F bytes read as the 16-bit sample 32639 in either byte order, so an untouched buffer does not
// look like silence.
constexpr std::array<unsigned char, kSilenceFrameBytes> MakeInvalidFrame() {
  std::array<unsigned char, kSilenceFrameBytes> a{};
  for (auto& b : a) b = 0x7F;
  return a;
}

}  // namespace

const std::array<unsigned char, kSilenceFrameBytes> invalidFrame = MakeInvalidFrame();

int fSrcDisposeForMicPCMCallback(int /*src*/, char* /*buf*/, int* /*len*/,
                                 CPYXODataInterface::audio_param* /*fmt*/,
                                 CPYXODataInterface::usr_data* /*user*/) {
  return 0;
}

CSysLock instance_lock;
std::atomic<CPYXODataObserver*> CPYXODataObserver::pshareinstance{nullptr};
uint32_t CPYXODataObserver::ins_count_ = 0;
const unsigned char CPYXODataObserver::m_mutebuf[kMaxFrameBytes] = {0};

// ---- Instance ----

CPYXODataObserver* CPYXODataObserver::CreateInstance() {
  // Held over the test, the construction and the count, so two first callers cannot each build an
  // observer.
  CSysAutoLock lock(&instance_lock);
  PYXO_LOG(PYXO_LOG_INFO, "CPYXODataObserver [%s] entry, ins_count_: %d", "CreateInstance", ins_count_);
  if (ins_count_ == 0) {
    CPYXODataObserver* observer = new (std::nothrow) CPYXODataObserver();
    // The count has not been raised yet, so after a failure the next call tries again.
    if (!observer) {
      PYXO_LOG(PYXO_LOG_ERROR, "CPYXODataObserver [%s] no memory", "CreateInstance");
      return nullptr;
    }
    pshareinstance.store(observer, std::memory_order_release);
  }
  ++ins_count_;
  PYXO_LOG(PYXO_LOG_INFO, "CPYXODataObserver [%s] exit, ins_count_: %d", "CreateInstance", ins_count_);
  return pshareinstance.load(std::memory_order_acquire);
}

void CPYXODataObserver::DestroyInstance() {
  CSysAutoLock lock(&instance_lock);
  PYXO_LOG(PYXO_LOG_INFO, "CPYXODataObserver [%s] entry, ins_count_: %d", "DestroyInstance", ins_count_);
  // The test for a positive count keeps a surplus call from wrapping the unsigned counter. With
  // two creates, the first destroy only lowers the count to 1 and the second deletes.
  if (ins_count_ > 0 && --ins_count_ == 0) {
    // The pointer is cleared before the delete, so a lookup made from here on gets null and not an
    // object being torn down.
    CPYXODataObserver* observer = pshareinstance.exchange(nullptr, std::memory_order_acq_rel);
    delete observer;
  }
  PYXO_LOG(PYXO_LOG_INFO, "CPYXODataObserver [%s] exit, ins_count_: %d", "DestroyInstance", ins_count_);
}

// The usual case costs one atomic load. On null it takes the lock, which waits for a create or
// destroy in progress, and looks again. The count is not raised, so the pointer is good only while
// some CreateInstance is still unmatched.
CPYXODataObserver* CPYXODataObserver::GetDataObServerInstance() {
  CPYXODataObserver* observer = pshareinstance.load(std::memory_order_acquire);
  if (observer) return observer;
  CSysAutoLock lock(&instance_lock);
  return pshareinstance.load(std::memory_order_acquire);
}

CPYXODataObserver::CPYXODataObserver() {
  for (int i = 0; i < kSrcCount; ++i) {
    sSrcDataManage& s = Src(i);
    s.fmt = maxAudioParam;
    // May stay null when memory is short; MixClipping then returns -1.
    s.pMixManager.reset(new (std::nothrow) CMixManager());
    // RetireCallback adds to this list only while there is spare capacity. The reserve therefore
    // gives audio threads at least eight places to put a record without allocating or freeing.
    s.retired.reserve(8);
  }
  Src(eLoopback).fmt = audio_param{16000, 1, 16};
  Src(eSrcAACRawStraem).bEncoded = true;
  // This source is on from the start, so its ring must exist before the flag is set. unreg_all
  // leaves it on for the same reason.
  AllocateRingBuffer(sSrcSpeakerLoopback);
  Src(sSrcSpeakerLoopback).bEnable.store(true);
  memset(m_aScratch, 0, sizeof m_aScratch);
  memset(m_aExternalScratch, 0, sizeof m_aExternalScratch);

  // The accompaniment player is built with number 0 and the effect players with 1 to 20, so no two
  // players share a number.
  m_pAccompany.reset(new CAudioFileAccompany(0, this));
  for (int i = 0; i < kEffectSlots; ++i) m_aEffects[i].player.reset(new CAudioFileAccompany(i + 1, this));
  m_pRecorder.reset(new CAudioFileRecord(this));

  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  stat->onReportEnginePauseStat(false);
  // Done last: once the engine statistics hold this pointer they can call in, so the sources and
  // players must already exist.
  stat->setDataObserver(this);
}

// Teardown runs from the outside in. The statistics lose their pointer first, then the tick thread
// stops, then the players, and only then are the callbacks freed, because the players and the tick
// still use the sources until they have stopped.
CPYXODataObserver::~CPYXODataObserver() {
  CPYXOEngineStat::GetInstance()->setDataObserver(nullptr);
  Stop();
  stopAllEffects();
  {
    CSysAutoLock lock(&m_oPlayerLock);
    m_pAccompany->StopAccompany(0);
    m_pRecorder->StopRecord();
  }
  for (int i = 0; i < kSrcCount; ++i) unreg_all(i);
  for (int i = 0; i < kSrcCount; ++i) {
    CSysAutoLock lock(&Src(i).lock);
    FreeRetired(Src(i));
  }
  // Cuts the signal connections to this object while its members still exist; the has_slots base
  // would do so only after they are gone.
  disconnect_all();
  PYXO_LOG(PYXO_LOG_INFO, "CPYXODataObserver::~CPYXODataObserver");
}

// Src() indexes the array without a check, so each method that takes a source number from a caller
// must pass this test, or CheckUinSrc, first.
bool CPYXODataObserver::CheckSrc(int src) {
  if (CheckDataSrc(src)) return true;
  PYXO_LOG(PYXO_LOG_ERROR, "[Error][DataObserver]src type  is unkown,%d\n", src);
  return false;
}

void CPYXODataObserver::PrintLogElement() {
  // The element is given the addresses of the fields, so the lock must last until print() has read
  // them. When RegisterCallback calls enable, a source lock is already held here; taking a source
  // lock while holding this one would reverse that order.
  CSysAutoLock lock(&m_oLogElementLock);
  LogElement element(0, __LINE__, this, GetParserName());
  element.add(&m_strSrc, "m_strSrc");
  element.add(&m_nSrcSr, "m_nSrcSr");
  element.add(&m_nSrcCh, "m_nSrcCh");
  element.add(&m_nSrcVolume, "m_nSrcVolume");
  element.add(&m_bSrcEnable, "m_bSrcEnable");
  element.print();
}

// ---- Registration ----

sCallbackData* CPYXODataObserver::FindCallback(sSrcDataManage& s, DataCallback cb) {
  for (sCallbackData* rec : s.callbacks) {
    if (rec->fcb == cb) return rec;
  }
  return nullptr;
}

// Frees memory, so it belongs on control paths; RetireCallback is the form for audio threads.
// Later records move down one place, which keeps the registration order but changes their indexes.
void CPYXODataObserver::EraseCallback(sSrcDataManage& s, size_t index) {
  delete s.callbacks[index];
  s.callbacks.erase(s.callbacks.begin() + static_cast<long>(index));
}

void CPYXODataObserver::RetireCallback(sSrcDataManage& s, size_t index) {
  sCallbackData* rec = s.callbacks[index];
  s.callbacks.erase(s.callbacks.begin() + static_cast<long>(index));
  // The list was sized on a control path; only when it is full does the audio thread free.
  if (s.retired.size() < s.retired.capacity()) {
    s.retired.push_back(rec);
  } else {
    delete rec;
  }
}

void CPYXODataObserver::FreeRetired(sSrcDataManage& s) {
  for (sCallbackData* rec : s.retired) delete rec;
  s.retired.clear();
}

// Both reg overloads end here. The source lock is held throughout, so a frame path that takes it
// sees the list either without the new record or with it fully set up.
int CPYXODataObserver::RegisterCallback(int src, DataCallback cb, void* userData, int fadeInMs,
                                        bool volumeVariant, float volume) {
  if (!CheckSrc(src)) return -1;
  if (!cb) {
    PYXO_LOG(PYXO_LOG_ERROR, volumeVariant ? "[Error][Info][DataObserver]src callback is null\n"
                                           : "[Error][DataObserver]src callback is null\n");
    return -1;
  }
  if (volumeVariant) {
    PYXO_LOG(PYXO_LOG_INFO, "[Info][DataObServer]reg  src = %s ,fcb = %p, data: %p\n", strArray[src],
             reinterpret_cast<void*>(cb), userData);
  } else {
    PYXO_LOG(PYXO_LOG_INFO, "[DataObServer]reg  src = %s ,fcb = %p, data: %p nFadeInTimeByMs = %d\n",
             strArray[src], reinterpret_cast<void*>(cb), userData, fadeInMs);
  }
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  // Push mode and callbacks exclude each other on a source, so registering fails until the push is
  // switched off.
  if (s.bPushMode) {
    PYXO_LOG(PYXO_LOG_ERROR,
             volumeVariant
                 ? "[Info][DataObServer]reg  error,ExternPush is enable, you should close it then register\n"
                 : "[DataObServer]reg  error,ExternPush is enable, you should close it then register\n");
    return -1;
  }
  int fade = fadeInMs;
  if (!volumeVariant) {
    // In the plain variant only these three sources fade. A fade of 100 ms stays 100 on eMixToPlay
    // but becomes 0 on eMic, and -5 becomes 0 on both. The volume variant passes its value on
    // unchanged.
    const bool fading = src == eMixToSend || src == eMixToPlay || src == eSyncMixtosend;
    fade = fading ? (fadeInMs < 0 ? 0 : fadeInMs) : 0;
  }
  // Registering the same function again succeeds but changes nothing: the first user data, fade
  // and volume stay.
  if (FindCallback(s, cb)) return 0;
  // Control paths such as this one free what audio threads have retired, which also makes room in
  // that list again.
  FreeRetired(s);
  sCallbackData* rec = new (std::nothrow) sCallbackData(cb, userData, fade);
  // The record allocates these parts itself and any of them can fail. An incomplete record is
  // dropped here, so it never gets into the list.
  if (!rec || !rec->pConvert || !rec->pVolumeManager || !rec->pMixManager) {
    delete rec;
    PYXO_LOG(PYXO_LOG_ERROR, "[Error][DataObserver]reg src = %s: no memory\n", strArray[src]);
    return -1;
  }
  s.callbacks.push_back(rec);
  // The first callback switches the source on. enable takes the same source lock again, which
  // works because that lock is recursive. A source that was already on keeps its pulled-byte
  // count.
  if (!s.bEnable.load()) {
    enable(src, true);
    s.nPulledBytes = 0;
  }
  s.bMute = false;
  if (volumeVariant) {
    // Goes through SetVolume so that the value gets the same limits, and needs the record to be in
    // the list already.
    SetVolume(src, cb, volume);
  } else {
    s.nFadeInTotalMs = fade;
    s.nFadeInLeftMs = fade;
  }
  return 0;
}

int CPYXODataObserver::reg(int src, DataCallback cb, void* userData, int fadeInMs) {
  return RegisterCallback(src, cb, userData, fadeInMs, false, 1.0f);
}

int CPYXODataObserver::reg(int src, DataCallback cb, void* userData, float volume, int fadeInMs) {
  return RegisterCallback(src, cb, userData, fadeInMs, true, volume);
}

// Has two outcomes. With a fade the record stays in the list and the callback can still run after
// this returns 0, so its user data must outlive the fade. Without one the record is freed at once,
// and the source goes off if it was the last.
int CPYXODataObserver::unreg(int src, DataCallback cb, int fadeOutMs) {
  if (!CheckSrc(src)) return -1;
  PYXO_LOG(PYXO_LOG_INFO, "[DataObServer]Unreg  src = %s ,fcb = %p,nFadeOutTimeByMs = %d\n", strArray[src],
           reinterpret_cast<void*>(cb), fadeOutMs);
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  size_t index = 0;
  while (index < s.callbacks.size() && s.callbacks[index]->fcb != cb) ++index;
  if (index == s.callbacks.size()) return -1;
  if ((src == eMixToSend || src == eMixToPlay || src == eSyncMixtosend) && fadeOutMs >= 1) {
    // The shortest fade is one tick: 5 ms becomes 20 ms, while 50 ms stays 50.
    const int fade = fadeOutMs < kTickMs ? kTickMs : fadeOutMs;
    s.callbacks[index]->StartFadeOut(fade);
    PYXO_LOG(PYXO_LOG_INFO,
             "will will do FaceOut, and delay to unreg client should delay to regnew callback");
    s.nFadeOutTotalMs = fade;
    s.nFadeOutLeftMs = fade;
    return 0;
  }
  s.nFadeOutTotalMs = 0;
  s.nFadeOutLeftMs = 0;
  EraseCallback(s, index);
  FreeRetired(s);
  if (s.callbacks.empty() && s.bEnable.load()) enable(src, false);
  return 0;
}

// Removes every callback at once, without fades. Callbacks run under the source lock, so when this
// returns to another thread none of them is still running.
int CPYXODataObserver::unreg_all(int src) {
  if (!CheckSrc(src)) return -1;
  PYXO_LOG(PYXO_LOG_INFO, "[DataObServer]UnregAll src = %s \n", strArray[src]);
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  while (!s.callbacks.empty()) EraseCallback(s, s.callbacks.size() - 1);
  FreeRetired(s);
  if (src != sSrcSpeakerLoopback) enable(src, false);
  return 0;
}

int CPYXODataObserver::ClearSrcCallback() {
  for (int i = 0; i < kSrcCount; ++i) unreg_all(i);
  return 0;
}

// ---- Switches ----

int CPYXODataObserver::enable(int src, bool on) {
  if (!CheckSrc(src)) return -1;
  sSrcDataManage& s = Src(src);
  // Switching to the state already in force returns here, so the ring, the resamplers and the
  // meter are not disturbed.
  if (s.bEnable.load() == on) {
    PYXO_LOG(PYXO_LOG_INFO, "[DataObServer]DataSrc %s has %d\n", strArray[src], on);
    return 0;
  }
  PYXO_LOG(PYXO_LOG_INFO, "[DataObServer]SetDataSrc %s to %d\n", strArray[src], on);
  {
    CSysAutoLock lock(&s.lock);
    if (on) {
      AllocateRingBuffer(src);
    } else {
      // Clears the peaks that GetTips prints, so a source that is off does not show old levels.
      memset(s.aMeterPeaks, 0, sizeof s.aMeterPeaks);
      s.nMeterSlot = 0;
      s.nMeterFrames = 0;
    }
    PYXO_LOG(PYXO_LOG_INFO, "[DataObServer] Clear old data,Src = %s\n", strArray[src]);
    // Done in both directions: audio queued before a switch must not be heard after it, and the
    // resamplers must not blend old samples into the first new frame.
    s.ringbuf.Clear();
    for (CPCMFormatConvert* c :
         {s.pReadConvert.get(), s.pWriteConvert.get(), s.pHookInConvert.get(), s.pHookBackConvert.get()}) {
      // The converters are null until AllocateRingBuffer has made them, or when memory ran out.
      if (c) c->ResetResample();
    }
    // Other threads read this flag without the lock, so it is set only after the ring and
    // converters have been prepared.
    s.bEnable.store(on);
    if (IsRelationwithBitStream(src)) {
      PYXO_LOG(PYXO_LOG_INFO, "[DataObServer] emit bitstrem signal\n");
      if (!on) SetDelayDisableBitStream(true);
      // Emitted for on and off alike. The slots run on this thread with the source lock held, so
      // they must be quick and must not wait for a thread that needs this source.
      m_sigResume.emit();
    }
    if (src == eNetStream) ClearNetStrmResample(true);
    s.nInvalidFrames = 0;
  }
  {
    CSysAutoLock lock(&m_oLogElementLock);
    m_strSrc = strArray[src];
    m_bSrcEnable = on;
  }
  PrintLogElement();
  return 0;
}

bool CPYXODataObserver::isenable(int src) {
  if (!CheckSrc(src)) return false;
  // Pausing hides the flag without changing it, so each source comes back in its former state
  // after the pause.
  return !m_bPaused.load() && Src(src).bEnable.load();
}

int CPYXODataObserver::AllocateRingBuffer(int src) {
  if (!CheckSrc(src)) return -1;
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  // A ring that has capacity is kept, so repeated calls are cheap and the Bluetooth test below
  // matters only when the loopback ring is first made.
  if (s.ringbuf.GetCapacity() > 0) return 0;
  // At 192 bytes a millisecond the default 46080 bytes hold 240 ms and the external capture ring's
  // 76800 hold 400 ms. Loopback starts at 16000 Hz mono, 32 bytes a millisecond, so its 7680 bytes
  // also hold 240 ms, and the 38400 used with Bluetooth hold 1200 ms.
  int ringBytes = kRingBytes;
  int workBytes = kWorkBufBytes;
  if (src == sSrcExternalCap) {
    ringBytes = kExternalCapRingBytes;
  } else if (src == eLoopback) {
    ringBytes =
        CPYXOEngineStat::GetInstance()->isBluetoothOn() ? kLoopbackBluetoothRingBytes : kLoopbackRingBytes;
    workBytes = ringBytes;
  }
  if (s.ringbuf.Init(ringBytes) != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[DataObserver] no ring buffer for src = %s\n", strArray[src]);
    return -1;
  }
  s.pWorkBuf.reset(new (std::nothrow) unsigned char[static_cast<size_t>(workBytes)]());
  // The size is 0 when the buffer could not be allocated, so a size test also covers the null
  // pointer.
  s.nWorkBufSize = s.pWorkBuf ? workBytes : 0;
  if (!s.pReadConvert) s.pReadConvert.reset(new (std::nothrow) CPCMFormatConvert());
  if (!s.pWriteConvert) s.pWriteConvert.reset(new (std::nothrow) CPCMFormatConvert());
  if (!s.pHookInConvert) s.pHookInConvert.reset(new (std::nothrow) CPCMFormatConvert());
  if (!s.pHookBackConvert) s.pHookBackConvert.reset(new (std::nothrow) CPCMFormatConvert());
  return 0;
}

// Silences the source as a whole, not one callback. The next successful registration of a new
// callback lifts the mute.
int CPYXODataObserver::mute(int src, bool on) {
  if (!CheckSrc(src)) return -1;
  PYXO_LOG(PYXO_LOG_INFO, "[DataObServer]MuteDataSrc %s to %d\n", strArray[src], on);
  CSysAutoLock lock(&Src(src).lock);
  Src(src).bMute = on;
  return 0;
}

bool CPYXODataObserver::ismute(int src) {
  if (!CheckSrc(src)) return false;
  CSysAutoLock lock(&Src(src).lock);
  return Src(src).bMute;
}

int CPYXODataObserver::EnableSrc(int kind, int on) {
  const int rc = m_pAccompany->EnableSrc(kind, on);
  sSrcDataManage& s = Src(eMixToSend);
  CSysAutoLock lock(&s.lock);
  // The source follows the player's mute state only while it has a single callback; with more, a
  // mute of the whole source would silence the others as well.
  if (kind == 0 && s.callbacks.size() == 1) mute(eMixToSend, m_pAccompany->m_nMuteMixToSend.load() != 0);
  return rc;
}

// ---- User-id list ----

bool CPYXODataObserver::CheckUinSrc(int src) {
  if (src == eNetStream) return true;
  PYXO_LOG(PYXO_LOG_ERROR, "[DataObserver]Unspport this src = %d\n", src);
  return false;
}

int CPYXODataObserver::filter_uin(int src, uint32_t uidHigh, uint32_t uidLow) {
  if (!CheckUinSrc(src)) return -1;
  CSysAutoLock lock(&Src(src).lock);
  return Src(src).uinList.AddUin(uidHigh, uidLow);
}

int CPYXODataObserver::remove_filter_uin(int src, uint32_t uidHigh, uint32_t uidLow) {
  if (!CheckUinSrc(src)) return -1;
  CSysAutoLock lock(&Src(src).lock);
  return Src(src).uinList.RemoveUin(uidHigh, uidLow);
}

int CPYXODataObserver::clear_uinlist(int src) {
  if (!CheckUinSrc(src)) return -1;
  CSysAutoLock lock(&Src(src).lock);
  Src(src).uinList.Clear();
  return 0;
}

// ---- Output format ----

int CPYXODataObserver::SetOutputFormat(int src, audio_param* fmt) {
  if (!CheckSrc(src) || !fmt) return -1;
  if (CheckAudioFormat(fmt) != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[DataObserver]setoutput format error,pOutputFormatParam: (%d,%d,%d)\n",
             fmt->nSampleRate, fmt->nChannels, fmt->nBitsPerSample);
    return -1;
  }
  sSrcDataManage& s = Src(src);
  {
    CSysAutoLock lock(&s.lock);
    if (s.fmt.nSampleRate == fmt->nSampleRate && s.fmt.nChannels == fmt->nChannels) return 0;
    s.fmt = *fmt;
    // Queued bytes carry no format of their own. 3840 bytes written as 20 ms of 48000 Hz stereo
    // would be read as 120 ms of 16000 Hz mono, so they are dropped.
    s.ringbuf.Clear();
    PYXO_LOG(PYXO_LOG_INFO, "[DataObserver]src = %s,audioparam sr= %d,ch = %d,bits = %d\n", strArray[src],
             fmt->nSampleRate, fmt->nChannels, fmt->nBitsPerSample);
  }
  {
    CSysAutoLock lock(&m_oLogElementLock);
    m_strSrc = strArray[src];
    m_nSrcSr = fmt->nSampleRate;
    m_nSrcCh = fmt->nChannels;
  }
  PrintLogElement();
  return 0;
}

int CPYXODataObserver::GetOutputFormat(int src, audio_param* fmt) {
  if (!CheckSrc(src) || !fmt) return -1;
  CSysAutoLock lock(&Src(src).lock);
  *fmt = Src(src).fmt;
  return 0;
}

// ---- Volume ----

int CPYXODataObserver::SetVolume(int src, DataCallback cb, float volume) {
  if (!CheckSrc(src)) return -1;
  sSrcDataManage& s = Src(src);
  {
    CSysAutoLock lock(&s.lock);
    sCallbackData* rec = FindCallback(s, cb);
    if (!rec) return -1;
    if (volume < 0.0f) {
      PYXO_LOG(PYXO_LOG_WARNING, "[DataObserver][Warning] src = %s,fcb = %p,volume = %f\n", strArray[src],
               reinterpret_cast<void*>(cb), volume);
      volume = 0.0f;
    } else if (volume > Myvolumes[kMaxVolumeLevel - 1]) {
      PYXO_LOG(PYXO_LOG_WARNING, "[DataObserver][Warning]max 30db,src = %s,fcb = %p,volume = %f\n",
               strArray[src], reinterpret_cast<void*>(cb), volume);
      volume = Myvolumes[kMaxVolumeLevel];
    }
    rec->fVolume = volume;
    // Holds the volume last set through any callback of this source; GetTips prints it, while
    // GetVolume reads the callback's own value.
    s.fSrcVolume = volume;
    PYXO_LOG(PYXO_LOG_INFO, "[DataObserver]src = %s,fcb = %p,volume = %f\n", strArray[src],
             reinterpret_cast<void*>(cb), volume);
  }
  {
    CSysAutoLock lock(&m_oLogElementLock);
    m_strSrc = strArray[src];
    m_nSrcVolume = volume;
  }
  PrintLogElement();
  return 0;
}

int CPYXODataObserver::GetVolume(int src, DataCallback cb, float* volume) {
  if (!CheckSrc(src) || !volume) return -1;
  CSysAutoLock lock(&Src(src).lock);
  const sCallbackData* rec = FindCallback(Src(src), cb);
  if (!rec) return -1;
  *volume = rec->fVolume;
  return 0;
}

// The level is limited to the table's range and turned into a linear gain, which is what the
// record stores. GetDB converts back from that gain, so no level is kept.
int CPYXODataObserver::SetDB(int src, DataCallback cb, int level) {
  return SetVolume(src, cb, Myvolumes[ClampVolumeLevel(level)]);
}

int CPYXODataObserver::GetDB(int src, DataCallback cb, int* level) {
  if (!level) return -1;
  // Read into a local first, so a failed lookup leaves the caller's level untouched.
  float volume = 0.0f;
  if (GetVolume(src, cb, &volume) != 0) return -1;
  *level = CVolumeManager::GetDBGain(volume);
  return 0;
}

float CPYXODataObserver::GetDBToLinear(int level) { return Myvolumes[ClampVolumeLevel(level)]; }

int CPYXODataObserver::SetMicVolumeDB(int level) {
  PYXO_LOG(PYXO_LOG_INFO, "%s DB:%d\n", "SetMicVolumeDB", level);
  // SetDB needs a registered callback to hold the volume. The first call adds it and switches the
  // source on; later calls find it there and leave it alone.
  reg(eVoiceDispose, &fSrcDisposeForMicPCMCallback, nullptr, 0);
  return SetDB(eVoiceDispose, &fSrcDisposeForMicPCMCallback, level);
}

int CPYXODataObserver::GetMicVolumeDB(int* level) {
  if (!level) return -1;
  // Reading also registers the callback, so a query can switch eVoiceDispose on.
  reg(eVoiceDispose, &fSrcDisposeForMicPCMCallback, nullptr, 0);
  GetDB(eVoiceDispose, &fSrcDisposeForMicPCMCallback, level);
  return 0;
}

// ---- Ring queries ----

int CPYXODataObserver::GetRingbufSize(int src) {
  if (!CheckSrc(src)) return -1;
  CSysAutoLock lock(&Src(src).lock);
  return Src(src).ringbuf.GetCapacity();
}

int CPYXODataObserver::GetRingbufBuffedSize(int src) {
  if (!CheckSrc(src)) return -1;
  CSysAutoLock lock(&Src(src).lock);
  // A ring that was never allocated reports 0 buffered bytes without being asked.
  return Src(src).ringbuf.GetCapacity() > 0 ? Src(src).ringbuf.GetBufferedSize() : 0;
}

// Gives the bytes waiting in the loopback ring, not its capacity, which GetRingbufSize(int)
// reports.
int CPYXODataObserver::GetRingbufSize() { return GetRingbufBuffedSize(eLoopback); }

int CPYXODataObserver::ReInitRingbufSize(int src, int size) {
  if (!CheckSrc(src)) return -1;
  CSysAutoLock lock(&Src(src).lock);
  PYXO_LOG(PYXO_LOG_INFO, " ReInitRingbufSize = %d,src = %s\n", size, strArray[src]);
  return Src(src).ringbuf.ReInit(size);
}

// ---- Flags and queries ----

int CPYXODataObserver::muteRealTimeCommnicationSend(bool on) {
  PYXO_LOG(PYXO_LOG_INFO, "[PYXODataObserver][PTT]%s %s\n", "muteRealTimeCommnicationSend", TrueFalse(on));
  m_bMuteRtSend.store(on);
  return 0;
}

int CPYXODataObserver::muteRealTimeCommnicationPlay(bool on) {
  PYXO_LOG(PYXO_LOG_INFO, "[PYXODataObserver][PTT]%s %s\n", "muteRealTimeCommnicationPlay", TrueFalse(on));
  m_bMuteRtPlay.store(on);
  return 0;
}

int CPYXODataObserver::SetBluetoothUseMediaType(bool on) {
  m_bBluetoothUseMediaType.store(on);
  return 0;
}

int CPYXODataObserver::AllowSwitchSpeaker(bool on) {
  m_bAllowSwitchSpeaker.store(on);
  PYXO_LOG(PYXO_LOG_INFO, "AllowSwitchSpeaker allowSpeaker=%d\n", on);
  return 0;
}

int CPYXODataObserver::OpenSpeaker(bool on) {
  m_bSpeakerOn.store(on);
  PYXO_LOG(PYXO_LOG_INFO, "OpenSpeaker speakerOn=%d\n", on);
  return 0;
}

void CPYXODataObserver::OnSystemPlayStarted() { m_bSysPlayReady.store(true); }

int CPYXODataObserver::SetVoiceChangeType(int /*type*/) { return 0; }

int CPYXODataObserver::SetKaraokeType(int /*type*/) { return 0; }

int CPYXODataObserver::SetKaraokeUserDefinedIF(float* /*a*/, int /*aCount*/, float* /*b*/, int /*bCount*/) {
  return 0;
}

// Covers the same three sources as IsRelationwithBitStream, and the two lists must stay in step.
// It uses isenable, so the answer is false during a pause; m_sigResume tells listeners when to ask
// again.
bool CPYXODataObserver::NeedEnableBitStream() {
  return isenable(eMixToSend) || isenable(eSrcMixToMic) || isenable(eSyncMixtosend);
}

// The exchange returns the previous value, so only a real change is logged. The result is 1,
// unlike the 0 of the other setters.
int CPYXODataObserver::SetDelayDisableBitStream(bool on) {
  if (m_bDelayDisableBitStream.exchange(on) != on) {
    PYXO_LOG(PYXO_LOG_INFO, "CPYXODataObserver [%s]  %s", "SetDelayDisableBitStream", TrueFalse(on));
  }
  return 1;
}

bool CPYXODataObserver::IsLoopbackRealEnable() {
  CSysAutoLock lock(&Src(eLoopback).lock);
  // Reads the flag itself, so unlike isenable it stays true during a pause.
  return Src(eLoopback).bEnable.load();
}

// With eMixToSend off, or with several callbacks on it, a packet is needed. With one callback and
// the accompaniment paused or muted towards the send side, only the microphone can supply sound,
// so its state decides.
bool CPYXODataObserver::IsNeedSendPacket() {
  sSrcDataManage& s = Src(eMixToSend);
  if (!s.bEnable.load()) return true;
  CSysAutoLock lock(&s.lock);
  if (s.callbacks.size() == 1 && (m_pAccompany->m_nState.load() == CAudioFileAccompany::kStatePause ||
                                  m_pAccompany->m_nMuteMixToSend.load() != 0)) {
    return CPYXOEngineStat::GetInstance()->GetMicState();
  }
  return true;
}

// Ignores the engine's pause and the player's state: a paused accompaniment still counts.
bool CPYXODataObserver::isKaraokMode() {
  return Src(eMixToSend).bEnable.load() && m_pAccompany->m_nMuteMixToSend.load() == 0;
}

bool CPYXODataObserver::IsSilencFrame(const unsigned char* buf, int len) {
  // The length is limited by the zero array it is compared with: 15360 bytes, 80 ms in the largest
  // format, are still compared, and 15361 are logged and count as not silent. A length of 0 with a
  // valid buffer counts as silent.
  if (len > kSilenceFrameBytes) {
    PYXO_LOG(PYXO_LOG_WARNING, "the Len has exceed compare maxLen = %d\n", kSilenceFrameBytes);
    return false;
  }
  if (!buf || len < 0) return false;
  return memcmp(buf, silenceFrame, static_cast<size_t>(len)) == 0;
}

// The same test against a zero buffer of kMaxFrameBytes; a longer frame returns false without a
// log line.
bool CPYXODataObserver::IsMuteFrame(const unsigned char* buf, int len) {
  if (!buf || len < 0 || len > kMaxFrameBytes) return false;
  return memcmp(buf, m_mutebuf, static_cast<size_t>(len)) == 0;
}

// The text lives in the source's own buffer, so the next call for the same source overwrites it.
// The format string spells out five peaks, so it must change together with kMeterSlots.
const char* CPYXODataObserver::GetTips(int src) {
  if (!CheckSrc(src)) return "";
  sSrcDataManage& s = Src(src);
  CSysAutoLock lock(&s.lock);
  snprintf(s.szTips, sizeof s.szTips,
           "%s:%-3s F:%-5d_%-1dV:%0.3f %d %d %d %d %d FI:%d Lt:%d FO:%d Lt:%d ms\n", strArray[src],
           s.bEnable.load() ? "On" : "Off", s.fmt.nSampleRate, s.fmt.nChannels,
           static_cast<double>(s.fSrcVolume), s.aMeterPeaks[0], s.aMeterPeaks[1], s.aMeterPeaks[2],
           s.aMeterPeaks[3], s.aMeterPeaks[4], s.nFadeInTotalMs, s.nFadeInLeftMs, s.nFadeOutTotalMs,
           s.nFadeOutLeftMs);
  return s.szTips;
}

void CPYXODataObserver::LogSrcRingbufInfo() {
  for (int i = 0; i < kSrcCount; ++i) {
    sSrcDataManage& s = Src(i);
    // Each source is locked in turn, so the lines do not form one snapshot of all sources.
    CSysAutoLock lock(&s.lock);
    PYXO_LOG(PYXO_LOG_INFO, "[DataObserver]src = %s,ringbuf format audioparam sr= %d,ch = %d,bits = %d\n",
             strArray[i], s.fmt.nSampleRate, s.fmt.nChannels, s.fmt.nBitsPerSample);
    PYXO_LOG(PYXO_LOG_INFO, "[DataObserver]src = %s,ringbuf capacity= %d,buffered Size = %d\n", strArray[i],
             s.ringbuf.GetCapacity(), s.ringbuf.GetCapacity() > 0 ? s.ringbuf.GetBufferedSize() : 0);
  }
}

int CPYXODataObserver::MixClipping(CMixManager* manager, const short* a, const short* b, short* out,
                                   const audio_param* fmt, int bytes) {
  if (!manager) return -1;
  // Counts samples over all channels: 3840 bytes give 1920, which is 960 for each channel in
  // stereo.
  return manager->Mix(fmt, a, b, out, bytes / 2);
}

int CPYXODataObserver::MixClipping(int src, const short* a, const short* b, short* out,
                                   const audio_param* fmt, int bytes) {
  if (!CheckSrc(src)) return -1;
  // The mixer belongs to the source, so its lock keeps two threads from mixing with it at once.
  // The static overload takes no lock and leaves that to its caller.
  CSysAutoLock lock(&Src(src).lock);
  return MixClipping(Src(src).pMixManager.get(), a, b, out, fmt, bytes);
}

int CPYXODataObserver::GetResampleByUin(uint32_t uidHigh, uint32_t uidLow) {
  return sNetStrmResampleArray.Find(uidHigh, uidLow, xc_tick_count());
}

// enable calls this with create true whenever eNetStream is switched, on or off, while it holds
// that source's lock.
int CPYXODataObserver::ClearNetStrmResample(bool create) { return sNetStrmResampleArray.Clear(create); }

}  // namespace PX
