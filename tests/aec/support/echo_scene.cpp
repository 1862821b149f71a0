/*
 * Builds the far and near signals of an echo scene from two synthetic voices, a synthetic room and
 * pink noise. The far voice is convolved with the room by the Python script, then delayed and
 * mixed with the second voice and the noise, both scaled against the echo's level in the first
 * segment. Finished scenes are cached by rate and fixed delay for the life of the process; a
 * failed attempt is not cached, so a later call tries again.
 */
#include "aec/support/echo_scene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>

#include "aec/support/aec_test_support.h"
#include "support/speech.h"

namespace aec_test {

namespace {

constexpr double kSegmentASeconds = 10.0;
constexpr double kNearOnlySeconds = 3.0;
constexpr double kDoubleTalkSeconds = 4.0;
constexpr double kSegmentBSeconds = 10.0;
constexpr double kRoomMs = 60.0;
constexpr double kEchoGain = 0.5;  // echo RMS over far RMS
constexpr double kNoiseBelowDb = 30.0;

const char kFarText[] =
    "The birch canoe slid on the smooth planks. Glue the sheet to the dark blue background. "
    "It is easy to tell the depth of a well. These days a chicken leg is a rare dish. "
    "Rice is often served in round bowls. The juice of lemons makes fine punch. "
    "The box was thrown beside the parked truck. The hogs were fed chopped corn and garbage. "
    "Four hours of steady work faced us. A large size in stockings is hard to sell. "
    "The boy was there when the sun rose. A rod is used to catch pink salmon. "
    "The source of the huge river is the clear spring. Kick the ball straight and follow through. "
    "Help the woman get back to her feet. A pot of tea helps to pass the evening. "
    "Smoky fires lack flame and heat. The soft cushion broke the man's fall.";
const char kNearText[] =
    "Players call out where the enemy hides, and the team answers at once. "
    "Please bring the map, the torch and the rope before the sun goes down behind the hills. "
    "We meet again at the old bridge when the bell rings twice.";

// The end is clamped to the vector, and an empty range gives 0 instead of a division by zero.
double Rms(const std::vector<int16_t>& x, size_t begin, size_t end) {
  double s = 0;
  end = std::min(end, x.size());
  for (size_t i = begin; i < end; ++i) s += static_cast<double>(x[i]) * x[i];
  return end > begin ? std::sqrt(s / static_cast<double>(end - begin)) : 0.0;
}

// Speech samples [from, from + n) of `s` (zeros past its end).
std::vector<int16_t> Take(const std::vector<int16_t>& s, size_t from, size_t n) {
  std::vector<int16_t> out(n, 0);
  for (size_t i = 0; i < n && from + i < s.size(); ++i) out[i] = s[from + i];
  return out;
}

int16_t Sat(double v) { return static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::round(v)))); }

}  // namespace

// Adding 1 to both energies keeps the result finite for silence. Energies of 1e6 and 1e8 give
// about -20 dB. For the first lag samples of the signal b[0] is used, and b must reach to the
// segment's end less lag.
double EnergyRatioDb(const std::vector<int16_t>& a, const std::vector<int16_t>& b, Segment s, size_t lag) {
  double ea = 0, eb = 0;
  for (size_t i = s.begin; i < s.end && i < a.size(); ++i) {
    ea += static_cast<double>(a[i]) * a[i];
    const size_t j = i >= lag ? i - lag : 0;
    eb += static_cast<double>(b[j]) * b[j];
  }
  return 10.0 * std::log10((ea + 1.0) / (eb + 1.0));
}

bool MakeEchoScene(int rate, EchoScene* scene, int fixedDelayMs) {
  static std::map<std::pair<int, int>, EchoScene> cache;
  const auto key = std::make_pair(rate, fixedDelayMs);
  if (cache.count(key)) {
    *scene = cache[key];
    return true;
  }
  EchoScene sc;
  sc.rate = rate;
  if (fixedDelayMs > 0) sc.delayAMs = sc.delayBMs = fixedDelayMs;
  const auto& talker = kyz_test::SpokenText(kFarText, "en", rate);
  const auto& other = kyz_test::SpokenText(kNearText, "en+f3", rate);
  const auto at = [rate](double seconds) { return static_cast<size_t>(seconds * rate); };
  // The far voice needs 24 s and the near voice 7 s, which at 16000 Hz is 384000 and 112000
  // samples.
  if (talker.size() < at(kSegmentASeconds + kDoubleTalkSeconds + kSegmentBSeconds) ||
      other.size() < at(kNearOnlySeconds + kDoubleTalkSeconds)) {
    return false;
  }
  // At 16000 Hz the segments are [0, 160000), [160000, 208000), [208000, 272000) and [272000,
  // 432000), each starting where the one before ends.
  sc.farOnlyA = {0, at(kSegmentASeconds)};
  sc.nearOnly = {sc.farOnlyA.end, sc.farOnlyA.end + at(kNearOnlySeconds)};
  sc.doubleTalk = {sc.nearOnly.end, sc.nearOnly.end + at(kDoubleTalkSeconds)};
  sc.farOnlyB = {sc.doubleTalk.end, sc.doubleTalk.end + at(kSegmentBSeconds)};
  const size_t total = sc.farOnlyB.end;

  // The far end talks in A, the double talk and B; it is silent while the near end talks alone.
  sc.far.assign(total, 0);
  const auto farA = Take(talker, 0, at(kSegmentASeconds));
  // The talker resumes where segment A stopped. The 14 s copied from the start of the double talk
  // fill farOnlyB as well, because the two segments adjoin.
  const auto farRest = Take(talker, at(kSegmentASeconds), at(kDoubleTalkSeconds + kSegmentBSeconds));
  std::copy(farA.begin(), farA.end(), sc.far.begin());
  std::copy(farRest.begin(), farRest.end(), sc.far.begin() + static_cast<long>(sc.doubleTalk.begin));

  // The room: decaying noise over 60 ms (60 dB down at its end), scaled to the echo gain.
  const int taps = static_cast<int>(kRoomMs * rate / 1000.0);
  std::mt19937 rng(20240601);
  std::normal_distribution<double> d(0.0, 1.0);
  std::vector<double> h(taps);
  double energy = 0;
  for (int i = 0; i < taps; ++i) {
    h[i] = d(rng) * std::exp(-6.9 * i / taps);
    energy += h[i] * h[i];
  }
  // Brings the impulse response to an energy of 0.25, which halves the RMS of a spectrally flat
  // input; for speech the ratio is only near that.
  for (double& v : h) v *= kEchoGain / std::sqrt(energy);
  TempDir dir;
  std::vector<double> x(sc.far.begin(), sc.far.end());
  if (!WriteDoubles(dir.File("x"), x) || !WriteDoubles(dir.File("h"), h) ||
      !RunOracle("convolve", {dir.File("x"), dir.File("h"), dir.File("y")})) {
    return false;
  }
  const auto room = ReadDoubles(dir.File("y"));
  if (room.size() < total) return false;
  sc.echo.assign(total, 0);
  const size_t delayA = at(sc.delayAMs / 1000.0), delayB = at(sc.delayBMs / 1000.0);
  for (size_t i = 0; i < total; ++i) {
    // The longer delay steps back in the room signal: at 16000 Hz with 80 and 120 ms, the read
    // index goes from 270719 to 270080, so 640 samples are heard twice.
    const size_t delay = i >= sc.farOnlyB.begin ? delayB : delayA;
    if (i >= delay) sc.echo[i] = Sat(room[i - delay]);
  }

  const double echoRms = Rms(sc.echo, sc.farOnlyA.begin, sc.farOnlyA.end);
  sc.voice.assign(total, 0);
  const auto voice = Take(other, 0, at(kNearOnlySeconds + kDoubleTalkSeconds));
  const double voiceRms = Rms(voice, 0, voice.size());
  for (size_t i = 0; i < voice.size(); ++i)
    sc.voice[sc.nearOnly.begin + i] = Sat(voice[i] * echoRms / voiceRms);

  const auto noise = kyz_test::PinkNoise(total, rate);
  // At 30 dB below, the factor is about 0.032, so an echo RMS of 1000 gives noise near 32. The
  // floor of 1 avoids dividing by zero.
  const double noiseGain =
      echoRms * std::pow(10.0, -kNoiseBelowDb / 20.0) / std::max(1.0, Rms(noise, 0, total));
  sc.near.assign(total, 0);
  for (size_t i = 0; i < total; ++i) {
    // Summed as doubles and saturated once, so that echo, voice and noise cannot wrap around
    // between additions.
    sc.near[i] = Sat(static_cast<double>(sc.echo[i]) + sc.voice[i] + noiseGain * noise[i]);
  }
  cache[key] = sc;
  *scene = sc;
  return true;
}

}  // namespace aec_test
