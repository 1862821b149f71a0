/*
 * Makes test speech and noise by running espeak-ng and sox on files in a temporary folder, then
 * reading the raw samples back. SpokenSentence picks a fixed text and hands it to SpokenText,
 * which keeps its results in a process-wide cache; PinkNoise runs sox anew on each call. A tool
 * that fails records a test failure without stopping the test, so callers still get a result. Rms
 * and MixAtSnr are plain arithmetic on such samples.
 */
#include "support/speech.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace kyz_test {

namespace {

const char* const kSentences[kSentenceCount] = {
    "The birch canoe slid on the smooth planks.", "Glue the sheet to the dark blue background.",
    "It is easy to tell the depth of a well.",    "These days a chicken leg is a rare dish.",
    "Rice is often served in round bowls.",       "The juice of lemons makes fine punch.",
};

// The destructor deletes just these two file names, and rmdir removes only an empty folder, so a
// new temporary file has to be added there too.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/kyz_speech_XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (path.empty()) return;
    std::remove((path + "/speech.wav").c_str());
    std::remove((path + "/out.raw").c_str());
    rmdir(path.c_str());
  }
};

std::vector<int16_t> ReadRaw(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Low byte first, matching the -L in RawFormat. Going through uint8_t stops a negative char
    // from spreading its sign: 0x34 0x12 gives 4660, 0xFF 0xFF gives -1.
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

// sox applies these options to the file name that follows, so the result must stand directly
// before it.
std::string RawFormat(int rate) {
  return " -r " + std::to_string(rate) + " -c 1 -b 16 -e signed-integer -L -t raw ";
}

bool Run(const std::string& cmd) {
  if (std::system((cmd + " 2>/dev/null").c_str()) == 0) return true;
  ADD_FAILURE() << "could not run: " << cmd << " (scripts/install-deps installs espeak-ng and sox)";
  return false;
}

}  // namespace

const std::vector<int16_t>& SpokenSentence(int k, int rate) {
  // Static because a reference to it is returned; an index out of range yields it without a test
  // failure.
  static const std::vector<int16_t> none;
  if (k < 0 || k >= kSentenceCount) return none;
  return SpokenText(kSentences[k], "en", rate);
}

const std::vector<int16_t>& SpokenText(const std::string& text, const std::string& voice, int rate) {
  static std::map<std::tuple<std::string, std::string, int>, std::vector<int16_t>> cache;
  // Map entries do not move, so returned references stay valid as the cache grows. A failed run
  // leaves its entry empty, and the next call tries again.
  auto& samples = cache[{text, voice, rate}];
  if (!samples.empty()) return samples;
  TempDir dir;
  const std::string wav = dir.path + "/speech.wav", raw = dir.path + "/out.raw";
  // The text lands inside double quotes in a shell command, so it must hold no double quote,
  // dollar sign, backtick or backslash.
  if (Run("espeak-ng -v '" + voice + "' -s 150 -w " + wav + " \"" + text + "\"") &&
      Run("sox -D -R " + wav + RawFormat(rate) + raw)) {
    samples = ReadRaw(raw);
  }
  return samples;
}

std::vector<int16_t> PinkNoise(size_t n, int rate) {
  TempDir dir;
  const std::string raw = dir.path + "/out.raw";
  // The extra 0.1 s makes the resize below cut rather than pad: 16000 samples at 16000 Hz ask for
  // 1.1 s. If sox fails, the resize yields n zeros.
  const double seconds = static_cast<double>(n) / rate + 0.1;
  std::vector<int16_t> noise;
  if (Run("sox -R -n" + RawFormat(rate) + raw + " synth " + std::to_string(seconds) + " pinknoise")) {
    noise = ReadRaw(raw);
  }
  noise.resize(n);
  return noise;
}

double Rms(const std::vector<int16_t>& x, size_t begin, size_t end) {
  // Clamping lets the default end stand for the whole vector.
  end = std::min(end, x.size());
  if (begin >= end) return 0.0;
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

std::vector<int16_t> MixAtSnr(const std::vector<int16_t>& speech, double speechRms,
                              const std::vector<int16_t>& noise, double snrDb) {
  // Only the stretch of noise that will be mixed is measured. With speechRms 2000, noise RMS 1000
  // and 20 dB, the gain is 0.2 and the noise lands at 200.
  const double noiseRms = Rms(noise, 0, speech.size());
  const double gain = noiseRms > 0 ? speechRms * std::pow(10.0, -snrDb / 20.0) / noiseRms : 0.0;
  std::vector<int16_t> mixed(speech.size());
  for (size_t i = 0; i < speech.size(); ++i) {
    const double v = speech[i] + (i < noise.size() ? gain * noise[i] : 0.0);
    mixed[i] = static_cast<int16_t>(std::clamp(std::lrint(v), -32768L, 32767L));
  }
  return mixed;
}

}  // namespace kyz_test
