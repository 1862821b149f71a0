#include "dsp/buffer/channel_convert.h"

namespace {

template <class T>
void Convert(int a, int b, int n, const T* in1, const T* in2, T* out1, T* out2) {
  if (n <= 0) return;
  if (a >= b) {
    for (int i = 0; i < n; ++i) {
      out1[2 * i] = in1[i];
      out1[2 * i + 1] = in2[i];
    }
    return;
  }
  const int frames = (n + 1) / 2;
  for (int f = 0; f < frames; ++f) {
    out1[f] = in1[2 * f];
    // An odd count leaves the last frame without its second sample: never read past the input.
    out2[f] = 2 * f + 1 < n ? in1[2 * f + 1] : T(0);
  }
}

}  // namespace

extern "C" {

void KYZ_ChanelConvert(int a, int b, int n, const int16_t* in1, const int16_t* in2, int16_t* out1,
                       int16_t* out2) {
  Convert(a, b, n, in1, in2, out1, out2);
}

void KYZ_ChanelConvert_f(int a, int b, int n, const float* in1, const float* in2, float* out1, float* out2) {
  Convert(a, b, n, in1, in2, out1, out2);
}

void KYZ_ChannelSplit(const int16_t* in, int n, int16_t* const* outs, int channels) {
  if (channels < 1 || n < 1) return;
  const int frames = n / channels;
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) outs[c][f] = in[f * channels + c];
  }
}

void KYZ_ChannelMerge(int16_t* out, int frames, const int16_t* const* ins, int channels) {
  if (channels < 1 || frames < 1) return;
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) out[f * channels + c] = ins[c][f];
  }
}

}  // extern "C"
