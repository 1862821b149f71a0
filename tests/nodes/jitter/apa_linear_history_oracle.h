// The time-scaling code as it was when its output history was a flat buffer shifted on every frame,
// kept verbatim (names changed) as the oracle of the ring-buffer history.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace apa_linear_oracle {
namespace {

constexpr int kMaxMono = kPyxoApaMaxRate / 50;  // one frame of one channel
constexpr int kMaxWindow = 2 * (kPyxoApaMaxRate / 100);
constexpr int kSilenceSegments = 10;
constexpr float kSilenceDb = -65.0f;
constexpr float kSilenceQuality = 5.0f;
constexpr int kMaxExtendSegments = 10;
constexpr int32_t kMaxScaleDiff = 0x7FFFFF;
constexpr uint32_t kMaxScaleFrames = 1637;
constexpr float kQualityReductionStep = 0.1f;
constexpr float kQualityRiseStep = 0.2f;

}  // namespace

struct pyxo_apa_state_t {
  int16_t buf_out[kPyxoApaBufSamples];  // output history, oldest first
  int l_buf_out;
  float win[kMaxWindow];
  int rate;
  int num_channels;
  int l_seg;      // interleaved samples of one matching segment (10 ms)
  int l_halfwin;  // samples per channel of that segment
  int l_frm;      // interleaved samples of a frame (20 ms)
  int p_min;      // interleaved samples of the shortest period (2.5 ms)
  int l_search;   // interleaved samples of the searched range (12.5 ms)
  int scale;
  uint32_t l_in_total;
  int32_t diffSinceSetScale;
  uint32_t nFramesSinceSetScale;
  int wss;  // window subsampling step
  int css;  // correlation (lag) subsampling step
  float targetQuality;
  int qualityred;
  int qualityrise;
  int bad_frame_count;
  int good_frame_count;
  int16_t work[2 * kPyxoApaMaxFrame];  // previous output frame followed by the new one
  float mono[2 * kMaxMono];
};

namespace {

int16_t Saturate(float v) {
  const float r = v >= 0.0f ? std::floor(v + 0.5f) : std::ceil(v - 0.5f);
  if (r > 32767.0f) return 32767;
  if (r < -32768.0f) return -32768;
  return static_cast<int16_t>(r);
}

// Every one of the segments of the block has a mean magnitude below -65 dB of full scale.
bool IsSilence(const int16_t* x, int len, int segments) {
  const int per = len / segments;
  if (per < 1) return false;
  for (int s = 0; s < segments; ++s) {
    float sum = 0.0f;
    for (int i = 0; i < per; ++i) sum += static_cast<float>(std::abs(static_cast<int>(x[s * per + i])));
    const float mean = sum / static_cast<float>(per) / 32768.0f;
    if (mean > 0.0f && 20.0f * std::log10(mean) > kSilenceDb) return false;
  }
  return true;
}

// Normalised cross-correlation of a and b over len samples taking every step-th one.
float Ncc(const float* a, const float* b, int len, int step) {
  float ab = 0.0f;
  float aa = 0.0f;
  float bb = 0.0f;
  for (int i = 0; i < len; i += step) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  if (aa <= 0.0f || bb <= 0.0f) return 0.0f;
  return ab / std::sqrt(aa * bb);
}

struct Synch {
  int lag;
  float quality;
};

// The lag in [minLag, maxLag] (per channel) at which the segment `dir` lags away from the template
// matches it best. dir is +1 (later audio: shrinking) or -1 (earlier audio: extending).
Synch FindSynch(const pyxo_apa_state_t* s, int minLag, int maxLag, int dir) {
  const int n = s->l_frm / s->num_channels;
  const int seg = s->l_halfwin;
  const float* tmpl = s->mono + n;
  const int css = std::max(1, s->css);
  const int wss = std::max(1, s->wss);
  int best = minLag;
  float bestCorr = -2.0f;
  for (int lag = minLag; lag <= maxLag; lag += css) {
    const float c = Ncc(tmpl, tmpl + dir * lag, seg, wss);
    if (c > bestCorr) {
      bestCorr = c;
      best = lag;
    }
  }
  if (css > 1 || wss > 1) {
    const int lo = std::max(minLag, best - (css - 1));
    const int hi = std::min(maxLag, best + (css - 1));
    bestCorr = -2.0f;
    for (int lag = lo; lag <= hi; ++lag) {
      const float c = Ncc(tmpl, tmpl + dir * lag, seg, 1);
      if (c > bestCorr) {
        bestCorr = c;
        best = lag;
      }
    }
  }
  // A real period repeats: the segment one period further on must match the found one too, where
  // the signal reaches. A fraction of a long period fails this even when its double fits.
  float second = bestCorr;
  const int far = n + dir * 2 * best;
  if (far >= 0 && far + seg <= 2 * n) second = Ncc(tmpl + dir * best, tmpl + dir * 2 * best, seg, 1);
  float energy = 0.0f;
  for (int i = 0; i < seg; ++i) energy += tmpl[i] * tmpl[i];
  const float db = PX::apa_corrEnergy2dB(energy, seg);
  // 0 where the two correlations average 0.5; quiet segments matter less.
  return {best, bestCorr + second - 1.0f + PX::apa_getQualityIncreaseForLowEnergy(db)};
}

// Quality control: true when the frame may be scaled; moves the reduction and rise counters.
bool AcceptQuality(pyxo_apa_state_t* s, float quality) {
  const float needed = s->targetQuality - kQualityReductionStep * static_cast<float>(s->bad_frame_count) +
                       kQualityRiseStep * static_cast<float>(s->good_frame_count);
  if (quality < needed) {
    if (s->bad_frame_count < s->qualityred) ++s->bad_frame_count;
    if (s->good_frame_count > 0) --s->good_frame_count;
    return false;
  }
  if (s->bad_frame_count > 0) --s->bad_frame_count;
  if (s->good_frame_count < s->qualityrise) ++s->good_frame_count;
  return true;
}

void CopyFrame(const pyxo_apa_state_t* s, const int16_t* in, int16_t* out, int* outLen) {
  memcpy(out, in, sizeof(int16_t) * static_cast<size_t>(s->l_frm));
  *outLen = s->l_frm;
}

// Finds the lag of one period (per channel) to cut or insert, or 0 when the frame stays as it is.
int ChooseLag(pyxo_apa_state_t* s, int minLag, int maxLag, int dir) {
  if (maxLag < minLag) return 0;
  const int16_t* segment = s->work + s->l_frm;
  float quality;
  int lag;
  if (IsSilence(segment, s->l_seg, kSilenceSegments)) {
    quality = kSilenceQuality;
    lag = maxLag;
  } else {
    const Synch found = FindSynch(s, minLag, maxLag, dir);
    quality = found.quality;
    lag = found.lag;
  }
  return AcceptQuality(s, quality) ? lag : 0;
}

// Cuts one period out of the new frame: its first segment is cross-faded into the segment one period
// later, and the rest follows from there.
void Shrink(pyxo_apa_state_t* s, int maxChange, int16_t* out, int* outLen) {
  const int ch = s->num_channels;
  const int n = s->l_frm / ch;
  const int seg = s->l_halfwin;
  int maxLag = std::min(s->p_min + s->l_search - ch, (n - seg) * ch) / ch;
  if (maxChange > 0) maxLag = std::min(maxLag, maxChange / ch);
  const int lag = ChooseLag(s, s->p_min / ch, maxLag, +1);
  const int16_t* frame = s->work + s->l_frm;
  if (lag == 0) return CopyFrame(s, frame, out, outLen);
  PX::overlapAdd(frame, frame + lag * ch, out, s->l_seg, ch, s->win + s->l_halfwin, s->win);
  const int rest = s->l_frm - (lag + seg) * ch;
  memcpy(out + s->l_seg, frame + (lag + seg) * ch, sizeof(int16_t) * static_cast<size_t>(rest));
  *outLen = s->l_seg + rest;
}

// Inserts one period before the new frame: its first segment is cross-faded into the audio one period
// earlier, which then plays on into the new frame.
void Extend(pyxo_apa_state_t* s, int maxChange, int16_t* out, int* outLen) {
  const int ch = s->num_channels;
  const int n = s->l_frm / ch;
  const int16_t* frame = s->work + s->l_frm;
  const int segments = std::max(1, (3 * s->l_frm) / (2 * s->l_seg) - 1);
  if (segments > kMaxExtendSegments) return CopyFrame(s, frame, out, outLen);
  int maxLag = std::min(s->p_min + s->l_search - ch, s->l_frm) / ch;
  if (maxChange > 0) maxLag = std::min(maxLag, maxChange / ch);
  maxLag = std::min(maxLag, n);
  const int lag = ChooseLag(s, s->p_min / ch, maxLag, -1);
  if (lag == 0) return CopyFrame(s, frame, out, outLen);
  const int16_t* earlier = frame - lag * ch;
  PX::overlapAdd(frame, earlier, out, s->l_seg, ch, s->win + s->l_halfwin, s->win);
  const int rest = s->l_frm + lag * ch - s->l_seg;
  memcpy(out + s->l_seg, earlier + s->l_seg, sizeof(int16_t) * static_cast<size_t>(rest));
  *outLen = s->l_seg + rest;
}

int RoundHalfAway(double v) { return static_cast<int>(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

}  // namespace

namespace PX {

void hannWindow(int n, float* w) {
  const int half = n / 2;
  for (int i = 0; i < half; ++i) {
    w[i] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * M_PI * i / n)));
    w[half + i] = 1.0f - w[i];
  }
}

void overlapAdd(const int16_t* a, const int16_t* b, int16_t* out, int length, int channels,
                const float* fadeOut, const float* fadeIn) {
  if (channels < 1) return;
  for (int i = 0; i < length; ++i) {
    const int k = i / channels;
    out[i] = Saturate(fadeOut[k] * static_cast<float>(a[i]) + fadeIn[k] * static_cast<float>(b[i]));
  }
}

float apa_corrEnergy2dB(float energy, int length) {
  if (energy <= 0.0f || length <= 0) return -1000.0f;
  return 10.0f * std::log10(energy / (static_cast<float>(length) * 4294967296.0f));
}

float apa_getQualityIncreaseForLowEnergy(float energyDb) {
  if (energyDb >= -40.0f) return 0.0f;
  return 2.0f * (std::max(energyDb, -65.0f) + 40.0f) / -25.0f;
}

}  // namespace PX

int linear_apa_init(pyxo_apa_state_t** state) {
  if (!state) return 1;
  *state = static_cast<pyxo_apa_state_t*>(calloc(1, sizeof(pyxo_apa_state_t)));
  if (!*state) return 2;
  (*state)->scale = 100;
  (*state)->wss = 1;
  (*state)->css = 1;
  (*state)->num_channels = 1;
  return 0;
}

void linear_apa_reset(pyxo_apa_state_t* s) {
  if (!s) return;
  s->l_buf_out = 0;
  s->scale = 100;
  s->l_in_total = 0;
  s->diffSinceSetScale = 0;
  s->nFramesSinceSetScale = 0;
  s->bad_frame_count = 0;
  s->good_frame_count = 0;
}

void linear_apa_exit(pyxo_apa_state_t** state) {
  if (!state || !*state) return;
  free(*state);
  *state = nullptr;
}

int linear_apa_set_rate(pyxo_apa_state_t* s, int rate, int channels) {
  if (!s || rate < kPyxoApaMinRate || rate > kPyxoApaMaxRate || channels < 1 ||
      channels > kPyxoApaMaxChannels)
    return 1;
  linear_apa_reset(s);
  s->rate = rate;
  s->num_channels = channels;
  s->l_halfwin = rate / 100;
  s->l_seg = (rate / 100) * channels;
  s->l_frm = channels * (rate / 50);
  s->p_min = channels * (rate / 400);
  s->l_search = channels * (rate / 80);
  PX::hannWindow(2 * s->l_halfwin, s->win);
  s->targetQuality = 0.0f;
  s->qualityred = 0;
  s->qualityrise = 0;
  return 0;
}

int linear_apa_set_scale(pyxo_apa_state_t* s, int percent) {
  if (!s || percent < 50 || percent > 150) return 1;
  if (percent != s->scale) {
    s->scale = percent;
    s->diffSinceSetScale = 0;
    s->nFramesSinceSetScale = 0;
  }
  return 0;
}

int linear_apa_get_scale(pyxo_apa_state_t* s) { return s ? s->scale : 0; }

int linear_apa_set_quality(pyxo_apa_state_t* s, float target, int reduction, int rise) {
  if (!s) return 1;
  s->targetQuality = target;
  s->qualityred = reduction;
  s->qualityrise = rise;
  return 0;
}

int linear_apa_set_complexity_options(pyxo_apa_state_t* s, int windowStep, int correlationStep) {
  if (!s || windowStep < 1 || windowStep > 1000 || correlationStep < 1 || correlationStep > 1000) return 1;
  s->wss = windowStep;
  s->css = correlationStep;
  return 0;
}

int linear_apa_exec(pyxo_apa_state_t* s, const int16_t* in, int inSamples, int maxChange, int16_t* out,
                    int* outSamples) {
  if (outSamples) *outSamples = 0;
  if (!s) return PYXO_APA_NULL_STATE;
  if (s->rate == 0) return PYXO_APA_NO_RATE;
  if (!in || !out || !outSamples || inSamples != s->l_frm) return PYXO_APA_BAD_LENGTH;

  const int expScaling = RoundHalfAway((s->scale - 100) * static_cast<double>(inSamples) / 100.0 *
                                       (s->nFramesSinceSetScale + 1));
  int outLen = 0;
  if (s->l_buf_out < s->l_frm || s->scale == 100) {
    CopyFrame(s, in, out, &outLen);
  } else {
    const int ch = s->num_channels;
    const int n = s->l_frm / ch;
    memcpy(s->work, s->buf_out + s->l_buf_out - s->l_frm, sizeof(int16_t) * static_cast<size_t>(s->l_frm));
    memcpy(s->work + s->l_frm, in, sizeof(int16_t) * static_cast<size_t>(s->l_frm));
    for (int i = 0; i < 2 * n; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < ch; ++c) sum += s->work[i * ch + c];
      s->mono[i] = sum / static_cast<float>(ch);
    }
    if (s->scale > 100) {
      Extend(s, maxChange, out, &outLen);
    } else {
      Shrink(s, maxChange, out, &outLen);
    }
    if (outLen != inSamples) {
      const int change = std::abs(outLen - inSamples);
      const int wanted = inSamples - s->diffSinceSetScale + expScaling;
      if (maxChange != 0 && change > maxChange) {
        CopyFrame(s, in, out, &outLen);
      } else if (wanted > inSamples && std::abs(wanted - inSamples) < std::abs(wanted - outLen)) {
        CopyFrame(s, in, out, &outLen);
      }
    }
  }

  if (outLen > kPyxoApaBufSamples) return PYXO_APA_HISTORY_OVERFLOW;
  const int room = kPyxoApaBufSamples - s->l_buf_out;
  if (outLen > room) {
    const int drop = outLen - room;
    memmove(s->buf_out, s->buf_out + drop, sizeof(int16_t) * static_cast<size_t>(s->l_buf_out - drop));
    s->l_buf_out -= drop;
  }
  memcpy(s->buf_out + s->l_buf_out, out, sizeof(int16_t) * static_cast<size_t>(outLen));
  s->l_buf_out += outLen;

  s->l_in_total += static_cast<uint32_t>(inSamples);
  const int32_t diff = s->diffSinceSetScale + (outLen - inSamples);
  if (std::abs(diff) >= kMaxScaleDiff || s->nFramesSinceSetScale >= kMaxScaleFrames) {
    s->diffSinceSetScale /= 4;
    s->nFramesSinceSetScale /= 4;
  } else {
    s->diffSinceSetScale = diff;
    ++s->nFramesSinceSetScale;
  }
  *outSamples = outLen;
  return PYXO_APA_OK;
}

}  // namespace apa_linear_oracle
