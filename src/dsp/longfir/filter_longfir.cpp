/*
 * Filters 16-bit blocks through one of three routes chosen by mode and channel count: FFT
 * convolution, a pair of direct FIRs, or the shared direct-form kernel. The FFT route queues input
 * in a ring, transforms overlapping blocks and hands results out through a second ring, so call
 * sizes need not match the block size. Replacing responses arms a crossfade flag that a later run
 * consumes. The two configuration calls differ in order: the direct one is made before new
 * responses are written, because it copies the old ones, while the FFT one is made after, because
 * it transforms the new ones.
 */
#include "dsp/longfir/filter_longfir.h"

#include <algorithm>
#include <cstring>

#include "dsp/filter/direct_form.h"
#include "dsp/filter/filter_run.h"
#include "dsp/sample_convert.h"

namespace {

using Record = KYZ_Filterlongfir_memory;

// Mode -4 also takes two channels but queues just one of them, so it counts as mono input here.
bool StereoInputFft(const Record* f) { return f->channels == 2 && (f->mode == -7 || f->mode == -2); }

bool FftMode(const Record* f) {
  switch (f->mode) {
    case -7:
    case -4:
      return f->channels == 2;
    case -5:
      return f->channels == 1;
    case -2:
      return f->channels == 1 || f->channels == 2;
    default:
      return false;
  }
}

// Mono -2 uses one response; the other FFT modes two.
bool TwoResponses(const Record* f) { return FftMode(f) && !(f->mode == -2 && f->channels == 1); }

// Sizes derived afresh from the caller's fields, both to configure the record and to check it on
// each run.
struct FftPlan {
  int lmax;
  int fftSize;  // 0 when no power of two up to the response capacity fits
  int hop;
  int block;    // samples one block consumes
  bool usable;  // a transform of at most 1024 points can run it
};

FftPlan Plan(const Record* f) {
  FftPlan p{};
  p.lmax = TwoResponses(f) ? std::max(f->nb1, f->nb2) : f->nb1;
  if (p.lmax < 1 || p.lmax > kLongfirResponse || !FftMode(f)) return p;
  // For lmax 300 the size doubles up to 1024 and a hop is 725 frames. 512 still fits 1024 points,
  // while 513 needs 2048.
  int size = 2;
  while (size < 2 * p.lmax) size *= 2;
  p.fftSize = size;
  p.hop = f->channels * (size - p.lmax + 1);
  // Mode -4 queues a single channel, so its block is not doubled although its hop is.
  p.block = f->mode == -4 ? size : size * f->channels;
  p.usable = size <= kLongfirMaxFftSize;
  return p;
}

// The record's FFT fields as the last configuration left them still describe the current fields.
bool Configured(const Record* f, const FftPlan& p) {
  // Callers write the fields directly, so a length, mode or channel change that alters the sizes
  // is caught here, and RunFft passes audio through until the next configuration.
  return p.usable && f->fftSize == p.fftSize && f->hop == p.hop && f->blockSamples == p.block &&
         f->fft.n == p.fftSize;
}

// Takes two spectra and leaves the time signal in y. The product goes to y because x is used again
// for the second and the outgoing responses.
void Convolve(Record* f, float* y, const float* x, const float* h) {
  KYZ_rfftmut2(y, x, h, f->fftSize);
  KYZ_PYXO_InverseRealFFT_Run2(&f->fft, y, f->fftSize);
}

// The fftSize frames after the ring's read position, deinterleaved when the input is stereo.
void Gather(Record* f, bool stereo) {
  const KYZ_Buf_memory& ring = f->inFifo;
  // The read position sits one before the first unread sample, hence the step before each load. It
  // is not moved here: RunFft advances it by one hop so that the overlap stays queued.
  int pos = ring.read;
  const int frames = f->fftSize;
  for (int i = 0; i < frames; ++i) {
    pos = pos + 1 == kBufSamples ? 0 : pos + 1;
    f->X1[i] = ring.data[pos];
    if (stereo) {
      pos = pos + 1 == kBufSamples ? 0 : pos + 1;
      f->X2[i] = ring.data[pos];
    }
  }
}

// The valid part of the block: indices lmax - 1 ... fftSize - 1, one per hop of the shortest step,
// so the output keeps pace with the input whichever response is the longer.
void Emit(Record* f, int from, bool stereo) {
  int16_t buf[2 * kLongfirMaxFftSize];
  int k = 0;
  for (int i = from; i < f->fftSize; ++i) {
    // The lmax - 1 values before from are mixed with the block's wrapped-around tail and are
    // dropped. With 1024 points and lmax 300, 725 frames go out.
    buf[k++] = kyz_dsp::SatTrunc16(f->Y1[i]);
    if (stereo) buf[k++] = kyz_dsp::SatTrunc16(f->Y2[i]);
  }
  KYZ_putinAPI_loop(&f->outFifo, buf, k);
}

void Blend(float* y, const float* old, int n) {
  // Plan never gives fewer than 2 points, so this is not zero. Four points get weights 0, 1/3, 2/3
  // and 1.
  const float last = static_cast<float>(n - 1);
  for (int i = 0; i < n; ++i) {
    const float w = static_cast<float>(i) / last;
    y[i] = w * y[i] + (1.0f - w) * old[i];
  }
}

void PassThrough(Record* f, const int16_t* in, int n, int16_t* out) {
  if (f->mode == -5) {
    // Runs backwards so that in and out may be one buffer: with three samples, index 2 fills 4 and
    // 5 before index 1 fills 2 and 3, and no unread input is overwritten.
    for (int i = n - 1; i >= 0; --i) {
      const int16_t v = in[i];
      out[2 * i] = v;
      out[2 * i + 1] = v;
    }
  } else if (in != out) {
    std::memmove(out, in, sizeof(int16_t) * n);
  }
}

void RunFft(Record* f, const int16_t* in, int n, int16_t* out) {
  const FftPlan p = Plan(f);
  if (!Configured(f, p)) {
    PassThrough(f, in, n, out);
    return;
  }
  if (f->mode == -4) {
    KYZ_putinAPI_loop_onlychannelLin(&f->inFifo, in, n);
  } else {
    KYZ_putinAPI_loop(&f->inFifo, in, n);
  }
  const bool stereoIn = StereoInputFft(f);
  const bool stereoOut = TwoResponses(f);
  const bool fades = f->mode == -5 || (f->mode == -2 && f->channels == 2);
  // The first output channel's input and the second's: -7 crosses them, mono inputs feed both.
  const float* x1 = f->mode == -7 ? f->X2 : f->X1;
  const float* x2 = f->mode == -7 || !stereoIn ? f->X1 : f->X2;
  // hop counts interleaved samples, but the ring of mode -4 holds one channel, so the read
  // position moves half as far.
  const int advance = f->mode == -4 ? p.hop / 2 : p.hop;
  while (KYZ_queuehave_API(&f->inFifo) >= f->blockSamples) {
    Gather(f, stereoIn);
    KYZ_PYXO_RealFFT_Run2(&f->fft, f->X1, f->fftSize);
    if (stereoIn) KYZ_PYXO_RealFFT_Run2(&f->fft, f->X2, f->fftSize);
    Convolve(f, f->Y1, x1, f->H1);
    if (stereoOut) Convolve(f, f->Y2, x2, f->H2);
    // The same input spectrum runs through the old and the new responses for one block. Modes -7,
    // -4 and mono -2 switch without a fade.
    if (fades && f->crossfade == 1) {
      Convolve(f, f->Y1old, x1, f->H1old);
      Convolve(f, f->Y2old, x2, f->H2old);
      Blend(f->Y1, f->Y1old, f->fftSize);
      Blend(f->Y2, f->Y2old, f->fftSize);
      f->crossfade = 0;
    }
    // Leaves the last lmax - 1 frames queued as the start of the next block.
    KYZ_putoutAPI_onlymove_loop(&f->inFifo, advance);
    Emit(f, p.lmax - 1, stereoOut);
  }
  KYZ_putoutAPI_ForReframe_0_loop(&f->outFifo, out, f->mode == -5 ? 2 * n : n);
}

void Fir(float* y, const int16_t* x, int n, int16_t* hist, const float* b, int nb) {
  kyz_dsp::FirBlock<float>(y, x, n, hist, b, nb, [](float v) { return v; });
}

// The lengths are caller-written; the clamp keeps the filter inside the history arrays.
int Taps(int32_t nb) { return std::clamp<int32_t>(nb, 1, kLongfirMaxTaps); }

// Modes -6 (one input, stereo out) and -3 (stereo in and out): b1 on channel 1's history, b2 on
// channel 2's, blended from the outgoing responses over the call when a crossfade is armed.
void RunTwoFirs(Record* f, const int16_t* in, int n, int16_t* out, bool stereoIn) {
  const int frames = stereoIn ? n / 2 : n;
  const bool fade = f->crossfade == 1;
  // KYZ_FilterlongfirCalcu_APItime snapshots both old responses at the length it stores in
  // prevLength, so one length serves both.
  const int nb1 = Taps(f->nb1), nb2 = Taps(f->nb2), nbOld = Taps(f->prevLength);
  for (int done = 0; done < frames; done += kFilterMaxBlock) {
    const int m = std::min(kFilterMaxBlock, frames - done);
    int16_t x1[kFilterMaxBlock], x2[kFilterMaxBlock];
    for (int i = 0; i < m; ++i) {
      // Copying the part first allows in-place stereo. With mono input the output is twice as long
      // and would run into input not yet read.
      x1[i] = stereoIn ? in[2 * (done + i)] : in[done + i];
      x2[i] = stereoIn ? in[2 * (done + i) + 1] : x1[i];
    }
    float y1[kFilterMaxBlock], y2[kFilterMaxBlock];
    Fir(y1, x1, m, f->ch1.xHist, f->b1, nb1);
    Fir(y2, x2, m, f->ch2.xHist, f->b2, nb2);
    if (fade) {
      float o1[kFilterMaxBlock], o2[kFilterMaxBlock];
      // The outgoing responses continue on their own copies of the history, since the live ones
      // have already been handed to the new filters.
      Fir(o1, x1, m, f->xHist1old, f->b1old, nbOld);
      Fir(o2, x2, m, f->xHist2old, f->b2old, nbOld);
      for (int i = 0; i < m; ++i) {
        // The ramp spans the whole call, not each part: five frames get 0, 0.25, 0.5, 0.75 and 1.
        // A single frame takes the new response outright.
        const float w = frames > 1 ? static_cast<float>(done + i) / static_cast<float>(frames - 1) : 1.0f;
        y1[i] = (1.0f - w) * o1[i] + w * y1[i];
        y2[i] = (1.0f - w) * o2[i] + w * y2[i];
      }
    }
    for (int i = 0; i < m; ++i) {
      out[2 * (done + i)] = kyz_dsp::SatTrunc16(y1[i]);
      out[2 * (done + i) + 1] = kyz_dsp::SatTrunc16(y2[i]);
    }
  }
  if (fade) f->crossfade = 0;
}

}  // namespace

extern "C" {

// Clears the running state but keeps the responses, their spectra and the caller's settings.
void KYZ_FilterlongfirReset_API(KYZ_Filterlongfir_memory* f) {
  for (KYZ_FilterlongfirChannel_memory* c : {&f->ch1, &f->ch2}) {
    std::memset(c->xHist, 0, sizeof c->xHist);
    std::memset(c->yHist, 0, sizeof c->yHist);
    std::memset(c->secX, 0, sizeof c->secX);
    std::memset(c->secY, 0, sizeof c->secY);
    c->maIndex = 0;
    c->maSum = 0;
  }
  KYZ_BufresetAPI(&f->inFifo);
  KYZ_BufresetAPI(&f->outFifo);
  // With both previous sizes at 0, the first configuration after a reset has nothing to fade from.
  f->prevFftSize = 0;
  f->prevLength = 0;
  f->crossfade = 0;
  // Matches no real block size, so FFT modes also pass audio through until they are configured
  // again.
  f->blockSamples = kLongfirNoBlock;
}

void KYZ_FilterlongfirCalcu_APItime(KYZ_Filterlongfir_memory* f) {
  // Going from 64 taps to 64 arms a fade; going from 64 to 128 only records the new length, and
  // the responses switch at once.
  if (f->prevLength == f->nb1 && f->nb1 >= 1 && f->nb1 <= kLongfirMaxTaps) {
    const int nb = f->nb1;
    std::memcpy(f->b1old, f->b1, sizeof(float) * nb);
    std::memcpy(f->b2old, f->b2, sizeof(float) * nb);
    // The history holds one maximum block more than the taps; the limit on nb1 above keeps this
    // copy within the array.
    std::memcpy(f->xHist1old, f->ch1.xHist, sizeof(int16_t) * (nb + kFilterMaxBlock));
    std::memcpy(f->xHist2old, f->ch2.xHist, sizeof(int16_t) * (nb + kFilterMaxBlock));
    f->crossfade = 1;
  }
  f->prevLength = f->nb1;
}

void KYZ_FilterlongfirCalcu_API_forFFT(KYZ_Filterlongfir_memory* f) {
  const FftPlan p = Plan(f);
  f->fftSize = p.fftSize;
  f->hop = p.hop;
  if (!p.usable) {
    // Passes its input through until a usable configuration; that one restarts the FIFOs and does
    // not fade from the spectra left here.
    f->blockSamples = kLongfirNoBlock;
    f->prevFftSize = 0;
    return;
  }
  // An unchanged block size keeps the queued audio, so new responses can be loaded mid-stream. Any
  // other size restarts both rings and drops what they held.
  if (p.block != f->blockSamples) {
    // The first block is primed with zeros.
    f->inFifo.read = 0;
    // The zero block is complete at once, so the first run puts one hop of output ahead of the
    // input. That reserve lets each call return as much as it takes in, at a delay of one hop: 513
    // frames for 512 taps.
    f->inFifo.write = p.block;
    std::memset(f->inFifo.data + 1, 0, sizeof(int16_t) * p.block);
    f->outFifo.read = 0;
    f->outFifo.write = 0;
    f->blockSamples = p.block;
  }
  KYZ_PYXO_RealFFT_Init(&f->fft, p.fftSize);
  const size_t bytes = sizeof(float) * p.fftSize;
  // The test is on the transform size, not the tap count: 300 to 400 taps stays at 1024 points and
  // fades, 200 to 300 goes from 512 to 1024 and does not.
  if (f->prevFftSize == p.fftSize) {
    std::memcpy(f->H1old, f->H1, bytes);
    std::memcpy(f->H2old, f->H2, bytes);
    f->crossfade = 1;
  }
  f->prevFftSize = p.fftSize;
  const bool two = TwoResponses(f);
  for (int r = 0; r < (two ? 2 : 1); ++r) {
    float* H = r == 0 ? f->H1 : f->H2;
    const float* b = r == 0 ? f->b1 : f->b2;
    // The lower bound matters for the second response: nb2 of 0 or less gives an all-zero spectrum
    // and a silent second output.
    const int nb = std::clamp<int32_t>(r == 0 ? f->nb1 : f->nb2, 0, p.lmax);
    std::memcpy(H, b, sizeof(float) * nb);
    // Zeros up to the transform size keep the wrap-around inside the first lmax - 1 outputs, which
    // Emit skips.
    std::memset(H + nb, 0, sizeof(float) * (p.fftSize - nb));
    KYZ_PYXO_RealFFT_Run2(&f->fft, H, p.fftSize);
  }
}

void KYZ_FilterlongfirRun_API(KYZ_Filterlongfir_memory* f, const int16_t* in, int n, int16_t* out) {
  if (f == nullptr || in == nullptr || out == nullptr || n <= 0) return;
  // FftMode checks the channel count too, so mode -4 with one channel falls through every branch
  // below.
  if (FftMode(f)) {
    RunFft(f, in, n, out);
    return;
  }
  if (f->mode == -6 && f->channels == 1) {
    RunTwoFirs(f, in, n, out, false);
  } else if (f->mode == -3 && f->channels == 2) {
    RunTwoFirs(f, in, n, out, true);
  } else if (f->mode >= -1 && f->mode <= 2) {
    const kyz_dsp::FilterKernel k{f->mode, f->b1,           f->a,        f->nb1,
                                  f->na,   f->sectionOrder, f->sections, kLongfirMaxTaps};
    kyz_dsp::FilterRun(k, f->channels, &f->ch1, &f->ch2, in, n, out);
  }
}

}  // extern "C"
