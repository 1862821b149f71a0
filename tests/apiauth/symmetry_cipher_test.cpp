// The exported cipher functions of the ticket format against the Python TEA reference: the 16-step
// block both ways, the plain chaining mode (mode 1) with its frame, and the decipher's refusals.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apiauth/support/tea_oracle.h"
#include "kyz/kyz_auth_buffer.h"

namespace {

using kyz_auth_test::Bytes;
using kyz_auth_test::FromHex;
using kyz_auth_test::Hex;
using kyz_auth_test::RunReference;
using kyz_auth_test::ScopedRandomBytes;

Bytes RandomBytes(size_t n, std::mt19937& rng) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<unsigned char>(rng());
  return b;
}

Bytes Encrypt(const Bytes& plain, const Bytes& key) {
  Bytes out(plain.size() + 17, 0xEE);
  int n = -1;
  symmetry_encrypt(plain.data(), static_cast<int>(plain.size()), key.data(), out.data(), &n);
  EXPECT_GE(n, 16);
  out.resize(n > 0 ? n : 0);
  return out;
}

// 1 and the plain text, or 0.
int Decrypt(const Bytes& cipher, const Bytes& key, Bytes* plain, int capacity = 1024) {
  plain->assign(capacity, 0xEE);
  int n = capacity;
  const int ok =
      symmetry_decrypt(cipher.data(), static_cast<int>(cipher.size()), key.data(), plain->data(), &n);
  if (ok == 1) plain->resize(n);
  return ok;
}

TEST(TicketCipher, BlocksMatchTheReferenceAndInvert) {
  int checked = 0;
  for (const std::string& line : kyz_auth_test::ReferenceVectors()) {
    std::istringstream in(line);
    std::string kind, key, block, cipher;
    if (!(in >> kind >> key >> block >> cipher) || kind != "ecb") continue;
    const Bytes k = FromHex(key), b = FromHex(block);
    Bytes c(8), back(8);
    YB_TeaEncryptECB_1(b.data(), k.data(), c.data());
    EXPECT_EQ(Hex(c), cipher) << key << " " << block;
    YB_TeaDecryptECB_1(c.data(), k.data(), back.data());
    EXPECT_EQ(back, b);
    ++checked;
  }
  EXPECT_EQ(checked, 16);
}

TEST(TicketCipher, CipherTextsMatchTheReferenceInPlainChainingWithTheRandomBytesGiven) {
  std::mt19937 rng(3);
  const Bytes key = RandomBytes(16, rng);
  std::vector<std::string> commands, ours;
  for (size_t n : {0, 1, 6, 7, 8, 14, 15, 40, 279}) {
    const Bytes plain = RandomBytes(n, rng);
    ScopedRandomBytes source(RandomBytes(10, rng));
    ours.push_back(Hex(Encrypt(plain, key)));
    commands.push_back("encrypt 1 " + Hex(key) + " " + Hex(plain) + " " + Hex(source.Drawn()));
  }
  EXPECT_EQ(RunReference(commands), ours);
}

TEST(TicketCipher, DecipherUndoesEncipherAndRefusesAChangedLastBlock) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const Bytes key = RandomBytes(16, rng);
    const Bytes plain = RandomBytes(rng() % 300, rng);
    const Bytes cipher = Encrypt(plain, key);
    ASSERT_EQ(cipher.size() % 8, 0u);
    Bytes back;
    ASSERT_EQ(Decrypt(cipher, key, &back), 1) << plain.size();
    ASSERT_EQ(back, plain);
    // The last block holds the seven zero bytes, so any change to it shows.
    for (size_t i = cipher.size() - 8; i < cipher.size(); ++i) {
      Bytes changed = cipher;
      changed[i] ^= static_cast<unsigned char>(1 + rng() % 255);
      ASSERT_EQ(Decrypt(changed, key, &back), 0) << "byte " << i << " of " << cipher.size();
    }
  }
}

TEST(TicketCipher, MalformedCipherTextsAreRefused) {
  const Bytes key(16, 0x21);
  const Bytes plain = {1, 2, 3, 4, 5, 6};  // one 16-byte cipher text
  const Bytes cipher = Encrypt(plain, key);
  ASSERT_EQ(cipher.size(), 16u);
  Bytes out;
  EXPECT_EQ(Decrypt(Bytes(cipher.begin(), cipher.begin() + 8), key, &out), 0);   // shorter than 16
  EXPECT_EQ(Decrypt(Bytes(cipher.begin(), cipher.begin() + 15), key, &out), 0);  // not a multiple of 8
  Bytes longer = cipher;
  longer.push_back(0);
  EXPECT_EQ(Decrypt(longer, key, &out), 0);
  EXPECT_EQ(Decrypt(cipher, Bytes(16, 0x22), &out), 0);  // another key
  EXPECT_EQ(Decrypt(cipher, key, &out, 5), 0);           // capacity below 6
  EXPECT_EQ(out, Bytes(5, 0xEE));
  ASSERT_EQ(Decrypt(cipher, key, &out, 6), 1);
  EXPECT_EQ(out, plain);
  EXPECT_EQ(Decrypt(Bytes(32, 0), key, &out), 0);
}

TEST(TicketCipher, UnusableArgumentsWriteNothing) {
  const Bytes key(16, 1);
  Bytes out(32, 0xEE);
  int n = -1;
  symmetry_encrypt(nullptr, 4, key.data(), out.data(), &n);
  EXPECT_EQ(n, 0);
  n = -1;
  symmetry_encrypt(out.data(), -1, key.data(), out.data(), &n);
  EXPECT_EQ(n, 0);
  n = 32;
  EXPECT_EQ(symmetry_decrypt(out.data(), 16, key.data(), out.data(), nullptr), 0);
  EXPECT_EQ(symmetry_decrypt(nullptr, 16, key.data(), out.data(), &n), 0);
  YB_TeaEncryptECB_1(out.data(), nullptr, out.data());
  YB_TeaDecryptECB_1(nullptr, key.data(), out.data());
  EXPECT_EQ(out, Bytes(32, 0xEE));
}

}  // namespace
