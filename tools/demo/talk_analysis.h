// talk_analysis.h: how well one host heard the other. Each host notes the energy of every block of
// audio that passed its microphone and its speaker, with the monotonic time the block began; both
// are laid on 20 ms frames of that clock, the spoken frames are slid along the heard ones, and the
// best Pearson correlation of the energies gives the delay.
// Threads: plain functions, any thread.
#pragma once

#include <string>
#include <vector>

namespace kyzdemo {

constexpr int kFrameMs = 20;

struct EnergyBlock {
  double beginMs = 0;
  double lengthMs = 0;
  double energy = 0;  // mean square
};

// The "begin_ms length_ms mean_square" lines a host wrote; false when the file cannot be read.
bool ReadEnergies(const std::string& path, std::vector<EnergyBlock>* blocks);

// Mean energy of each 20 ms frame from `fromMs` on; a frame no block covers is 0.
std::vector<double> EnergyFrames(const std::vector<EnergyBlock>& blocks, double fromMs, int frames);

struct Heard {
  bool found = false;
  int delayMs = 0;
  double correlation = 0;
};

// The talker's microphone energies from `settleMs` after its first block on, for `spokenMs`, are
// looked for in the listener's speaker energies at every delay from -100 ms to `maxDelayMs`.
Heard Align(const std::vector<EnergyBlock>& spoken, const std::vector<EnergyBlock>& heard, int settleMs,
            int spokenMs, int maxDelayMs);

}  // namespace kyzdemo
