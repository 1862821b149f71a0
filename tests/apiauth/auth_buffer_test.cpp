// The room-ticket generator: the ticket's plain text and lengths, fixed cipher texts from the Python
// TEA reference with the random bytes given, the length-query convention and its refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apiauth/support/tea_oracle.h"
#include "kyz/kyz_auth_buffer.h"
#include "support/command_output.h"
#include "support/log_file_capture.h"

extern "C" int kyz_ticket_c_host_run(void);

namespace {

using kyz_auth_test::Bytes;
using kyz_auth_test::BytesOf;
using kyz_auth_test::FromHex;
using kyz_auth_test::Hex;
using kyz_auth_test::RunReference;
using kyz_auth_test::ScopedRandomBytes;

const char kKey[] = "0123456789abcdef";

// The plain text as the ticket's table lays it out, each id cut to 127 bytes.
Bytes TicketPlain(unsigned appId, const std::string& roomId, const std::string& openId) {
  Bytes p{1};
  auto u16 = [&p](size_t v) {
    p.push_back(static_cast<unsigned char>(v >> 8));
    p.push_back(static_cast<unsigned char>(v));
  };
  auto u32 = [&p](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) p.push_back(static_cast<unsigned char>(v >> shift));
  };
  const std::string oid = openId.substr(0, 127), rid = roomId.substr(0, 127);
  u16(oid.size());
  p.insert(p.end(), oid.begin(), oid.end());
  u32(appId);
  u32(0);
  u32(2100000000);
  u32(0xFFFFFFFF);
  u32(0);
  u16(rid.size());
  p.insert(p.end(), rid.begin(), rid.end());
  return p;
}

// An id of n bytes that differ along its length, so a cut at the wrong place shows.
std::string Id(size_t n, char first) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

Bytes Generate(unsigned appId, const char* roomId, const char* openId, const char* key,
               size_t bufferBytes = 512) {
  Bytes buffer(bufferBytes, 0xEE);
  const unsigned n = DIRUDE_AuthBuffer_GenAuthBuffer(appId, roomId, openId, key, buffer.data(),
                                                     static_cast<unsigned>(buffer.size()));
  buffer.resize(n);
  return buffer;
}

Bytes Decrypt(const Bytes& cipher, const char* key) {
  Bytes plain(512);
  int n = static_cast<int>(plain.size());
  if (symmetry_decrypt(cipher.data(), static_cast<int>(cipher.size()),
                       reinterpret_cast<const unsigned char*>(key), plain.data(), &n) != 1) {
    return {};
  }
  plain.resize(n);
  return plain;
}

TEST(AuthBuffer, PlainTextAndLengthsFollowTheTicketLayout) {
  // One ticket spelled out byte by byte.
  EXPECT_EQ(Hex(TicketPlain(0x01020304, "r9", "ab")),
            "01"
            "0002"
            "6162"
            "01020304"
            "00000000"
            "7d2b7500"
            "ffffffff"
            "00000000"
            "0002"
            "7239");

  const struct {
    size_t openIdBytes, roomIdBytes;
    size_t plainBytes, cipherBytes;
  } cases[] = {
      {10, 5, 40, 56},       // pad 6
      {0, 0, 25, 40},        // pad 5
      {2, 1, 28, 40},        // pad 2
      {127, 127, 279, 296},  // the largest ticket
      {200, 200, 279, 296},  // both ids cut to 127 bytes
      {128, 1, 153, 168},
  };
  std::vector<std::string> commands;
  std::vector<Bytes> expected;
  for (const auto& c : cases) {
    const std::string openId = Id(c.openIdBytes, 'a'), roomId = Id(c.roomIdBytes, 'A');
    const Bytes cipher = Generate(1400000001, roomId.c_str(), openId.c_str(), kKey);
    EXPECT_EQ(cipher.size(), c.cipherBytes) << c.openIdBytes << "+" << c.roomIdBytes;
    expected.push_back(TicketPlain(1400000001, roomId, openId));
    EXPECT_EQ(expected.back().size(), c.plainBytes);
    commands.push_back("decrypt 1 " + Hex(BytesOf(kKey)) + " " + Hex(cipher));
  }
  const auto plains = RunReference(commands);
  ASSERT_EQ(plains.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(plains[i], Hex(expected[i])) << "case " << i;
}

TEST(AuthBuffer, FixedVectorsMatchTheReferenceWithTheRandomBytesGiven) {
  const struct {
    unsigned appId;
    const char* roomId;
    const char* openId;
    const char* key;
  } cases[] = {
      {0x01020304, "r9", "ab", kKey},
      {1400000001, "room-1234", "open-id-0000000001", "K3y!K3y!K3y!K3y!"},
      {0, "", "", "\x7f\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"},
      {0xFFFFFFFF, "Z", "x", "ffffffffffffffff"},
  };
  std::mt19937 rng(41);
  std::vector<std::string> commands, ours;
  for (const auto& c : cases) {
    Bytes random(10);
    for (auto& b : random) b = static_cast<unsigned char>(rng());
    ScopedRandomBytes source(random);
    ours.push_back(Hex(Generate(c.appId, c.roomId, c.openId, c.key)));
    // The head byte, the pad and the two salt bytes: 3 + pad of them.
    const Bytes drawn = source.Drawn();
    const Bytes plain = TicketPlain(c.appId, c.roomId, c.openId);
    ASSERT_EQ(drawn.size(), 3 + (8 - (plain.size() + 10) % 8) % 8);
    commands.push_back("encrypt 1 " + Hex(BytesOf(c.key)) + " " + Hex(plain) + " " + Hex(drawn));
  }
  EXPECT_EQ(RunReference(commands), ours);
}

TEST(AuthBuffer, MissingIdsAndKeysOfAnotherLengthMakeNoTicket) {
  const struct {
    const char* openId;
    const char* key;
  } cases[] = {
      {"user", "0123456789abcde"},    // 15
      {"user", "0123456789abcdef0"},  // 17
      {"user", ""},
      {"user", nullptr},
      {nullptr, kKey},
  };
  for (const auto& c : cases) {
    Bytes buffer(512, 0xEE);
    EXPECT_EQ(DIRUDE_AuthBuffer_GenAuthBuffer(7, "room", c.openId, c.key, buffer.data(), 512), 0u)
        << (c.key ? c.key : "(null key)");
    EXPECT_EQ(buffer, Bytes(512, 0xEE));
  }
}

TEST(AuthBuffer, TicketIsCopiedOnlyIntoABufferLongerThanIt) {
  const unsigned n = DIRUDE_AuthBuffer_GenAuthBuffer(9, "12345", "0123456789", kKey, nullptr, 1000);
  ASSERT_EQ(n, 56u);
  const Bytes plain = TicketPlain(9, "12345", "0123456789");
  for (unsigned length : {0u, 1u, n - 1, n}) {
    Bytes buffer(n + 8, 0xEE);
    EXPECT_EQ(DIRUDE_AuthBuffer_GenAuthBuffer(9, "12345", "0123456789", kKey, buffer.data(), length), n)
        << length;
    EXPECT_EQ(buffer, Bytes(n + 8, 0xEE)) << length;
  }
  for (unsigned extra : {1u, 8u}) {
    Bytes buffer(n + 8, 0xEE);
    EXPECT_EQ(DIRUDE_AuthBuffer_GenAuthBuffer(9, "12345", "0123456789", kKey, buffer.data(), n + extra), n);
    EXPECT_EQ(Decrypt(Bytes(buffer.begin(), buffer.begin() + n), kKey), plain) << extra;
    EXPECT_EQ(Bytes(buffer.begin() + n, buffer.begin() + n + extra), Bytes(extra, 0)) << extra;
    EXPECT_EQ(Bytes(buffer.begin() + n + extra, buffer.end()), Bytes(8 - extra, 0xEE)) << extra;
  }
}

TEST(AuthBuffer, NullRoomIdIsTheEmptyRoomId) {
  const Bytes random = {0x5A, 0xC3, 0x17, 0x88, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  Bytes withNull, withEmpty;
  {
    ScopedRandomBytes source(random);
    withNull = Generate(3, nullptr, "someone", kKey);
  }
  {
    ScopedRandomBytes source(random);
    withEmpty = Generate(3, "", "someone", kKey);
  }
  ASSERT_FALSE(withNull.empty());
  EXPECT_EQ(withNull, withEmpty);
  const Bytes plain = Decrypt(withNull, kKey);
  ASSERT_EQ(plain.size(), 25u + 7u);
  EXPECT_EQ(Bytes(plain.end() - 2, plain.end()), Bytes(2, 0));
}

TEST(AuthBuffer, EachTicketDrawsNewRandomBytesAndReadsTheSame) {
  const Bytes first = Generate(5, "room", "me", kKey), second = Generate(5, "room", "me", kKey);
  EXPECT_NE(first, second);
  EXPECT_EQ(Decrypt(first, kKey), TicketPlain(5, "room", "me"));
  EXPECT_EQ(Decrypt(second, kKey), TicketPlain(5, "room", "me"));
}

// Runs `call` with standard output sent to a file; what it printed.
template <typename Call>
std::string StandardOutputOf(Call call) {
  const std::string path = kyz_test::TempPath("auth_stdout");
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  FILE* file = fopen(path.c_str(), "w");
  if (saved < 0 || file == nullptr) {
    ADD_FAILURE() << "cannot redirect standard output";
    return std::string();
  }
  dup2(fileno(file), STDOUT_FILENO);
  call();
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  fclose(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path.c_str());
  return text.str();
}

TEST(AuthBuffer, TheGeneratorLogsAppAndRoomButNeverTheKeyNorToStandardOutput) {
  kyz_test::LogFileCapture log("auth_buffer");
  const char key[] = "Sekr1tKeyZZ9Q8W7";
  const std::string printed = StandardOutputOf([&] {
    Bytes buffer(512);
    EXPECT_EQ(DIRUDE_AuthBuffer_GenAuthBuffer(1400000001, "room-77", "player", key, buffer.data(), 512), 48u);
    EXPECT_EQ(DIRUDE_AuthBuffer_GenAuthBuffer(1400000001, nullptr, "player", "short", buffer.data(), 512),
              0u);
  });
  EXPECT_EQ(printed, "");
  const std::string text = log.Text();
  EXPECT_NE(text.find("dwSdkAppid = 1400000001, strRoomID = room-77, dwExpTime = 2100000000, "
                      "dwAuthBits = 4294967295"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("dwSdkAppid = 1400000001, strRoomID = , dwExpTime"), std::string::npos) << text;
  EXPECT_EQ(text.find(key), std::string::npos);
  EXPECT_EQ(text.find("short"), std::string::npos);
}

TEST(AuthBuffer, ACHostMakesAndReadsATicket) { EXPECT_EQ(kyz_ticket_c_host_run(), 0); }

}  // namespace
