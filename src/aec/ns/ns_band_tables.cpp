#include "aec/ns/ns_band_tables.h"

#include <array>
#include <cmath>

namespace {

constexpr double kBinWidthHz = 62.5;  // every set: rate / 10 ms transform size

// Band positions (lower index + upper weight) that each set must pass through; between them the
// position follows the Bark scale linearly. The last entry of a set repeats the one before it.
struct Anchor {
  int bin;
  double position;
};

double Bark(double hz) {
  return 13.0 * std::atan(0.00076 * hz) + 3.5 * std::atan((hz / 7500.0) * (hz / 7500.0));
}

template <int N>
struct Table {
  std::array<int16_t, N> lower;
  std::array<int16_t, N> upper;
  std::array<float, N> lowerWeight;
  std::array<float, N> upperWeight;
};

template <int N, size_t A>
Table<N> Build(const std::array<Anchor, A>& anchors) {
  Table<N> t{};
  for (int k = 0; k < N; ++k) {
    const int bin = k == N - 1 ? N - 2 : k;
    double pos = 0.0;
    for (size_t a = 0; a + 1 < A; ++a) {
      if (bin >= anchors[a].bin && bin <= anchors[a + 1].bin) {
        const double b0 = Bark(anchors[a].bin * kBinWidthHz);
        const double b1 = Bark(anchors[a + 1].bin * kBinWidthHz);
        const double u = (Bark(bin * kBinWidthHz) - b0) / (b1 - b0);
        pos = anchors[a].position + u * (anchors[a + 1].position - anchors[a].position);
        break;
      }
    }
    // Bin 0 is band 0 alone; an integer position p elsewhere is band p - 1 with upper weight 1.
    int lower = 0;
    double upperWeight = 0.0;
    if (bin > 0) {
      lower = static_cast<int>(std::ceil(pos - 1e-9)) - 1;
      upperWeight = pos - lower;
    }
    t.lower[k] = static_cast<int16_t>(lower);
    t.upper[k] = static_cast<int16_t>(lower + 1);
    t.upperWeight[k] = static_cast<float>(upperWeight);
    t.lowerWeight[k] = static_cast<float>(1.0 - upperWeight);
  }
  return t;
}

const Table<65> k8k =
    Build<65>(std::array<Anchor, 5>{{{0, 0.0}, {1, 0.8036}, {5, 3.9831}, {56, 22.0}, {63, 22.8837}}});
const Table<129> k16k =
    Build<129>(std::array<Anchor, 4>{{{0, 0.0}, {1, 0.6593}, {64, 18.8851}, {127, 22.9553}}});
const Table<257> k32k =
    Build<257>(std::array<Anchor, 4>{{{0, 0.0}, {1, 0.5777}, {128, 20.1523}, {255, 22.9864}}});

const KYZ_PYXO_BandTable kSets[3] = {
    {65, k8k.lower.data(), k8k.upper.data(), k8k.lowerWeight.data(), k8k.upperWeight.data()},
    {129, k16k.lower.data(), k16k.upper.data(), k16k.lowerWeight.data(), k16k.upperWeight.data()},
    {257, k32k.lower.data(), k32k.upper.data(), k32k.lowerWeight.data(), k32k.upperWeight.data()},
};

std::array<float, kNsExpintTableSize> BuildExpint() {
  std::array<float, kNsExpintTableSize> t{};
  for (int k = 1; k < kNsExpintTableSize; ++k) {
    const double e1 = -std::expint(-k / 100.0);  // E1(x) = -Ei(-x)
    t[k - 1] = static_cast<float>(std::exp(0.5 * e1));
  }
  t[kNsExpintTableSize - 1] = 1.0f;
  return t;
}

const std::array<float, kNsExpintTableSize> kExpint = BuildExpint();

}  // namespace

extern "C" {

const float* const KYZ_PYXO_EXP_EXPINT_TABLE = kExpint.data();

const KYZ_PYXO_BandTable* KYZ_PYXO_GetBandTable(int sampleRate) {
  if (sampleRate == 8000) return &kSets[0];
  if (sampleRate == 16000) return &kSets[1];
  return &kSets[2];
}

}  // extern "C"
