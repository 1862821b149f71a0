// The voice service's recogniser against festival's HTS voice, the voice file round trip through the
// library's SILK codec, and the word error rate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/testservice/voice/recognizer/festival_speech.h"
#include "tools/testservice/voice/recognizer/speech_recognizer.h"
#include "tools/testservice/voice/recognizer/voice_file_audio.h"
#include "tools/testservice/voice/recognizer/word_error_rate.h"

namespace nskyz {
namespace testservice {
namespace {

constexpr const char* kSentence = "The little girl found a silver coin under the old bridge.";

std::string TempFile(const char* stem) { return ::testing::TempDir() + stem + std::to_string(getpid()); }

const std::vector<int16_t>& SentencePcm() {
  static const std::vector<int16_t> pcm = [] {
    std::vector<int16_t> out;
    std::string error;
    EXPECT_TRUE(SynthesizeSpeech(kSentence, &out, &error)) << error;
    return out;
  }();
  return pcm;
}

SpeechRecognizer& Recognizer() {
  static std::unique_ptr<SpeechRecognizer> r = [] {
    std::string error;
    auto made = SpeechRecognizer::Create({}, &error);
    EXPECT_NE(made, nullptr) << error;
    return made;
  }();
  return *r;
}

double Rms(const std::vector<int16_t>& pcm, size_t from, size_t count) {
  double sum = 0.0;
  for (size_t i = from; i < from + count && i < pcm.size(); ++i) sum += double(pcm[i]) * pcm[i];
  return count ? std::sqrt(sum / count) : 0.0;
}

TEST(WordErrorRate, CountsWordEdits) {
  struct Case {
    const char* ref;
    const char* hyp;
    size_t errors;
    size_t words;
  } cases[] = {
      {"the cat sat", "the cat sat", 0, 3},
      {"The Cat, sat!", "the cat sat", 0, 3},     // case and punctuation do not count
      {"the cat sat", "the dog sat", 1, 3},       // substitution
      {"the cat sat", "the sat", 1, 3},           // deletion
      {"the cat sat", "the cat sat down", 1, 3},  // insertion
      {"the cat sat", "", 3, 3},
      {"", "", 0, 0},
      {"", "two words", 2, 0},
      {"don't stop", "dont stop", 1, 2},  // the apostrophe belongs to the word
      {"a b c d", "b c d a", 2, 4},       // a shift is one deletion and one insertion
  };
  for (const Case& c : cases) {
    const WordErrors e = CountWordErrors(c.ref, c.hyp);
    EXPECT_EQ(e.errors, c.errors) << c.ref << " | " << c.hyp;
    EXPECT_EQ(e.words, c.words) << c.ref << " | " << c.hyp;
  }
  EXPECT_DOUBLE_EQ(WordErrorRate("the cat sat on it", "the cat sit on"), 40.0);
  EXPECT_DOUBLE_EQ(WordErrorRate("", "x"), 100.0);
}

TEST(SpeechRecognizer, RecognisesFestivalSentence) {
  ASSERT_TRUE(SpeechSynthesisAvailable());
  const std::vector<int16_t>& pcm = SentencePcm();
  ASSERT_GT(pcm.size(), 16000u);  // more than a second of speech
  const std::string text = Recognizer().Recognize(pcm);
  const double wer = WordErrorRate(kSentence, text);
  std::printf("clean sentence: \"%s\" WER %.1f %%\n", text.c_str(), wer);
  EXPECT_LE(wer, 25.0) << text;
}

TEST(SpeechRecognizer, StreamsInPiecesWithPartialHypotheses) {
  const std::vector<int16_t>& pcm = SentencePcm();
  ASSERT_FALSE(pcm.empty());
  SpeechRecognizer& r = Recognizer();
  EXPECT_EQ(r.Partial(), "");
  EXPECT_FALSE(r.Feed(pcm.data(), 10));  // no utterance yet
  const std::string whole = r.Recognize(pcm);
  ASSERT_TRUE(r.StartUtterance());
  std::vector<std::string> partials;
  // Odd piece sizes: the decoder must not care where the pieces fall.
  for (size_t at = 0; at < pcm.size(); at += 777) {
    ASSERT_TRUE(r.Feed(pcm.data() + at, std::min<size_t>(777, pcm.size() - at)));
    if (at % (777 * 8) == 0) partials.push_back(r.Partial());
  }
  const std::string streamed = r.EndUtterance();
  EXPECT_FALSE(r.InUtterance());
  EXPECT_EQ(streamed, whole);
  // The hypothesis grows while the speech goes on, and some words show before the end.
  ASSERT_GE(partials.size(), 3u);
  EXPECT_EQ(partials.front(), "");
  EXPECT_NE(partials[partials.size() - 1], "");
  EXPECT_EQ(r.EndUtterance(), "");  // nothing runs any more
}

TEST(VoiceFile, RoundTripKeepsSpeechRecognisable) {
  const std::vector<int16_t>& pcm = SentencePcm();
  ASSERT_FALSE(pcm.empty());
  const std::string path = TempFile("round-trip.silk");
  std::string error;
  ASSERT_TRUE(EncodeVoiceFile(pcm, path, &error)) << error;

  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 9u);
  EXPECT_EQ(bytes.substr(0, 9), "#!SILK_V3");
  // Walk the records: each a 2-byte little-endian length and that many bytes, to the end exactly.
  size_t at = 9, records = 0;
  while (at + 2 <= bytes.size()) {
    const size_t len = uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8);
    ASSERT_GT(len, 0u);
    at += 2 + len;
    ++records;
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(records, (pcm.size() + 319) / 320);
  // Roughly the recorder's 15 kbit/s.
  const double kbps = (bytes.size() - 9 - 2 * records) * 8.0 / (records * 20.0);
  EXPECT_GT(kbps, 8.0);
  EXPECT_LT(kbps, 20.0);

  std::vector<int16_t> decoded;
  int rate = 0;
  ASSERT_TRUE(DecodeVoiceFile(path, &decoded, &rate, &error)) << error;
  EXPECT_EQ(rate, 16000);
  EXPECT_EQ(decoded.size(), records * 320);
  // Same loudness within 3 dB.
  const double ratio = Rms(decoded, 0, decoded.size()) / Rms(pcm, 0, pcm.size());
  EXPECT_GT(ratio, 0.7);
  EXPECT_LT(ratio, 1.41);

  std::string text;
  ASSERT_TRUE(RecognizeVoiceFile(Recognizer(), path, &text, &error)) << error;
  const double clean = WordErrorRate(kSentence, Recognizer().Recognize(pcm));
  const double coded = WordErrorRate(kSentence, text);
  std::printf("voice file: \"%s\" WER %.1f %% (clean %.1f %%)\n", text.c_str(), coded, clean);
  EXPECT_LE(coded, clean + 20.0);
  std::remove(path.c_str());
}

TEST(VoiceFile, RefusesWhatIsNotAVoiceFile) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"short magic", "#!SILK"},
      {"wrong magic", std::string("#!AMR\n") + std::string(40, '\x01')},
      {"magic only", "#!SILK_V3"},
      {"record cut short", std::string("#!SILK_V3") + "\x40\x00" + "abc"},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> pcm;
    int rate = 0;
    std::string error;
    EXPECT_FALSE(DecodeVoiceData(c.bytes, &pcm, &rate, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::string error, text;
  EXPECT_FALSE(RecognizeVoiceFile(Recognizer(), TempFile("missing.silk"), &text, &error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

TEST(FestivalSpeech, SpeakingRateChangesDuration) {
  std::vector<int16_t> slow, fast;
  std::string error;
  ASSERT_TRUE(SynthesizeSpeech("Good morning everyone.", &slow, &error, {0.6f})) << error;
  ASSERT_TRUE(SynthesizeSpeech("Good morning everyone.", &fast, &error, {1.5f})) << error;
  // 1.5 / 0.6 = 2.5 times as fast; allow for the fixed pauses at both ends.
  EXPECT_GT(double(slow.size()) / fast.size(), 1.8);
  // Text that could be read as a command stays text.
  std::vector<int16_t> odd;
  ASSERT_TRUE(SynthesizeSpeech("(quit) \"; rm -rf / $(reboot)", &odd, &error)) << error;
  EXPECT_FALSE(odd.empty());
  EXPECT_FALSE(SynthesizeSpeech("x", &odd, &error, {0.0f}));
}

TEST(Resample, KeepsToneAndLength) {
  // A 1 kHz tone at 32 kHz brought to 16 kHz keeps its level; 12 kHz (above 8 kHz) goes.
  std::vector<int16_t> tone(32000), high(32000);
  const double pi = std::acos(-1.0);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = int16_t(10000 * std::sin(2 * pi * 1000 * i / 32000.0));
    high[i] = int16_t(10000 * std::sin(2 * pi * 12000 * i / 32000.0));
  }
  const std::vector<int16_t> down = ResamplePcm(tone, 32000, 16000);
  EXPECT_EQ(down.size(), 16000u);
  EXPECT_NEAR(Rms(down, 1000, 14000), 10000 / std::sqrt(2.0), 150.0);
  EXPECT_LT(Rms(ResamplePcm(high, 32000, 16000), 1000, 14000), 300.0);
  EXPECT_EQ(ResamplePcm(tone, 16000, 16000), tone);
}

}  // namespace
}  // namespace testservice
}  // namespace nskyz
