#include "tools/testservice/loop/loop_measure.h"

#include <cmath>

namespace kyz_loop {

std::vector<double> FrameEnergies(const std::vector<int16_t>& samples, size_t frameSamples) {
  std::vector<double> e;
  if (frameSamples == 0) return e;
  for (size_t i = 0; i + frameSamples <= samples.size(); i += frameSamples) {
    double sum = 0;
    for (size_t k = 0; k < frameSamples; ++k) sum += static_cast<double>(samples[i + k]) * samples[i + k];
    e.push_back(sum / static_cast<double>(frameSamples));
  }
  return e;
}

double EnergyCorrelation(const std::vector<double>& a, const std::vector<double>& b, size_t lag) {
  const size_t avail = b.size() > lag ? b.size() - lag : 0;
  const size_t n = a.size() < avail ? a.size() : avail;
  if (n < 10) return 0;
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
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

LoopAlignment AlignEnergies(const std::vector<double>& spoken, const std::vector<double>& played,
                            size_t maxLag) {
  LoopAlignment best;
  for (size_t lag = 0; lag <= maxLag; ++lag) {
    const double c = EnergyCorrelation(spoken, played, lag);
    if (c > best.correlation) best = {lag, c};
  }
  return best;
}

}  // namespace kyz_loop
