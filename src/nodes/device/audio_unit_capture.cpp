/*
 * Moves microphone audio from the shared unit's callback to the capture thread. AUCallbackHandler
 * appends each block to the raw ring, passes it through the frame buffer, with or without voice
 * processing, and pushes it into the record ring; FillBuffer then takes whole 20 ms frames out.
 * InitCapture has to create the buffers before blocks are accepted, and BeforeStartParser has to
 * register the node before any arrive. A format change is only flagged on the device side and
 * carried out by the next pull. Both rings give up their oldest audio when they run full.
 */
#include "nodes/device/audio_unit_capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/aud_cap_factory.h"
#include "nodes/device/device_list.h"
#include "nodes/device/device_pcm.h"
#include "nodes/pyxo_audio_object.h"

namespace PX {

namespace {

// Rate, channels and bits told to the observer with each block. They are fixed and do not follow
// the unit's capture format.
constexpr CPYXODataInterface::audio_param kObserverFormat = {48000, 1, 16};
AudioUnitGenericImpl* Unit() { return GetSharedAudioUnitGenericInstance(); }

// May be null; the users of this pointer test it first.
CPYXODataObserver* Observer() { return CPYXODataObserver::GetDataObServerInstance(); }

}  // namespace

CAudCapBase* CAudioUnitCapture::Create() {
  CAudioUnitCapture* node = new (std::nothrow) CAudioUnitCapture();
  if (!node)
    PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][AUCap][Create] Create Object Failed, %s.\n", "out of memory");
  return node;
}

// The record is static because the factory receives its address, which has to outlive this call. A
// repeated call offers the same record again.
int CAudioUnitCapture::Register() {
  static AudCapFactory_s record = {&CAudioUnitCapture::Create, nullptr};
  return CAudCapFactory::RegisterAudCap(&record);
}

CAudioUnitCapture::CAudioUnitCapture() : CAudCapBase("AudioUnitCapture", kCaptureSourceType) {}

// The delegate is withdrawn before the signals are disconnected, so no block is being processed
// while they go. The second withdrawal does not look at m_bRegistered and runs even for a node
// that was never started.
CAudioUnitCapture::~CAudioUnitCapture() {
  BeforeStopParser();
  Unit()->UnregisterCallbackContext(PyxoAudioUnitDataFlowCapture, this);
  ConnectObserver(false);
}

int CAudioUnitCapture::GetOutputType(int pin, int /*index*/, CParStrmType** out) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  // The output was nulled first, so a failed allocation leaves the caller with null and not a
  // stale pointer. On success Detach gives up this function's reference in favour of the caller.
  CRefPtr<CPCMStrmType> type = MakePcmType(Unit()->GetCapSr(), Unit()->GetCapCh());
  if (!type) return kFWErrOutOfMemory;
  *out = type.Detach();
  return 0;
}

int CAudioUnitCapture::BeforeStartParser() {
  Unit()->RegisterCallbackContext(PyxoAudioUnitDataFlowCapture, this);
  m_bRegistered = true;
  return 0;
}

// The exchange lets one caller alone withdraw the delegate, so a repeated stop, such as the
// destructor's, skips it. The base's result is returned either way.
int CAudioUnitCapture::BeforeStopParser() {
  const int r = CAudCapBase::BeforeStopParser();
  if (m_bRegistered.exchange(false)) Unit()->UnregisterCallbackContext(PyxoAudioUnitDataFlowCapture, this);
  return r;
}

// Runs on the capture thread, called from FillBuffer once the device side has flagged a change.
// The next buffer is marked as carrying a new type even if the type object could not be made.
int CAudioUnitCapture::IOSHandleFormatChange() {
  {
    // Held for this inner block only, so it is free again before SetOutputType takes the base's
    // lock.
    CSysAutoLock hold(&m_oNodeLock);
    ZeroRawRing();
  }
  // The base's lock is taken outside the node lock: the capture thread holds it while it pulls.
  CRefPtr<CPCMStrmType> type = MakePcmType(Unit()->GetCapSr(), Unit()->GetCapCh());
  if (type) SetOutputType(0, type.get());
  MarkNextBufType();
  return 0;
}

int CAudioUnitCapture::GetDevMicBoost(bool* on) {
  if (!on) return kFWErrInvalidArgument;
  *on = false;
  return 0;
}

// Bytes waiting in the record ring, not the raw ring; 0 before InitCapture and after
// UninitCapture.
int CAudioUnitCapture::GetDeviceBufSize() {
  RingBuffer* ring = m_pRecordRing.get();
  return ring ? ring->RemainRead() : 0;
}

int CAudioUnitCapture::ApplyDigitalGain(CDatBuf* buf) {
  // Read once, so the whole buffer is scaled by one value even if the volume changes meanwhile.
  const float gain = m_fGain;
  uint8_t* data = nullptr;
  int len = 0;
  // Unity gain leaves the samples untouched, and fewer than two bytes hold no 16-bit sample. These
  // cases also return 0, so a caller cannot tell them from a scaled buffer.
  if (!buf || gain == 1.0f || buf->GetBuf(&data, &len) != 0 || !data || len < 2) return 0;
  ApplyGain16(data, len, gain);
  return 0;
}

// Disconnects first in both cases, so connecting twice still leaves one connection per signal and
// no block is processed twice.
void CAudioUnitCapture::ConnectObserver(bool on) {
  CPYXODataObserver* observer = Observer();
  if (!observer) return;
  m_sigVoiceDispose.disconnect(observer);
  m_sigVoiceChange.disconnect(observer);
  m_sigKaraoke.disconnect(observer);
  if (!on) return;
  m_sigVoiceDispose.connect(observer, &CPYXODataObserver::UserDefinedVoiceDispose);
  m_sigVoiceChange.connect(observer, &CPYXODataObserver::VoiceChangeFunc);
  m_sigKaraoke.connect(observer, &CPYXODataObserver::KaraokeFunc);
}

int CAudioUnitCapture::InitCapture() {
  CSysAutoLock hold(&m_oNodeLock);
  if (Unit()->InitAudioUnit() != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][AUCap][InitCapture] InitAudioUnit Failed.\n");
    RecordiOSAudioDeviceError(AudioUnitGenericImpl::kErrCaptureInit);
    return -1;
  }
  // The parentheses zero the memory. At 48 kHz mono 16-bit, 96000 bytes hold one second.
  m_pRaw.reset(new (std::nothrow) uint8_t[kRawRingBytes]());
  m_pFrame.reset(new (std::nothrow) uint8_t[kFrameBufferBytes]());
  m_pRecordRing.reset(new (std::nothrow) RingBuffer(kRecordRingBytes, 0));
  // The ring object can exist with less room than requested, so its capacity is tested as well as
  // the pointers. On failure all three are dropped together, and the null raw ring makes
  // AUCallbackHandler refuse blocks.
  if (!m_pRaw || !m_pFrame || !m_pRecordRing || m_pRecordRing->Capacity() < kRecordRingBytes) {
    PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][AUCap][InitCapture] no memory for the rings\n");
    m_pRaw.reset();
    m_pFrame.reset();
    m_pRecordRing.reset();
    return -1;
  }
  m_nRawSize = kRawRingBytes;
  m_nRawRead = m_nRawWrite = m_nRawFill = 0;
  m_nFrameSize = kFrameBufferBytes;
  ConnectObserver(true);
  return 0;
}

int CAudioUnitCapture::UninitCapture() {
  CSysAutoLock hold(&m_oNodeLock);
  // The unit goes first, then the buffers its callback fills.
  Unit()->UninitAudioUnit();
  m_pRaw.reset();
  m_nRawSize = m_nRawRead = m_nRawWrite = m_nRawFill = 0;
  ConnectObserver(false);
  m_pFrame.reset();
  m_nFrameSize = 0;
  m_pRecordRing.reset();
  return 0;
}

int CAudioUnitCapture::StartCapture() {
  const int r = Unit()->StartRecording();
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][AUCap][StartCapture] AudioOutputUnitStart Failed: %d.\n", r);
    RecordiOSAudioDeviceError(AudioUnitGenericImpl::kErrCaptureStart);
  }
  return r;
}

int CAudioUnitCapture::StopCapture() {
  const int r = Unit()->StopRecording();
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][AUCap][StopCapture] AudioOutputUnitStop Failed. %d\n", r);
    RecordiOSAudioDeviceError(AudioUnitGenericImpl::kErrCaptureStop);
  }
  return r;
}

// A null type is accepted. Only rate and channels are compared; the sample width is not looked at.
int CAudioUnitCapture::CheckType(CPCMStrmType* type) {
  if (!type) return 0;
  return type->GetSampleRate() == Unit()->GetCapSr() && type->GetChannels() == Unit()->GetCapCh() ? 0 : -1;
}

int CAudioUnitCapture::GetDevCnt(int* count) {
  if (!count) return kFWErrInvalidArgument;
  *count = PyxoAudioObjectInputDevicesNumber();
  return 0;
}

int CAudioUnitCapture::GetDevName(int index, char* name, int nameLen, char* id, int idLen) {
  return PyxoAudioObjectInputDeviceDescription(index, name, nameLen, id, idLen);
}

// A failed lookup returns its status and leaves the unit's choice of device unchanged.
int CAudioUnitCapture::SelDev(int index) {
  AudioObjectID id = kAudioObjectUnknown;
  const OSStatus st = SelectDeviceByIndex(kAudioScopeInput, index, "CAudioUnitCapture", &id);
  return st != 0 ? st : Unit()->SetRecordingAudioDeviceID(id);
}

int CAudioUnitCapture::GetSelDev(int* index) {
  if (!index) return kFWErrInvalidArgument;
  *index = 0;
  return 0;
}

int CAudioUnitCapture::OnVolLinear(uint32_t volume) {
  m_fGain = LinearVolumeGain(volume);
  return 0;
}

int CAudioUnitCapture::GetVolLinear(uint32_t* volume) {
  if (!volume) return kFWErrInvalidArgument;
  *volume = GainLinearVolume(m_fGain);
  return 0;
}

// ---- The device side ----

void CAudioUnitCapture::ZeroRawRing() {
  // Clears the samples but leaves the positions and the fill count, so unread audio turns into
  // silence of the same length.
  if (m_pRaw) memset(m_pRaw.get(), 0, static_cast<size_t>(m_nRawSize));
}

// Needs n no larger than the ring, which AUCallbackHandler checks beforehand.
void CAudioUnitCapture::AppendRaw(const uint8_t* data, int n) {
  // Unread bytes are never overwritten: the oldest ones make room.
  if (m_nRawFill + n > m_nRawSize) {
    // With 95500 of 96000 bytes filled and 960 arriving, 460 old bytes are dropped; the fill goes
    // to 95040 and ends at 96000.
    const int drop = m_nRawFill + n - m_nRawSize;
    m_nRawRead = (m_nRawRead + drop) % m_nRawSize;
    m_nRawFill -= drop;
  }
  // Copies in two parts at the ring's end: writing 960 bytes at 95520 puts 480 there and 480 at
  // the start, and the next write begins at 480.
  const int first = std::min(n, m_nRawSize - m_nRawWrite);
  memcpy(m_pRaw.get() + m_nRawWrite, data, static_cast<size_t>(first));
  if (first < n) memcpy(m_pRaw.get(), data + first, static_cast<size_t>(n - first));
  m_nRawWrite = (m_nRawWrite + n) % m_nRawSize;
  m_nRawFill += n;
}

// Gives fewer bytes than asked when the ring holds fewer, so callers need the returned count. The
// frame buffer is as large as the raw ring, so a read always fits it.
int CAudioUnitCapture::ReadRaw(uint8_t* dst, int n) {
  n = std::min(n, m_nRawFill);
  const int first = std::min(n, m_nRawSize - m_nRawRead);
  memcpy(dst, m_pRaw.get() + m_nRawRead, static_cast<size_t>(first));
  if (first < n) memcpy(dst + first, m_pRaw.get(), static_cast<size_t>(n - first));
  m_nRawRead = (m_nRawRead + n) % m_nRawSize;
  m_nRawFill -= n;
  return n;
}

int CAudioUnitCapture::RawRingBytes() {
  CSysAutoLock hold(&m_oNodeLock);
  return m_nRawFill;
}

bool CAudioUnitCapture::LowDelayWithHeadset() {
  return Unit()->GetCurrentDevState() == HighQualityLowDelay && CPYXOEngineStat::GetInstance()->isHeadSetOn();
}

// Late audio is preferred to a growing delay: with 960 bytes free and 1920 to write, the oldest
// 960 are discarded first.
void CAudioUnitCapture::WriteRecordData(const uint8_t* data, int n) {
  RingBuffer* ring = m_pRecordRing.get();
  if (!ring || n <= 0) return;
  const int free = ring->RemainWrite();
  if (free < n) {
    if (m_overflowLog.Due()) {
      const int buffered = ring->RemainRead();
      CPCMStrmType* type = CurrentType();
      // Used for the log line alone; an unknown type gives 0 and must not become a divisor.
      const int frame = type ? type->GetFrameSize() : 0;
      PYXO_LOG(PYXO_LOG_INFO, "!!! poslook, %s rec rw:%d rr:%d rrfn:%d readBytes:%d", "WriteRecordData", free,
               buffered, frame > 0 ? buffered / frame : 0, n);
    }
    ring->Discard(n - free);
  }
  ring->Push(data, n, 0);
}

void CAudioUnitCapture::WriteToLoopbackBuf(uint8_t* data, int length) {
  if (!LowDelayWithHeadset()) return;
  // The observer counts 16-bit samples, hence half the byte length.
  if (CPYXODataObserver* observer = Observer())
    observer->WriteDataBySamplesWithoutresample(eLoopback, data, length / 2, &kObserverFormat);
}

// The enabled effects receive the same buffer in turn, so each one works on what the one before
// left there, and the final content is what the caller stores.
void CAudioUnitCapture::DoVoiceDispose(uint8_t* data, int length) {
  if (!LowDelayWithHeadset()) return;
  CPYXODataObserver* observer = Observer();
  if (!observer) return;
  if (observer->isenable(eVoiceDispose))
    m_sigVoiceDispose.emit(eVoiceDispose, data, length, &kObserverFormat);
  if (observer->isVoiceChangeEnable()) m_sigVoiceChange.emit(data, length, &kObserverFormat);
  if (observer->isKaraokeEnable()) m_sigKaraoke.emit(data, length, &kObserverFormat);
}

void CAudioUnitCapture::NormalProcess(int length) {
  // Takes as many bytes as just arrived, but the oldest ones. A remainder left by
  // WritebufWithDispose therefore keeps its place in the order.
  const int n = ReadRaw(m_pFrame.get(), length);
  WriteToLoopbackBuf(m_pFrame.get(), n);
  WriteRecordData(m_pFrame.get(), n);
}

void CAudioUnitCapture::WritebufWithDispose() {
  // The effects get whole 10 ms pieces. A block of 2048 bytes gives two of 960, and the other 128
  // wait for the next block.
  while (m_nRawFill >= kDisposeBytes) {
    ReadRaw(m_pFrame.get(), kDisposeBytes);
    DoVoiceDispose(m_pFrame.get(), kDisposeBytes);
    WriteRecordData(m_pFrame.get(), kDisposeBytes);
    // Comes after the effects, so the loopback hears the processed voice.
    WriteToLoopbackBuf(m_pFrame.get(), kDisposeBytes);
  }
}

// Returns 0 in every case, so a dropped block is visible in the counters and not to the unit.
OSStatus CAudioUnitCapture::AUCallbackHandler(AudioUnitRenderActionFlags* /*flags*/,
                                              const AudioTimeStamp* /*timeStamp*/, uint32_t /*bus*/,
                                              uint32_t frames, AudioBufferList* list, bool formatChange) {
  // The platform's real-time thread must not wait, so a busy lock costs this one block.
  if (m_oNodeLock.TryAcquire() != 0) {
    m_nBusyDrops.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  if (IsStopRequested() || frames == 0 || !m_pRaw || !list || list->bufferCount < 1 ||
      !list->buffers[0].data) {
    m_oNodeLock.Release();
    return 0;
  }
  if (formatChange) {
    // The type itself changes on the capture thread, at its next pull.
    ZeroRawRing();
    m_bFormatPending = true;
  }
  const int length = static_cast<int>(list->buffers[0].byteSize);
  // AppendRaw could not make room for such a block even by dropping everything.
  if (length > m_nRawSize) {
    m_nRefusedBlocks.fetch_add(1, std::memory_order_relaxed);
    if (m_overflowLog.Due())
      PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][AUCap] a block of %d bytes is larger than the ring (%d)\n", length,
               m_nRawSize);
    m_oNodeLock.Release();
    return 0;
  }
  AppendRaw(static_cast<const uint8_t*>(list->buffers[0].data), length);
  CPYXODataObserver* observer = Observer();
  // One enabled effect is enough to choose the piecewise path.
  const bool dispose = observer && (observer->isenable(eVoiceDispose) || observer->isVoiceChangeEnable() ||
                                    observer->isKaraokeEnable());
  if (dispose) {
    WritebufWithDispose();
  } else {
    NormalProcess(length);
  }
  // The capture thread takes whole 20 ms frames: a block that completes none has nothing for it.
  const bool wake = FrameReady();
  m_oNodeLock.Release();
  // Signalled after the release, so a woken thread that has a format change to handle does not run
  // into this lock.
  if (wake) ActiveEvent();
  return 0;
}

// Also true without a ring or with an unusable format, so the capture thread is woken and not left
// waiting for a frame that cannot be measured.
bool CAudioUnitCapture::FrameReady() {
  if (m_bFormatPending.load()) return true;
  RingBuffer* ring = m_pRecordRing.get();
  const int frame = Unit()->GetCapSr() * Unit()->GetCapCh() / 25;
  return !ring || frame <= 0 || ring->RemainRead() >= frame;
}

// ---- The capture thread ----

int CAudioUnitCapture::FillBuffer(uint8_t* data, int length, uint32_t* /*flags*/, int* delay,
                                  uint64_t& /*deviceTime*/) {
  if (delay) *delay = 0;
  // Two bytes per sample over a fiftieth of a second is rate times channels over 25: 48000 mono
  // gives 1920.
  const int want = Unit()->GetCapSr() * Unit()->GetCapCh() / 25;
  if (length != want) {
    PYXO_LOG(PYXO_LOG_WARNING, "nLen %d is Not match %d\n", length, want);
    return 0;
  }
  // The exchange consumes the flag, so one change is handled once. This pull delivers nothing, and
  // audio under the new type starts with the next.
  if (m_bFormatPending.exchange(false)) {
    IOSHandleFormatChange();
    return 0;
  }
  RingBuffer* ring = m_pRecordRing.get();
  // A partial frame stays in the ring until the rest of it arrives.
  if (!data || !ring || ring->RemainRead() < length || !ring->Pop(data, length)) return 0;
  if (m_nDeliveredBytes == 0) {
    // Capture starts with at most one frame of delay.
    const int frames = ring->RemainRead() / length;
    if (frames > 1) {
      PYXO_LOG(PYXO_LOG_INFO, "%s rec_output_bytes: %d RemainReadFreams:%d clear all", "FillBuffer", 0,
               frames);
      ring->Clear();
    }
    PYXO_LOG(PYXO_LOG_INFO, " CALL rec send first audio frame");
  }
  m_nDeliveredBytes += static_cast<uint64_t>(length);
  return length;
}

}  // namespace PX
