// echo_scene.h: a far/near pair made at test time for the echo-canceller tests. The far end is
// espeak-ng speech; the near end is the far end through a fixed synthetic room (decaying noise,
// 60 ms, fixed seed), delayed 80 ms, then 120 ms from the second far-only segment on, plus pink noise
// 30 dB below the echo and a second voice alone in one segment and over the far end in another.
// Segments, in order: far only (delay 80 ms), near only, double talk, far only (delay 120 ms).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace aec_test {

struct Segment {
  size_t begin;
  size_t end;
};

struct EchoScene {
  int rate = 0;
  std::vector<int16_t> far;    // what the loudspeaker plays
  std::vector<int16_t> near;   // what the microphone takes
  std::vector<int16_t> echo;   // the echo alone
  std::vector<int16_t> voice;  // the near talker alone
  Segment farOnlyA{}, nearOnly{}, doubleTalk{}, farOnlyB{};
  int delayAMs = 80;
  int delayBMs = 120;
};

// The scene at `rate` (16000 or 48000); false when espeak-ng, sox or the oracle fails. A fixedDelayMs
// above 0 delays the echo by that much in every segment instead.
bool MakeEchoScene(int rate, EchoScene* scene, int fixedDelayMs = 0);

// 10 log10 of the energy ratio a / b over [begin, end) (b shifted back by lag samples).
double EnergyRatioDb(const std::vector<int16_t>& a, const std::vector<int16_t>& b, Segment s, size_t lag = 0);

}  // namespace aec_test
