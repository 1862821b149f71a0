#include "config/sso_coder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "config/sso_cipher.h"
#include "config/sso_cipher_key.h"
#include "config/support/config_test_env.h"
#include "config/support/config_test_support.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/str/stream.h"

namespace {

using kyz_test::Field;
using kyz_test::Hex;
using kyz_test::RunReference;
using kyz_test::Unhex;
using nskyz::av::CBIBuffer;
using nskyz::av::SSOCmdInfo;
using nskyz::av::SSoCoder;

constexpr const char* kDefaultKeyHex = "6b797a2d73736f2d6b65792d30303031";

std::string BytesOf(const CBIBuffer& b) {
  return b.IsEmpty() ? std::string()
                     : std::string(reinterpret_cast<const char*>(b.GetNativeBuf()), b.GetSize());
}

std::string Encode(SSOCmdInfo info, const std::string& payload) {
  SSoCoder coder;
  CBIBuffer out;
  EXPECT_TRUE(coder.EncodeSSoPacket(info, reinterpret_cast<const unsigned char*>(payload.data()),
                                    static_cast<unsigned>(payload.size()), out));
  return BytesOf(out);
}

bool Decode(const std::string& packet, std::string* body) {
  SSoCoder coder;
  std::string copy = packet;
  CBIBuffer out;
  out.CopyFrom(reinterpret_cast<const unsigned char*>("untouched"), 9);
  const bool ok = coder.DecodeSSoPacket(reinterpret_cast<unsigned char*>(copy.data()),
                                        static_cast<unsigned>(copy.size()), out);
  *body = BytesOf(out);
  return ok;
}

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

std::string Be32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

class SsoCoderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    nskyz::av::UserConfigManager::GetInstance()->ClearValue(nskyz::av::kSsoCipherKeySetting);
  }
};

TEST_F(SsoCoderTest, ReferenceAgreesWithOurRequestsAndWeWithItsAnswersOnRandomInputs) {
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  struct Req {
    SSOCmdInfo info;
    std::string payload;
    std::string packet;
  };
  std::vector<Req> reqs;
  std::vector<std::string> commands;
  for (int i = 0; i < 150; ++i) {
    Req r;
    r.info.sequence = rng();
    r.info.secondAppId = rng();
    r.info.firstAppId = rng();
    r.info.serviceIndex = static_cast<int>(rng() % 13) - 1;  // -1 to 11
    std::string ident;
    for (size_t n = rng() % 41; n > 0; --n) ident.push_back(static_cast<char>('!' + rng() % 94));
    r.info.identifier = ident;
    r.payload = RandomBytes(rng, rng() % 301);
    r.packet = Encode(r.info, r.payload);
    commands.push_back(std::string("decode_request ") + kDefaultKeyHex + " " + Hex(r.packet));
    reqs.push_back(r);
  }
  const auto lines = RunReference("sso_reference.py", commands);
  ASSERT_EQ(lines.size(), reqs.size());
  for (size_t i = 0; i < reqs.size(); ++i) {
    const Req& r = reqs[i];
    const std::string& l = lines[i];
    SCOPED_TRACE(l);
    const std::string name = nskyz::av::SSoServiceName(r.info.serviceIndex);
    const size_t cipherLen = std::stoul(Field(l, "cipherlen"));
    EXPECT_EQ(cipherLen % 8, 0u);
    EXPECT_EQ(std::stoul(Field(l, "total")), 18 + r.info.identifier.size() + cipherLen);
    EXPECT_EQ(std::stoul(Field(l, "total")), r.packet.size());
    EXPECT_EQ(Field(l, "word"), "2000");
    EXPECT_EQ(Field(l, "byte"), "2");
    EXPECT_EQ(Field(l, "ticket"), "-");
    EXPECT_EQ(Field(l, "sep"), "30");
    EXPECT_EQ(Field(l, "identifier"), Hex(r.info.identifier));
    EXPECT_EQ(std::stoul(Field(l, "headlen")), 50 + name.size());
    EXPECT_EQ(std::stoul(Field(l, "seq")), r.info.sequence);
    EXPECT_EQ(Field(l, "reserved"), "0");
    EXPECT_EQ(Field(l, "id"), Hex(Be32(r.info.secondAppId) + std::string(12, '\0')));
    EXPECT_EQ(Field(l, "b"), "-");
    EXPECT_EQ(Field(l, "service"), Hex(name));
    EXPECT_EQ(Field(l, "cookie"), "-");
    EXPECT_EQ(Field(l, "extra"), "-");
    EXPECT_EQ(Field(l, "f"), "-");
    EXPECT_EQ(Field(l, "g"), "-");
    EXPECT_EQ(std::stoul(Field(l, "bodyprefix")), r.payload.size() + 4);
    EXPECT_EQ(Field(l, "body"), Hex(r.payload));
    EXPECT_EQ(Field(l, "left"), "0");
    EXPECT_EQ(std::stoul(Field(l, "plainlen")), 74 + name.size() - 20 + r.payload.size());
  }

  // The other way: the reference's answers, with random padding bytes, decode to their bodies.
  std::vector<std::string> bodies;
  commands.clear();
  for (int i = 0; i < 150; ++i) {
    bodies.push_back(RandomBytes(rng, 1 + rng() % 300));
    const std::string ident = RandomBytes(rng, rng() % 30);
    const std::string service = nskyz::av::SSoServiceName(static_cast<int>(rng() % 11));
    commands.push_back(std::string("encode_response ") + kDefaultKeyHex + " " + Hex(ident) + " " +
                       std::to_string(rng()) + " " + Hex(service) + " " + Hex(bodies.back()) + " " +
                       Hex(RandomBytes(rng, 10)));
  }
  const auto packets = RunReference("sso_reference.py", commands);
  ASSERT_EQ(packets.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    std::string body;
    ASSERT_TRUE(Decode(Unhex(packets[i]), &body)) << packets[i];
    EXPECT_EQ(body, bodies[i]);
  }
}

TEST_F(SsoCoderTest, RequestLayoutEdgeCases) {
  kyz_test::ConfigTestEnv log;
  SSOCmdInfo info;
  info.identifier = "12345";
  info.serviceIndex = 0;
  const std::string empty = Encode(info, "");
  const std::string six = Encode(info, "abcdef");
  info.serviceIndex = 11;
  const std::string outOfTable = Encode(info, "x");
  info.serviceIndex = -1;
  Encode(info, "x");
  info.serviceIndex = 0;
  info.extraField = "0123456789abcdefTAIL";
  const std::string extra = Encode(info, "");

  // The clear frame: total length, fixed values, empty ticket, separator, identifier.
  ASSERT_GE(empty.size(), 23u);
  EXPECT_EQ(Hex(empty.substr(0, 4)), Hex(Be32(static_cast<uint32_t>(empty.size()))));
  EXPECT_EQ(Hex(empty.substr(4, 9)), "000007d00200000004");
  EXPECT_EQ(Hex(empty.substr(13, 5)), "1e00000009");
  EXPECT_EQ(empty.substr(18, 5), "12345");

  const auto lines = RunReference("sso_reference.py",
                                  {std::string("decode_request ") + kDefaultKeyHex + " " + Hex(empty),
                                   std::string("decode_request ") + kDefaultKeyHex + " " + Hex(six),
                                   std::string("decode_request ") + kDefaultKeyHex + " " + Hex(outOfTable),
                                   std::string("decode_request ") + kDefaultKeyHex + " " + Hex(extra)});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Field(lines[0], "bodyprefix"), "4") << "an empty payload is the bare prefix 00 00 00 04";
  EXPECT_EQ(Field(lines[0], "body"), "-");
  EXPECT_EQ(Field(lines[0], "headlen"), "70");
  EXPECT_EQ(Field(lines[0], "plainlen"), "74");
  EXPECT_EQ(Field(lines[1], "plainlen"), "80");
  EXPECT_EQ(Field(lines[2], "service"), "-");
  EXPECT_EQ(Field(lines[2], "headlen"), "50");
  EXPECT_EQ(Field(lines[3], "extra"), Hex(std::string("0123456789abcdef")));
  EXPECT_EQ(Field(lines[3], "headlen"), "86");

  EXPECT_EQ(log.CountContaining("sso cmd type: zenkra_main.videoapp"), 3);
  size_t bare = 0;
  for (const auto& l : log.Messages()) {
    const std::string tail = "sso cmd type: ";
    bare += l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0 ? 1 : 0;
  }
  EXPECT_EQ(bare, 2u) << "indexes 11 and -1 log the empty name";
}

TEST_F(SsoCoderTest, CipherLengthsAndDecipherRefusals) {
  using nskyz::av::HBNyb_symmetry_decrypt2;
  using nskyz::av::HBNyb_symmetry_encrypt2;
  using nskyz::av::HBNyb_symmetry_encrypt2_len;
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(HBNyb_symmetry_encrypt2_len(6), 16);
  EXPECT_EQ(HBNyb_symmetry_encrypt2_len(7), 24);
  for (int len = 0; len <= 40; ++len) {
    SCOPED_TRACE(len);
    std::vector<unsigned char> plain(len, 0x5A), cipher(len + 50);
    int n = 0;
    HBNyb_symmetry_encrypt2(plain.data(), len, key, cipher.data(), &n);
    EXPECT_EQ(n, len + 10 + (8 - (len + 10) % 8) % 8);
    EXPECT_EQ(n % 8, 0);
    // One byte short of the plain length: refused before anything is written.
    std::vector<unsigned char> out(len + 1, 0xEE);
    int cap = len - 1;
    if (len > 0) {
      EXPECT_EQ(HBNyb_symmetry_decrypt2(cipher.data(), n, key, out.data(), &cap), 0);
      EXPECT_EQ(out, std::vector<unsigned char>(len + 1, 0xEE));
    }
    cap = len;
    EXPECT_EQ(HBNyb_symmetry_decrypt2(cipher.data(), n, key, out.data(), &cap), 1);
    EXPECT_EQ(cap, len);
  }
  unsigned char eight[8] = {};
  unsigned char out[64];
  int cap = sizeof(out);
  EXPECT_EQ(HBNyb_symmetry_decrypt2(eight, 8, key, out, &cap), 0);
}

TEST_F(SsoCoderTest, AnswerRefusalsAreLoggedAndLeaveTheBodyUntouched) {
  const std::string key = kDefaultKeyHex;
  const auto packets = RunReference(
      "sso_reference.py",
      {"encode_response " + key + " 3132 7 " + Hex(std::string("svc")) + " 0a0b0c 01020304050607080910",
       "encode_response " + key + " 3132 7 - - 01020304050607080910",
       "encode_raw_response " + key + " 3132 - 01020304050607080910",
       "encode_raw_response " + key + " 3132 00000010 01020304050607080910"});
  ASSERT_EQ(packets.size(), 4u);
  std::string good = Unhex(packets[0]);
  std::string body;
  ASSERT_TRUE(Decode(good, &body));
  EXPECT_EQ(Hex(body), "0a0b0c");

  std::string tampered = good;
  tampered[tampered.size() - 1] ^= 0x40;
  const std::string identifierOnly = good.substr(0, 14 + 2);
  struct Case {
    std::string packet;
    const char* line;
  };
  const Case cases[] = {
      {tampered, "DecodeSSoPacket HBNyb_symmetry_decrypt2 failed"},
      {Unhex(packets[1]), "DecodeSSoPacket DecodeBuffer failed : no data"},
      {Unhex(packets[2]), "DecodeSSoPacket HBNyb_symmetry_decrypt2 failed : no data"},
      {Unhex(packets[3]), "DecodeSSoPacket DecodeBuffer failed : no data"},
      {identifierOnly, "DecodeSSoPacket DecodeBuffer failed"},
      {good.substr(0, 9), "DecodeSSoPacket DecodeBuffer failed"},
      {std::string(), "DecodeSSoPacket DecodeBuffer failed"},
      {good.substr(0, 10) + Unhex("00000003") + good.substr(14), "DecodeSSoPacket DecodeBuffer failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    kyz_test::ConfigTestEnv log;
    EXPECT_FALSE(Decode(c.packet, &body));
    EXPECT_EQ(body, "untouched");
    bool exact = false;
    for (const auto& l : log.Messages()) exact = exact || l == c.line;
    EXPECT_TRUE(exact);
  }
}

TEST_F(SsoCoderTest, KeyComesFromTheSettingAndIsNeverLogged) {
  auto* settings = nskyz::av::UserConfigManager::GetInstance();
  const std::string other = "00112233445566778899aabbccddeeff";
  settings->SetValue(nskyz::av::kSsoCipherKeySetting, other);
  SSOCmdInfo info;
  info.identifier = "7";
  const std::string packet = Encode(info, "payload");
  const auto lines =
      RunReference("sso_reference.py", {"decode_request " + other + " " + Hex(packet),
                                        std::string("decode_request ") + kDefaultKeyHex + " " + Hex(packet)});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Field(lines[0], "body"), Hex(std::string("payload")));
  EXPECT_EQ(lines[1], "refused cipher");

  kyz_test::ConfigTestEnv log;
  settings->SetValue(nskyz::av::kSsoCipherKeySetting, "not-a-key-0123456789abcdef0123456");
  unsigned char key[16];
  nskyz::av::GetSsoCipherKey(key);
  EXPECT_EQ(Hex(key, 16), kDefaultKeyHex) << "a malformed setting falls back to the default";
  EXPECT_TRUE((log.CountContaining("SsoCipherKey setting is not 32 hexadecimal digits") > 0));
  EXPECT_EQ(log.CountContaining("not-a-key"), 0);
  EXPECT_EQ(log.CountContaining(kDefaultKeyHex), 0);
}

TEST(SsoIdentifierTag, LettersAndDigitsOnlyAndAtLeast22Long) {
  const signed char key[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
  std::mt19937 rng(7);
  for (int i = 0; i < 500; ++i) {
    const unsigned uin = i < 4 ? std::vector<unsigned>{0u, 1u, 0xFFFFFFFFu, 0x80000000u}[i] : rng();
    nskyz::av::xp::stream out;
    EXPECT_EQ(nskyz::av::HBNstore_encrypt_uin_new(key, uin, out), 0);
    const std::string tag(reinterpret_cast<const char*>(out.data()), out.length());
    EXPECT_GE(tag.size(), 22u);
    EXPECT_EQ(tag.find_first_of("*_"), std::string::npos) << tag;
  }
}

}  // namespace
