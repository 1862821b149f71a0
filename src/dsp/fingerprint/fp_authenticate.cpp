/*
 * Matches two sound signals by comparing bit fingerprints and tracks the delay between them. Each
 * run feeds both blocks through their extractors, appends new fingerprints to two histories,
 * updates the activity ring, and scans the lags of the first history for the smallest bit distance
 * to the newest block of the second. The limits then decide detection, which writes matchDelay,
 * and confirmation, which may move storedDelay; the delay queries read these afterwards. Calcu and
 * Reset must both precede the first run: Calcu derives block, limits and maxLag, while Reset sets
 * the no-delay markers. The variants share one record, including its current block.
 */
#include "dsp/fingerprint/fp_authenticate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

enum class Variant { kFixed, kEcdelay, kEcdelayV1 };
enum class BlockKind { kShort, kQuiet, kLong };

constexpr int kBits = 32;
constexpr float kFixedGateDb = -45.0f;  // loudest frame needed for a detection
constexpr float kAdaptiveGateDb = -33.0f;
constexpr float kQuietFrameDb = -45.0f;
constexpr int32_t kQuietSaturated = 99999;
constexpr int32_t kQuietClearsLoud = 60;
constexpr int32_t kLoudMax = 10000;
constexpr int32_t kLoudClearsQuiet = 11;
constexpr int32_t kQuietBlockFrames = 51;
constexpr float kNoLevelDb = -90.0f;
constexpr int kRaisesNeeded = 5;
constexpr int kMaxLagLimit = kFpHistory - kFpActiveRing;  // keeps every history within its array
constexpr float kLowestBandHz = 300.0f;
constexpr int kBandEdges = kFpBands + 1;

int BlockLen(int32_t value) { return std::clamp<int>(value, 1, kFpActiveRing); }
int Bits(const FPAUTHENTICATE_memory* m) { return kBits - m->firstBand; }
// A shift by the full 32 bits would be undefined, hence the separate case. The low bits are kept:
// firstBand 4 gives b = 28 and the mask 0x0FFFFFFF, so the top four bits are not compared.
uint32_t Mask(const FPAUTHENTICATE_memory* m) {
  const int b = Bits(m);
  return b >= kBits ? 0xFFFFFFFFu : (1u << b) - 1u;
}

// floor((1 - sim) * b * B) in single precision.
int32_t Limit(float keep, int bits, int block) {
  // With matchSim 0.65, 32 bits and a block of 30 this is 0.35 * 960 = 336. Run tests with a
  // strict less-than, so at most 335 differing bits pass. The clamp keeps the cast to int32_t in
  // range for extreme settings.
  const float t = keep * static_cast<float>(bits) * static_cast<float>(block);
  return static_cast<int32_t>(std::clamp(t, -1.0e9f, 1.0e9f));
}

// A difference of distances as a fraction of the compared bits, rounded to single precision.
double Gap(int64_t larger, int64_t smaller, int bits, int block) {
  // For 32 bits and a block of 30, 12 bits make 0.0125 and 13 bits 0.0135, so a threshold of 0.013
  // asks for 13 bits.
  return static_cast<float>(static_cast<double>(larger - smaller) / (static_cast<double>(bits) * block));
}

float FramesToMs(const FPAUTHENTICATE_memory* m, int32_t frames) {
  // kFpNoDelay goes through this conversion like a frame count and stays negative, which is how
  // the realtime query recognises that no delay is stored.
  const int rate = kyz_dsp::AhrafsFingerprintRate(&m->extract2);
  if (rate <= 0) return static_cast<float>(kFpNoDelay);
  return static_cast<float>(frames) * static_cast<float>(m->extract1.framer.hop) * 1000.0f /
         static_cast<float>(rate);
}

int Capacity2(const FPAUTHENTICATE_memory* m, Variant v) {
  switch (v) {
    case Variant::kFixed:
      return BlockLen(m->block);
    case Variant::kEcdelay:
      return BlockLen(m->longBlock);
    default:
      // Room for every block the variant may choose: a calibrated long block can fall below the
      // short and quiet ones.
      return std::max({BlockLen(m->longBlock), BlockLen(m->shortBlock), BlockLen(m->quietBlock)});
  }
}

int Capacity1(const FPAUTHENTICATE_memory* m, Variant v) {
  return std::clamp<int>(m->maxLag, 0, kMaxLagLimit) + Capacity2(m, v);
}

void Append(uint32_t* hist, int32_t* count, int capacity, uint32_t value) {
  int c = std::clamp<int>(*count, 0, kFpHistory);
  if (c < kFpHistory) hist[c++] = value;
  if (c > capacity) {
    // The newest entries slide to the front, which keeps the history oldest first. drop exceeds 1
    // when the capacity has shrunk since the previous append.
    const int drop = c - capacity;
    std::memmove(hist, hist + drop, sizeof(uint32_t) * capacity);
    c = capacity;
  }
  *count = c;
}

void ClearRing(FPAUTHENTICATE_memory* m) {
  std::memset(m->activeRing, 0, sizeof m->activeRing);
  m->activeIdx = 0;
  m->activeCount = 0;
}

void SetBlock(FPAUTHENTICATE_memory* m, int length) {
  // Flags laid out for another ring length would break the running count, so a new length starts
  // from an empty ring. Activity must then build up again: with a block of 30 and minActive 0.45,
  // a detection needs 14 active frames (14/30 = 0.467, 13/30 = 0.433).
  if (length != m->ringLen) ClearRing(m);
  m->block = m->ringLen = length;
  m->invBlock = 1.0f / static_cast<float>(length);
}

void PushActivity(FPAUTHENTICATE_memory* m, bool active) {
  const int len = BlockLen(m->ringLen);
  int idx = m->activeIdx >= 0 && m->activeIdx < len ? m->activeIdx : 0;
  // activeCount equals the number of set flags in the first ringLen slots. The new flag overwrites
  // the oldest one, so adding their difference keeps the count right without summing the ring
  // again.
  m->activeCount += static_cast<int32_t>(active) - m->activeRing[idx];
  m->activeRing[idx] = active;
  m->activeIdx = idx + 1 == len ? 0 : idx + 1;
}

// The two counters clear each other with a delay: the 61st quiet frame clears loudFrames, and the
// eleventh loud frame after that clears quietFrames. Up to ten loud frames, in a row or not,
// therefore leave a long silence standing, while from the eleventh on each loud frame restarts the
// silence count.
void CountQuiet(FPAUTHENTICATE_memory* m, float level) {
  if (level <= kQuietFrameDb) {
    // The count stops at 100000, so endless silence cannot overflow it.
    if (m->quietFrames > kQuietSaturated) {
      m->loudFrames = 0;
      return;
    }
    if (m->quietFrames >= kQuietClearsLoud) m->loudFrames = 0;
    ++m->quietFrames;
    return;
  }
  if (m->loudFrames < kLoudMax) ++m->loudFrames;
  if (m->loudFrames >= kLoudClearsQuiet) m->quietFrames = 0;
}

BlockKind ChooseKind(const FPAUTHENTICATE_memory* m) {
  // A missing stored delay outranks silence. haveStored is set after the block is chosen, so the
  // first confirmation changes the block on the next run.
  if (!m->haveStored) return BlockKind::kShort;
  if (m->quietFrames >= kQuietBlockFrames) return BlockKind::kQuiet;
  return BlockKind::kLong;
}

int KindLength(const FPAUTHENTICATE_memory* m, BlockKind kind) {
  switch (kind) {
    case BlockKind::kShort:
      return BlockLen(m->shortBlock);
    case BlockKind::kQuiet:
      return BlockLen(m->quietBlock);
    default:
      return BlockLen(m->longBlock);
  }
}

void DeriveLimits(FPAUTHENTICATE_memory* m, Variant v, BlockKind kind) {
  // The limits scale with m->block, so the block must be set first. kEcdelay has built-in
  // fractions for the short and quiet kinds and ignores confirmSimFirst and confirmSimQuiet; a
  // short block of 20 with 32 bits gives 0.335 * 640, cut to 214.
  const int b = Bits(m), B = m->block;
  m->matchLimit = Limit(1.0f - m->matchSim, b, B);
  if (v == Variant::kEcdelay) {
    switch (kind) {
      case BlockKind::kShort:
        m->confirmSimNow = 0.665f;
        m->confirmLimit = Limit(0.335f, b, B);
        return;
      case BlockKind::kQuiet:
        m->confirmSimNow = 0.67f;
        m->confirmLimit = Limit(0.33f, b, B);
        return;
      default:
        m->confirmSimNow = m->confirmSim;
        m->confirmLimit = Limit(1.0f - m->confirmSim, b, B);
        return;
    }
  }
  switch (kind) {
    case BlockKind::kShort:
      m->confirmSimNow = m->confirmSimFirst;
      break;
    case BlockKind::kQuiet:
      // Held 0.01 or more below confirmSim, unless the floor of 0.58 lifts it: 0.67 with a
      // confirmSim of 0.6 becomes 0.59.
      m->confirmSimNow = std::max(std::min(m->confirmSimQuiet, m->confirmSim - 0.01f), 0.58f);
      break;
    default:
      m->confirmSimNow = m->confirmSim;
      break;
  }
  m->confirmLimit = Limit(1.0f - m->confirmSimNow, b, B);
}

// Picks the block of an adaptive variant; re-derives the limits when it changes (or on request).
void AdaptBlock(FPAUTHENTICATE_memory* m, Variant v) {
  const BlockKind kind = ChooseKind(m);
  const int length = KindLength(m, kind);
  // Lengths are compared, not kinds: where two kinds share a length, moving between them keeps the
  // limits in force unless a request asks for new ones.
  bool derive = length != m->block;
  if (v == Variant::kEcdelayV1) {
    // A request is consumed by the kind it belongs to; one for the other kind stays pending until
    // that kind is chosen. The quiet kind has none.
    int32_t* request = kind == BlockKind::kShort  ? &m->reblockFirst
                       : kind == BlockKind::kLong ? &m->reblockLong
                                                  : nullptr;
    if (request && *request) {
      derive = true;
      *request = 0;
    }
  }
  if (length != m->block) SetBlock(m, length);
  if (derive) DeriveLimits(m, v, kind);
}

// The lags of one search: lag j compares first[j .. j+B) with second[0 .. B).
struct Search {
  const uint32_t* first;
  const uint32_t* second;
  int lags;  // j = 0 .. lags-1
  int base;  // delay of lag j = base - j
};

struct Result {
  int32_t best = INT32_MAX, second = INT32_MAX;
  int bestIdx = -1, secondIdx = -1;
};

// Branch-free bit-parallel count: no library call on targets without a count instruction, and the
// search loop vectorises.
inline uint32_t PopCount(uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  // The product sums the four byte counts into the top byte; the total is at most 32, so it fits.
  return (x * 0x01010101u) >> 24;
}

int32_t Distance(const Search& s, int j, int block, uint32_t mask) {
  uint32_t d = 0;
  for (int k = 0; k < block; ++k) d += PopCount(mask & (s.first[j + k] ^ s.second[k]));
  return static_cast<int32_t>(d);
}

// Keeps the two smallest distances. Equal minima leave best at the first lag, which is the largest
// delay, and move second to the last of them: distances 5, 3, 3, 3 give bestIdx 1 and secondIdx 3.
// With a single lag secondIdx stays -1, which the store rules test before they use second.
Result Scan(const Search& s, int block, uint32_t mask) {
  Result r;
  for (int j = 0; j < s.lags; ++j) {
    const int32_t d = Distance(s, j, block, mask);
    if (d < r.best) {
      r.second = r.best;
      r.secondIdx = r.bestIdx;
      r.best = d;
      r.bestIdx = j;
    } else if (d < r.second || d == r.best) {
      r.second = d;
      r.secondIdx = j;
    }
  }
  return r;
}

// The search of a variant; false while the histories are too short.
bool Prepare(const FPAUTHENTICATE_memory* m, Variant v, Search* s) {
  const int B = m->block;
  const int c1 = m->count1, c2 = m->count2;
  switch (v) {
    case Variant::kFixed: {
      // hist1 is trimmed to lag + B entries, so equality means it is full. Lag 0 is then the
      // oldest block with delay maxLag, and the last lag is the newest block with delay 0.
      const int lag = std::clamp<int>(m->maxLag, 0, kMaxLagLimit);
      if (c1 != lag + B || c2 < B) return false;
      *s = {m->hist1, m->hist2, lag + 1, lag};
      return true;
    }
    case Variant::kEcdelay: {
      // hist2 is trimmed to window entries here, so once it is full its newest B start at window -
      // B; a larger B would make that offset negative. hist1 keeps maxLag + window entries, so a
      // shorter block searches past maxLag: 20 against a window of 30 reaches maxLag + 10.
      const int window = BlockLen(m->longBlock);
      if (c1 < B + 2 || B > window) return false;
      *s = {m->hist1, m->hist2 + (window - B), c1 - B + 1, c1 - B};
      return true;
    }
    default: {
      if (c1 < B + 2 || c2 < B) return false;
      const int lag = std::clamp<int>(m->maxLag, 0, kMaxLagLimit);
      // Skips the oldest entries so that no delay exceeds maxLag. With c1 = 130, B = 20 and maxLag
      // = 100, o is 10, and the 101 lags cover delays 100 to 0.
      const int o = std::max(0, c1 - B - lag);
      *s = {m->hist1 + o, m->hist2 + (c2 - B), std::min(c1 - B, lag) + 1, c1 - B - o};
      return true;
    }
  }
}

bool ShouldStoreFixed(const FPAUTHENTICATE_memory* m, const Search& s, const Result& r) {
  if (r.secondIdx < 0) return true;
  // Neighbouring lags often score almost alike. A near-tie may lower the stored delay but not
  // raise it, which stops the delay from creeping upwards.
  const bool adjacent = std::abs(r.secondIdx - r.bestIdx) <= 1;
  const bool later = s.base - r.bestIdx > m->storedDelay;
  return !(adjacent && later && Gap(r.second, r.best, Bits(m), m->block) <= 0.013);
}

bool ShouldStoreAdaptive(const FPAUTHENTICATE_memory* m, const Search& s, const Result& r) {
  if (r.secondIdx < 0) return true;
  const int b = Bits(m), B = m->block;
  const int d = s.base - r.bestIdx, d2 = s.base - r.secondIdx, S = m->storedDelay;
  const double gap = Gap(r.second, r.best, b, B);
  if (std::abs(d - d2) <= 1) {
    // The stored delay is the runner-up one frame away, so leaving it takes a clear win, clearer
    // for a rise than for a fall. On 960 compared bits that is 53 bits up and 44 bits down.
    if (S == d2) return gap > (d > d2 ? 0.055 : 0.045);
    return d <= S || gap > 0.013;
  }
  if (S == d2) return gap > 0.02;
  const int at = s.base - S;
  // Measures how well the stored delay still fits. If it still passes the confirmation limit, the
  // new delay must beat it by a wider margin. A stored delay outside the searched lags gets D =
  // best, hence a gap of 0, and is kept.
  const int32_t D = at >= 0 && at < s.lags ? Distance(s, at, B, Mask(m)) : r.best;
  return Gap(D, r.best, b, B) > (D < m->confirmLimit ? 0.025 : 0.009);
}

int Run(FPAUTHENTICATE_memory* m, Variant v, const int16_t* first, int firstLen, const int16_t* second,
        int secondLen) {
  if (!kyz_dsp::FpAccepts(m, firstLen, secondLen)) return 0;

  uint32_t fp1[kFpMaxFramesPerBlock], fp2[kFpMaxFramesPerBlock];
  float level1[kFpMaxFramesPerBlock], level2[kFpMaxFramesPerBlock];
  int fps1 = 0, levels1 = 0, fps2 = 0, levels2 = 0;
  KYZ_AHRAFSExtractionRun_API(&m->extract1, first, firstLen, fp1, &fps1, level1, &levels1);
  KYZ_AHRAFSExtractionRun_API(&m->extract2, second, secondLen, fp2, &fps2, level2, &levels2);

  // Histories advance only once the second signal's extractor is past its warm-up.
  const bool warm = fps2 == levels2;
  const int cap1 = Capacity1(m, v), cap2 = Capacity2(m, v);
  float highest = kNoLevelDb;
  for (int i = 0; i < levels2; ++i) {
    if (warm) {
      if (i < fps1) Append(m->hist1, &m->count1, cap1, fp1[i]);
      Append(m->hist2, &m->count2, cap2, fp2[i]);
    }
    PushActivity(m, level2[i] > m->activeDb);
    highest = std::max(highest, level2[i]);
    if (v != Variant::kFixed) CountQuiet(m, level2[i]);
  }
  float fraction = 0.0f;
  // Taken before AdaptBlock, which may empty the ring and change invBlock. A call without new
  // frames leaves the local fraction at 0 and activeFraction at its previous value.
  if (levels2 > 0) fraction = m->activeFraction = static_cast<float>(m->activeCount) * m->invBlock;
  // Cleared ahead of the early return, so a run without a search does not leave an old
  // confirmation for the realtime query to count.
  m->confirmed = 0;
  if (v != Variant::kFixed) AdaptBlock(m, v);

  Search s;
  if (!Prepare(m, v, &s)) return 0;
  const int B = m->block;
  // Prepare gives at least one lag, so bestIdx is a valid index from here on.
  const Result r = Scan(s, B, Mask(m));
  m->minDist = r.best;
  const int32_t delay = s.base - r.bestIdx;

  int detected = 0;
  const float gate = v == Variant::kFixed ? kFixedGateDb : kAdaptiveGateDb;
  // Detection and confirmation are separate tests and neither implies the other. In the fixed
  // variant with the ecdelay preset, 350 differing bits of 960 miss the match limit of 336 but can
  // still confirm, so storedDelay may move in a call that returns 0.
  if (highest > gate && r.best < m->matchLimit && fraction > m->minActive) {
    m->matchDelay = delay;
    detected = 1;
  }
  if (r.best < m->confirmLimit && highest > m->confirmDb && fraction > 0.9f * m->minActive) {
    m->confirmed = 1;
    if (!m->haveStored) {
      m->haveStored = 1;
      m->storedDelay = delay;
    } else if (v == Variant::kFixed ? ShouldStoreFixed(m, s, r) : ShouldStoreAdaptive(m, s, r)) {
      m->storedDelay = delay;
    }
  }
  return detected;
}

// The settings functions fill this by position, so reordering fields silently changes the presets.
struct Preset {
  int32_t shortBlock, quietBlock, longBlock;
  float matchSim, confirmSim, confirmSimFirst, confirmSimQuiet;
  int32_t maxDelayMs;
};

FPAUTHENTICATE_memory* WritePreset(FPAUTHENTICATE_memory* m, const Preset& p) {
  m->shortBlock = p.shortBlock;
  m->quietBlock = p.quietBlock;
  m->lowBandHz = 0.0f;
  m->fpMode = KYZ_AHRAFS_MODE_SPEECH;
  m->longBlock = p.longBlock;
  m->matchSim = p.matchSim;
  m->confirmSim = p.confirmSim;
  m->confirmSimFirst = p.confirmSimFirst;
  m->confirmSimQuiet = p.confirmSimQuiet;
  m->activeDb = -36.0f;
  m->confirmDb = -75.0f;
  m->minActive = 0.45f;
  m->maxDelayMs = p.maxDelayMs;
  m->jumpMs = 5000;
  return m;
}

// Leading band edges at or below lowBandHz, at most 31 so that one bit is still compared.
int32_t FirstBand(float lowBandHz, float topHz) {
  if (lowBandHz < kLowestBandHz || topHz <= 0.0f) return 0;
  int32_t count = 0;
  for (int k = 0; k < kBandEdges; ++k) {
    // The edges are spaced geometrically from 300 Hz to topHz. Edge 0 is 300 itself, so a
    // lowBandHz of 300 already drops one band when topHz is higher.
    const double edge = kLowestBandHz * std::pow(static_cast<double>(topHz) / kLowestBandHz, k / 33.0);
    if (edge <= lowBandHz) ++count;
  }
  return std::min(count, kBits - 1);
}

bool ConfigureExtractor(KYZ_AHRAFS_memory* a, int mode, int rate) {
  a->mode = mode;
  a->levelOn = 1;
  a->inRate = rate;
  return KYZ_AHRAFSCalcu_API(a) == 0;
}

}  // namespace

namespace kyz_dsp {

bool FpAccepts(const FPAUTHENTICATE_memory* m, int firstLen, int secondLen) {
  const int most1 = AhrafsMaxFrames(&m->extract1, firstLen);
  const int most2 = AhrafsMaxFrames(&m->extract2, secondLen);
  return most1 >= 0 && most2 >= 0 && most1 <= kFpFramesPerCall && most2 <= kFpFramesPerCall;
}

}  // namespace kyz_dsp

extern "C" {

void FPAUTHENTICATEReset_API(FPAUTHENTICATE_memory* m) {
  ClearRing(m);
  KYZ_AHRAFSReset_API(&m->extract1);
  KYZ_AHRAFSReset_API(&m->extract2);
  std::memset(m->hist1, 0, sizeof m->hist1);
  std::memset(m->hist2, 0, sizeof m->hist2);
  m->count1 = m->count2 = 0;
  m->delayMsNow = static_cast<float>(kFpNoDelay);
  m->raiseCount = 0;
  m->matchDelay = kFpNoDelay;
  // Sends an adaptive variant back to its short block on the next run; the block and limits in the
  // record stay until then.
  m->haveStored = 0;
  m->storedDelay = kFpNoDelay;
  m->confirmed = 0;
  m->minDist = kFpMaxDistance;
  m->activeFraction = -1.0f;
  m->quietFrames = m->loudFrames = 0;
  m->reblockFirst = m->reblockLong = 0;
}

FPAUTHENTICATE_memory* FPAUTHENTICATEecdelaySettings_API(FPAUTHENTICATE_memory* m) {
  return WritePreset(m, {20, 25, 30, 0.65f, 0.6f, 0.6f, 0.67f, 780});
}

FPAUTHENTICATE_memory* FPAUTHENTICATEecdelayhowlingSettings_API(FPAUTHENTICATE_memory* m) {
  return WritePreset(m, {6, 15, 26, 0.6f, 0.62f, 0.62f, 0.62f, 1800});
}

FPAUTHENTICATE_memory* FPAUTHENTICATEechodetectSettings_API(FPAUTHENTICATE_memory* m) {
  return WritePreset(m, {10, 10, 10, 0.65f, 0.68f, 0.67f, 0.67f, 1000});
}

int FPAUTHENTICATECalcu_API(FPAUTHENTICATE_memory* m) {
  // Both rates are checked before the first write, so a refusal cannot leave one extractor
  // reconfigured.
  if (!kyz_dsp::AhrafsAccepts(m->fpMode, m->rate1) || !kyz_dsp::AhrafsAccepts(m->fpMode, m->rate2)) {
    return kFpRefused;
  }
  ConfigureExtractor(&m->extract1, m->fpMode, m->rate1);
  ConfigureExtractor(&m->extract2, m->fpMode, m->rate2);
  m->count1 = m->count2 = 0;
  SetBlock(m, BlockLen(m->longBlock));
  // Needs topHz from the configured extractor, and must come before the limits because Bits
  // depends on firstBand.
  m->firstBand = FirstBand(m->lowBandHz, m->extract1.topHz);
  m->confirmSimNow = m->confirmSim;
  m->matchLimit = Limit(1.0f - m->matchSim, Bits(m), m->block);
  m->confirmLimit = Limit(1.0f - m->confirmSimNow, Bits(m), m->block);
  // Frames of delay, rounded down: with a hop of 64 and a rate of, say, 8000, 780 ms is 97.5
  // frames and maxLag becomes 97. Clamping happens in double, before the cast.
  const double lag = static_cast<double>(m->maxDelayMs) * kyz_dsp::AhrafsFingerprintRate(&m->extract2) /
                     1000.0 / m->extract1.framer.hop;
  m->maxLag = static_cast<int32_t>(std::clamp(std::floor(lag), 0.0, static_cast<double>(kMaxLagLimit)));
  return 0;
}

int FPAUTHENTICATERun_API(FPAUTHENTICATE_memory* m, const int16_t* first, int firstLen, const int16_t* second,
                          int secondLen) {
  return Run(m, Variant::kFixed, first, firstLen, second, secondLen);
}

int FPAUTHENTICATERun_API_ecdelay(FPAUTHENTICATE_memory* m, const int16_t* first, int firstLen,
                                  const int16_t* second, int secondLen) {
  return Run(m, Variant::kEcdelay, first, firstLen, second, secondLen);
}

int FPAUTHENTICATERun_API_ecdelay_v1(FPAUTHENTICATE_memory* m, const int16_t* first, int firstLen,
                                     const int16_t* second, int secondLen) {
  return Run(m, Variant::kEcdelayV1, first, firstLen, second, secondLen);
}

float FPAUTHENTICATE_delay_API(const FPAUTHENTICATE_memory* m) { return FramesToMs(m, m->matchDelay); }

// Call this once per run: each call during a large rise counts the latest confirmation again. With
// jumpMs 5000, a move from 200 to 5300 ms keeps returning 200 until the fifth confirmed call.
// Unconfirmed calls neither count nor reset raiseCount; an accepted value resets it. The first
// stored delay passes at once because delayMsNow is still negative.
float FPAUTHENTICATE_delayRealtime_API(FPAUTHENTICATE_memory* m) {
  const float v = FramesToMs(m, m->storedDelay);
  if (v < 0.0f) return m->delayMsNow;
  const float now = m->delayMsNow;
  if (v >= now && now >= 0.0f && v - now >= static_cast<float>(m->jumpMs)) {
    if (m->confirmed) ++m->raiseCount;
    if (m->raiseCount < kRaisesNeeded) return now;
  }
  m->delayMsNow = v;
  m->raiseCount = 0;
  return v;
}

double FPAUTHENTICATE_samerate_API(const FPAUTHENTICATE_memory* m) {
  // Before the first search minDist is kFpMaxDistance, so the result is 0 for 32 bits and a block
  // of 256 and negative for shorter blocks, such as -7.53 for a block of 30.
  return 1.0 - static_cast<double>(m->minDist) / (static_cast<double>(Bits(m)) * BlockLen(m->block));
}

}  // extern "C"
