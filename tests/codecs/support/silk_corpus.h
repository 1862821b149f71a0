// silk_corpus.h: the SILK codec's held-out speech, made by the design's corpus script into a cache
// under the build folder on first use (festival and espeak-ng voices, sox, a little noise).
// Threads: the cache is not locked; call from the test's main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace silk_test {

struct Utterance {
  int start_ms;
  int duration_ms;
  std::string voice;
  std::string language;
};

struct Corpus {
  std::vector<int16_t> samples;  // mono 16-bit at the rate asked for
  std::vector<Utterance> utterances;
};

// The held-out set at 8000, 12000, 16000 or 24000 Hz; empty (and a test failure) when the script
// cannot run.
const Corpus& HeldOut(int rate);

}  // namespace silk_test
