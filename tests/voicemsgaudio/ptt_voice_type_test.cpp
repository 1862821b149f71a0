/*
 * Tests how a voice type is turned into the settings of a voice changer plug-in and how samples
 * then run through it. A fake plug-in, registered by the tests that need one, records its calls in
 * a global. The fixture clears that record before each test and afterwards unregisters the plug-in
 * and returns to type 0, because the voice type state outlives a test.
 */
#include "voicemsgaudio/ptt_voice_type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engineos/load_lib.h"
#include "kyz/kyz_types.h"
#include "support/log_file_capture.h"
#include "voicemsgaudio/voice_changer_plugin.h"

namespace {

// A pass-through voice changer that negates its block, so each run shows where it wrote, and
// records how it was configured.
struct FakeChanger {
  int created = 0;
  int resets = 0;
  std::vector<int32_t> calcu;             // rate, channels, kind, environment of the last configuration
  std::vector<std::pair<int, int>> runs;  // (offset in the input, samples)
  // Must point at the input array before a run, since FakeRun subtracts it from the block's
  // pointer to get the offset.
  const int16_t* base = nullptr;
};
// Global because the plug-in's entry points are plain functions that carry no test object.
FakeChanger g_fake;
int g_instance;

int FakeCreate(void** handle) {
  ++g_fake.created;
  *handle = &g_instance;
  return 0;
}
int FakeReset(void*) { return ++g_fake.resets, 0; }
int FakeCalcu(void*, int32_t rate, int32_t channels, int32_t kind, int32_t env) {
  g_fake.calcu = {rate, channels, kind, env};
  return 0;
}
int FakeRun(void*, const int16_t* in, int32_t n, int16_t* out, int32_t* count) {
  g_fake.runs.emplace_back(static_cast<int>(in - g_fake.base), n);
  // The tests feed nonzero samples, so a negated one always differs from one passed through.
  for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(-in[i]);
  *count = n;
  return 0;
}

const PX::PluginSymbol kSymbols[] = {
    {kVoiceChangerCreateSymbol, reinterpret_cast<void*>(&FakeCreate)},
    {kVoiceChangerResetSymbol, reinterpret_cast<void*>(&FakeReset)},
    {kVoiceChangerCalcuSymbol, reinterpret_cast<void*>(&FakeCalcu)},
    {kVoiceChangerRunSymbol, reinterpret_cast<void*>(&FakeRun)},
};
const PX::PluginClass kPlugin = {kVoiceChangerLibraryName, kSymbols, 4};
// A count of 3 cuts off the last symbol, the run entry point, so the order of kSymbols matters
// here.
const PX::PluginClass kIncomplete = {kVoiceChangerLibraryName, kSymbols, 3};

class VoiceTypeTest : public ::testing::Test {
 protected:
  VoiceTypeTest() : m_capture("voice_type") { g_fake = FakeChanger(); }
  ~VoiceTypeTest() override {
    // Both classes are removed whichever one the test registered; type 0 can still be set
    // afterwards, as it needs no plug-in.
    PX::UnregisterPluginClass(&kPlugin);
    PX::UnregisterPluginClass(&kIncomplete);
    setVoiceType(0, 16000, 1);
  }
  kyz_test::LogFileCapture m_capture;
};

TEST_F(VoiceTypeTest, EachVoiceTypeConfiguresItsKindAndEnvironment) {
  struct Row {
    int type;
    int32_t kind;
    int32_t environment;
  };
  // Types outside the known range, here 13 and -1, get -1 for both values just as type 0 does, yet
  // are accepted and stored as the current type.
  const Row rows[] = {
      {0, -1, -1}, {1, 4, -1},  {2, 5, -1},         {3, -1, 2},   {4, 13, -1},
      {5, -1, 9},  {6, -1, 5},  {7, 536936433, 50}, {8, 13, 1},   {9, 10, 20},
      {10, 10, 4}, {11, 6, -1}, {12, 15, -1},       {13, -1, -1}, {-1, -1, -1},
  };
  ASSERT_EQ(0, PX::RegisterPluginClass(&kPlugin));
  for (const Row& r : rows) {
    // Called alone first, to show that it already sets kind and environment before setVoiceType
    // passes them to the changer.
    CaluVoiceType(r.type);
    EXPECT_EQ(r.kind, KYZ_PTT_voiceTypeState()._voicekind) << r.type;
    EXPECT_EQ(r.environment, KYZ_PTT_voiceTypeState()._environment) << r.type;
    ASSERT_EQ(0, setVoiceType(r.type, 16000, 1)) << r.type;
    EXPECT_EQ(r.type, KYZ_PTT_voiceTypeState()._voiceType);
    EXPECT_EQ((std::vector<int32_t>{16000, 1, r.kind, r.environment}), g_fake.calcu) << r.type;
  }
  EXPECT_EQ(1, g_fake.created) << "one changer, reused";
  EXPECT_EQ(15, g_fake.resets) << "reset on every setting";
}

TEST_F(VoiceTypeTest, WithoutTheVoiceChangerOnlyTypeZeroIsTaken) {
  EXPECT_FALSE(KYZ_libVoiceChanger_CanCreate());
  EXPECT_EQ(IZKW_ERR_PLUGIN_NOT_AVAILABLE, setVoiceType(3, 16000, 1));
  // The refused type 3 was not stored.
  EXPECT_EQ(0, KYZ_PTT_voiceTypeState()._voiceType);
  EXPECT_EQ(0, setVoiceType(0, 16000, 1));
  // A plug-in lacking one entry point does not count.
  ASSERT_EQ(0, PX::RegisterPluginClass(&kIncomplete));
  m_capture.Mark();
  EXPECT_EQ(IZKW_ERR_PLUGIN_NOT_AVAILABLE, setVoiceType(5, 16000, 1));
  EXPECT_NE(std::string::npos, m_capture.Text().find("lacks an entry point"));
  EXPECT_EQ(0, g_fake.created);
  // Starts non-null so that the check below proves a failed create clears the handle.
  void* handle = &g_instance;
  EXPECT_EQ(-1, KYZ_libVoiceChangerCreate_API(&handle));
  EXPECT_EQ(nullptr, handle);
}

TEST_F(VoiceTypeTest, TypeZeroCopiesOrLeavesTheSameBuffer) {
  std::vector<int16_t> in = {1, 2, 3, 4};
  std::vector<int16_t> out(4, 0);
  int count = 0;
  KYZ_PTT_VoiceChangerRun(in.data(), 4, out.data(), &count);
  EXPECT_EQ(in, out);
  EXPECT_EQ(4, count);
  // A marker value: when input and output are the same buffer, type 0 returns without writing the
  // count.
  count = 7;
  KYZ_PTT_VoiceChangerRun(in.data(), 4, in.data(), &count);
  EXPECT_EQ(7, count);
  EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4}), in);
}

TEST_F(VoiceTypeTest, OtherTypesRunTwentyMillisecondBlocksAndPassTheRemainder) {
  ASSERT_EQ(0, PX::RegisterPluginClass(&kPlugin));
  struct Case {
    int rate;
    int channels;
    int n;
    std::vector<std::pair<int, int>> runs;
  };
  // A block is rate * channels / 50 samples, so 16000 mono and 8000 stereo both give 320. Of 1000
  // samples three blocks take 960 and the last 40 are copied unchanged; 100 samples fill no block,
  // so the changer is not run.
  const Case cases[] = {
      {16000, 1, 960, {{0, 320}, {320, 320}, {640, 320}}},
      {16000, 1, 1000, {{0, 320}, {320, 320}, {640, 320}}},
      {8000, 2, 700, {{0, 320}, {320, 320}}},
      {16000, 1, 100, {}},
  };
  for (const Case& c : cases) {
    // Set again for each case, because the block size follows from the rate and channels given
    // here.
    ASSERT_EQ(0, setVoiceType(3, c.rate, c.channels));
    std::vector<int16_t> in(c.n);
    for (int i = 0; i < c.n; ++i) in[i] = static_cast<int16_t>(i + 1);
    std::vector<int16_t> out(c.n, 0);
    g_fake.runs.clear();
    g_fake.base = in.data();
    int count = 0;
    KYZ_PTT_VoiceChangerRun(in.data(), c.n, out.data(), &count);
    EXPECT_EQ(c.runs, g_fake.runs) << c.n;
    // The count covers the copied remainder too, not just the changed blocks.
    EXPECT_EQ(c.n, count) << c.n;
    // Blocks have equal length, so the first one's size times their number is where the negated
    // part ends: 2 * 320 = 640 for the 700 samples.
    const int changed = static_cast<int>(c.runs.size()) * (c.runs.empty() ? 0 : c.runs[0].second);
    for (int i = 0; i < c.n; ++i) {
      ASSERT_EQ(i < changed ? -in[i] : in[i], out[i]) << "sample " << i << " of " << c.n;
    }
  }
}

TEST(StatusCodeTextTest, EveryCodeIsUnknown) {
  // Even 0 has no text of its own.
  EXPECT_EQ("unknown error code 0", AVStatusCodeAsString(0));
  EXPECT_EQ("unknown error code -5", AVStatusCodeAsString(-5));
  EXPECT_EQ("unknown error code 20481", AVStatusCodeAsString(20481));
}

}  // namespace
