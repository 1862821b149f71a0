// Protocol-message packets written by the client's coder and by the loopback server, read again by
// python3-protobuf: heads and bodies as an independent protocol-buffers implementation sees them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/version/version_help.h"
#include "signalling/coder/i_packet_coder.h"
#include "signalling/framing/generic_cmd_codec.h"
#include "signalling/support/hex.h"
#include "signalling/support/pb_peer.h"
#include "signalling/support/test_room.h"
#include "tools/testservice/room/room_pb_packet.h"

namespace {

using nskyz::av::CBIBuffer;
using nskyz::av::CScopePtr;
using sigtest::Hex;
using sigtest::RunPeer;
using sigtest::ToHex;

constexpr uint64_t kSelf = sigtest::kSelfTinyId;

std::string Line(const std::string& type, const CBIBuffer& b) { return type + " " + ToHex(b); }
std::string Line(const std::string& type, const std::vector<uint8_t>& b) { return type + " " + ToHex(b); }

TEST(PBPeerTest, IndependentReaderSeesTheHeadFieldsClientAndServerWrite) {
  sigtest::TestRoom t = sigtest::MakeTestRoom();
  ASSERT_TRUE(t.coder);
  CScopePtr<tagRoomInfo>& room = t.room;
  AVScopePtr<IPacketCoder>& coder = t.coder;
  Cs0xXX_0xXX::CCmdCodec codec;
  std::vector<std::string> lines;
  CBIBuffer out;

  // Client request 0x403 (mic status false) with a simple body extension of values 1 and 3.
  CScopePtr<tagCsCmdDataSend> send;
  send.Attach(new tagCsCmdDataSend());
  send->wSubCmd = 0x403;
  const std::vector<uint8_t> mic = Hex("C2 02 02 08 00");
  send->bufRawBody.assign(mic.data(), 5);
  send->pSimpleBodyExt.Attach(new tagSimpleBodyExt());
  send->pSimpleBodyExt->dwMask = 0x5;
  send->pSimpleBodyExt->dwValue1 = 30;
  send->pSimpleBodyExt->dwValue3 = 32;
  ASSERT_TRUE(coder->EncodePBCsCmdPacket(0x1234, send.Get(), &codec, out));
  lines.push_back(Line("GroupVideoBodyReq", out));

  // Client request with a zero room, an empty signature and an empty body.
  room->SetRoomID(0);
  room->SetLocation(0);
  room->SetSignature(nullptr, 0);
  send->bufRawBody.empty();
  send->pSimpleBodyExt.Reset();
  ASSERT_TRUE(coder->EncodePBCsCmdPacket(1, send.Get(), &codec, out));
  lines.push_back(Line("GroupVideoBodyReq", out));

  // Client acknowledgement of push 0x11B: result 0, body GroupVideoBodyRes{4: {}}.
  CScopePtr<tagPBCmdPacket> push;
  push.Attach(new tagPBCmdPacket());
  push->dwSeq = 0x10001;
  CScopePtr<tagScPushDataReply> ack;
  ack.Attach(new tagScPushDataReply(0x11C));
  ack->dwResult = 0;
  const std::vector<uint8_t> ackBody = Hex("22 00");
  ack->bufRawBody.assign(ackBody.data(), 2);
  ASSERT_TRUE(coder->EncodePBScPushPacket(push.Get(), ack.Get(), nullptr, out));
  lines.push_back(Line("GroupVideoBodyRes", out));

  // Server reply to the request and server push 0x11B.
  nskyz::testservice::RoomPBHead reply;
  reply.seq = 0x1234;
  reply.subCmd = 0x404;
  reply.result = 0;
  lines.push_back(
      Line("GroupVideoBodyRes", nskyz::testservice::EncodeRoomPBPacket(reply, Hex("C2 02 02 08 01"))));
  nskyz::testservice::RoomPBHead pushHead;
  pushHead.seq = 0x10001;
  pushHead.subCmd = 0x11B;
  pushHead.tinyId = kSelf;
  pushHead.roomId = 1001;
  lines.push_back(Line("GroupVideoBodyReq", nskyz::testservice::EncodeRoomPBPacket(pushHead, Hex("22 00"))));

  const std::vector<std::string> seen = RunPeer(lines);
  ASSERT_EQ(lines.size(), seen.size());
  const std::string version = std::to_string(nskyz::av::VersionHelp::GetVersion());
  const std::string tiny = std::to_string(kSelf);
  const std::string head18 = tiny + ",4:1001,5:7,6:abcd,7:12,8:" + version;
  // The head lengths are the peer's own reading of the framing.
  auto expect = [&](size_t i, const std::string& access, const std::string& ext, const std::string& body) {
    const std::string& line = seen[i];
    EXPECT_NE(std::string::npos,
              line.find(" head_type=1 access=" + access + " ext=" + ext + " body_msg=" + body))
        << "packet " << i << ": " << line;
  };
  expect(0, "1:4660,2:1027,3:" + head18, "1:30,3:32", "c2s_mic_status_req { mic_status: false }");
  expect(1, "1:1,2:1027,3:" + tiny + ",4:0,5:0,6:,7:12,8:" + version, "-", "");
  expect(2, "1:65537,2:284,3:" + tiny + ",4:0,5:0,6:,7:12,8:" + version + ",11:0", "-",
         "select_ability_res { }");
  expect(3, "1:4660,2:1028,11:0", "-", "c2s_mic_status_res { mic_status: true }");
  expect(4, "1:65537,2:283,3:" + tiny + ",4:1001", "-", "select_ability_req { }");
}

}  // namespace
