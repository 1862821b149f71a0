/*
 * Measures how late one series of energy blocks shows up in another. ReadEnergies loads the
 * blocks, EnergyFrames spreads them over equal frames, and Align holds one window of spoken frames
 * fixed while it shifts the heard window, keeping the delay with the highest Pearson correlation.
 */
#include "talk_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kyzdemo {

namespace {

constexpr int kMinFrames = 10;     // below this a correlation says nothing
constexpr int kEarliestMs = -100;  // a little before no delay: block times are a block off

double Pearson(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  if (n == 0) return 0;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x = a[i] - ma;
    const double y = b[i] - mb;
    sab += x * y;
    saa += x * x;
    sbb += y * y;
  }
  // A series that does not vary gives 0 instead of a division by zero. Scale does not matter: 1,
  // 2, 3 against 10, 20, 30 gives 20 / sqrt(2 * 200) = 1.
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

}  // namespace

bool ReadEnergies(const std::string& path, std::vector<EnergyBlock>* blocks) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  blocks->clear();
  EnergyBlock b;
  // Reading stops at the first entry that is not three numbers; the blocks before it are kept and
  // the result is still true.
  while (std::fscanf(f, "%lf %lf %lf", &b.beginMs, &b.lengthMs, &b.energy) == 3) {
    if (b.lengthMs > 0) blocks->push_back(b);
  }
  std::fclose(f);
  return true;
}

std::vector<double> EnergyFrames(const std::vector<EnergyBlock>& blocks, double fromMs, int frames) {
  std::vector<double> sum(static_cast<size_t>(std::max(frames, 0)), 0.0);
  std::vector<double> covered(sum.size(), 0.0);
  const double toMs = fromMs + frames * kFrameMs;
  for (const EnergyBlock& b : blocks) {
    const double begin = std::max(b.beginMs, fromMs);
    const double end = std::min(b.beginMs + b.lengthMs, toMs);
    for (double at = begin; at < end;) {
      const int frame = static_cast<int>((at - fromMs) / kFrameMs);
      // A block is split at frame borders and weighted by time: from 30 to 50 ms, with fromMs 0,
      // it gives 10 ms to frame 1 and 10 ms to frame 2.
      const double frameEnd = std::min(end, fromMs + (frame + 1) * kFrameMs);
      if (frame < 0 || frame >= frames) break;
      sum[frame] += b.energy * (frameEnd - at);
      covered[frame] += frameEnd - at;
      at = frameEnd;
    }
  }
  for (size_t i = 0; i < sum.size(); ++i) sum[i] = covered[i] > 0 ? sum[i] / covered[i] : 0;
  return sum;
}

Heard Align(const std::vector<EnergyBlock>& spoken, const std::vector<EnergyBlock>& heard, int settleMs,
            int spokenMs, int maxDelayMs) {
  Heard best;
  const int frames = spokenMs / kFrameMs;
  if (spoken.empty() || heard.empty() || frames < kMinFrames) return best;
  const double from = spoken.front().beginMs + settleMs;
  const std::vector<double> said = EnergyFrames(spoken, from, frames);
  best.correlation = -1;
  for (int delay = kEarliestMs; delay <= maxDelayMs; delay += kFrameMs) {
    const double c = Pearson(said, EnergyFrames(heard, from + delay, frames));
    // The comparison is strict, so the earliest of equally good delays wins. Silent heard frames
    // score 0, which beats the starting -1, so found alone does not mean a good match.
    if (c > best.correlation) {
      best.found = true;
      best.correlation = c;
      best.delayMs = delay;
    }
  }
  return best;
}

}  // namespace kyzdemo
