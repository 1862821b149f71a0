/*
 * Resamples 16-bit PCM by a fixed set of ratios, taking a dot product of the input with one filter
 * phase for each output sample. resample_init reduces the rates and picks the table row and the
 * routine for the channel count; resample_process runs that routine and reports the input left
 * over. Between calls the context carries the phase but no samples.
 */
#include "pcm/resample.h"

#include "pcm/resample_filters.h"

namespace {

// Has to stay a multiple of 4 for Dot's unrolled loop, and equal to the length of one phase in the
// filter tables, since Run finds a phase by multiplying with it.
constexpr int kTaps = 256;

// Four partial sums so the loop runs in vector lanes without reassociating one long sum.
inline float Dot(const float* h, const int16_t* x, int stride) {
  float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (int k = 0; k < kTaps; k += 4) {
    s0 += h[k] * static_cast<float>(x[k * stride]);
    s1 += h[k + 1] * static_cast<float>(x[(k + 1) * stride]);
    s2 += h[k + 2] * static_cast<float>(x[(k + 2) * stride]);
    s3 += h[k + 3] * static_cast<float>(x[(k + 3) * stride]);
  }
  return (s0 + s1) + (s2 + s3);
}

inline int16_t ToSample(float y) {
  // The limits come before the cast because converting a float outside the int16_t range is
  // undefined.
  if (y >= 32767.0f) return 32767;
  if (y <= -32768.0f) return -32768;
  return static_cast<int16_t>(y);  // truncation toward zero
}

template <int Channels>
int Run(resample_context_t* ctx, const int16_t* in, int frames, int16_t* out, int room, int* consumedFrames) {
  int pos = 0;
  int produced = 0;
  int phase = ctx->phase;
  const int M = ctx->M;
  while (pos + kTaps <= frames && produced < room) {
    const float* h = ctx->filter + phase * kTaps;
    for (int c = 0; c < Channels; ++c) {
      out[produced * Channels + c] = ToSample(Dot(h, in + pos * Channels + c, Channels));
    }
    ++produced;
    // The position advances by L/M input frames per output. For 8000 to 16000 Hz L = 1 and M = 2,
    // so intStep is 0 and fracStep 1: the phase runs 0, 1, 0, 1 and pos moves on after every
    // second output.
    pos += ctx->intStep;
    phase += ctx->fracStep;
    if (phase >= M) {
      phase -= M;
      pos += 1;
    }
  }
  ctx->phase = phase;
  *consumedFrames = pos;
  return produced;
}

int Gcd(int a, int b) {
  while (b != 0) {
    const int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

bool Usable(const resample_context_t* ctx) { return ctx && ctx->mark == kPcmContextValid && ctx->filter; }

// resample_init marks the context valid before its checks, so its refusals come through here to
// undo that; later calls on the context then answer -1.
int Refuse(resample_context_t* ctx) {
  ctx->mark = kPcmContextReleased;
  ctx->filter = nullptr;
  ctx->process = nullptr;
  return -1;
}

}  // namespace

extern "C" {

const RESAMPLE_TABLE_ROW RESAMPLE_TABLE_LONG[kResampleTableRows] = {
    {1, 2, kTaps, FILTER_I1O2B12N256}, {1, 3, kTaps, FILTER_I1O3B12N256}, {1, 6, kTaps, FILTER_I1O6B12N256},
    {2, 1, kTaps, FILTER_I2O1B12N256}, {3, 1, kTaps, FILTER_I3O1B12N256}, {6, 1, kTaps, FILTER_I6O1B12N256},
};

int resample_init(resample_context_t* ctx, int channels, int inRate, int outRate, int inBits, int outBits) {
  if (!ctx) return -1;
  ctx->mark = kPcmContextValid;
  ctx->channels = channels;
  ctx->inRate = inRate;
  ctx->outRate = outRate;
  ctx->inBits = inBits;
  ctx->outBits = outBits;
  ctx->L = 0;
  ctx->M = 0;
  ctx->filter = nullptr;
  ctx->taps = 0;
  ctx->intStep = 0;
  ctx->fracStep = 0;
  ctx->phase = 0;
  ctx->process = nullptr;
  if (channels != 1 && channels != 2) return Refuse(ctx);
  if (inBits != 16 || outBits != 16 || inRate < 1 || outRate < 1) return Refuse(ctx);
  // Both rates are at least 1 here, so g cannot be 0. 48000 to 16000 Hz gives g = 16000, L = 3 and
  // M = 1.
  const int g = Gcd(inRate, outRate);
  ctx->L = inRate / g;
  ctx->M = outRate / g;
  const RESAMPLE_TABLE_ROW* row = nullptr;
  for (const RESAMPLE_TABLE_ROW& r : RESAMPLE_TABLE_LONG) {
    if (r.L == ctx->L && r.M == ctx->M) row = &r;
  }
  if (!row) return Refuse(ctx);
  ctx->filter = row->filter;
  ctx->taps = row->taps;
  ctx->intStep = ctx->L / ctx->M;
  ctx->fracStep = ctx->L % ctx->M;
  ctx->process = channels == 1 ? Run<1> : Run<2>;
  return 0;
}

int resample_uninit(resample_context_t* ctx) {
  if (!ctx || ctx->mark != kPcmContextValid) return -1;
  ctx->mark = kPcmContextReleased;
  return 0;
}

int resample_reset(resample_context_t* ctx) {
  if (!ctx || ctx->mark != kPcmContextValid) return -1;
  // Restarts the filter phase only; input the caller has held back is the caller's to discard.
  ctx->phase = 0;
  return 0;
}

int resample_src_size(resample_context_t* ctx, int outBytes) {
  if (!Usable(ctx)) return -1;
  const int64_t n = outBytes > 0 ? outBytes / ctx->channels / 2 : 0;
  // For 8000 to 16000 Hz mono at phase 0, 640 output bytes are n = 320: 256 + 0 + 320 / 2 - 1 =
  // 415 samples, or 830 bytes. The last output starts at sample 159 and reads 256.
  const int64_t samples = ctx->taps + ctx->intStep * n + (ctx->phase + ctx->fracStep * n) / ctx->M - 1;
  return static_cast<int>(ctx->channels * samples * 2);
}

int resample_process(resample_context_t* ctx, const void* in, int inBytes, int* remainingBytes, void* out,
                     int outBytes) {
  if (!Usable(ctx)) return -1;
  if (!in || inBytes <= 0 || !remainingBytes || !out) return 0;
  const int frames = inBytes / ctx->channels / 2;
  const int room = outBytes > 0 ? outBytes / ctx->channels / 2 : 0;
  *remainingBytes = inBytes;
  // The remaining count is already the whole input here, so the caller keeps a block that is too
  // short in full.
  if (room < 1 || frames < ctx->taps) return 0;
  int consumed = 0;
  const int produced =
      ctx->process(ctx, static_cast<const int16_t*>(in), frames, static_cast<int16_t*>(out), room, &consumed);
  *remainingBytes = inBytes - ctx->channels * consumed * 2;
  return produced * ctx->channels * 2;
}

}  // extern "C"
