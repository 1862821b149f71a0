// codec_speech.h: signals for the codec tests and benchmarks: a sentence of synthetic speech
// (espeak-ng, resampled by sox without dither, so it is the same every run) at any rate, made once
// per process, and tones; stereo right channels differ from the left so that joint coding has
// something to do.
#pragma once

#include <cstdint>
#include <vector>

namespace kyz_test {

using Pcm = std::vector<int16_t>;

// Interleaved 16-bit speech at rate with channels (1 or 2), whole 20 ms frames; empty when the
// tools fail.
Pcm Speech(int rate, int channels);
// A sine of hz at amplitude, interleaved (the same on both channels).
Pcm Tone(int rate, int channels, double hz, double seconds, double amplitude = 12000.0);
// One channel of interleaved PCM.
Pcm Channel(const Pcm& pcm, int channels, int channel);

}  // namespace kyz_test
