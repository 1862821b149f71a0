// The mixer's steps around and after the weighted mix: the "DSP1.0" parameters and read-outs, the
// post-mix gain control, voice activity and howling status, the data observer's play-path exchange,
// the speaker mute, comfort noise, the speaker equaliser, and 3D voice (a binaural renderer per
// stream and the 3D post filter).
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "dsp/filter/filter_design.h"
#include "dsp/jdsp/polynomial.h"
#include "dsp/level/level_meter.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "nodes/mix.h"
#include "nodes/speech_node_util.h"

namespace PX {

namespace {

constexpr const char* kDspVersion = "DSP1.0";
constexpr double kPi = 3.14159265358979323846;
constexpr float kRadToDeg = 57.295776f;
// The gain value that counts as 0 dB in ComfortNoiseLevel.
constexpr float kFullGain = 65535.0f;
constexpr float kVadTimeValue = 0.5f;
constexpr float kVadReleaseMs = 300.0f;
constexpr int kFilterIir = 0;
constexpr int kHowlingInfoOn = 1;
constexpr int kHowlingInfoOff = 4;
constexpr int kHowlingInfoBytes = 4;
constexpr int kCngInfoBytes = 8;
constexpr int kCngGainFloor = 1;  // the gain floor of the comfort-noise level (about -96 dB)

bool Is(const char* a, const char* b) { return a && strcmp(a, b) == 0; }

float Omega(float hz, int rate) { return static_cast<float>(2.0 * kPi * hz / (rate / 2.0)); }

// Loads n coefficients on each side, which makes an order of n - 1. The caller keeps n within the
// arrays of the filter memory.
void SetIir(KYZ_Filter_memory* f, const float* b, const float* a, int n, int channels) {
  if (!f) return;
  std::copy(b, b + n, f->b);
  std::copy(a, a + n, f->a);
  f->nb = f->na = n;
  f->order = n - 1;
  f->channels = channels;
  f->type = kFilterIir;
}

}  // namespace

// ---- Parameters ----

int CMix::SetDSPParameter(const char* version, const char* name, float fValue, int iValue) {
  // The answer is 1 for a parameter taken and 0 for another version, a null name or an unknown
  // one. Apart from the howling report, values are only stored, in atomics, and the processing
  // steps read them when they next run.
  if (!Is(version, kDspVersion) || !name) return 0;
  if (Is(name, "postAGCmoddB")) {
    m_nAgcSwitch.store(iValue);
    m_fAgcLevel.store(fValue);
    return 1;
  }
  if (Is(name, "weights")) {
    // fValue is in dB and the stored weight is in percent, cut to a whole number: 0 gives 100, -6
    // gives 50 and 6 gives 199.
    m_nWeightsRequested.store(static_cast<int>(std::pow(10.0, fValue / 20.0) * 100.0));
    return 1;
  }
  if (Is(name, "dtxcng")) {
    m_fDtxCng.store(fValue);
    return 1;
  }
  if (Is(name, "grcng")) {
    m_fCngLevel.store(fValue);
    return 1;
  }
  if (Is(name, "howlingOn")) {
    const int on = static_cast<int>(fValue);
    m_nHowlingSwitch.store(on);
    CPYXOEngineStat::GetInstance()->onReportHowlingStat(on != 0);
    return 1;
  }
  return 0;
}

int CMix::GetDSPParameter(const char* name, void* out, int size) {
  if (!out) return 0;
  if (Is(name, "antiDTX_CNGinfo") && size == kCngInfoBytes) {
    const int32_t words[2] = {0, 3};
    memcpy(out, words, sizeof words);
    return 1;
  }
  if (Is(name, "howlinginfo") && size == kHowlingInfoBytes) {
    const int32_t word = m_nHowlingSwitch.load() != 0 ? kHowlingInfoOn : kHowlingInfoOff;
    memcpy(out, &word, sizeof word);
    return 1;
  }
  return 0;
}

// ---- Set-up at each format calculation ----

void CMix::ConfigureAgc(int mode) {
  // The mode is a level in whole dB. It becomes both the level offset and the lowest gain, with 0
  // dB as the highest, so -6 sets a range of -6 to 0 dB. The KYZ_AGCCalcu_API call comes last
  // because it works from the fields set before it.
  KYZ_AGC_memory& a = *m_pAgc;
  a.channels = m_nMixCh.load();
  a.sampleRate = m_nMixSampleRate.load();
  a.levelOffsetDb = static_cast<float>(mode);
  a.maxGainDb = 0.0f;
  a.minGainDb = static_cast<float>(mode);
  a.initGainDb = 0.0f;
  for (float& p : a.micProps) p = -1.0f;
  a.flags = 0;
  a.micKind = -5;
  a.feedbackMode = 0;
  a.simpleMode = 1;
  KYZ_AGCCalcu_API(&a);
}

void CMix::SetUpPostProcessing() {
  // The mix rate and channel count must be stored before this runs, since the steps below are
  // derived from them. The gain control may be gone by now, as DecideAgcMode can drop it, hence
  // the check.
  const int rate = m_nMixSampleRate.load();
  const int channels = m_nMixCh.load();
  if (m_pAgc) ConfigureAgc(m_nAgcSwitch.load() >= 1 ? static_cast<int>(m_fAgcLevel.load()) : 0);

  m_oVad.channels = channels;
  m_oVad.sampleRate = rate;
  m_oVad.level.channels = channels;
  m_oVad.level.sampleRate = rate;
  m_oVad.level.timeValue = kVadTimeValue;
  m_oVad.level.releaseMs = kVadReleaseMs;
  KYZ_LevelCalcu_API(&m_oVad.level);

  // 3D post filter: two band sections multiplied into one fourth-order filter on two channels.
  float b1[3], a1[3], b2[3], a2[3], b[5], a[5];
  unsigned n = 0;
  KYZ_FDAbandEQfilter_A2D(b1, a1, Omega(100.0f, rate), 2.3713737f, Omega(700.0f, rate), 1.4125376f, 1.0f);
  KYZ_FDAbandEQfilter_A2D(b2, a2, Omega(1150.0f, rate), 0.22387213f, Omega(600.0f, rate), 0.3548134f, 1.0f);
  // Two sections of three coefficients multiply out to 3 + 3 - 1 = 5, the size of a fourth-order
  // filter.
  KYZ_Polynomial_MUT(b, &n, b1, 3, b2, 3);
  KYZ_Polynomial_MUT(a, &n, a1, 3, a2, 3);
  SetIir(m_p3dPostFilter.get(), b, a, 5, 2);

  static const float kEq1B[3] = {0.84508502f, -1.30240202f, 0.70179701f};
  static const float kEq1A[3] = {1.0f, -1.30240202f, 0.54688197f};
  static const float kEq2B[2] = {0.97307801f, -0.91897601f};
  static const float kEq2A[2] = {1.0f, -0.89205402f};
  SetIir(m_pSpeakerEq1.get(), kEq1B, kEq1A, 3, channels);
  SetIir(m_pSpeakerEq2.get(), kEq2B, kEq2A, 2, channels);
}

// ---- Post-mix gain control ----

void CMix::DecideAgcMode() {
  // A switch below 1 means mode 0, and the level loses its fraction, so a level of -0.5 also gives
  // 0.
  const int mode = m_nAgcSwitch.load() >= 1 ? static_cast<int>(m_fAgcLevel.load()) : 0;
  m_nAgcMode = mode;
  if (mode == 0) {
    m_pAgc.reset();  // for good
    return;
  }
  if (m_pAgc) ConfigureAgc(mode);
}

// A controller set up for mode 0 exists but has no offset, so the chain skips it.
bool CMix::AgcActive() const { return m_pAgc && m_pAgc->levelOffsetDb != 0.0f; }

// ---- The chain after the mix ----

void CMix::PostMixChain(int16_t* mix, int bytes) {
  // Samples count across all channels. Voice activity looks at the mix before the gain control
  // changes its level; the observer then gets the mix with gain and 3D filter applied. Comfort
  // noise comes last, after the mute inside ExchangeWithObserver, so a muted frame still goes
  // through the noise generator.
  const int samples = bytes / 2;
  KYZ_VADRun_API(&m_oVad, mix, samples);
  if (AgcActive()) KYZ_AGCRun_API(m_pAgc.get(), mix, samples, mix, &m_oAgcOptions, &m_oAgcGainOut);

  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  const int howling = m_nHowlingSwitch.load();
  if (!(stat->GetCurrentScene() == kSceneGameMoba && !stat->isHeadSetOn() && howling != 0)) {
    stat->onReportHasbeenhowling(howling);
  }
  if (m_bSpatializer.load() && m_p3dPostFilter && m_nMixCh.load() == 2) {
    KYZ_FilterRun_API(m_p3dPostFilter.get(), mix, samples, mix);
  }
  ExchangeWithObserver(mix, bytes);
  ComfortNoise(mix, samples);
}

void CMix::SpeakerEq(int16_t* frame, int samples) {
  const int rate = m_nMixSampleRate.load();
  if (CPYXOEngineStat::GetInstance()->isHeadSetOn() || (rate != 48000 && rate != 44100)) return;
  if (m_pSpeakerEq1) KYZ_FilterRun_API(m_pSpeakerEq1.get(), frame, samples, frame);
  if (m_pSpeakerEq2) KYZ_FilterRun_API(m_pSpeakerEq2.get(), frame, samples, frame);
}

void CMix::ExchangeWithObserver(int16_t* mix, int bytes) {
  // The order of the steps decides what each observer source sees. The net-stream hook gets the
  // mix before anything is added; ePlay and eSrcSyncPlay get it with the additions but before the
  // mute; eSrcSyncSpeaker comes after the mute and so sees zeros when muted. Without an observer
  // only the mute applies.
  CPYXODataObserver* obs = CPYXODataObserver::GetDataObServerInstance();
  uint8_t* m = reinterpret_cast<uint8_t*>(mix);
  const int samples = bytes / 2;
  if (!obs) {
    if (m_bMute.load()) memset(mix, 0, static_cast<size_t>(bytes));
    return;
  }
  CPYXODataInterface::audio_param* fmt = &m_oParam;
  if (obs->isenable(eSrcMixNetStream)) obs->UserDefinedVoiceDispose(eSrcMixNetStream, m, bytes, fmt);

  // A scratch frame from the output pool, released at the end of its step; null when there is
  // none with room for a mix frame.
  auto scratch = [&](CRefPtr<CDatBuf>* held) -> uint8_t* {
    CDatBuf* raw = nullptr;
    if (GetOutputBuffer(0, &raw) != 0 || !raw) {
      if (raw) raw->Release();
      return nullptr;
    }
    // held takes over the reference, so the frame lives until the caller's block ends, even when
    // the pointer returned is null for lack of room.
    held->Attach(raw);
    uint8_t* data = nullptr;
    int len = 0;
    raw->GetBuf(&data, &len);
    return data && raw->GetMaxLen() >= bytes ? data : nullptr;
  };

  if (obs->isenable(eMixToPlay)) {
    CRefPtr<CDatBuf> held;
    if (uint8_t* s = scratch(&held)) {
      if (obs->ReadData(eMixToPlay, s, bytes, fmt) == 0) {
        SpeakerEq(reinterpret_cast<int16_t*>(s), samples);
        if (obs->isenable(eSrcPostMixToPlay)) obs->UserDefinedVoiceDispose(eSrcPostMixToPlay, s, bytes, fmt);
        m_oMixToPlay.Mix(fmt, reinterpret_cast<short*>(s), mix, mix, samples);
      } else if (obs->isenable(eMixToPlay) && s_nMixToPlayFailures.fetch_add(1) + 1 >= kFailureLogEvery) {
        PYXO_LOG(PYXO_LOG_INFO, "can not get mix to send data,outdev pull mixtoplay data %d\n",
                 kFailureLogEvery);
        s_nMixToPlayFailures.store(0);
      }
    }
  }
  if (obs->isenable(eSrcSyncMixtoPlay)) {
    CRefPtr<CDatBuf> held;
    if (uint8_t* s = scratch(&held)) {
      // Zeroed first, so a callback that writes nothing adds silence rather than what the pooled
      // frame held before.
      memset(s, 0, static_cast<size_t>(bytes));
      obs->UserDefinedVoiceDispose(eSrcSyncMixtoPlay, s, bytes, fmt);
      if (obs->isenable(eSrcPostMixToPlay)) obs->UserDefinedVoiceDispose(eSrcPostMixToPlay, s, bytes, fmt);
      m_oSyncMixToPlay.Mix(fmt, reinterpret_cast<short*>(s), mix, mix, samples);
    }
  }
  if (obs->isenable(eLoopback) && !InLowDelayLoopbackWithHeadset()) {
    CRefPtr<CDatBuf> held;
    uint8_t* s = scratch(&held);
    if (s && obs->ReadData(sSrcSpeakerLoopback, s, bytes, fmt) == 0) {
      m_oSpeakerLoopback.Mix(fmt, reinterpret_cast<short*>(s), mix, mix, samples);
    }
  }
  if (obs->isenable(ePlay)) obs->WriteData(ePlay, m, bytes, fmt);
  if (obs->isenable(eSrcSyncPlay)) obs->UserDefinedVoiceDispose(eSrcSyncPlay, m, bytes, fmt);
  if (m_bMute.load()) memset(mix, 0, static_cast<size_t>(bytes));
  if (obs->isenable(eSrcSyncSpeaker)) obs->UserDefinedVoiceDispose(eSrcSyncSpeaker, m, bytes, fmt);
}

float CMix::ComfortNoiseLevel(float grcng, bool withAgc, int gain) {
  if (!withAgc) return grcng;
  // A gain of 0 would put the level at minus infinity.
  const float g = static_cast<float>(std::max(gain, kCngGainFloor));
  // The gain is turned into dB below full: 32768 of 65535 lowers the level by about 6 dB, while 0
  // is raised to the floor of 1 and lowers it by about 96.
  return grcng + 20.0f * std::log10(g / kFullGain);
}

void CMix::ComfortNoise(int16_t* mix, int samples) {
  const float grcng = m_fCngLevel.load();
  if (grcng == 0.0f) return;
  const float level = ComfortNoiseLevel(grcng, m_pAgc != nullptr, m_oAgcGainOut.volume);
  const int rate = m_nMixSampleRate.load();
  const int channels = m_nMixCh.load();
  // The generator is set up again only when the level, rate or channel count differs from the last
  // set-up. As the level follows the gain while a gain control exists, a moving gain brings a new
  // set-up with each change.
  if (m_oCng.levelDb != level || m_oCng.sampleRate != rate || m_oCng.channels != channels) {
    m_oCng.type = kCngKind;
    m_oCng.levelDb = level;
    m_oCng.sampleRate = rate;
    m_oCng.channels = channels;
    KYZ_GeneratorCalcu_API(&m_oCng);
  }
  KYZ_GeneratorRun_API(&m_oCng, mix, samples, mix);
}

// ---- 3D voice ----

int CMix::EnableSpatializer(bool on) {
  if (m_bSpatializer.exchange(on) != on) CPYXOEngineStat::GetInstance()->OnReportSpatializer(on);
  if (!on) return 0;
  int result = 0;
  for (int i = 0; i < kMaxStreams; ++i) {
    // Turning the feature off closes no renderer here, and a filled slot is kept as it is, with
    // the rate it was opened for. A failed slot does not stop the others; the flag stays on and -2
    // is returned.
    if (m_aRenderers[i].load()) continue;
    NEW_3D_ID* r = pyxo_3d_audio_open(m_nMixSampleRate.load());
    if (!r) {
      PYXO_LOG(PYXO_LOG_WARNING, "[ERROR][Mix] malloc(sizeof(NEW_3D_ID) failed: %d", i);
      result = -2;
      continue;
    }
    m_aRenderers[i].store(r);
  }
  return result;
}

int CMix::UpdateSpatializer(uint32_t uidLow, uint32_t uidHigh, float azimuth, float elevation,
                            float distance) {
  if (!m_bSpatializer.load()) {
    if (m_oSpatializerOffLog.Due()) {
      PYXO_LOG(PYXO_LOG_WARNING, "[ERROR] UpdateSpatializer not support, enableSpatializer = false!!!");
    }
    return -1;
  }
  const uint64_t uid = (static_cast<uint64_t>(uidHigh) << 32) | uidLow;
  const CMixChannel::Position p{azimuth, elevation, std::max(distance, kMinDistance)};
  const int streams = m_nStrmCnt.load();
  for (int i = 0; i < streams; ++i) {
    CMixChannel* ch = m_aChannels[i].get();
    if (!ch || ch->GetUid() != uid) continue;
    ch->SetPosition(p);
    if (m_oSpatialLog.Due()) {
      PYXO_LOG(PYXO_LOG_INFO, "[INFO] UpdateSpatializer (%u,%u,%f,%f,%f) u64:%" PRIu64 "\n", uidLow, uidHigh,
               static_cast<double>(azimuth), static_cast<double>(elevation), static_cast<double>(p.distance),
               uid);
    }
  }
  return 0;
}

int CMix::UpdateSpatializer_xyz(uint32_t uidLow, uint32_t uidHigh, float x, float y, float z) {
  // Azimuth is measured in degrees from the y axis towards positive x: (1, 1, 0) gives 90 - 45 =
  // 45 and (-1, 1, 0) gives -90 + 45 = -45. x = 0 is handled apart to avoid dividing by it. The
  // origin keeps both angles at 0, and its distance is raised to kMinDistance in
  // UpdateSpatializer.
  const float r = std::sqrt(x * x + y * y + z * z);
  float azimuth = 0.0f, elevation = 0.0f;
  if (r != 0.0f) {
    const float rho = std::sqrt(x * x + y * y);
    if (x == 0.0f) {
      azimuth = y > 0.0f ? 0.0f : 180.0f;
    } else if (y != 0.0f) {
      azimuth = (x > 0.0f ? 90.0f : -90.0f) - std::atan(y / x) * kRadToDeg;
    } else {
      azimuth = x > 0.0f ? 90.0f : -90.0f;
    }
    if (rho != 0.0f) {
      elevation = std::atan(z / rho) * kRadToDeg;
    } else {
      elevation = z > 0.0f ? 90.0f : -90.0f;
    }
  }
  if (m_oSpatialLog.Due()) {
    PYXO_LOG(PYXO_LOG_INFO,
             "[INFO] UpdateSpatializer_xyz: (x:%.3f, y:%.3f, z:%.3f) -> (azi: %.3f, ele: %.3f, dis:%.3f)",
             static_cast<double>(x), static_cast<double>(y), static_cast<double>(z),
             static_cast<double>(azimuth), static_cast<double>(elevation), static_cast<double>(r));
  }
  return UpdateSpatializer(uidLow, uidHigh, azimuth, elevation, r);
}

int CMix::RevertAzimuth(float azimuth) {
  // Turns a negative angle into its positive equivalent and drops the fraction: -90 becomes 270
  // and 45.7 becomes 45.
  return static_cast<int>(azimuth < 0.0f ? azimuth + 360.0f : azimuth);
}

void CMix::Spatialize(int slot, CMixChannel* ch, uint8_t* frame, int len) {
  const int rate = m_nMixSampleRate.load();
  const int channels = m_nMixCh.load();
  if (!m_bSpatializer.load() || channels < 2 || (rate != 48000 && rate != 16000) || slot > kMaxStreams - 1)
    return;
  NEW_3D_ID* r = m_aRenderers[slot].load();
  if (!r) return;
  CMixChannel::Position p;
  // A position is taken only when a new one is pending; otherwise the renderer goes on with the
  // parameters of the last one.
  if (ch->TakePendingPosition(&p)) {
    r->param[PYXO_3D_DISTANCE] = static_cast<int>(p.distance);
    r->param[PYXO_3D_AZIMUTH] = RevertAzimuth(p.azimuth);
    r->param[PYXO_3D_ELEVATION] = static_cast<int>(p.elevation);
  }
  const int frames = len / 2 / channels;
  // A renderer opened for another rate would read past its blocks.
  if (frames != r->frameLength) return;
  int16_t* x = reinterpret_cast<int16_t*>(frame);
  // Only the first channel feeds the renderer. Its stereo output goes to the first two channels,
  // and further channels keep their samples.
  for (int i = 0; i < frames; ++i) r->in[i] = x[i * channels] / 32768.0;
  pyxo_3d_audio_render(r);
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      float v = r->out[2 * i + c] * 32768.0f;
      // Full scale of 1.0 would be 32768, one more than int16_t holds, so the value is clamped
      // before the cast.
      v = std::min(32767.0f, std::max(-32768.0f, std::trunc(v)));
      x[i * channels + c] = static_cast<int16_t>(v);
    }
  }
}

}  // namespace PX
