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

struct SampleAlignment {
  size_t lagSamples = 0;
  double correlation = 0;
};
// As AlignEnergies, with the played side framed from each delay in steps of stepSamples up to
// maxLagSamples: a delay that is not a whole number of frames costs the frame search up to a tenth
// of the correlation on an exact copy. Mono samples.
SampleAlignment AlignSamples(const std::vector<int16_t>& spoken, const std::vector<int16_t>& played,
                             size_t frameSamples, size_t maxLagSamples, size_t stepSamples);
// The spoken side cut into segments of segmentFrames frames, each aligned on its own within
// windowSamples of lagSamples (in steps of stepSamples): a jitter buffer that moves its delay once
// costs only the segment where it moved. The mean correlation of the segments that hold speech (their
// loudest frame at least a hundredth of the loudest overall); 0 when none does.
double SegmentedCorrelation(const std::vector<int16_t>& spoken, const std::vector<int16_t>& played,
                            size_t frameSamples, size_t lagSamples, size_t windowSamples, size_t stepSamples,
                            size_t segmentFrames);

}  // namespace kyz_loop
