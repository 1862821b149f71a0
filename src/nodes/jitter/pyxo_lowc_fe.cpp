#include "nodes/jitter/pyxo_lowc_fe.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kNdec = 2;  // the coarse pitch search looks at every second sample and lag

// pitch min, pitch max, their difference, overlap (max / 4), history (3 max + overlap), correlation
// (20 ms), correlation buffer (correlation + max), minimum power, end-overlap increment (4 ms),
// frame (10 ms), attenuation per sample (0.2 per frame).
const PyxoLowcFE::Params kParams[PyxoLowcFE::kRates] = {
    {8000, 40, 120, 80, 30, 390, 160, 280, 250.0f, 32, 80, 0.2f / 80},
    {16000, 80, 240, 160, 60, 780, 320, 560, 500.0f, 64, 160, 0.2f / 160},
    {48000, 240, 720, 480, 180, 2340, 960, 1680, 1500.0f, 192, 480, 0.2f / 480},
};

float Clamp16(float t) {
  if (t > 32767.0f) return 32767.0f;
  if (t < -32768.0f) return -32768.0f;
  return t;
}

}  // namespace

PyxoLowcFE::PyxoLowcFE() { memset(m_aStates, 0, sizeof m_aStates); }

const PyxoLowcFE::Params* PyxoLowcFE::ParamsFor(int rate) {
  for (const Params& p : kParams) {
    if (p.rate == rate) return &p;
  }
  return nullptr;
}

PyxoLowcFE::State* PyxoLowcFE::StateFor(int rate) {
  for (int i = 0; i < kRates; ++i) {
    if (kParams[i].rate != rate) continue;
    State& s = m_aStates[i];
    if (!s.used) {
      memset(&s, 0, sizeof s);
      s.used = true;
    }
    return &s;
  }
  return nullptr;
}

int PyxoLowcFE::ErasedBlocks(int rate) const {
  for (int i = 0; i < kRates; ++i) {
    if (kParams[i].rate == rate) return m_aStates[i].used ? m_aStates[i].erasecnt : 0;
  }
  return 0;
}

void PyxoLowcFE::convertsf(const int16_t* f, float* t, int cnt) {
  for (int i = 0; i < cnt; ++i) t[i] = static_cast<float>(f[i]);
}

void PyxoLowcFE::convertfs(const float* f, int16_t* t, int cnt) {
  for (int i = 0; i < cnt; ++i) t[i] = static_cast<int16_t>(f[i]);
}

void PyxoLowcFE::copyf(const float* f, float* t, int cnt) {
  memmove(t, f, sizeof(float) * static_cast<size_t>(cnt));
}

void PyxoLowcFE::copys(const int16_t* f, int16_t* t, int cnt) {
  memmove(t, f, sizeof(int16_t) * static_cast<size_t>(cnt));
}

void PyxoLowcFE::zeros(int16_t* s, int cnt) { memset(s, 0, sizeof(int16_t) * static_cast<size_t>(cnt)); }

void PyxoLowcFE::overlapadd(const float* l, const float* r, float* o, int cnt) {
  if (cnt == 0) return;
  const float incr = 1.0f / static_cast<float>(cnt);
  float lw = 1.0f - incr;
  float rw = incr;
  for (int i = 0; i < cnt; ++i) {
    o[i] = Clamp16(lw * l[i] + rw * r[i]);
    lw -= incr;
    rw += incr;
  }
}

void PyxoLowcFE::overlapadd(const int16_t* l, const int16_t* r, int16_t* o, int cnt) {
  if (cnt == 0) return;
  const float incr = 1.0f / static_cast<float>(cnt);
  float lw = 1.0f - incr;
  float rw = incr;
  for (int i = 0; i < cnt; ++i) {
    o[i] = static_cast<int16_t>(Clamp16(lw * static_cast<float>(l[i]) + rw * static_cast<float>(r[i])));
    lw -= incr;
    rw += incr;
  }
}

void PyxoLowcFE::overlapaddatend(const State& s, int16_t* samples, const int16_t* f, int cnt) {
  if (cnt == 0) return;
  const float incr = 1.0f / static_cast<float>(cnt);
  float gain = 1.0f - static_cast<float>(s.erasecnt - 1) * kAttenFac;
  if (gain < 0.0f) gain = 0.0f;
  const float incrg = incr * gain;
  float lw = (1.0f - incr) * gain;
  float rw = incr;
  for (int i = 0; i < cnt; ++i) {
    samples[i] =
        static_cast<int16_t>(Clamp16(lw * static_cast<float>(f[i]) + rw * static_cast<float>(samples[i])));
    lw -= incrg;
    rw += incr;
  }
}

void PyxoLowcFE::scalespeech(const Params& p, const State& s, int16_t* out) {
  float g = 1.0f - static_cast<float>(s.erasecnt - 1) * kAttenFac;
  for (int i = 0; i < p.frameSize; ++i) {
    out[i] = static_cast<int16_t>(static_cast<float>(out[i]) * g);
    g -= p.attenIncr;
  }
}

// Reads on around the pitch buffer, so that the next erased block continues the signal.
void PyxoLowcFE::getfespeech(State& s, int16_t* out, int sz) {
  while (sz > 0) {
    int cnt = s.pitchblen - s.poffset;
    if (cnt > sz) cnt = sz;
    convertfs(s.pitchbuf + s.pitchbufstart + s.poffset, out, cnt);
    s.poffset += cnt;
    if (s.poffset == s.pitchblen) s.poffset = 0;
    out += cnt;
    sz -= cnt;
  }
}

void PyxoLowcFE::savespeech(const Params& p, State& s, int16_t* samples) {
  copys(s.history + p.frameSize, s.history, p.historyLen - p.frameSize);
  copys(samples, s.history + p.historyLen - p.frameSize, p.frameSize);
  copys(s.history + p.historyLen - p.frameSize - p.pOverlapMax, samples, p.frameSize);
}

int PyxoLowcFE::findpitch(const Params& p, const State& s) {
  const float* end = s.pitchbuf + p.historyLen;
  const float* l = end - p.corrLen;
  const float* r = end - p.corrBufLen;

  // Coarse search on every second sample and lag.
  const float* rp = r;
  float energy = 0.0f;
  float corr = 0.0f;
  for (int i = 0; i < p.corrLen; i += kNdec) {
    energy += rp[i] * rp[i];
    corr += rp[i] * l[i];
  }
  float scale = energy < p.corrMinPower ? p.corrMinPower : energy;
  float bestcorr = corr / std::sqrt(scale);
  int bestmatch = 0;
  for (int j = kNdec; j <= p.pitchDiff; j += kNdec) {
    energy -= rp[0] * rp[0];
    energy += rp[p.corrLen] * rp[p.corrLen];
    rp += kNdec;
    corr = 0.0f;
    for (int i = 0; i < p.corrLen; i += kNdec) corr += rp[i] * l[i];
    scale = energy < p.corrMinPower ? p.corrMinPower : energy;
    corr /= std::sqrt(scale);
    if (corr >= bestcorr) {
      bestcorr = corr;
      bestmatch = j;
    }
  }

  // Fine search around it on every sample.
  int j = bestmatch - (kNdec - 1);
  if (j < 0) j = 0;
  int k = bestmatch + (kNdec - 1);
  if (k > p.pitchDiff) k = p.pitchDiff;
  rp = r + j;
  energy = 0.0f;
  corr = 0.0f;
  for (int i = 0; i < p.corrLen; ++i) {
    energy += rp[i] * rp[i];
    corr += rp[i] * l[i];
  }
  scale = energy < p.corrMinPower ? p.corrMinPower : energy;
  bestcorr = corr / std::sqrt(scale);
  bestmatch = j;
  for (++j; j <= k; ++j) {
    energy -= rp[0] * rp[0];
    energy += rp[p.corrLen] * rp[p.corrLen];
    ++rp;
    corr = 0.0f;
    for (int i = 0; i < p.corrLen; ++i) corr += rp[i] * l[i];
    scale = energy < p.corrMinPower ? p.corrMinPower : energy;
    corr /= std::sqrt(scale);
    if (corr > bestcorr) {
      bestcorr = corr;
      bestmatch = j;
    }
  }
  return p.pitchMax - bestmatch;
}

void PyxoLowcFE::dofe(int16_t* out, int rate) {
  const Params* pp = ParamsFor(rate);
  State* ps = StateFor(rate);
  if (!pp || !ps) {
    if (rate > 0) zeros(out, rate / 100);
    return;
  }
  const Params& p = *pp;
  State& s = *ps;
  const int end = p.historyLen;  // pitchbuf index of the buffer's end
  if (s.erasecnt == 0) {
    convertsf(s.history, s.pitchbuf, p.historyLen);
    s.pitch = findpitch(p, s);
    s.poverlap = s.pitch >> 2;
    copyf(s.pitchbuf + end - s.poverlap, s.lastq, s.poverlap);
    s.poffset = 0;
    s.pitchblen = s.pitch;
    s.pitchbufstart = end - s.pitchblen;
    overlapadd(s.lastq, s.pitchbuf + s.pitchbufstart - s.poverlap, s.pitchbuf + end - s.poverlap, s.poverlap);
    // The delayed output has not played these samples yet: they may still change.
    convertfs(s.pitchbuf + end - s.poverlap, s.history + p.historyLen - s.poverlap, s.poverlap);
    getfespeech(s, out, p.frameSize);
  } else if (s.erasecnt == 1 || s.erasecnt == 2) {
    int16_t tmp[kMaxOverlap];
    const int saveoffset = s.poffset;
    getfespeech(s, tmp, s.poverlap);
    s.poffset = saveoffset;
    while (s.poffset > s.pitch) s.poffset -= s.pitch;
    s.pitchblen += s.pitch;
    s.pitchbufstart = end - s.pitchblen;
    overlapadd(s.lastq, s.pitchbuf + s.pitchbufstart - s.poverlap, s.pitchbuf + end - s.poverlap, s.poverlap);
    getfespeech(s, out, p.frameSize);
    overlapadd(tmp, out, out, s.poverlap);
    scalespeech(p, s, out);
  } else if (s.erasecnt > 5) {
    zeros(out, p.frameSize);
  } else {
    getfespeech(s, out, p.frameSize);
    scalespeech(p, s, out);
  }
  ++s.erasecnt;
  savespeech(p, s, out);
}

void PyxoLowcFE::addtohistory(int16_t* samples, int rate) {
  const Params* pp = ParamsFor(rate);
  State* ps = StateFor(rate);
  if (!pp || !ps) return;
  State& s = *ps;
  if (s.erasecnt) {
    int16_t overlapbuf[kMaxFrame];
    int olen = s.poverlap + (s.erasecnt - 1) * pp->eOverlapIncr;
    if (olen > pp->frameSize) olen = pp->frameSize;
    getfespeech(s, overlapbuf, olen);
    overlapaddatend(s, samples, overlapbuf, olen);
    s.erasecnt = 0;
  }
  savespeech(*pp, s, samples);
}
