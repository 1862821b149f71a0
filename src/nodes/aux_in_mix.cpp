/*
 * Mixes further send audio into microphone frames and passes them on. ProcessInput just parks the
 * buffer in m_pPending; ProcessOutput does the work on it: it silences a closed microphone, calls
 * Mix, copies the result to the output buffer, then meters it, feeds the observer and applies the
 * mute. The output buffer serves Mix as scratch space until that copy overwrites it. An input
 * type, set directly or announced by a frame, has to be present before anything is mixed, because
 * it gives the frame size.
 */
#include "nodes/aux_in_mix.h"

#include <cstring>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/speech_node_util.h"

namespace PX {

std::atomic<int> CAuxInMix::s_nMixToSendFailures{0};

namespace {

bool HasFormat(CParStrmType* type) {
  return type && type->GetDetails()->nSampleRate > 0 && type->GetDetails()->nChannels > 0;
}

}  // namespace

CAuxInMix::CAuxInMix() : CParserBase(kName) {
  memset(m_aScratch, 0, sizeof m_aScratch);
  // Matches m_bMicOpen, which starts out closed.
  CPYXOEngineStat::GetInstance()->onReportMicStat(false);
}

CAuxInMix::~CAuxInMix() = default;

int CAuxInMix::HandleProperty(CPropertyParam* /*param*/) { return 0; }

int CAuxInMix::GetInputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CAuxInMix::GetOutputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CAuxInMix::GetInputType(int /*pin*/, int /*index*/, CParStrmType** /*out*/) { return kParNoMoreEntries; }

int CAuxInMix::SetInputType(int pin, CParStrmType* type) {
  if (pin != 0 || !HasFormat(type)) return 0;
  const StrmTypeDetails_t* d = type->GetDetails();
  // An equal rate and channel count keeps the existing copy, so repeated announcements create no
  // new object.
  if (m_pInType && m_pInType->GetSampleRate() == d->nSampleRate && m_pInType->GetChannels() == d->nChannels) {
    return 0;
  }
  CPCMStrmType* copy = nullptr;
  CPCMStrmType::Create(&copy, type);
  m_pInType.Attach(copy);
  return 0;
}

int CAuxInMix::GetOutputType(int pin, int index, CParStrmType** out) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (index != 0 || !m_pInType) return kParNoMoreEntries;
  if (!out) return kFWErrNullPointer;
  return m_pInType->Clone(out);
}

int CAuxInMix::SetOutputType(int pin, CParStrmType* /*type*/) { return pin == 0 ? 0 : kFWErrInvalidArgument; }

int CAuxInMix::GetInputBufReq(int /*pin*/, ParBufReq_t* req) {
  // The size comes from the input type, so the type has to be set before buffers are negotiated.
  if (!m_pInType) return -1;
  if (!req) return kFWErrNullPointer;
  *req = ParBufReq_t{1, FrameSize(), 0};
  return 0;
}

// The held frame is copied to the output, so both sides need the same size.
int CAuxInMix::GetOutputBufReq(int pin, ParBufReq_t* req) { return GetInputBufReq(pin, req); }

int CAuxInMix::SetMicOpen(bool open) {
  PYXO_LOG(PYXO_LOG_INFO, "[Info][PYXO] CAuxInMix::SetMicOpen = %s\n", open ? "on" : "off");
  // Relaxed order is enough, as no other data is published through this flag.
  m_bMicOpen.store(open, std::memory_order_relaxed);
  CPYXOEngineStat::GetInstance()->onReportMicStat(open);
  return 0;
}

void CAuxInMix::RefreshParam() {
  if (!m_pInType) return;
  m_oParam.nSampleRate = m_pInType->GetSampleRate();
  m_oParam.nChannels = m_pInType->GetChannels();
  // Fixed at 16 because the mixing below works on int16_t samples.
  m_oParam.nBitsPerSample = 16;
}

int CAuxInMix::ProcessInput(int pin, CDatBuf* buf) {
  if (pin != 0) return 0;
  CPYXOEngineStat::GetInstance()->OnReportNodeProssinTime(1, MsSinceGraphCreated());
  // Replaces a frame that was not fetched yet; a null buffer leaves nothing held, and
  // ProcessOutput then asks for input.
  m_pPending = buf;
  CParStrmType* type = buf ? buf->PeekStrmType() : nullptr;
  if (buf && (buf->GetFlags() & DATBUF_FLAG_TYPE_CHANGED) && HasFormat(type)) {
    const StrmTypeDetails_t* d = type->GetDetails();
    PYXO_LOG(PYXO_LOG_INFO, "[Info][CAuxInMix]: Cap, ProcessInput, New Format: %d -- %d\n", d->nSampleRate,
             d->nChannels);
    if (!m_pInType || m_pInType->GetSampleRate() != d->nSampleRate ||
        m_pInType->GetBits() != d->nBitsPerSample || m_pInType->GetChannels() != d->nChannels) {
      PYXO_LOG(PYXO_LOG_INFO, "[Info][CAuxInMix]: Cap, AVCheckInputType: %d -- %d\n", d->nSampleRate,
               d->nChannels);
      // Done before this frame reaches Mix, so the frame announcing a format is already measured
      // with the new size.
      SetInputType(0, type);
    }
  }
  return 0;
}

void CAuxInMix::Mix(CDatBuf* scratch) {
  if (!scratch || !m_pPending) return;
  uint8_t* out = nullptr;
  int room = 0;
  scratch->GetBuf(&out, &room);
  if (out && room > 0) memset(out, 0, static_cast<size_t>(room));
  RefreshParam();
  CPYXODataObserver* obs = CPYXODataObserver::GetDataObServerInstance();
  if (!obs) return;
  uint8_t* frame = nullptr;
  int len = 0;
  m_pPending->GetBuf(&frame, &len);
  const int size = FrameSize();
  // Only a frame of exactly the expected length is mixed. With a size of 1920, 960 samples are
  // added; a frame of 1000 bytes goes on unmixed.
  const bool whole = frame && size >= 2 && len == size;

  if (obs->isenable(eMixToSend)) {
    // The room is checked before ReadData may write size bytes. The source is read even when the
    // frame is not whole, and those samples are then dropped.
    const bool read =
        out && m_pInType && room >= size && obs->ReadData(eMixToSend, out, size, &m_oParam) == 0;
    if (read) {
      if (whole) AddClamped(reinterpret_cast<int16_t*>(frame), reinterpret_cast<int16_t*>(out), size / 2);
    } else if (s_nMixToSendFailures.fetch_add(1) + 1 >= kFailureLogEvery) {
      PYXO_LOG(PYXO_LOG_INFO, "can not get mix to send data,indev pull mixtosend data %d counts\n",
               kFailureLogEvery);
      s_nMixToSendFailures.store(0);
    }
  }
  // The size limit keeps the source within m_aScratch, which holds 3840 samples or 7680 bytes.
  if (obs->isenable(eSyncMixtosend) && m_pInType && whole && size <= kScratchBytes) {
    // Cleared so that samples the source does not write add silence instead of the previous
    // frame's audio.
    memset(m_aScratch, 0, sizeof m_aScratch);
    RefreshParam();
    obs->UserDefinedVoiceDispose(eSyncMixtosend, reinterpret_cast<uint8_t*>(m_aScratch), size, &m_oParam);
    AddClamped(reinterpret_cast<int16_t*>(frame), m_aScratch, size / 2);
  }
}

int CAuxInMix::ProcessOutput(int pin, CDatBuf* buf) {
  if (pin != 0) return 0;
  // Nothing held means nothing to deliver: the graph must not pass on a buffer never filled.
  if (!m_pPending) return kParOutputNeedInput;
  uint8_t* frame = nullptr;
  int len = 0;
  m_pPending->GetBuf(&frame, &len);
  // Runs before Mix, so a closed microphone still lets the mixed-in audio through. The mask rounds
  // an odd length down to whole samples, 1921 to 1920.
  if (!IsMicOpen() && frame && len > 0) memset(frame, 0, static_cast<size_t>(len & ~1));
  Mix(buf);
  // Must follow Mix, which changes the held frame in place and leaves its own scratch data in buf.
  m_pPending->CopyTo(buf);

  uint8_t* data = nullptr;
  buf->GetBuf(&data, &len);
  // Measured before the mute below, so the meter shows the level of the mix even while sending is
  // muted.
  CPYXOEngineStat::GetInstance()->onReportSendMeter(FramePeak(data, len));
  CPYXODataObserver* obs = CPYXODataObserver::GetDataObServerInstance();
  if (obs && m_pInType && HasFormat(m_pInType.get())) {
    RefreshParam();
    if (obs->isenable(eSend) && data) {
      obs->WriteData(eSend, data, len, &m_oParam);
    }
    if (obs->isenable(eSrcSyncSend)) {
      obs->UserDefinedVoiceDispose(eSrcSyncSend, data, len, &m_oParam);
    }
  }
  // Comes last, so the observer's feeds above still receive the audio that the encoder does not.
  if (obs && obs->GetMuteStateOfRealTimeCommnicationSend() && data && len > 0) {
    memset(data, 0, static_cast<size_t>(len));
  }
  // Lets go of the frame, so a second call without new input returns kParOutputNeedInput.
  m_pPending.Reset();
  return 0;
}

}  // namespace PX
