/*
 * Checks the gain that is applied in place to 16-bit PCM and the peak level read from such a
 * buffer. The helpers turn sample lists into the byte buffers the functions take and back again.
 * The factor is tested first by itself, then through its effect on samples.
 */
#include "voicemsgaudio/ptt_audio_gain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bytes are in the host's order, since the samples are copied as they lie in memory.
std::vector<uint8_t> Pcm(std::initializer_list<int16_t> samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.begin(), bytes.size());
  return bytes;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

TEST(PttGainTest, TableRowsAndTheFactorAboveOneHundredFifty) {
  struct Row {
    int gain;
    double table;
    double applied;
  };
  // Up to 150 the applied factor equals the table's; above, it is half the table value plus one:
  // 200 gives 3.981072 / 2 + 1 = 2.990536.
  const Row rows[] = {
      {0, 0, 0},   {1, 0.032734, 0.032734},   {50, 0.177828, 0.177828},   {80, 0.501187, 0.501187},
      {100, 1, 1}, {150, 1.995262, 1.995262}, {151, 2.023019, 2.0115095}, {200, 3.981072, 2.990536},
  };
  for (const Row& r : rows) {
    EXPECT_DOUBLE_EQ(r.table, KYZ_PTT_gainTableFactor(r.gain)) << r.gain;
    EXPECT_NEAR(r.applied, KYZ_PTT_gainFactor(r.gain), 1e-9) << r.gain;
  }
  EXPECT_NEAR(2.990536, KYZ_PTT_gainFactor(250), 1e-9);
  EXPECT_EQ(0, KYZ_PTT_gainFactor(-5));
}

TEST(PttGainTest, AppliesTruncatesAndClips) {
  struct Case {
    const char* name;
    int gain;
    std::vector<uint8_t> in;
    std::vector<int16_t> out;
  };
  // At 80, 3 * 0.501187 = 1.5 becomes 1, where rounding would give 2. At 250, 20000 * 2.99 exceeds
  // the 16-bit range and is clipped.
  const Case cases[] = {
      {"100 leaves everything", 100, Pcm({-32768, 32767, 1000}), {-32768, 32767, 1000}},
      {"0 silences", 0, Pcm({-32768, 32767, 1000}), {0, 0, 0}},
      {"-5 acts as 0", -5, Pcm({1234, -1}), {0, 0}},
      {"80 truncates toward zero", 80, Pcm({1000, -1000, 3}), {501, -501, 1}},
      {"150", 150, Pcm({1000, -1000}), {1995, -1995}},
      {"250 acts as 200 and clips", 250, Pcm({20000, -20000, 1000}), {32767, -32768, 2990}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pcm = c.in;
    KYZ_PTT_applyGain(pcm.data(), pcm.size(), c.gain, 16000, 1);
    EXPECT_EQ(c.out, Samples(pcm)) << c.name;
    std::vector<uint8_t> other = c.in;
    KYZ_PTT_applyGain(other.data(), other.size(), c.gain, 44100, 2);
    EXPECT_EQ(pcm, other) << c.name << ": rate and channels change nothing";
  }
  // A lone trailing byte is no sample; a single byte is no buffer.
  std::vector<uint8_t> odd = Pcm({1000});
  odd.push_back(0x7F);
  KYZ_PTT_applyGain(odd.data(), odd.size(), 0, 16000, 1);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0x7F}), odd);
  uint8_t one = 0x55;
  KYZ_PTT_applyGain(&one, 1, 0, 16000, 1);
  EXPECT_EQ(0x55, one);
  // Passes if the call returns without touching memory.
  KYZ_PTT_applyGain(nullptr, 8, 0, 16000, 1);
}

TEST(PttLevelTest, PeakOfTheWholeSamples) {
  const std::vector<uint8_t> a = Pcm({100, -2000, 1500});
  EXPECT_EQ(2000, KYZ_PTT_calcLevel(a.data(), a.size()));
  const std::vector<uint8_t> min = Pcm({5, -32768});
  // The magnitude of -32768 does not fit in int16_t, so the level needs a wider type.
  EXPECT_EQ(32768, KYZ_PTT_calcLevel(min.data(), min.size()));
  EXPECT_EQ(0, KYZ_PTT_calcLevel(min.data(), 1));
  EXPECT_EQ(5, KYZ_PTT_calcLevel(min.data(), 3)) << "the trailing byte is no sample";
  EXPECT_EQ(0, KYZ_PTT_calcLevel(nullptr, 4));
}

}  // namespace
