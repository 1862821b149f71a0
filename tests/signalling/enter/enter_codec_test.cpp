// The enter command's codec between the client's coder and the loopback server's writer: the
// notes' 33-byte minimal reply byte for byte and as the client reads it, every reply field, the
// quality statistics it feeds, and the replies it refuses.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "signalling/enter/cs0x109_0x10a.h"
#include "signalling/support/hex.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "signalling/support/test_room.h"
#include "tools/testservice/room/room_enter_codec.h"
#include "tools/testservice/room/room_pb_packet.h"
#include "transport/reporthook/av_report_hook.h"

namespace {

using nskyz::av::CScopePtr;
using nskyz::testservice::EncodeEnterReplyBody;
using nskyz::testservice::EncodeRoomPBPacket;
using nskyz::testservice::MinimalEnterAnswer;
using nskyz::testservice::RoomEnterAnswer;
using nskyz::testservice::RoomPBHead;
using sigtest::HexText;
using sigtest::ToHex;

const char kMinimalReply[] =
    "28 00 00 00 0C 00 00 00 0B 08 01 12 08 08 B4 24 10 8A 02 58 00 0A 09 10 E9 07 20 07 28 00 70 01 29";

class EnterCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_ = &sigtest::ReportRecorder::Install();
    send_.Attach(new Cs0x109_0x10A::tagDataSend());
  }

  std::vector<uint8_t> Reply(const RoomEnterAnswer& answer, int32_t result = 0, uint32_t seq = 0x1234) {
    RoomPBHead head;
    head.seq = seq;
    head.subCmd = Cs0x109_0x10A::kReplySubCmd;
    head.result = result;
    return EncodeRoomPBPacket(head, EncodeEnterReplyBody(answer));
  }

  // The client's reading of a reply packet; null when it was refused.
  CScopePtr<Cs0x109_0x10A::tagDataReply> Read(const std::vector<uint8_t>& bytes) {
    tagPBCmdPacket* raw = nullptr;
    const bool framed =
        room_.coder->DecodePBCmdPacket(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    CScopePtr<tagPBCmdPacket> packet;
    packet.Attach(raw);
    CScopePtr<Cs0x109_0x10A::tagDataReply> reply;
    if (!framed) return reply;
    Cs0x109_0x10A::CCmdCodec codec;
    tagCsCmdDataReply* out = nullptr;
    const bool read = room_.coder->DecodePBCsCmdPacket(packet.Get(), &codec, send_.Get(), &out);
    reply.Attach(static_cast<Cs0x109_0x10A::tagDataReply*>(out));
    if (!read) reply.Reset();
    return reply;
  }

  sigtest::SignalTestEnv env_;
  sigtest::ReportRecorder* recorder_ = nullptr;
  sigtest::TestRoom room_ = sigtest::MakeTestRoom();
  CScopePtr<Cs0x109_0x10A::tagDataSend> send_;
};

TEST_F(EnterCodecTest, ServerWritesTheMinimalReplyByteForByteAndTheClientReadsIt) {
  const std::vector<uint8_t> bytes = Reply(MinimalEnterAnswer());
  EXPECT_EQ(HexText(kMinimalReply), ToHex(bytes));
  auto reply = Read(bytes);
  ASSERT_TRUE(reply);
  EXPECT_EQ(Cs0x109_0x10A::kReplySubCmd, reply->wSubCmd);
  EXPECT_EQ(0u, reply->dwResult);
  EXPECT_EQ(1001u, reply->dwRoomId);
  EXPECT_EQ(7u, reply->dwLocation);
  EXPECT_EQ(1u, reply->dwRoomType);
  EXPECT_EQ(0u, reply->dwExistedRoom);
  EXPECT_EQ(0u, reply->dwExSDKRoomId);
  EXPECT_EQ(nullptr, reply->pAbilityOptionRes);
}

TEST_F(EnterCodecTest, EveryReplyFieldAndTheQualityStatistics) {
  RoomEnterAnswer a;
  a.roomId = 2;
  a.exSdkRoomId = 34;
  a.location = 11;
  a.existedRoom = 1;
  a.accountType = 0x1FF;
  a.replyValue13 = 77;
  a.roomType = 3;
  a.abilityResult = true;
  a.skipTable = {{500u, 1u, 2u}};
  a.micSkipTable = {{100u, 3u, 4u}, {{}, 2u, {}}};
  auto reply = Read(Reply(a, 0));
  ASSERT_TRUE(reply);
  EXPECT_EQ(2u, reply->dwRoomId);
  EXPECT_EQ(34u, reply->dwExSDKRoomId);
  EXPECT_EQ(11u, reply->dwLocation);
  EXPECT_EQ(1u, reply->dwExistedRoom);
  EXPECT_EQ(0xFF, reply->cAccType);  // the low 8 bits of 0x1FF
  EXPECT_EQ(77u, reply->dwReplyValue13);
  EXPECT_EQ(3u, reply->dwRoomType);
  ASSERT_NE(nullptr, reply->pAbilityOptionRes);
  const tagAbilityOptionRes& res = *reply->pAbilityOptionRes;
  ASSERT_EQ(1, res.nSkipTableCount);
  EXPECT_EQ(500u, res.pSkipTable[0].DataLen);
  ASSERT_EQ(2, res.nMicSkipTableCount);
  EXPECT_EQ(4u, res.pMicSkipTable[0].TotalFrm);
  EXPECT_EQ(0u, res.pMicSkipTable[1].DataLen);
  EXPECT_EQ(2u, res.pMicSkipTable[1].LeftFrm);
  // Account type, the value of field 13, the room id and the room key 2 then 34: 234.
  using Content = std::vector<std::pair<uint32_t, uint64_t>>;
  EXPECT_EQ((Content{{nskyz::av::kRoomContentAccountType, 0xFF},
                     {nskyz::av::kRoomContentReplyValue, 77},
                     {nskyz::av::kRoomContentRoomId, 2},
                     {nskyz::av::kRoomContentRoomKey, 234}}),
            recorder_->RoomContent());
}

TEST_F(EnterCodecTest, AnEmptyRoomRecordDecodesToZerosAndTheRoomKeySaturates) {
  auto empty = Read(Reply(RoomEnterAnswer()));
  ASSERT_TRUE(empty);
  EXPECT_EQ(0u, empty->dwRoomId + empty->dwLocation + empty->dwExSDKRoomId + empty->dwRoomType);
  EXPECT_EQ(nullptr, empty->pAbilityOptionRes);
  EXPECT_EQ(0u, recorder_->RoomContent().back().second);  // "00" reads as 0

  recorder_->Clear();
  RoomEnterAnswer big;
  big.roomId = 4294967295u;
  big.exSdkRoomId = 4294967295u;
  ASSERT_TRUE(Read(Reply(big)));
  // Twenty digits do not fit: the largest number instead of a wrapped one.
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), recorder_->RoomContent().back().second);
}

TEST_F(EnterCodecTest, RefusedRepliesFailTheDecode) {
  RoomPBHead head;
  head.seq = 1;
  head.subCmd = Cs0x109_0x10A::kReplySubCmd;
  head.result = 0;
  // No CreateRoomAndInRes; an empty body; bytes that do not parse.
  for (const char* body : {"12 00", "", "0A 05 10"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(Read(EncodeRoomPBPacket(head, sigtest::Hex(body))));
  }
}

TEST_F(EnterCodecTest, RequestRecordKeepsTheCommandsTriesAndNoScene) {
  EXPECT_EQ(0x109, send_->wSubCmd);
  EXPECT_EQ(0x10A, send_->wReplySubCmd);
  EXPECT_EQ(3u, send_->dwTryCount);
  EXPECT_EQ(1000u, send_->dwResendIntervalMs);
  EXPECT_EQ(-1, send_->nScene);
  // Without an ability option there is no body to send.
  Cs0x109_0x10A::CCmdCodec codec;
  nskyz::av::CBIBuffer out;
  EXPECT_FALSE(codec.CodeST(send_.Get(), out));
}

}  // namespace
