/*
 * Processes captured 16-bit PCM frames and gates them by voice activity. ProcessInput queues a
 * frame, feeds the observers, then runs dynamics, AGC and howling suppression on its samples,
 * while the classifier judges a copy taken beforehand. Decide turns that verdict and the peak into
 * m_bSpeech, which ProcessOutput reads to pass a queued frame on, send it zeroed or end the
 * stream. Switches and settings are left in atomics, and the frame path picks them up. The
 * processing modules must be set up by SetUpForFormat, at start and again at a format change,
 * before frames reach them.
 */
#include "nodes/prep.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "aec/spl/spl_init.h"
#include "dsp/dump/jdsp_file.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/parser/par_ctx.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engine/stream/par_strm_type.h"
#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/speech_node_util.h"

namespace PX {

// Both are process-wide and shared by all CPrep nodes. A value below 1 turns the setting off:
// Decide then skips the peak test, and SpeechState uses the built-in hold lengths.
std::atomic<int> pyxo_vad_peak_threshold{0};
std::atomic<int> pyxo_vad_holdtime{0};

namespace {

constexpr int kFrameMs = 20;
constexpr int kClassifierRate = 8000;
constexpr float kClassifierMaxGainDb = 29.0f;
constexpr float kClassifierInitGainDb = 18.0f;
constexpr int kDynamicsPreset = 5;
constexpr float kHalf = 0.5f;

const char* OnOffBracketed(bool on) { return on ? "[ON ]" : "[OFF]"; }

CPYXOEngineStat* Stat() { return CPYXOEngineStat::GetInstance(); }

// The decimation of the classifier's input: to 8 kHz for rates that are a multiple of 8.
int ClassifierStep(int rate) { return rate % 8 == 0 ? std::max(1, rate / kClassifierRate) : 1; }

}  // namespace

void CPrep::AgcFree::operator()(KYZ_AGC_memory* p) const { delete p; }
void CPrep::VolnFree::operator()(KYZ_VOLN_memory* p) const { KYZ_VOLNFree_API(p); }
void CPrep::HowlingFree::operator()(KYZ_Howling_memory* p) const {
  // The state comes from calloc in PrepareHowling, hence free and not delete. The canceller it
  // owns has to go first, and null must be accepted because the destructor passes whatever its
  // exchange returned.
  if (!p) return;
  Aecmaec_Free(p->canceller);
  std::free(p);
}

CPrep::CPrep() : CXFormParserBase(kName) {
  m_pAgc.reset(new (std::nothrow) KYZ_AGC_memory());
  if (m_pAgc) {
    KYZ_AGCReset_API(m_pAgc.get());
    m_pAgc->maxGainDb = kInitialMaxGainDb;
    m_pAgc->initGainDb = kPendingFstGainDb;
  }
  // 65535 is full scale: ProcessInput divides the volume by 65535, so this stands for a gain of
  // 1.0.
  m_oAgcReport.volume = 65535;
  KYZ_VOLN_memory* classifier = nullptr;
  if (KYZ_VOLNCreate_API(&classifier) == 0 && classifier) {
    KYZ_VOLNReset_API(classifier);
    m_pClassifier.reset(classifier);
  } else {
    // The node works on without a classifier: ClassifierSaysSpeech then answers true for each
    // frame, which leaves the peak threshold as the one test for speech.
    PYXO_LOG(PYXO_LOG_ERROR, "mVOLNagcoffvadon_musicspeech creat failed\n");
  }
  m_pCopy.reset(new (std::nothrow) int16_t[kMaxFrameSamples]());
  m_pScratch.reset(new (std::nothrow) int16_t[kMaxFrameSamples]());
  if (CPYXODataObserver* obs = CPYXODataObserver::GetDataObServerInstance()) {
    m_sigVoiceHook.connect(obs, &CPYXODataObserver::UserDefinedVoiceDispose);
  }
  CPYXOEngineStat* stat = Stat();
  stat->onReportRunStat(PYXO_RUN_AGC, false);
  stat->onReportRunStat(PYXO_RUN_VAD, false);
  stat->onReportMicStat(false);
}

CPrep::~CPrep() {
  m_sigVoiceHook.disconnect_all();
  m_oFifo.Clear();
  PYXO_LOG(PYXO_LOG_INFO, "[INFO] ~Prep -- AGC %s ,AdaptionOn: %s\n", OnOffBracketed(IsAGCEnabled()),
           OnOffBracketed(false));
  LogAgcSummary(false);
  // A suppressor that was prepared but never taken into use is still owned by this raw atomic
  // pointer, so no smart pointer would free it.
  HowlingFree()(m_pHowlingReady.exchange(nullptr));
}

int CPrep::HandleProperty(CPropertyParam* /*param*/) { return 0; }

int CPrep::GetInputType(int /*index*/, CParStrmType** /*out*/) { return kParNoMoreEntries; }

int CPrep::CheckInputType(CParStrmType* type) {
  // The type in use is replaced as soon as a new one is checked, and null clears it. The answer is
  // 0 even when no copy could be made, so users of m_pInPcm have to test it.
  m_pInPcm.Reset();
  if (type) {
    CPCMStrmType* copy = nullptr;
    CPCMStrmType::Create(&copy, type);
    m_pInPcm.Attach(copy);
  }
  return 0;
}

int CPrep::GetOutputType(int index, CParStrmType** out) {
  CPCMStrmType* in = CurrentInType();
  if (index != 0 || !in) return kParNoMoreEntries;
  if (!out) return kFWErrNullPointer;
  return in->Clone(out);
}

int CPrep::CheckOutputType(CParStrmType* /*type*/) { return 0; }

int CPrep::SetDropMicData(int /*drop*/) { return 0; }

// ---- Switches ----

int CPrep::EnableOutput(bool on) {
  // The exchange yields the previous value in the same step, so each real change is reported once
  // even when two threads switch at the same time.
  if (m_bOutputOn.exchange(on) != on) Stat()->onReportMicStat(on);
  return 0;
}

int CPrep::EnableVAD(bool on) {
  if (m_bVADOn.load() != on) PYXO_LOG(PYXO_LOG_INFO, "[INFO] Prep -- VAD %s\n", OnOffBracketed(on));
  m_bVADOn.store(on);
  Stat()->onReportRunStat(PYXO_RUN_VAD, on);
  return 0;
}

int CPrep::EnableAGC(bool on) {
  if (m_bAGCOn.load() != on) PYXO_LOG(PYXO_LOG_INFO, "[INFO] Prep -- AGC %s\n", OnOffBracketed(on));
  m_bAGCOn.store(on);
  Stat()->onReportRunStat(PYXO_RUN_AGC, on);
  // The step record belongs to the capture thread, which clears it at its next frame.
  if (!on) m_bClearAgcStep.store(true);
  return 0;
}

int CPrep::ResetAGC() {
  // Leaves a request only. ProcessInput carries out the reset between frames, so the AGC state is
  // not changed underneath a running KYZ_AGCRun_API.
  m_bResetAgc.store(true);
  return 0;
}

int CPrep::SetFB(int value) {
  m_nFb.store(value);
  return 0;
}

int CPrep::SetDY(int value) {
  m_nDy.store(value);
  return 0;
}

int CPrep::ResetQueuedState() {
  m_bResetQueue.store(true);
  return 0;
}

// ---- Set-up ----

void CPrep::ApplyPendingSettings(const char* firstLine) {
  if (!m_pAgc) return;
  const float fst = m_fPendingFst.load();
  const float max = m_fPendingMax.load();
  // Exact float comparison is enough because the fields are plain copies of these same atomics.
  // Equal values mean there is nothing to log or store.
  if (m_pAgc->initGainDb == fst && m_pAgc->maxGainDb == max) return;
  PYXO_LOG(PYXO_LOG_INFO, "%s", firstLine);
  PYXO_LOG(PYXO_LOG_INFO, "[Info][CPrep]: fst:%f->%f\n", static_cast<double>(m_pAgc->initGainDb),
           static_cast<double>(fst));
  PYXO_LOG(PYXO_LOG_INFO, "[Info][CPrep]: max:%f->%f\n", static_cast<double>(m_pAgc->maxGainDb),
           static_cast<double>(max));
  // This stores the fields without recalculating. SetUpForFormat calls KYZ_AGCCalcu_API
  // afterwards, and ProcessInput does so once the channel count is 1 or 2.
  m_pAgc->initGainDb = fst;
  m_pAgc->maxGainDb = max;
}

void CPrep::SetUpForFormat() {
  m_bHowlingReadyLogged = false;
  if (!m_pInPcm || !HasRateAndChannels(m_pInPcm.get())) return;
  const int rate = m_pInPcm->GetSampleRate();
  const int channels = m_pInPcm->GetChannels();
  if (m_pAgc) {
    KYZ_AGC_memory& a = *m_pAgc;
    a.channels = channels;
    a.sampleRate = rate;
    a.levelOffsetDb = 0.0f;
    a.minGainDb = 0.0f;
    a.flags = 0;
    a.micKind = kAgcRunModeOn;
    a.feedbackMode = 0;
    ApplyPendingSettings("[Info][CPrep]: The settings is set before start.\n");
    KYZ_AGCCalcu_API(&a);
  }
  {
    // The same lock is held around each KYZ_PESVRun_API call in ProcessInput, so neither record is
    // rebuilt during a run.
    CSysAutoLock hold(&m_oPesvLock);
    m_oPesvPost.channels = channels;
    m_oPesvPost.sampleRate = rate;
    m_oPesvPost.removeDc = 0;
    KYZ_PESVResetCalcu_API(&m_oPesvPost);
    // Copying the freshly reset record gives both the same configuration and the same starting
    // state.
    m_oPesvPre = m_oPesvPost;
  }
  m_oDynamics.channels = channels;
  m_oDynamics.sampleRate = rate;
  m_oDynamics.sumOnly = 0;
  m_oDynamics.inputCount = 1;
  m_oDynamics.weights[0] = 1.0f;
  m_oDynamics.lookaheadMode = -1;
  m_oDynamics.preset = kDynamicsPreset;
  KYZ_NatureMixCalcu_API_ForVMic(&m_oDynamics);
  KYZ_NatureMixReset_API(&m_oDynamics);
  if (m_pClassifier) {
    // The rate must agree with the decimation in ClassifierSaysSpeech. 48000 is thinned by 6 and
    // announced as 8000; 44100 is not divisible, keeps step 1 and is announced as 44100. One
    // channel is announced because only the left one is fed.
    const int classifierRate = rate % kClassifierRate == 0 ? kClassifierRate : rate;
    KYZ_VOLNCalcu_API2(m_pClassifier.get(), classifierRate, 1, 0, 0, 1, 0, kClassifierMaxGainDb,
                       kClassifierInitGainDb, 0.0f, 0.0f);
  }
  // Covers a suppressor already in use; one still waiting in m_pHowlingReady gets its rate in
  // TakeHowlingIntoUse.
  if (m_pHowling) {
    m_pHowling->sampleRate = rate;
    KYZ_HowlingCalcu_API(m_pHowling.get());
  }
}

void CPrep::FormatChange(CParStrmType* type) {
  CXFormParserBase::SetInputType(0, type);
  SetUpForFormat();
}

void CPrep::PrepareHowling() {
  CSysAutoLock hold(&m_oHowlingPrepareLock);
  // Tested under the lock so that two callers cannot both create a state. After a failed
  // allocation the flag stays false, and a later call tries again.
  if (m_bHowlingMade.load()) return;
  // Reset frees a canceller it finds, so the record must start zeroed.
  KYZ_Howling_memory* state = static_cast<KYZ_Howling_memory*>(std::calloc(1, sizeof(KYZ_Howling_memory)));
  if (!state) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR][CPrep]: no memory for the howling suppressor\n");
    return;
  }
  PyxoWebRtcSpl_Init();
  KYZ_HowlingReset_API(state);
  // Published after the reset, so the frame path cannot pick up a state that is not yet
  // initialised.
  m_pHowlingReady.store(state);
  m_bHowlingMade.store(true);
}

int CPrep::StartParser() {
  m_nVadFrames.store(0);
  m_nSpeechFrames.store(0);
  m_oFifo.Clear();
  // Starting as speech with a full hold lets the first frames through before the classifier has
  // settled. Report state 0 means nothing reported yet, 1 active and 2 inactive.
  m_bSpeech = true;
  m_nHold = kHoldFrames;
  m_nReportState = 0;
  // The constructor has already connected this hook; without the disconnect, each start would add
  // a connection and the observer would get every frame several times.
  m_sigVoiceHook.disconnect_all();
  if (CPYXODataObserver* obs = CPYXODataObserver::GetDataObServerInstance()) {
    m_sigVoiceHook.connect(obs, &CPYXODataObserver::UserDefinedVoiceDispose);
  }
  // The allocation happens here, so the frame path merely takes over a finished state.
  if (m_nHowlingSwitch.load() != 0) PrepareHowling();
  SetUpForFormat();
  Stat()->setPrep(this);
  return 0;
}

int CPrep::StopParser() {
  Stat()->setPrep(nullptr);
  PYXO_LOG(PYXO_LOG_INFO, "[INFO][AGC] prepstop -- AGC %s\n", OnOffBracketed(IsAGCEnabled()));
  LogAgcSummary(true);
  Report(false);
  m_oFifo.Clear();
  return 0;
}

// ---- Input ----

int CPrep::RefreshParam() {
  if (!m_pInPcm) return -1;
  m_oParam.nSampleRate = m_pInPcm->GetSampleRate();
  m_oParam.nChannels = m_pInPcm->GetChannels();
  m_oParam.nBitsPerSample = 16;
  return 0;
}

void CPrep::FeedObserver(uint8_t* data, int len) {
  CPYXODataObserver* obs = CPYXODataObserver::GetDataObServerInstance();
  if (!obs || !data || len <= 0 || RefreshParam() != 0) return;
  if (obs->isenable(eMic)) obs->WriteData(eMic, data, len, &m_oParam);
  if (obs->isenable(eSrcSyncMic)) obs->UserDefinedVoiceDispose(eSrcSyncMic, data, len, &m_oParam);
  const bool devicesFeedLoopback = InLowDelayLoopbackWithHeadset();
  if (obs->isenable(eVoiceDispose) && !devicesFeedLoopback)
    m_sigVoiceHook.emit(eVoiceDispose, data, len, &m_oParam);
  if (obs->isenable(eLoopback) && !devicesFeedLoopback && m_pScratch) {
    // The halving is done on a copy so that the frame itself keeps its level. Frames longer than
    // kLoopbackSamples samples are cut to that length.
    int16_t* half = m_pScratch.get();
    memset(half, 0, kLoopbackSamples * sizeof(int16_t));
    const int n = std::min(len / 2, kLoopbackSamples);
    memcpy(half, data, static_cast<size_t>(n) * sizeof(int16_t));
    ScaleSamples(half, n, kHalf);
    obs->WriteData(sSrcSpeakerLoopback, reinterpret_cast<uint8_t*>(half), std::min(len, 2 * kLoopbackSamples),
                   &m_oParam);
  }
  if (obs->isenable(eSrcOutLoopback)) obs->WriteData(eSrcOutLoopback, data, len, &m_oParam);
}

void CPrep::TrackZeroInput(const int16_t* x, int n) {
  const int now = m_nZeroTracker.load();
  // Counts silent frames at the start of capture. The first non-zero sample stores -1, which as
  // unsigned is 4294967295 and so fails this test from then on; reaching kZeroFramesTracked ends
  // the count as well.
  if (static_cast<uint32_t>(now) >= static_cast<uint32_t>(kZeroFramesTracked)) return;
  bool signal = false;
  for (int i = 0; i < n && !signal; ++i) signal = x[i] != 0;
  m_nZeroTracker.store(signal ? -1 : now + 1);
}

bool CPrep::HowlingActive() {
  CPYXOEngineStat* stat = Stat();
  return stat->GetCurrentScene() == kSceneGameMoba && !stat->isHeadSetOn() && m_nHowlingSwitch.load() != 0;
}

void CPrep::TakeHowlingIntoUse() {
  if (m_pHowling || !m_pInPcm) return;
  // The exchange moves ownership to this thread in one step, so the state can be taken only once.
  // The rate is set now because PrepareHowling does not know it.
  KYZ_Howling_memory* state = m_pHowlingReady.exchange(nullptr);
  if (!state) return;
  m_pHowling.reset(state);
  m_pHowling->sampleRate = m_pInPcm->GetSampleRate();
  KYZ_HowlingCalcu_API(m_pHowling.get());
}

void CPrep::RunHowling(int16_t* x, int n, int channels) {
  if (channels == 1) {
    KYZ_HowlingRun2_API(m_pHowling.get(), x, n, x);
  } else {
    // The suppressor sees the left channel only; the stereo frame itself stays as it is.
    const int frames = n / channels;
    // FeedObserver uses the same scratch buffer, but has finished with it by the time this runs
    // for a frame.
    int16_t* left = m_pScratch.get();
    for (int i = 0; i < frames; ++i) left[i] = x[i * channels];
    KYZ_HowlingRun2_API(m_pHowling.get(), left, frames, left);
  }
  if (!m_bHowlingReadyLogged) {
    PYXO_LOG(PYXO_LOG_INFO, "[Info][CPrep]: howling-process is ready !!!\n");
    m_bHowlingReadyLogged = true;
  }
  Stat()->onReportHasbeenhowling(m_pHowling->howlingState > 0 ? kHowlingDetected : kHowlingQuiet);
}

bool CPrep::ClassifierSaysSpeech(int n, int channels) {
  // Works on the copy that ProcessInput took before dynamics and AGC, so their gain does not sway
  // the verdict. The copy is overwritten here.
  if (!m_pClassifier || !m_pCopy) return true;
  int16_t* x = m_pCopy.get();
  const int frames = n / channels;
  if (channels == 2) {
    // Compacting in place works because the read index never falls behind the write index; the
    // same holds for the decimation below. A 20 ms frame of 48 kHz stereo has n = 1920, which
    // gives 960 left samples and, with step 6, 160 for the classifier.
    for (int i = 0; i < frames; ++i) x[i] = x[2 * i];
  }
  const int k = ClassifierStep(m_pInPcm->GetSampleRate());
  for (int i = 0; i < frames / k; ++i) x[i] = x[i * k];
  m_nClassifierSamples.store(frames / k);
  return KYZ_VOLNRun_API(m_pClassifier.get(), x, frames / k, x) != 0;
}

void CPrep::SpeechState() {
  m_bSpeech = true;
  // Each speech frame reloads the hold, so it measures the time since the last one. A hold time of
  // 500 ms becomes 25 frames.
  const int holdMs = pyxo_vad_holdtime.load();
  if (holdMs >= 1) {
    m_nHold = holdMs / kFrameMs;
  } else {
    m_nHold = IsAGCEnabled() || Stat()->GetCurrentScene() == kSceneGameMoba ? kHoldFrames : kHoldFramesQuiet;
  }
}

void CPrep::NoiseState() {
  m_bSpeech = false;
  if (!IsVADEnabled()) return;
  // Asks ProcessOutput to send a run of zeroed frames before it ends the stream.
  if (CPYXODataObserver* obs = CPYXODataObserver::GetDataObServerInstance())
    obs->SetDelayDisableBitStream(true);
}

void CPrep::Decide(bool classifiedSpeech, int peak) {
  if (!IsVADEnabled()) {
    SpeechState();
    return;
  }
  const int threshold = pyxo_vad_peak_threshold.load();
  if (classifiedSpeech && (threshold < 1 || peak >= threshold)) {
    SpeechState();
  } else if (m_nHold != 0) {
    // With m_nHold at 3, two non-speech frames still count as speech and the third switches to
    // noise. The hold then stays 0 until SpeechState reloads it.
    if (--m_nHold == 0) NoiseState();
  }
  // Frames within the hold are counted as speech too.
  m_nSpeechFrames.fetch_add(m_bSpeech ? 1 : 0);
}

int CPrep::ProcessInput(int pin, CDatBuf* buf) {
  // These checks override EnableAGC at every call, even one with a null buffer. If both names are
  // found, the second line wins and AGC is on.
  if (KYZ_findfile("agcoff")) m_bAGCOn.store(false);
  if (KYZ_findfile("agcon")) m_bAGCOn.store(true);
  const bool agcSnapshot = IsAGCEnabled();
  if (!buf) return 0;
  if (pin != 0) return kFWErrInvalidArgument;
  CPYXOEngineStat* stat = Stat();
  stat->OnReportNodeProssinTime(0, MsSinceGraphCreated());
  if (m_bResetQueue.exchange(false)) {
    m_oFifo.Clear();
    // Lets ProcessOutput send an end-of-stream frame again after the queue was reset.
    m_bEosSent = false;
  }
  if (m_bResetAgc.exchange(false) && m_pAgc) KYZ_AGCReset_API(m_pAgc.get());

  CPYXODataObserver* obs = CPYXODataObserver::GetDataObServerInstance();
  if (obs && !obs->IsNeedSendPacket()) {
    // While nothing is to be sent, the frame is emptied and turned into an end-of-stream mark,
    // which is then queued like any other frame.
    buf->SetBlk(nullptr, 0, 0);
    buf->SetFlags(buf->GetFlags() | DATBUF_FLAG_EOS);
  }
  // Queued ahead of all checks and processing, so a frame that leaves this method early still
  // reaches ProcessOutput.
  m_oFifo.QueueIn(buf);
  if (m_oFifo.GetCount() > static_cast<uint32_t>(kFifoMax)) {
    CDatBuf* oldest = nullptr;
    m_oFifo.QueueOut(&oldest);
    if (oldest) oldest->Release();
  }
  CParStrmType* type = buf->PeekStrmType();
  if ((buf->GetFlags() & DATBUF_FLAG_TYPE_CHANGED) && HasRateAndChannels(type)) {
    PYXO_LOG(PYXO_LOG_INFO, "[Info][CPrep]: New Format: %d -- %d\n", type->GetDetails()->nSampleRate,
             type->GetDetails()->nChannels);
    FormatChange(type);
    m_bTypeAnnounced = false;
  }
  if (m_pAgc && (m_pAgc->initGainDb != m_fPendingFst.load() || m_pAgc->maxGainDb != m_fPendingMax.load())) {
    ApplyPendingSettings("[Info][CPrep]: wrong set!! The settings must be set before start!!\n");
    // Before SetUpForFormat has filled in the channel count there is nothing to calculate with;
    // the stored settings are then used by its own calculation.
    if (m_pAgc->channels == 1 || m_pAgc->channels == 2) KYZ_AGCCalcu_API(m_pAgc.get());
  }
  if (buf->GetFlags() & DATBUF_FLAG_EOS) {
    // Back to speech, so that with output enabled the end-of-stream frame is passed on even if the
    // VAD had settled on noise.
    SpeechState();
    return 0;
  }
  uint8_t* data = nullptr;
  int len = 0;
  buf->GetBuf(&data, &len);
  const int channels = m_pInPcm ? m_pInPcm->GetChannels() : 0;
  // The length must be exactly one frame of the current format, for instance 3840 bytes for 20 ms
  // of 48 kHz stereo. The sample limit keeps the later copies within m_pCopy and m_pScratch.
  if (!data || len == 0 || !m_pInPcm || len != m_pInPcm->GetFrameSize() || (channels != 1 && channels != 2) ||
      len / 2 > kMaxFrameSamples) {
    PYXO_LOG(PYXO_LOG_WARNING, "[Info]buf %p,len %d is may be wrong\n", static_cast<void*>(buf), len);
    return 0;
  }
  int16_t* x = reinterpret_cast<int16_t*>(data);
  const int n = len / 2;

  KYZ_fwrite_findordef(data, 2, n, "prepin", 0, 0);
  FeedObserver(data, len);
  KYZ_fwrite_findordef(data, 2, n, "NotifyBufForProcess", 0, 0);
  // With output off, the observers and the meter are still served, but no processing is done.
  if (!IsOutputEnabled()) {
    stat->onReportPrepMeter(FramePeak(data, len));
    return 0;
  }

  if (m_bClearAgcStep.exchange(false)) m_oAgcStep = KYZ_AGCStep{};
  // Rewritten for each frame so that a switch takes effect at once. KYZ_AGCRun_API below also runs
  // with AGC off if VAD or howling suppression needs the frame, and then sees micKind 0.
  if (m_pAgc) {
    m_pAgc->simpleMode = 1;
    m_pAgc->flags = 0;
    m_pAgc->micKind = IsAGCEnabled() ? kAgcRunModeOn : 0;
    m_nAgcRunMode.store(m_pAgc->micKind);
  }
  // The two PESV records bracket the level processing: this one gets the frame before dynamics and
  // AGC, m_oPesvPost gets it after them.
  if (IsAGCEnabled()) {
    CSysAutoLock hold(&m_oPesvLock);
    KYZ_PESVRun_API(&m_oPesvPre, x, n);
    m_nPesvPreRuns.fetch_add(1);
  }
  memcpy(m_pCopy.get(), x, static_cast<size_t>(len));
  TrackZeroInput(x, n);

  const bool howling = HowlingActive();
  if (howling) {
    TakeHowlingIntoUse();
  } else {
    stat->onReportHasbeenhowling(m_nHowlingSwitch.load());
  }
  // With all three functions off, the samples stay as they are and count as speech, so
  // ProcessOutput passes them on. AGC counts as on if it was on at entry or is on now.
  if (!IsVADEnabled() && !(agcSnapshot || IsAGCEnabled()) && !howling) {
    SpeechState();
    return 0;
  }
  if (IsAGCEnabled()) {
    const int16_t* inputs[1] = {x};
    KYZ_NatureMixRun_API(&m_oDynamics, inputs, n, x, nullptr);
  }
  if (IsVADEnabled()) m_nVadFrames.fetch_add(1);
  if (m_pAgc) {
    KYZ_AGCRun_API(m_pAgc.get(), x, n, x, &m_oAgcStep, &m_oAgcReport);
    m_fGain.store(m_oAgcReport.volume > 0 ? static_cast<float>(m_oAgcReport.volume) / 65535.0f : 0.0f);
  }
  if (IsAGCEnabled()) {
    CSysAutoLock hold(&m_oPesvLock);
    KYZ_PESVRun_API(&m_oPesvPost, x, n);
    m_nPesvPostRuns.fetch_add(1);
  }
  // The suppressor may not have been prepared yet even though howling is active; the frame then
  // goes on without it.
  if (howling && m_pHowling) RunHowling(x, n, channels);

  const int scene = stat->GetCurrentScene();
  if (scene == kSceneGameMoba && m_nHowlingSwitch.load() != 0 && !(stat->isHeadSetOn() && !IsAGCEnabled())) {
    ScaleSamples(x, n, kHalf);
  }
  const bool classified = ClassifierSaysSpeech(n, channels);
  // Taken after AGC and the halving but before kMobaAgcGain, so neither the meter nor the VAD
  // threshold sees that last scaling.
  const int peak = FramePeak(data, len);
  stat->onReportPrepMeter(peak);
  if (IsAGCEnabled()) {
    if (scene == kSceneGameMoba) ScaleSamples(x, n, kMobaAgcGain);
    KYZ_fwrite_findordef(data, 2, n, "agcout", 0, 0);
  }
  Decide(classified, peak);
  if (IsVADEnabled()) {
    KYZ_fwrite_findordef(m_bSpeech ? data : nullptr, 2, n, "vadspeech", 0, 0);
    KYZ_fwrite_findordef(m_bSpeech ? nullptr : data, 2, n, "vadnoise", 0, 0);
  }
  return 0;
}

// ---- Output ----

void CPrep::Notify(uint32_t a, uint32_t b) {
  if (CParCtx* ctx = GetCtx()) ctx->NotifyEvent(kVadEvent, a, b);
}

void CPrep::Report(bool active) {
  PYXO_LOG(PYXO_LOG_INFO, "[INFO] Prep -- VAD Voice [%s] Detected\n", active ? "Active" : "Inactive");
  Notify(active ? 1 : 0, 0);
}

void CPrep::Announce(CDatBuf* out) {
  // The type is attached once per format; ProcessInput clears the flag when the format changes.
  // Without an input type the flag stays clear, so a later frame can still carry it.
  if (m_bTypeAnnounced || !m_pInPcm) return;
  out->SetStrmType(m_pInPcm.get());
  out->SetFlags(out->GetFlags() | DATBUF_FLAG_TYPE_CHANGED);
  m_bTypeAnnounced = true;
  PYXO_LOG(PYXO_LOG_INFO, "Update strmType sr = %d ch = %d\n", m_pInPcm->GetSampleRate(),
           m_pInPcm->GetChannels());
}

int CPrep::ProcessOutput(int pin, CDatBuf* buf) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!buf) return kFWErrNullPointer;
  CPYXODataObserver* obs = CPYXODataObserver::GetDataObServerInstance();
  if (obs && !obs->IsNeedSendPacket()) {
    // While sending is off, one queued frame goes out and m_bEosSent then holds back the rest. The
    // flag is cleared below once sending resumes.
    if (m_bEosSent || m_oFifo.Empty()) return kParOutputNeedInput;
    CDatBuf* oldest = nullptr;
    m_oFifo.QueueOut(&oldest);
    oldest->CopyTo(buf);
    oldest->Release();
    PYXO_LOG(PYXO_LOG_INFO, "CPrep Send EOS\n");
    m_bEosSent = true;
    return 0;
  }
  m_bEosSent = false;
  CDatBuf* taken = nullptr;
  if (m_oFifo.QueueOut(&taken) != 0 || !taken) return kParOutputNeedInput;
  CRefPtr<CDatBuf> frame;
  // Attach takes over the reference from QueueOut, so the frame is released on each return below,
  // including those that drop it.
  frame.Attach(taken);

  if (m_bSpeech && IsOutputEnabled()) {
    if (m_nReportState != 1) {
      m_nReportState = 1;
      Report(true);
      m_nKeepAlive = kKeepAliveFirst;
    } else if (m_nKeepAlive-- < 0) {
      Notify(2, 0);
      m_nKeepAlive = kKeepAliveEvery;
    }
    // Speech restarts the count, so the next pause gets its full run of zeroed frames.
    m_nDelay = 0;
    frame->CopyTo(buf);
    Announce(buf);
    return kParOutputLast;
  }
  if (obs && obs->NeedDelayDisableBitStream() && m_nDelay <= kDelayedStopFrames) {
    frame->CopyTo(buf);
    Announce(buf);
    // At the last zeroed frame the request is withdrawn, so the next non-speech frame falls
    // through to the end-of-stream branch.
    if (++m_nDelay == kDelayedStopFrames) {
      obs->SetDelayDisableBitStream(false);
      m_nDelay = 0;
      PYXO_LOG(PYXO_LOG_INFO, "DelayDisableBitStream End\n");
    }
    uint8_t* data = nullptr;
    int len = 0;
    buf->GetBuf(&data, &len);
    // Clears the samples after the copy, so the frame keeps its length while its content is
    // silent.
    if (data && len > 0) memset(data, 0, static_cast<size_t>(len));
    return 0;
  }
  // The end has already been signalled, so further frames are taken from the queue and dropped
  // until speech sets the state back to 1.
  if (m_nReportState == 2) return kParOutputNeedInput;
  frame->CopyTo(buf);
  m_nReportState = 2;
  Report(false);
  // SetFlags replaces all flags copied from the frame. Switching the output off leads here as well
  // as a noise decision.
  buf->SetFlags(DATBUF_FLAG_EOS);
  return 0;
}

}  // namespace PX

extern "C" {

// Both setters may be called at any time; Decide and SpeechState load the values afresh when they
// next need them.
void pyxo_SetVadPeakThreshold(int threshold) { PX::pyxo_vad_peak_threshold.store(threshold); }
void pyxo_SetVadHoldTime(int ms) { PX::pyxo_vad_holdtime.store(ms); }

}  // extern "C"
