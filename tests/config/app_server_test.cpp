#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "config/support/config_test_support.h"
#include "config/support/loopback_service.h"
#include "support/command_output.h"
#include "tools/testservice/app/app_server.h"
#include "tools/testservice/app/client_setup.h"

namespace {

using kyz_test::Field;
using kyz_test::Hex;
using kyz_test::Unhex;

constexpr const char* kKeyHex = "6b797a2d73736f2d6b65792d30303031";

// Command 0x01 from the packet and body tables: header words 0/462/0, sequence 7, tiny id 1234, room key
// "abc", room 1001; relation type 6, a time stamp, the twelve TLVs of an enter, request index 1.
const char* const kEnterRequestHex =
    "000001ce000700000000000100000000000004d203616263000003e9"
    "000665f1a2b3000c"
    "0001000101"
    "0004000107"
    "0005000101"
    "000b000400000578"
    "000c0008ffffffffffffffff"
    "000e000100"
    "000f0003aabbcc"
    "0015000101"
    "0016000400010203"
    "00240003313233"
    "0025000101"
    "002600056f70656e31"
    "00000001";

// The answer: the request's words and sequence, command 2, result 0, no message; room key, four zero
// fields, one server 127.0.0.1:4000 with the TCP flag, hash type 4.
const char* const kEnterAnswerHex =
    "000001ce00070000000000020000000000"
    "00"
    "116c6f6f706261636b2d726f6f6d2d6b6579"
    "000000000000"
    "01"
    "7f0000010fa001"
    "00000004";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AppServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Started());
    char tmpl[] = "/tmp/kyz_app_server_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // Posts the bytes with the curl command; returns the HTTP status and leaves the body in `answer`.
  int Post(const std::string& bytes, const std::string& query, std::string* answer) {
    const std::string in = dir_ + "/request.bin";
    const std::string out = dir_ + "/answer.bin";
    std::ofstream(in, std::ios::binary) << bytes;
    const std::string status =
        kyz_test::RunCommand(std::string(KYZ_CURL) + " -sS --cacert '" + service_.Server().RootFile() +
                             "' --data-binary @'" + in + "' -o '" + out + "' -w '%{http_code}' 'https://" +
                             service_.AppHost() + "/?" + query + "'")
            .out;
    *answer = ReadFile(out);
    return std::atoi(status.c_str());
  }

  kyz_test::LoopbackService service_;
  std::string dir_;
};

TEST_F(AppServerTest, FixedRequestPostedWithCurlIsReadAndAnsweredWithTheFixedAnswer) {
  ASSERT_EQ(Hex(nskyz::testservice::SampleEnterCommand(7)), kEnterRequestHex)
      << "the sample command follows the tables";
  nskyz::testservice::EnterAnswer answer = service_.Server().GetEnterAnswer();
  answer.servers[0].port = 4000;
  service_.Server().SetEnterAnswer(answer);

  const auto encoded = kyz_test::RunReference(
      "sso_reference.py",
      {std::string("encode_request ") + kKeyHex + " " + Hex(std::string("1234567")) + " 0 1400 " +
       Hex(std::string("zenkra_main.videoapp")) + " " + kEnterRequestHex + " 0102030405060708090a"});
  ASSERT_EQ(encoded.size(), 1u);
  std::string body;
  ASSERT_EQ(Post(Unhex(encoded[0]), "seq=77&sdk_appid=1400&identifier=1234567", &body), 200);

  ASSERT_EQ(service_.Server().RequestCount(), 1u);
  const auto r = service_.Server().Requests()[0];
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.QueryValue("seq"), "77");
  const std::map<std::string, std::string> expected = {
      {"sso.service", "zenkra_main.videoapp"},
      {"sso.identifier", "1234567"},
      {"sso.appid", "1400"},
      {"sso.sequence", "0"},
      {"cmd.sequence", "7"},
      {"cmd.command", "1"},
      {"cmd.tinyid", "1234"},
      {"cmd.roomkey", "616263"},
      {"cmd.roomid", "1001"},
      {"cmd.words", "0,462,0"},
      {"enter.relationtype", "6"},
      {"enter.timestamp", "1710334643"},
      {"enter.requestindex", "1"},
      {"enter.tags", "1,4,5,11,12,14,15,21,22,36,37,38"},
      {"tlv.4", "07"},
      {"tlv.11", "00000578"},
      {"tlv.12", "ffffffffffffffff"},
      {"tlv.15", "aabbcc"},
      {"tlv.36", "313233"},
      {"tlv.38", "6f70656e31"},
  };
  for (const auto& kv : expected) {
    ASSERT_TRUE(r.fields.count(kv.first)) << kv.first;
    EXPECT_EQ(r.fields.at(kv.first), kv.second) << kv.first;
  }

  const auto decoded = kyz_test::RunReference("sso_reference.py",
                                              {std::string("decode_response ") + kKeyHex + " " + Hex(body)});
  ASSERT_EQ(decoded.size(), 1u);
  const std::string& l = decoded[0];
  EXPECT_EQ(Field(l, "word"), "2000");
  EXPECT_EQ(Field(l, "byte"), "2");
  EXPECT_EQ(Field(l, "sep"), "30");
  EXPECT_EQ(Field(l, "identifier"), Hex(std::string("1234567")));
  const std::string service = Hex(std::string("zenkra_main.videoapp"));
  const std::string fixedInner = std::string("00000030") + "00000000" + "00000000" + "00000004" + "00000018" +
                                 service + "00000004" + "00000000" + "0000003a" + kEnterAnswerHex;
  EXPECT_EQ(Field(l, "inner"), fixedInner);
  const std::string padded = Field(l, "padded");
  ASSERT_GE(padded.size(), 14u);
  EXPECT_EQ(padded.substr(padded.size() - 14), "00000000000000") << "the plaintext ends in 7 zero bytes";
  EXPECT_NE(padded.find(fixedInner), std::string::npos);
}

TEST_F(AppServerTest, MalformedInputGets400AndALogEntry) {
  std::string body;
  struct Case {
    std::string bytes;
    std::string query;
    const char* error;
  };
  const auto encoded = kyz_test::RunReference(
      "sso_reference.py",
      {std::string("encode_request ") + kKeyHex + " 31 0 1400 " + Hex(std::string("zenkra_main.videoapp")) +
           " 0001 0102030405060708090a",
       std::string("encode_request ") + kKeyHex + " 31 0 1400 " + Hex(std::string("zenkra_main.videoapp")) +
           " " + std::string(kEnterRequestHex).substr(0, 56) + "000600000000" + "0002" + "0004000107" +
           "0001000101" + "00000001 0102030405060708090a",
       std::string("encode_request 00112233445566778899aabbccddeeff 31 0 1400 ") +
           Hex(std::string("zenkra_main.videoapp")) + " " + kEnterRequestHex + " 0102030405060708090a",
       std::string("encode_request ") + kKeyHex + " 31 0 1400 " + Hex(std::string("unknown.service")) +
           " 00 0102030405060708090a"});
  ASSERT_EQ(encoded.size(), 4u);
  const Case cases[] = {
      {"garbage", "seq=1&sdk_appid=1&identifier=1", "outer frame does not read"},
      {Unhex(encoded[0]), "seq=1&sdk_appid=1&identifier=1", "command packet does not read"},
      {Unhex(encoded[1]), "seq=1&sdk_appid=1&identifier=1", "0x01 TLV tags are not in ascending order"},
      {Unhex(encoded[2]), "seq=1&sdk_appid=1&identifier=1", "cipher text does not decipher"},
      {Unhex(encoded[3]), "", "no answer for service \"unknown.service\""},
      {Unhex(encoded[0]), "seq=1&identifier=1", "the query has no sdk_appid"},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Post(c.bytes, c.query, &body), 400);
    ASSERT_EQ(service_.Server().RequestCount(), ++n);
    EXPECT_EQ(service_.Server().Requests().back().error, c.error);
    EXPECT_EQ(body, c.error);
  }
}

}  // namespace
