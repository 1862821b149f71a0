// src_converter.cpp: the FIR back end and the routing to SpeexDSP.
#include "dsp/src_converter.h"

#include <speex/speex_resampler.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSpeexQuality = 2;
constexpr int kRate44100 = 44100;

struct FirTable {
  int ratio;
  const short* taps;
  int length;
  const short* up_phases;  // [ratio][up_span]
  int up_span;
};

const FirTable kFirTables[] = {
    {2, SRC_Params1_2, 86, &SRC_UpPhases1_2[0][0], kSrcUpSpan2},
    {3, SRC_Params1_3, 132, &SRC_UpPhases1_3[0][0], kSrcUpSpan3},
    {4, SRC_Params1_4, 128, &SRC_UpPhases1_4[0][0], kSrcUpSpan4},
    {6, SRC_Params1_6, 144, &SRC_UpPhases1_6[0][0], kSrcUpSpan6},
};

const FirTable* FirFor(int ratio) {
  for (const FirTable& t : kFirTables)
    if (t.ratio == ratio) return &t;
  return nullptr;
}

const int kDelayRates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000};
// Input latency in samples, [input rate][output rate] over kDelayRates.
// clang-format off
const int SRC_DelayTab[7][7] = {
    {0, 86, 0, 128, 0, 144, 0},  {86, 0, 0, 86, 0, 132, 144}, {0, 0, 0, 0, 0, 0, 0},
    {128, 86, 0, 0, 0, 0, 132},  {0, 0, 0, 0, 4410, 0, 0},    {144, 132, 0, 0, 0, 0, 86},
    {0, 144, 0, 132, 0, 0, 0},
};
// clang-format on

int RateIndex(int rate) {
  for (int i = 0; i < 7; i++)
    if (kDelayRates[i] == rate) return i;
  return -1;
}

bool Is48kTo32k(int a, int b) { return (a == 48000 && b == 32000) || (a == 32000 && b == 48000); }

// The FIR serves exact integer ratios of 2, 3, 4 and 6 without 44100 Hz; everything else that is
// not a copy goes to Speex. (A ratio like 22050 to 8000 has integer part 2 but is no multiple: the
// FIR would produce the wrong rate, so it is resampled by Speex instead.)
const FirTable* FirBackEnd(int inRate, int outRate) {
  if (inRate == kRate44100 || outRate == kRate44100) return nullptr;
  const int hi = inRate > outRate ? inRate : outRate;
  const int lo = inRate > outRate ? outRate : inRate;
  if (hi % lo != 0) return nullptr;
  return FirFor(hi / lo);
}

void RearmSpeex(SRC_memory* h, int inRate, int outRate) {
  // Set the new ratio and forget the old history, so the new rates start from silence.
  speex_resampler_set_rate_frac(h->speex, static_cast<spx_uint32_t>(inRate),
                                static_cast<spx_uint32_t>(outRate), static_cast<spx_uint32_t>(inRate),
                                static_cast<spx_uint32_t>(outRate));
  speex_resampler_reset_mem(h->speex);
}

int SpeexProcess(SRC_memory* h, const short* in, int n, short* out, int* outCount) {
  spx_uint32_t inLen = static_cast<spx_uint32_t>(n);
  // Room for every sample n inputs can produce, with the fractional phase carried between calls.
  spx_uint32_t outLen = static_cast<spx_uint32_t>(static_cast<long long>(n) * h->outRate / h->inRate + 2);
  speex_resampler_process_int(h->speex, 0, in, &inLen, out, &outLen);
  *outCount = static_cast<int>(outLen);
  return 0;
}

inline short FirSum(const short* taps, const short* window, int length) {
  // Each half of the taps has an absolute sum below 2 in Q15 (checked by the design script for
  // the tables and their folded phases), so each half's 32-bit sum cannot overflow.
  const int half = length / 2;
  int a = 0, b = 0;
  for (int k = 0; k < half; k++) a += taps[k] * window[k];
  for (int k = half; k < length; k++) b += taps[k] * window[k];
  const long long acc = (static_cast<long long>(a) + b) >> 15;  // floor
  return static_cast<short>(acc > 32767 ? 32767 : (acc < -32768 ? -32768 : acc));
}

void FirUp(SRC_memory* h, const FirTable& t, const short* in, int n, short* out) {
  // Holding each input for R outputs and filtering at the output rate equals weighing the input
  // history by the taps folded per output phase: same sums, no staging, a ratio-th of the work.
  short* line = h->buffer;
  const int R = t.ratio;
  const int span = t.up_span;
  int p = h->firPos % span;  // the position Init leaves is at the output rate
  for (int j = 0; j < n; j++) {
    line[p] = in[j];
    line[p + span] = in[j];
    for (int phase = 0; phase < R; phase++) *out++ = FirSum(t.up_phases + phase * span, line + p, span);
    p = p == 0 ? span - 1 : p - 1;
  }
  h->firPos = p;
}

void FirDown(SRC_memory* h, const FirTable& t, const short* in, int groups, short* out) {
  short* line = h->buffer;
  const int R = t.ratio;
  for (int j = 0; j < groups; j++) {
    const int p = h->firPos;
    // Output j covers inputs R j back to R j - length + 1: its sum is taken once R j is in, before
    // the rest of the group overwrites the oldest slots (the next output's window reaches them).
    line[p] = in[R * j];
    line[p + t.length] = in[R * j];
    out[j] = FirSum(t.taps, line + p, t.length);
    for (int r = 1; r < R; r++) {
      int q = p - r;
      if (q < 0) q += t.length;
      line[q] = in[R * j + r];
      line[q + t.length] = in[R * j + r];
    }
    const int next = p - R;
    h->firPos = next < 0 ? next + t.length : next;
  }
}

}  // namespace

SRC_memory* SRC_Create() {
  SRC_memory* h = static_cast<SRC_memory*>(calloc(1, sizeof(SRC_memory)));
  if (h == nullptr) return nullptr;
  h->buffer = static_cast<short*>(calloc(kSrcBufferSamples, sizeof(short)));
  int err = 0;
  h->speex = h->buffer == nullptr
                 ? nullptr
                 : speex_resampler_init_frac(1, kRate44100, 16000, kRate44100, 16000, kSpeexQuality, &err);
  if (h->buffer == nullptr || h->speex == nullptr) {
    free(h->buffer);
    free(h);
    return nullptr;
  }
  h->inRate = kRate44100;
  h->outRate = 16000;
  return h;
}

int SRC_Init(SRC_memory* h, int inRate, int outRate) {
  if (h == nullptr || h->buffer == nullptr || h->speex == nullptr || inRate <= 0 || outRate <= 0) return 2;
  if (inRate == outRate) return 1;
  memset(h->buffer, 0, kSrcBufferSamples * sizeof(short));
  h->inRate = inRate;
  h->outRate = outRate;
  h->ratio = inRate > outRate ? inRate / outRate : outRate / inRate;
  if (const FirTable* t = FirFor(h->ratio)) h->firPos = t->length - 1;
  RearmSpeex(h, inRate, outRate);
  return 0;
}

int SRC_Process(SRC_memory* h, const short* in, int inRate, int n, short* out, int outRate, int* outCount) {
  if (h == nullptr || h->buffer == nullptr || h->speex == nullptr || in == nullptr || out == nullptr ||
      outCount == nullptr || n < 0 || inRate <= 0 || outRate <= 0)
    return 2;
  *outCount = 0;
  if (inRate == outRate) {
    if (out != in) memmove(out, in, static_cast<size_t>(n) * sizeof(short));
    *outCount = n;
    return 0;
  }
  if (inRate == kRate44100 || outRate == kRate44100) {
    if (h->inRate != inRate || h->outRate != outRate) {
      RearmSpeex(h, inRate, outRate);
      h->inRate = inRate;
      h->outRate = outRate;
    }
    return SpeexProcess(h, in, n, out, outCount);
  }
  if (h->inRate != inRate || h->outRate != outRate) SRC_Init(h, inRate, outRate);
  const FirTable* t = FirBackEnd(inRate, outRate);
  if (t == nullptr) return SpeexProcess(h, in, n, out, outCount);
  if (inRate < outRate) {
    FirUp(h, *t, in, n, out);
    *outCount = n * t->ratio;
  } else {
    const int groups = n / t->ratio;
    FirDown(h, *t, in, groups, out);
    *outCount = groups;
  }
  return 0;
}

int SRC_Free(SRC_memory* h) {
  if (h == nullptr) return -1;
  if (h->speex != nullptr) speex_resampler_destroy(h->speex);
  free(h->buffer);
  free(h);
  return 0;
}

int SRC_GetInputLatency(SRC_memory* h) {
  if (h == nullptr) return 0;
  if (h->inRate == kRate44100 || h->outRate == kRate44100 || Is48kTo32k(h->inRate, h->outRate)) {
    if (h->speex == nullptr) return 0;
    // Speex reports half its filter length; the full length is even.
    return 2 * speex_resampler_get_input_latency(h->speex);
  }
  const int i = RateIndex(h->inRate);
  const int o = RateIndex(h->outRate);
  return i < 0 || o < 0 ? 0 : SRC_DelayTab[i][o];
}
