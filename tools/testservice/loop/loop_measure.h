// loop_measure.h: how the engine loop's tests and the demo compare what was spoken with what was
// played: the energy of each 20 ms frame, the delay (in frames) at which the played energies
// correlate best with the spoken ones, and that best correlation.
// Threads: plain functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kyz_loop {

// Mean square of each whole frame of frameSamples interleaved samples.
std::vector<double> FrameEnergies(const std::vector<int16_t>& samples, size_t frameSamples);
// Pearson correlation of a against b shifted by lag frames (b[i + lag] with a[i]); 0 when fewer than
// 10 frames overlap or either side is constant.
double EnergyCorrelation(const std::vector<double>& a, const std::vector<double>& b, size_t lag);

struct LoopAlignment {
  size_t lagFrames = 0;
  double correlation = 0;
};
// The lag from 0 to maxLag frames with the best correlation.
LoopAlignment AlignEnergies(const std::vector<double>& spoken, const std::vector<double>& played,
                            size_t maxLag);

}  // namespace kyz_loop
