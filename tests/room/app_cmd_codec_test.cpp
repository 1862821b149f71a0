// The command 0x01/0x02 bodies and the application-server command packet against the Python struct
// reference, in both directions.
#include <gtest/gtest.h>

#include <string>

#include "foundation/context/av_context_info.h"
#include "foundation/net/xpnet.h"
#include "room/app/cs_cmd_0x01_0x02.h"
#include "room/app/cs_cmd_0x01_0x02_job.h"
#include "room/app/cs_cmd_packet_codec.h"
#include "room/support/reference_peer.h"
#include "room/support/room_test_env.h"

namespace {

using nskyz::av::CBIBuffer;
using nskyz::av::tag_bi_buf;
using nskyz::av::tag_pt_obj;
using nskyz::av::multi::app::CsCmdPacketCodec;
using nskyz::av::multi::app::CsCmdPacketRequest;
using nskyz::av::multi::app::CsCmdPacketResponse;
namespace cmd = nskyz::av::multi::app::CsCmd0x01_0x02;
using roomtest::Hex;

std::string BytesOf(const CBIBuffer& b) {
  return b.GetSize() ? std::string(reinterpret_cast<const char*>(b.GetNativeBuf()), b.GetSize())
                     : std::string();
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

struct Decoded {
  bool ok = false;
  nskyz::av::CScopePtr<cmd::Response> response;
};

Decoded DecodeAnswerBody(const std::string& bytes) {
  Decoded d;
  cmd::Codec codec;
  tag_pt_obj* out = nullptr;
  std::string copy = bytes;
  d.ok = codec.DecodeBuffer(reinterpret_cast<unsigned char*>(copy.empty() ? nullptr : &copy[0]),
                            static_cast<uint32_t>(copy.size()), &out, nullptr);
  d.response.Attach(static_cast<cmd::Response*>(out));
  return d;
}

// Runs one job build against a channel that keeps the body, and returns what it sent.
class JobBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    roomtest::InitProcess();
    nskyz::av::AVContextStartParam param;  // app id 0, numeric open ids
    param.open_id = "10086";
    nskyz::av::AVContextInfoInternal::SetStartParam(param);
    network_.Attach(new roomtest::FakeNetwork());
    callback_.Attach(new roomtest::RecordingEnterCallback());
  }
  void TearDown() override {
    job_.reset();
    roomtest::Settle();
  }
  roomtest::FakeNetwork& Enter(const std::string& relationId, const std::string& auth = "") {
    info_ = roomtest::MakeRoomInfo(relationId, auth);
    job_.Attach(new cmd::Job());
    EXPECT_TRUE(job_->Init(info_.get(), network_.get()));
    EXPECT_TRUE(job_->EnterRoom(callback_.get()));
    return *network_;
  }

  AVScopePtr<roomtest::FakeNetwork> network_;
  AVScopePtr<roomtest::RecordingEnterCallback> callback_;
  AVScopePtr<nskyz::av::AVRoomMultiInfo> info_;
  AVScopePtr<cmd::Job> job_;
};

TEST(AppCommandFormat, TlvOfRelationIdIsItsSevenBytes) {
  cmd::Request r;
  ASSERT_TRUE(r.SetTlv(cmd::kTagRelationId, "123", 3));
  const tag_bi_buf& tlv = r.tlvs[cmd::kTagRelationId];
  EXPECT_EQ(Hex(tlv.data, tlv.len), "00240003313233");
  const auto ref = roomtest::RunReference("tlv a 36 313233\n");
  EXPECT_EQ(ref.at("a"), "00240003313233");
  // A value its length field cannot count is refused and the map is unchanged.
  const std::string big(0x10000, 'x');
  EXPECT_FALSE(r.SetTlv(cmd::kTagAuthBuffer, big.data(), static_cast<uint32_t>(big.size())));
  EXPECT_FALSE(r.HasTlv(cmd::kTagAuthBuffer));
}

TEST_F(JobBuild, EnterWritesNineTlvsInTagOrderAndCutsTheRelationId) {
  const std::string longId(200, 'r');
  roomtest::FakeNetwork& net = Enter(longId);
  ASSERT_EQ(net.sends.size(), 1u);
  const std::string body = net.sends[0].body;
  const auto ref = roomtest::RunReference("req_body e " + Hex(body) + "\n");
  const std::string& got = ref.at("e");
  EXPECT_NE(got.find("rt=6 "), std::string::npos) << got;
  EXPECT_NE(got.find(" n=9 tags=1,4,5,12,14,21,22,36,37 "), std::string::npos) << got;
  EXPECT_NE(got.find(" t1=01 t4=07 t5=01 t12=ffffffffffffffff t14=00 t21=01 "), std::string::npos) << got;
  EXPECT_NE(got.find(" t36=" + Hex(std::string(127, 'r')) + " t37=01 "), std::string::npos) << got;
  EXPECT_NE(got.find(" idx=" + std::to_string(cmd::Job::kEnterRoomReqIndex)), std::string::npos) << got;

  // 127 bytes go whole.
  const std::string exact(127, 'q');
  AVScopePtr<cmd::Job> second;
  second.Attach(new cmd::Job());
  AVScopePtr<nskyz::av::AVRoomMultiInfo> info = roomtest::MakeRoomInfo(exact, "\x01\x02");
  ASSERT_TRUE(second->Init(info.get(), network_.get()));
  ASSERT_TRUE(second->EnterRoom(callback_.get()));
  const auto ref2 = roomtest::RunReference("req_body e " + Hex(net.sends.back().body) + "\n");
  EXPECT_NE(ref2.at("e").find(" t15=0102 "), std::string::npos) << ref2.at("e");
  EXPECT_NE(ref2.at("e").find(" t36=" + Hex(exact) + " "), std::string::npos) << ref2.at("e");
}

TEST_F(JobBuild, SwitchWithAnEmptyAuthBufferWritesAnEmptyTlv) {
  roomtest::FakeNetwork& net = Enter("123");
  roomtest::AnswerError(net.sends[0], 10001, "busy");  // let the switch start a fresh series
  tag_bi_buf empty;
  ASSERT_TRUE(job_->SwitchRoom(empty, "456", true, callback_.get()));
  ASSERT_EQ(net.sends.size(), 2u);
  const tag_bi_buf& tlv = job_->GetRequest()->tlvs.at(cmd::kTagAuthBuffer);
  EXPECT_EQ(Hex(tlv.data, tlv.len), "000f0000");
  const auto ref = roomtest::RunReference("req_body s " + Hex(net.sends[1].body) + "\n");
  EXPECT_NE(ref.at("s").find(" t15=- "), std::string::npos) << ref.at("s");
  EXPECT_NE(ref.at("s").find(" t36=343536 t37=00 "), std::string::npos) << ref.at("s");
}

TEST(AppCommandFormat, AnswerBodiesFromTheReferenceDecode) {
  const auto ref = roomtest::RunReference(
      "ans_body empty - 0 0 0 0 - 9 -\n"
      "ans_body full 616263 1 2 772 1286 192.0.2.10:8000:0x81,10.0.0.1:443:0x7E 2 ffff\n"
      "ans_body three - 0 0 0 0 1.1.1.1:1:1,2.2.2.2:2:1,3.3.3.3:3:1 0 -\n");
  Decoded empty = DecodeAnswerBody(Unhex(ref.at("empty")));
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.response->bufRoomKey.len, 0u);
  EXPECT_TRUE(empty.response->servers.empty());
  EXPECT_EQ(empty.response->dwHashType, 9u);

  Decoded full = DecodeAnswerBody(Unhex(ref.at("full")));
  ASSERT_TRUE(full.ok);
  const cmd::Response& r = *full.response;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bufRoomKey.data), r.bufRoomKey.len), "abc");
  EXPECT_EQ(r.cField1, 1);
  EXPECT_EQ(r.cField2, 2);
  EXPECT_EQ(r.wField1, 772);
  EXPECT_EQ(r.wField2, 1286);
  ASSERT_EQ(r.servers.size(), 2u);
  char text[16];
  EXPECT_STREQ(xpnet_iptostr(r.servers[0].ip, text, sizeof(text)), "192.0.2.10");
  EXPECT_EQ(Hex(reinterpret_cast<const unsigned char*>(&r.servers[0].ip), 4), "c000020a");
  EXPECT_EQ(r.servers[0].port, 8000);
  EXPECT_EQ(r.servers[0].isTcp, 1);
  EXPECT_EQ(r.servers[0].isOc, 1);
  EXPECT_EQ(r.servers[1].port, 443);
  EXPECT_EQ(r.servers[1].isTcp, 0);
  EXPECT_EQ(r.servers[1].isOc, 0);
  EXPECT_EQ(r.dwHashType, 2u);  // the two bytes after it are ignored

  // Cut inside the third server entry, and cut before the hash type.
  const std::string three = Unhex(ref.at("three"));
  EXPECT_TRUE(DecodeAnswerBody(three).ok);
  const size_t thirdEntry = 8 + 7 * 2;
  for (size_t cut : {thirdEntry + 3, thirdEntry + 6, three.size() - 1, size_t{0}, size_t{1}}) {
    EXPECT_FALSE(DecodeAnswerBody(three.substr(0, cut)).ok) << cut;
  }
}

TEST(AppCommandFormat, RequestPacketsMatchTheReferenceBothWays) {
  auto encode = [](CsCmdPacketRequest* p) {
    CBIBuffer out;
    CsCmdPacketCodec codec;
    EXPECT_TRUE(codec.CodeST(p, out));
    return BytesOf(out);
  };
  nskyz::av::CScopePtr<CsCmdPacketRequest> empty;
  empty.Attach(new CsCmdPacketRequest());
  const std::string emptyBytes = encode(empty.Get());
  EXPECT_EQ(emptyBytes.size(), 25u);
  EXPECT_EQ(Hex(emptyBytes.substr(2, 2)), "01ce");

  nskyz::av::CScopePtr<CsCmdPacketRequest> full;
  full.Attach(new CsCmdPacketRequest());
  full->wSeq = 7;
  full->wCmd = 1;
  full->ddwTinyId = 1234;
  full->bufRoomKey.assign(reinterpret_cast<const unsigned char*>("abc"), 3);
  full->dwRoomId = 1001;
  full->bufBody.assign(reinterpret_cast<const unsigned char*>("\xbe\xef"), 2);
  const std::string fullBytes = encode(full.Get());
  const auto ref = roomtest::RunReference(
      "req_packet_make e 0 0 0 - 0 -\nreq_packet_make f 7 1 1234 616263 1001 beef\n"
      "req_packet g " +
      Hex(fullBytes) + "\n");
  EXPECT_EQ(ref.at("e"), Hex(emptyBytes));
  EXPECT_EQ(ref.at("f"), Hex(fullBytes));
  EXPECT_EQ(ref.at("g"), "len=30 w1=0 w2=462 seq=7 w3=0 cmd=1 tiny=1234 key=616263 room=1001 body=beef");
}

TEST(AppCommandFormat, RoomKeyOverItsLengthByteIsRefused) {
  roomtest::LogCapture log;
  CBIBuffer out;
  nskyz::av::CScopePtr<CsCmdPacketRequest> p;
  p.Attach(new CsCmdPacketRequest());
  const std::string key(256, 'k');
  p->bufRoomKey.assign(reinterpret_cast<const unsigned char*>(key.data()), 256);
  CsCmdPacketCodec refuse;
  EXPECT_FALSE(refuse.CodeST(p.Get(), out));
  EXPECT_TRUE(log.Has("a room key of 256 bytes does not fit its length byte"));
  p->bufRoomKey.assign(reinterpret_cast<const unsigned char*>(key.data()), 255);
  CsCmdPacketCodec accept;
  ASSERT_TRUE(accept.CodeST(p.Get(), out));
  EXPECT_EQ(out.GetSize(), 25u + 255u);
  EXPECT_EQ(out.GetNativeBuf()[20], 255);
}

TEST(AppCommandFormat, ResponsePacketsFromTheReferenceDecode) {
  const auto ref = roomtest::RunReference(
      "resp_packet bare 0 - -\nresp_packet msg 10001 6869 -\nresp_packet body 0 - 0102\n");
  struct Case {
    const char* name;
    uint32_t result;
    std::string message;
    std::string body;
  };
  for (const Case& c :
       {Case{"bare", 0, "", ""}, Case{"msg", 10001, "hi", ""}, Case{"body", 0, "", "\x01\x02"}}) {
    std::string bytes = Unhex(ref.at(c.name));
    CsCmdPacketCodec codec;
    tag_pt_obj* out = nullptr;
    const bool ok = codec.DecodeBuffer(reinterpret_cast<unsigned char*>(&bytes[0]),
                                       static_cast<uint32_t>(bytes.size()), &out, nullptr);
    nskyz::av::CScopePtr<CsCmdPacketResponse> p;
    p.Attach(static_cast<CsCmdPacketResponse*>(out));
    ASSERT_TRUE(ok) << c.name;
    EXPECT_EQ(p->dwResult, c.result);
    EXPECT_EQ(p->wSeq, 7);
    EXPECT_EQ(p->wCmd, 2);
    EXPECT_EQ(std::string(p->strMsg.len ? p->strMsg.c_str() : ""), c.message);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->bufBody.data), p->bufBody.len), c.body);
    // Cut in the header, and a message longer than the bytes left.
    for (size_t cut : {size_t{11}, size_t{17}}) {
      std::string shorter = bytes.substr(0, cut);
      CsCmdPacketCodec again;
      tag_pt_obj* o = nullptr;
      EXPECT_FALSE(again.DecodeBuffer(reinterpret_cast<unsigned char*>(&shorter[0]),
                                      static_cast<uint32_t>(shorter.size()), &o, nullptr));
      if (o) o->Release();
    }
  }
  std::string cutMessage = Unhex(ref.at("msg")).substr(0, 19);
  CsCmdPacketCodec codec;
  tag_pt_obj* out = nullptr;
  EXPECT_FALSE(codec.DecodeBuffer(reinterpret_cast<unsigned char*>(&cutMessage[0]), 19, &out, nullptr));
  if (out) out->Release();
}

}  // namespace
