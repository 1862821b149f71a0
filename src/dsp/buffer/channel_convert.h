// channel_convert.h: interleaving and de-interleaving of channels.
// Threads: stateless; callable from any thread.
#pragma once

#include <cstdint>

extern "C" {

// a >= b: interleaves in1 and in2 (n samples each) into out1 (2n samples). Otherwise splits the
// interleaved in1 (n samples) into out1 and out2, ceil(n/2) frames each (for odd n the second channel's
// missing last sample is 0).
void KYZ_ChanelConvert(int a, int b, int n, const int16_t* in1, const int16_t* in2, int16_t* out1,
                       int16_t* out2);
void KYZ_ChanelConvert_f(int a, int b, int n, const float* in1, const float* in2, float* out1, float* out2);
// outs[c][f] = in[f*channels + c] for frames f < n/channels.
void KYZ_ChannelSplit(const int16_t* in, int n, int16_t* const* outs, int channels);
// out[f*channels + c] = ins[c][f].
void KYZ_ChannelMerge(int16_t* out, int frames, const int16_t* const* ins, int channels);

}  // extern "C"
