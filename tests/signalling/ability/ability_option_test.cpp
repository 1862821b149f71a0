// The ability option records and their conversions: the AbilityOption message the enter request
// carries (read again by python3-protobuf), the ability result with its frame-skip tables, and the
// record's own binary form byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/ability/ability_option_pb_codec.h"
#include "signalling/ability/dwk_ability_codec.h"
#include "signalling/coder/i_packet_coder.h"
#include "signalling/enter/cs0x109_0x10a.h"
#include "signalling/support/hex.h"
#include "signalling/support/pb_peer.h"
#include "signalling/support/records.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "signalling/support/test_room.h"
#include "transport/reporthook/av_report_hook.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using DWKRoomLogic::CmdCodec::CDWKAbilityCodec;
using nskyz::av::CBIBuffer;
using nskyz::av::CScopePtr;
using sigtest::Hex;
using sigtest::ToHex;

CScopePtr<tagDWKAbilityOption> NewOption() {
  CScopePtr<tagDWKAbilityOption> o;
  o.Attach(new tagDWKAbilityOption());
  return o;
}

void SetBuf(nskyz::av::tag_bi_buf& b, const std::vector<uint8_t>& bytes) {
  b.assign(bytes.data(), static_cast<int>(bytes.size()));
}

// Counts the occurrences of `what` in `text`.
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The text of one sub-message "name { ... }" of a one-line text format, braces balanced.
std::string SubMessage(const std::string& text, const std::string& name) {
  const size_t at = text.find(name + " {");
  if (at == std::string::npos) return std::string();
  int depth = 0;
  for (size_t i = text.find('{', at); i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return text.substr(at, i - at + 1);
  }
  return std::string();
}

// The log in plain text, readable by the tests.
class AbilityOptionTest : public ::testing::Test {
 protected:
  sigtest::SignalTestEnv env_;
};

class AbilityBinaryFormTest : public AbilityOptionTest {};

TEST_F(AbilityOptionTest, GeneralLimitLinkTypeRoleTypeAndLowerCasedTexts) {
  struct Case {
    uint8_t tcp;
    uint32_t roleType;
    uint32_t linkType;
    bool roleWritten;
  };
  const Case cases[] = {{1, 0xFFFFFFFFu, 2, false}, {0, 0, 1, true}, {7, 12, 2, true}};
  for (const Case& c : cases) {
    auto option = NewOption();
    option->generalLimit.bTCP = c.tcp;
    option->generalLimit.dwGeneralRoleType = c.roleType;
    option->generalLimit.strOS = "Mac OS 14.2";
    option->generalLimit.strClientVersion = "V2.9.1-Beta";
    option->generalLimit.cpuLimit.strName = "Apple M2 PRO";
    option->generalLimit.cpuLimit.strDeviceName = "MacBook";
    access::AbilityOption message;
    ASSERT_TRUE(DWKRoomLogic::PBCmdCodec::CodeAbilityOption(option.Get(), &message));
    const access::GeneralLimit& g = message.general_limit();
    EXPECT_EQ(c.linkType, g.link_type());
    EXPECT_EQ(c.roleWritten, g.has_general_role_type());
    if (c.roleWritten) {
      EXPECT_EQ(c.roleType, g.general_role_type());
    }
    EXPECT_EQ("mac os 14.2", g.os());
    EXPECT_EQ("V2.9.1-Beta", g.client_version());
    EXPECT_EQ("apple m2 pro", g.cpu_limit().name());
    EXPECT_EQ("macbook", g.cpu_limit().device_name());
    // The record keeps the lower-case texts; the version keeps its case.
    EXPECT_STREQ("mac os 14.2", option->generalLimit.strOS.c_str());
    EXPECT_STREQ("apple m2 pro", option->generalLimit.cpuLimit.strName.c_str());
    EXPECT_STREQ("V2.9.1-Beta", option->generalLimit.strClientVersion.c_str());
    // All twelve CPU fields and the four sub-messages are always there; 5 and 6 never.
    EXPECT_TRUE(g.cpu_limit().has_field_8() && g.cpu_limit().has_field_12() && g.cpu_limit().has_inst_set());
    EXPECT_TRUE(message.has_audio_limit() && message.has_video_limit() && message.has_speci_param());
    EXPECT_FALSE(message.has_pstn_audio_proto() || message.has_function_limit());
  }
}

TEST_F(AbilityOptionTest, DefaultVideoLimitStillCarriesTenZeroCodecLimitsAndFourEmptyBuffers) {
  auto option = NewOption();
  access::AbilityOption message;
  ASSERT_TRUE(DWKRoomLogic::PBCmdCodec::CodeAbilityOption(option.Get(), &message));
  const access::VideoLimit& v = message.video_limit();
  EXPECT_FALSE(v.has_camera_limit());
  EXPECT_TRUE(v.has_width() && v.has_height() && v.has_arq() && v.has_kalman() && v.has_qstar() &&
              v.has_hwacc() && v.has_fec_type());
  EXPECT_EQ(0u, v.width() + v.height() + v.arq() + v.kalman() + v.qstar() + v.hwacc() + v.fec_type());
  ASSERT_EQ(10, v.codec_limits_size());
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(v.codec_limits(i).has_field_1() && v.codec_limits(i).has_field_9());
    EXPECT_EQ(0u, v.codec_limits(i).field_1() + v.codec_limits(i).field_5() + v.codec_limits(i).field_9());
  }
  EXPECT_EQ(0, v.pacs_size());
  EXPECT_TRUE(v.has_field_11() && v.has_field_12() && v.has_field_13() && v.has_field_14());
  EXPECT_TRUE(v.field_11().empty() && v.field_14().empty());
  EXPECT_FALSE(v.has_field_15() || v.has_field_19());
  // Audio limit: numbers and both buffers, also when empty.
  const access::AudioLimit& a = message.audio_limit();
  EXPECT_TRUE(a.has_check_info() && a.has_buf_encode() && a.has_buf_decode());
  EXPECT_TRUE(a.buf_encode().empty());
  // No special parameters: an empty SpeciParam, and nothing for the two-second report.
  EXPECT_EQ(0, message.speci_param().ByteSize());
}

TEST_F(AbilityOptionTest, CameraFormatsAndPacsAreCopiedInOrder) {
  auto option = NewOption();
  tagVideoLimit& v = option->videoLimit;
  v.pCameraLimit.reset(new tagCameraLimit());
  v.pCameraLimit->dwSource = 4;
  v.pCameraLimit->strName = "FaceTime HD";
  v.pCameraLimit->formats.push_back(tagVideoFormat{{640, 480, 30}});
  v.pacs.push_back(tagVideoPAC{{1, 2, 3, 4}});
  v.pacs.push_back(tagVideoPAC{{5, 6, 7, 8}});
  v.codecLimits[9].dwValues[8] = 99;
  SetBuf(v.bufs[2], {0xAA});
  access::AbilityOption message;
  ASSERT_TRUE(DWKRoomLogic::PBCmdCodec::CodeAbilityOption(option.Get(), &message));
  const access::VideoLimit& m = message.video_limit();
  ASSERT_TRUE(m.has_camera_limit());
  EXPECT_EQ("FaceTime HD", m.camera_limit().name());  // camera names keep their case
  EXPECT_EQ(4u, m.camera_limit().source());
  ASSERT_EQ(1, m.camera_limit().formats_size());
  EXPECT_EQ(480u, m.camera_limit().formats(0).field_2());
  ASSERT_EQ(2, m.pacs_size());
  EXPECT_EQ(8u, m.pacs(1).field_4());
  EXPECT_EQ(99u, m.codec_limits(9).field_9());
  EXPECT_EQ(std::string("\xAA", 1), m.field_13());
}

TEST_F(AbilityOptionTest, SpecialParametersWriteWhatExistsAndLeaveOutValuesNotGiven) {
  sigtest::ReportRecorder& recorder = sigtest::ReportRecorder::Install();
  auto option = NewOption();
  option->speciParam.pUDTParam.reset(new tagSpeciUDTParam());
  option->speciParam.pUDTParam->dwSendq = 1;
  option->speciParam.pUDTParam->dwSwitch = 1;
  option->speciParam.pUDTParam->dwField14 = 14;
  option->speciParam.pAudParam.reset(new tagSpeciAudParam());
  tagSpeciAudParam& a = *option->speciParam.pAudParam;
  a.dwCodec = 0xFFFFFFFFu;  // not given: field 1 stays out
  a.dwAinsFlag = 1;
  a.dwVadFlag = 7;
  a.dwSpJitterMinDelayMs = 40;
  access::AbilityOption message;
  ASSERT_TRUE(DWKRoomLogic::PBCmdCodec::CodeAbilityOption(option.Get(), &message));
  const access::SpeciParam& s = message.speci_param();
  EXPECT_TRUE(s.has_udt_param());
  EXPECT_FALSE(s.has_vid_param());
  ASSERT_TRUE(s.has_aud_param());
  EXPECT_EQ(1u, s.udt_param().switch_flag());
  EXPECT_EQ(14u, s.udt_param().field_14());
  EXPECT_FALSE(s.aud_param().has_codec());
  EXPECT_TRUE(s.aud_param().has_fs() && s.aud_param().has_sp_jitter_min_delay_ms());
  EXPECT_EQ(1u, s.aud_param().ains_flag());
  EXPECT_EQ(7u, s.aud_param().vad_flag());
  EXPECT_EQ(40u, s.aud_param().sp_jitter_min_delay_ms());

  // The parameters in force went to the two-second report as record "test" of type 4.
  const std::vector<sigtest::ReportRecord> reports = recorder.Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("test", reports[0].name);
  EXPECT_EQ(4, reports[0].kind);
  EXPECT_EQ(s.SerializeAsString(), reports[0].bytes);

  // Without the report the conversion still succeeds, with its log line.
  nskyz::av::AVReportHook::Install(nullptr);
  access::AbilityOption again;
  EXPECT_TRUE(DWKRoomLogic::PBCmdCodec::CodeAbilityOption(option.Get(), &again));
  EXPECT_EQ(1, env_.CountLog("twoSecondReport is null,failed to WritePBDate"));
  sigtest::ReportRecorder::Install();
}

TEST_F(AbilityOptionTest, VideoParametersPutTheMaximumBeforeTheMinimum) {
  tagSpeciVidParam p;
  p.dwMaxqp = 40;
  p.dwMinqp = 20;
  p.dwMaxbitrate = 900;
  p.dwMinbitrate = 300;
  p.dwField18 = 18;
  access::SpeciVidParam m;
  ASSERT_TRUE(DWKRoomLogic::PBCmdCodec::CodeSpeciVidParam(&p, &m));
  EXPECT_EQ(40u, m.max_qp());
  EXPECT_EQ(20u, m.min_qp());
  EXPECT_EQ(900u, m.max_bitrate());
  EXPECT_EQ(300u, m.min_bitrate());
  EXPECT_EQ(18u, m.field_18());
}

TEST_F(AbilityOptionTest, NullRecordsAndMessagesFailTheConversion) {
  auto option = NewOption();
  access::AbilityOption message;
  EXPECT_FALSE(DWKRoomLogic::PBCmdCodec::CodeAbilityOption(nullptr, &message));
  EXPECT_FALSE(DWKRoomLogic::PBCmdCodec::CodeAbilityOption(option.Get(), nullptr));
  EXPECT_FALSE(DWKRoomLogic::PBCmdCodec::CodeCameraLimit(
      nullptr, message.mutable_video_limit()->mutable_camera_limit()));
  EXPECT_FALSE(DWKRoomLogic::PBCmdCodec::CodeSpeciAudParam(
      nullptr, message.mutable_speci_param()->mutable_aud_param()));
  EXPECT_FALSE(DWKRoomLogic::PBCmdCodec::CodeAudioLimit(option->audioLimit, nullptr));
  EXPECT_FALSE(DWKRoomLogic::PBCmdCodec::DecodeAbilityOptionRes(access::AbilityOptionRes(), nullptr));
}

// The enter request as the independent reader sees it on the wire.
TEST_F(AbilityOptionTest, IndependentReaderSeesTheAbilityOptionOfTheEnterRequest) {
  sigtest::TestRoom t = sigtest::MakeTestRoom();
  ASSERT_TRUE(t.coder);
  auto option = NewOption();
  option->generalLimit.bTCP = 1;
  option->generalLimit.strOS = "Mac OS 14.2";
  option->speciParam.pUDTParam.reset(new tagSpeciUDTParam());
  option->speciParam.pAudParam.reset(new tagSpeciAudParam());
  option->speciParam.pAudParam->dwAinsFlag = 1;
  std::vector<std::string> lines;
  for (int scene : {-1, 0}) {
    CScopePtr<Cs0x109_0x10A::tagDataSend> send;
    send.Attach(new Cs0x109_0x10A::tagDataSend());
    send->pAbilityOption = option.Get();
    send->nScene = scene;
    Cs0x109_0x10A::CCmdCodec codec;
    CBIBuffer packet;
    ASSERT_TRUE(t.coder->EncodePBCsCmdPacket(0x1234, send.Get(), &codec, packet));
    lines.push_back("GroupVideoBodyReq " + ToHex(packet));
  }
  const std::vector<std::string> seen = sigtest::RunPeer(lines);
  ASSERT_EQ(2u, seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    const std::string& text = seen[i];
    SCOPED_TRACE(text);
    EXPECT_NE(std::string::npos, text.find("access=1:4660,2:265,"));
    const std::string general = SubMessage(text, "general_limit");
    EXPECT_NE(std::string::npos, general.find("link_type: 2"));
    EXPECT_NE(std::string::npos, general.find("os: \"mac os 14.2\""));
    EXPECT_EQ(std::string::npos, general.find("general_role_type"));
    EXPECT_EQ(10u, Occurrences(SubMessage(text, "video_limit"), "codec_limits {"));
    EXPECT_EQ(10u, Occurrences(SubMessage(text, "video_limit"), "field_9: 0"));
    EXPECT_EQ(std::string::npos, text.find("pacs {"));
    const std::string speci = SubMessage(text, "speci_param");
    EXPECT_NE(std::string::npos, speci.find("udt_param {"));
    EXPECT_EQ(std::string::npos, speci.find("vid_param"));
    EXPECT_NE(std::string::npos, SubMessage(speci, "aud_param").find("ains_flag: 1"));
    // Team id, game audio mode and room type always; the scene unless it is -1.
    EXPECT_NE(std::string::npos, text.find("team_id: 0"));
    EXPECT_NE(std::string::npos, text.find("game_audio_mode: 0"));
    EXPECT_NE(std::string::npos, text.find("room_type: 0"));
    EXPECT_EQ(i == 1, text.find("tarn_scene: 0") != std::string::npos);
  }
}

TEST_F(AbilityOptionTest, AbilityResultTablesCountsAndPartialEntries) {
  access::AbilityOptionRes message;
  for (uint32_t i = 0; i < 3; ++i) {
    access::UdtCodeTable* e = message.add_mic_skip_table();
    e->set_data_len(100 * (i + 1));
    e->set_left_frm(i);
    e->set_total_frm(4);
  }
  tagAbilityOptionRes res;
  ASSERT_TRUE(DWKRoomLogic::PBCmdCodec::DecodeAbilityOptionRes(message, &res));
  EXPECT_EQ(nullptr, res.pVideoLimitRes);  // no field 1: no video limit result
  EXPECT_EQ(nullptr, res.pSkipTable);
  EXPECT_EQ(0, res.nSkipTableCount);
  ASSERT_EQ(3, res.nMicSkipTableCount);
  EXPECT_EQ(300u, res.pMicSkipTable[2].DataLen);
  EXPECT_EQ(2u, res.pMicSkipTable[2].LeftFrm);
  EXPECT_EQ(4u, res.pMicSkipTable[2].TotalFrm);

  // An entry with only field 2; a video limit result reads its field 1 only.
  access::AbilityOptionRes partial;
  partial.add_skip_table()->set_left_frm(3);
  partial.mutable_video_limit_res()->set_field_1(9);
  partial.mutable_video_limit_res()->set_field_2(8);
  tagAbilityOptionRes got;
  ASSERT_TRUE(DWKRoomLogic::PBCmdCodec::DecodeAbilityOptionRes(partial, &got));
  ASSERT_EQ(1, got.nSkipTableCount);
  EXPECT_EQ(0u, got.pSkipTable[0].DataLen);
  EXPECT_EQ(3u, got.pSkipTable[0].LeftFrm);
  EXPECT_EQ(0u, got.pSkipTable[0].TotalFrm);
  ASSERT_NE(nullptr, got.pVideoLimitRes);
  EXPECT_EQ(9u, got.pVideoLimitRes->dwValue);
  EXPECT_EQ(nullptr, got.pMicSkipTable);
}

// ---- the binary form

std::string Encode(tagDWKAbilityOption* option, bool* ok = nullptr) {
  CDWKAbilityCodec codec;
  CBIBuffer out;
  const bool coded = codec.CodeST(option, out);
  if (ok != nullptr) *ok = coded;
  return ToHex(out);
}

TEST_F(AbilityBinaryFormTest, MaskBitsZeroOneAndTwelveWriteThreeItems) {
  auto option = NewOption();
  option->dwMask =
      tagDWKAbilityOption::kMaskClientType | tagDWKAbilityOption::kMaskItem2 | tagDWKAbilityOption::kMaskPeer;
  option->generalLimit.cClientType = 12;
  option->generalLimit.cPeer = 3;
  SetBuf(option->bufItems2To9[0], {0xDE, 0xAD, 0xBE});
  SetBuf(option->bufItems2To9[1], {0x77});  // item 3: its bit is not set, not written
  bool ok = false;
  EXPECT_EQ(sigtest::HexText("00 03  00 01 00 01 0C  00 02 00 03 DE AD BE  00 10 00 01 03"),
            Encode(option.Get(), &ok));
  EXPECT_TRUE(ok);
}

TEST_F(AbilityBinaryFormTest, ItemsWithoutTheirMaskBitOrEmptyAreHandledAsTheFormSays) {
  // Bit 11 (item 15) is never written: the count says 2, one item follows.
  auto option = NewOption();
  option->dwMask = tagDWKAbilityOption::kMaskItem10 | tagDWKAbilityOption::kMaskItem15;
  option->cItem10 = 3;
  const int before = env_.CountLog("AV_ASSERT_NO_MESSAGE Failed");
  EXPECT_EQ(sigtest::HexText("00 02  00 0A 00 01 03"), Encode(option.Get()));
  EXPECT_GT(env_.CountLog("AV_ASSERT_NO_MESSAGE Failed"), before);

  // A client type of 0 and an empty text are written anyway; item 12 goes out as UTF-8.
  auto texts = NewOption();
  texts->dwMask = tagDWKAbilityOption::kMaskClientType | tagDWKAbilityOption::kMaskItem12;
  EXPECT_EQ(sigtest::HexText("00 02  00 01 00 01 00  00 0C 00 00"), Encode(texts.Get()));
  texts->strItem12 = "d\xC3\xA9j\xC3\xA0";  // "déjà"
  EXPECT_EQ(sigtest::HexText("00 02  00 01 00 01 00  00 0C 00 06 64 C3 A9 6A C3 A0"), Encode(texts.Get()));

  // A value beyond its 16-bit length is refused.
  auto big = NewOption();
  big->dwMask = tagDWKAbilityOption::kMaskItem2;
  const std::vector<uint8_t> huge(0x10000, 1);
  SetBuf(big->bufItems2To9[0], huge);
  bool ok = true;
  Encode(big.Get(), &ok);
  EXPECT_FALSE(ok);
}

TEST_F(AbilityBinaryFormTest, ReadingTakesBuffersAndValuesSkipsUnknownAndStopsAtATruncatedItem) {
  const std::vector<uint8_t> form =
      Hex("00 09"
          "00 05 00 02 AA BB"        // item 5: buffer, bit 4
          "00 0E 00 04 01 02 03 04"  // item 14: little-endian
          "00 0F 00 01 2A"           // item 15, bit 11
          "00 15 00 01 15"           // item 21
          "00 16 00 01 16"           // item 22
          "00 63 00 02 FF FF"        // unknown: skipped
          "00 01 00 01 0C"           // item 1: written only, not read
          "00 19 00 01 19"           // item 25: buffer, bit 13
          "00 0B 00 05 01 02");      // item 11 announces 5 bytes, 2 follow: reading stops
  auto option = NewOption();
  CDWKAbilityCodec codec;
  ASSERT_TRUE(codec.DecodeBuffer(const_cast<uint8_t*>(form.data()), static_cast<uint32_t>(form.size()),
                                 option.Get(), nullptr));
  EXPECT_EQ("AA BB", ToHex(option->bufItems2To9[3]));
  EXPECT_EQ(0x04030201u, option->dwItem14);
  EXPECT_EQ(0x2A, option->cItem15);
  EXPECT_EQ(0x15, option->cItem21);
  EXPECT_EQ(0x16, option->cItem22);
  EXPECT_EQ(0, option->generalLimit.cClientType);
  EXPECT_EQ("19", ToHex(option->bufItem25));
  EXPECT_EQ(0u, option->bufItem11.len);
  EXPECT_EQ((1u << 4) | tagDWKAbilityOption::kMaskItem15 | tagDWKAbilityOption::kMaskItem25, option->dwMask);

  // Round trip of what the writer writes for the buffer items.
  auto source = NewOption();
  source->dwMask = tagDWKAbilityOption::kMaskItem2 << 7;  // item 9
  SetBuf(source->bufItems2To9[7], {1, 2, 3});
  const std::vector<uint8_t> written = Hex(Encode(source.Get()));
  auto back = NewOption();
  ASSERT_TRUE(codec.DecodeBuffer(const_cast<uint8_t*>(written.data()), static_cast<uint32_t>(written.size()),
                                 back.Get(), nullptr));
  EXPECT_EQ("01 02 03", ToHex(back->bufItems2To9[7]));
  EXPECT_EQ(source->dwMask, back->dwMask);
}

TEST_F(AbilityBinaryFormTest, ReadingFailsWithoutTheCountOrForAShortValue) {
  struct Case {
    const char* hex;
    bool ok;
  };
  const Case cases[] = {
      {"00", false},                       // no count
      {"00 01 00 0E 00 02 01 02", false},  // item 14 needs four bytes
      {"00 01 00 0F 00 00", false},        // item 15 needs one
      {"00 00", true},                     // a count and nothing else
      {"00 01 00 0E", true},               // a type without its length: stop, success
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const std::vector<uint8_t> bytes = Hex(c.hex);
    auto option = NewOption();
    CDWKAbilityCodec codec;
    EXPECT_EQ(c.ok, codec.DecodeBuffer(const_cast<uint8_t*>(bytes.data()),
                                       static_cast<uint32_t>(bytes.size()), option.Get(), nullptr));
  }
}

}  // namespace
