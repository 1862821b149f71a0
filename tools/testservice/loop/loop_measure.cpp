/*
 * Speech is compared by loudness contour, not by waveform: samples become mean-square frame
 * energies, and pairs of energy lists are scored by Pearson correlation. The three searches slide
 * the played side over a range of delays and keep the best score. AlignEnergies moves by whole
 * frames, while AlignSamples and SegmentedCorrelation reframe the played samples at each delay.
 * Nothing is kept between calls, and 0 doubles as the answer for "no usable match".
 */
#include "tools/testservice/loop/loop_measure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kyz_loop {

std::vector<double> FrameEnergies(const std::vector<int16_t>& samples, size_t frameSamples) {
  std::vector<double> e;
  if (frameSamples == 0) return e;
  // A trailing partial frame is dropped: 50 samples in frames of 20 give two energies, and the
  // last 10 samples are ignored.
  for (size_t i = 0; i + frameSamples <= samples.size(); i += frameSamples) {
    double sum = 0;
    for (size_t k = 0; k < frameSamples; ++k) sum += static_cast<double>(samples[i + k]) * samples[i + k];
    e.push_back(sum / static_cast<double>(frameSamples));
  }
  return e;
}

double EnergyCorrelation(const std::vector<double>& a, const std::vector<double>& b, size_t lag) {
  // The sizes are unsigned, so a lag past the end of b must be caught before subtracting. With 50
  // values in a, 12 in b and lag 5, n is 7, which is below 10 and scores 0.
  const size_t avail = b.size() > lag ? b.size() - lag : 0;
  const size_t n = a.size() < avail ? a.size() : avail;
  if (n < 10) return 0;
  // The means cover the overlapping part only, so they have to be taken anew for each lag.
  double ma = 0;
  double mb = 0;
  for (size_t i = 0; i < n; ++i) {
    ma += a[i];
    mb += b[i + lag];
  }
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double sab = 0;
  double saa = 0;
  double sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i + lag] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i + lag] - mb) * (b[i + lag] - mb);
  }
  // A constant side has zero variance; the check avoids dividing by zero.
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

LoopAlignment AlignEnergies(const std::vector<double>& spoken, const std::vector<double>& played,
                            size_t maxLag) {
  LoopAlignment best;
  for (size_t lag = 0; lag <= maxLag; ++lag) {
    const double c = EnergyCorrelation(spoken, played, lag);
    // The strict comparison keeps the smallest lag on a tie. Since best starts at 0, negative
    // correlations are not recorded, and lag 0 with correlation 0 can also mean that nothing
    // matched.
    if (c > best.correlation) best = {lag, c};
  }
  return best;
}

SampleAlignment AlignSamples(const std::vector<int16_t>& spoken, const std::vector<int16_t>& played,
                             size_t frameSamples, size_t maxLagSamples, size_t stepSamples) {
  SampleAlignment best;
  if (frameSamples == 0 || stepSamples == 0) return best;
  const std::vector<double> said = FrameEnergies(spoken, frameSamples);
  // Running sums of squares: a frame's energy at any delay in two lookups.
  std::vector<double> sums(played.size() + 1, 0.0);
  // Played samples 3, 4 give sums 0, 9, 25, so the energy sum of the second sample alone is 25 - 9
  // = 16.
  for (size_t i = 0; i < played.size(); ++i)
    sums[i + 1] = sums[i] + static_cast<double>(played[i]) * played[i];
  std::vector<double> heard;
  for (size_t lag = 0; lag <= maxLagSamples && lag < played.size(); lag += stepSamples) {
    heard.clear();
    for (size_t at = lag; at + frameSamples <= played.size(); at += frameSamples)
      heard.push_back((sums[at + frameSamples] - sums[at]) / static_cast<double>(frameSamples));
    // The lag is 0 here because heard already starts at the delay being tried.
    const double c = EnergyCorrelation(said, heard, 0);
    if (c > best.correlation) best = {lag, c};
  }
  return best;
}

double SegmentedCorrelation(const std::vector<int16_t>& spoken, const std::vector<int16_t>& played,
                            size_t frameSamples, size_t lagSamples, size_t windowSamples, size_t stepSamples,
                            size_t segmentFrames) {
  // Segments under 10 frames would score 0 in EnergyCorrelation whatever they hold.
  if (frameSamples == 0 || stepSamples == 0 || segmentFrames < 10) return 0;
  const std::vector<double> said = FrameEnergies(spoken, frameSamples);
  double loudest = 0;
  for (double e : said) loudest = std::max(loudest, e);
  double sum = 0;
  size_t segments = 0;
  for (size_t first = 0; first + segmentFrames <= said.size(); first += segmentFrames) {
    const std::vector<double> part(said.begin() + static_cast<std::ptrdiff_t>(first),
                                   said.begin() + static_cast<std::ptrdiff_t>(first + segmentFrames));
    // The values are energies, so a hundredth is 20 dB below the loudest frame. If all frames are
    // silent, 0 < 0 skips nothing, but constant energies still score 0.
    if (*std::max_element(part.begin(), part.end()) < loudest / 100) continue;
    const size_t from = lagSamples > windowSamples ? lagSamples - windowSamples : 0;
    double best = 0;
    std::vector<double> heard(segmentFrames);
    for (size_t lag = from; lag <= lagSamples + windowSamples; lag += stepSamples) {
      const size_t start = first * frameSamples + lag;
      // Later lags start further on and cannot fit either. A segment that fits at no lag still
      // counts, with 0, and pulls the mean down.
      if (start + segmentFrames * frameSamples > played.size()) break;
      for (size_t j = 0; j < segmentFrames; ++j) {
        double e = 0;
        for (size_t k = 0; k < frameSamples; ++k) {
          const double v = played[start + j * frameSamples + k];
          e += v * v;
        }
        heard[j] = e / static_cast<double>(frameSamples);
      }
      best = std::max(best, EnergyCorrelation(part, heard, 0));
    }
    sum += best;
    ++segments;
  }
  return segments ? sum / static_cast<double>(segments) : 0;
}

}  // namespace kyz_loop
