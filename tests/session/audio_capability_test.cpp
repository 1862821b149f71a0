// The capability blob decoder on hand-built blobs (both versions, rate clamping, the bare frame,
// more than 16 entries, bad framing) and on the engine's own blob, and the enter request's audio
// limits written from it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "packet/audio_capability.h"
#include "session/audiologic/audio_capability_dec.h"
#include "session/audiologic/dwk_audio_logic.h"
#include "session/support/holder_fixture.h"
#include "session/support/stat_engine.h"
#include "signalling/ability/dwk_ability_codec.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "transport/binary/bi_buffer.h"

namespace {

using nskyz::av::AudioCapabilityDec;
using nskyz::av::TAudioLimit;

struct Entry {
  uint16_t codec, min10, max10, typical10;
  uint8_t flagsA, flagsB;
};

void Be16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Be32(std::vector<uint8_t>& b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xffff);
}

std::vector<uint8_t> Blob(int version, const std::vector<Entry>& entries, uint32_t begin = 0x87654321u,
                          uint32_t end = 0x12345678u) {
  std::vector<uint8_t> b;
  Be32(b, begin);
  Be16(b, static_cast<uint32_t>(version));
  for (const Entry& e : entries) {
    Be16(b, e.codec);
    Be16(b, e.min10);
    Be16(b, e.max10);
    Be16(b, e.typical10);
    Be16(b, e.flagsA);
    if (version == 2) Be16(b, e.flagsB);
  }
  Be32(b, end);
  return b;
}

std::vector<Entry> Eight() {
  std::vector<Entry> v;
  for (uint16_t i = 0; i < 8; ++i)
    v.push_back(
        {static_cast<uint16_t>(4096 + i), 800, 4000, 3000, static_cast<uint8_t>(0x81 + i * 16), 0xE0});
  return v;
}

bool Decode(const std::vector<uint8_t>& b, TAudioLimit* out) {
  return AudioCapabilityDec(b.data(), static_cast<int>(b.size()), out);
}

TEST(AudioCapability, VersionTwoAndOneDecodeAlike) {
  const std::vector<uint8_t> v2 = Blob(2, Eight());
  const std::vector<uint8_t> v1 = Blob(1, Eight());
  ASSERT_EQ(106u, v2.size());
  ASSERT_EQ(90u, v1.size());
  TAudioLimit a;
  TAudioLimit b;
  ASSERT_TRUE(Decode(v2, &a));
  ASSERT_TRUE(Decode(v1, &b));
  EXPECT_EQ(2u, a.uVersion);
  EXPECT_EQ(1u, b.uVersion);
  ASSERT_EQ(8, a.nCodecNum);
  ASSERT_EQ(8, b.nCodecNum);
  for (int i = 0; i < 8; ++i) {
    const auto& x = a.codecs[i];
    const auto& y = b.codecs[i];
    EXPECT_EQ(4096u + i, x.cCodecType);
    EXPECT_EQ(x.cCodecType, y.cCodecType);
    EXPECT_EQ(x.nTypicalRate, y.nTypicalRate);
    EXPECT_EQ(x.ucDTX_Cap, y.ucDTX_Cap);
    EXPECT_EQ(x.ucComplexity, y.ucComplexity);
    EXPECT_EQ(1u, x.ucDTX_Cap);
    EXPECT_EQ(1u, x.ucComplexity);
    EXPECT_EQ(1u, x.ucFEC_Double_cap);
    EXPECT_EQ(1u, x.ucAutoRequest_cap);
    EXPECT_EQ(0u, y.ucFEC_Double_cap);
    EXPECT_EQ(0u, y.ucBand_Width_V2_cap);
    EXPECT_EQ(0u, y.ucAutoRequest_cap);
  }
  // 0x81 + 16: bits 7, 4 and 0.
  EXPECT_EQ(1u, a.codecs[1].ucFEC_Merge_cap);
  EXPECT_EQ(0u, a.codecs[1].ucRS_Cap);
}

TEST(AudioCapability, TypicalRateIsClampedToTheRange) {
  struct {
    uint16_t min10, max10, typical10;
    uint32_t expected;
  } rows[] = {
      {800, 4000, 3000, 30000}, {4800, 4000, 1500, 40000}, {800, 4000, 100, 8000}, {800, 4000, 5000, 40000}};
  for (const auto& row : rows) {
    TAudioLimit out;
    ASSERT_TRUE(Decode(Blob(2, {{4129, row.min10, row.max10, row.typical10, 0, 0}}), &out));
    EXPECT_EQ(row.expected, out.codecs[0].nTypicalRate) << row.typical10;
  }
}

TEST(AudioCapability, BareFrameAndOverflowingEntries) {
  TAudioLimit out;
  const std::vector<uint8_t> bare = Blob(2, {});
  ASSERT_EQ(10u, bare.size());
  EXPECT_TRUE(Decode(bare, &out));
  EXPECT_EQ(0, out.nCodecNum);
  kyz_test::LogFileCapture log{"session_capability"};
  std::vector<Entry> many;
  for (uint16_t i = 0; i < 18; ++i) many.push_back({static_cast<uint16_t>(i + 1), 1, 2, 1, 0, 0});
  TAudioLimit full;
  EXPECT_TRUE(Decode(Blob(2, many), &full));
  EXPECT_EQ(16, full.nCodecNum);
  EXPECT_EQ(16u, full.codecs[15].cCodecType);
  EXPECT_EQ(2, kyz_test::CountLines(log, "codec cap num is not enough"));
}

TEST(AudioCapability, BadFramingFailsWithItsLine) {
  kyz_test::LogFileCapture log{"session_capability"};
  struct {
    std::vector<uint8_t> blob;
    const char* line;
  } rows[] = {
      {Blob(2, Eight(), 0x87654320u), "unse_cap_magicword_begin err"},
      {Blob(3, Eight()), "ucCap_ver unKnow version : 3"},
      {Blob(2, Eight(), 0x87654321u, 0x12345679u), "unse_cap_magicword_end"},
  };
  for (auto& row : rows) {
    TAudioLimit out;
    EXPECT_FALSE(Decode(row.blob, &out)) << row.line;
    EXPECT_EQ(1, kyz_test::CountLines(log, row.line)) << row.line;
  }
  TAudioLimit out;
  std::vector<uint8_t> cut = Blob(2, Eight());
  cut.resize(cut.size() - 2);  // the end word does not fit
  EXPECT_FALSE(Decode(cut, &out));
  EXPECT_FALSE(AudioCapabilityDec(nullptr, 10, &out));
  EXPECT_FALSE(AudioCapabilityDec(cut.data(), 3, &out));
  EXPECT_FALSE(AudioCapabilityDec(cut.data(), 10, nullptr));
}

TEST(AudioCapability, EnginesOwnBlobIsVersionTwoWithEightEntries) {
  uint8_t blob[PX::kAudioCapabilityBlobBytes];
  ASSERT_EQ(106, PX::AudioCapabilityEnc(blob));
  TAudioLimit out;
  ASSERT_TRUE(AudioCapabilityDec(blob, 106, &out));
  EXPECT_EQ(2u, out.uVersion);
  EXPECT_EQ(8, out.nCodecNum);
}

class FillLimit : public ::testing::Test {
 protected:
  FillLimit() {
    kyz_test::InitSchedTestProcess();
    kyz_test::StatEngine::Install(&engine);
    nskyz::av::IMultiMediaEngine* made = nullptr;
    nskyz::av::CreateMultiMediaEngine(nskyz::av::xp::strutf16(), &made, 0, 0, 0, 0, holder.get());
    bridge = made;
    logic = new CDWKAudioLogic();
  }
  ~FillLimit() override {
    logic->Destroy();
    kyz_test::SettleMainAndWorker();
    logic->Release();
    kyz_test::SettleMainAndWorker();
    if (bridge) bridge->Release();
    holder.reset();
    kyz_test::StatEngine::Install(nullptr);
  }
  kyz_test::ContextRecorder context;
  kyz_test::StatEngine engine;
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(kyz_test::StatEngine::Entries());
  nskyz::av::IMultiMediaEngine* bridge = nullptr;
  CDWKAudioLogic* logic = nullptr;
};

TEST_F(FillLimit, WritesTheCapabilityAndEntriesSixToTen) {
  AVScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  EXPECT_FALSE(logic->FillAudioLimit(nullptr, option.get()));  // no engine yet
  logic->Create(bridge, nullptr, nullptr);
  tagAudParam codec;
  codec.dwCodec = 4129;
  codec.dwAudJitterMinMaxDelayMs = 300;
  logic->SetAudioCodecParam(&codec);
  option->dwMask = 0x1;
  ASSERT_TRUE(logic->FillAudioLimit(nullptr, option.get()));
  EXPECT_EQ(0x3E1u, option->dwMask);
  EXPECT_EQ(2u, option->audioLimit.dwVersion);
  ASSERT_EQ(4u, option->audioLimit.bufEncode.len);
  EXPECT_EQ(0, std::memcmp(option->audioLimit.bufEncode.data, "\x00\xB0\x00\xB0", 4));
  EXPECT_EQ(106u, option->audioLimit.bufDecode.len);
  const uint8_t aa88[2] = {0xAA, 0x88};
  const uint8_t b0[2] = {0x00, 0xB0};
  const struct {
    int entry;
    const uint8_t* bytes;
  } rows[] = {{6, aa88}, {7, b0}, {8, aa88}, {9, b0}};
  for (const auto& row : rows) {
    const nskyz::av::tag_bi_buf& buf = option->bufItems2To9[row.entry - 2];
    ASSERT_EQ(2u, buf.len) << row.entry;
    EXPECT_EQ(0, std::memcmp(buf.data, row.bytes, 2)) << row.entry;
  }
  EXPECT_EQ(3u, option->cItem10);
  ASSERT_TRUE(option->speciParam.pAudParam);
  EXPECT_EQ(4129u, option->speciParam.pAudParam->dwCodec);
  EXPECT_EQ(300u, option->speciParam.pAudParam->dwSpJitterMinmaxDelayMs);
  EXPECT_EQ(100u, option->speciParam.pAudParam->dwSpJitterDropScalefactor);
  EXPECT_FALSE(logic->FillAudioLimit(nullptr, nullptr));

  // The ability option's binary form writes entries 6 to 10 from what was filled.
  AVScopePtr<tagDWKAbilityOption> bare;
  bare.Attach(new tagDWKAbilityOption());
  ASSERT_TRUE(logic->FillAudioLimit(nullptr, bare.get()));
  DWKRoomLogic::CmdCodec::CDWKAbilityCodec abilityCodec;
  nskyz::av::CBIBuffer out;
  ASSERT_TRUE(abilityCodec.CodeST(bare.get(), out));
  const std::vector<uint8_t> expected = {0x00, 0x05, 0x00, 0x06, 0x00, 0x02, 0xAA, 0x88, 0x00, 0x07, 0x00,
                                         0x02, 0x00, 0xB0, 0x00, 0x08, 0x00, 0x02, 0xAA, 0x88, 0x00, 0x09,
                                         0x00, 0x02, 0x00, 0xB0, 0x00, 0x0A, 0x00, 0x01, 0x03};
  EXPECT_EQ(expected, std::vector<uint8_t>(out.GetNativeBuf(), out.GetNativeBuf() + out.GetSize()));
}

}  // namespace
