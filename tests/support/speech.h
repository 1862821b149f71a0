// speech.h: speech and noise made at test time for the tests of several subsystems: espeak-ng speaks
// sentences, sox converts them to the rate wanted and makes pink noise (with its fixed random
// numbers, so every run gets the same samples). Results are cached per process.
// Threads: the cache is not locked; call from the test's main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kyz_test {

// Sentence k (0 to 5) spoken at `rate` Hz, mono 16-bit. Empty (and a test failure) when espeak-ng or
// sox cannot run.
const std::vector<int16_t>& SpokenSentence(int k, int rate);
constexpr int kSentenceCount = 6;

// Any text spoken by an espeak-ng voice ("en", "en+f3", ...) at `rate` Hz; empty (and a test failure)
// when espeak-ng or sox cannot run.
const std::vector<int16_t>& SpokenText(const std::string& text, const std::string& voice, int rate);

// n samples of sox's pink noise at `rate` Hz, peak near full scale.
std::vector<int16_t> PinkNoise(std::size_t n, int rate);

// Root mean square of x[begin, end).
double Rms(const std::vector<int16_t>& x, std::size_t begin = 0, std::size_t end = SIZE_MAX);

// speech + noise scaled so that the noise RMS lies snrDb below speechRms; saturated to 16 bits.
std::vector<int16_t> MixAtSnr(const std::vector<int16_t>& speech, double speechRms,
                              const std::vector<int16_t>& noise, double snrDb);

}  // namespace kyz_test
