// The TEA kit against the Python reference in the test data folder (tea_reference.py), which
// checks itself against the published 32-cycle test value.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/crypto/symmetry_crypt.h"
#include "foundation/crypto/tea_block.h"
#include "foundation/crypto/tea_frame.h"
#include "support/command_output.h"

namespace {

using kyz_test::BytesOfHex;
using kyz_test::HexOf;
using Bytes = std::vector<unsigned char>;

// KYZ_TEST_DATA_DIR has to expand to a string literal, because the path is put together by joining
// adjacent literals at compile time.
const std::string kReference = "/usr/bin/python3 " KYZ_TEST_DATA_DIR "/tea_reference.py";

Bytes FromHex(const std::string& hex) {
  const std::string s = BytesOfHex(hex);
  return Bytes(s.begin(), s.end());
}
// An empty vector becomes "-", so that it still fills its place in a space-separated command line.
// The reference prints an empty plaintext the same way, which lets its answers be compared with
// this text directly.
std::string Hex(const Bytes& b) { return b.empty() ? "-" : HexOf(b.data(), b.size()); }

Bytes RandomBytes(size_t n, std::mt19937& rng) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<unsigned char>(rng());
  return b;
}

using EncryptFn = void (*)(const unsigned char*, int, const unsigned char*, unsigned char*, int*);
using DecryptFn = bool (*)(const unsigned char*, int, const unsigned char*, unsigned char*, int*);

// The buffer gets exactly the length that yb_symmetry_encrypt2_len predicts, for both modes. Since
// n starts at -1, the check also catches a function that leaves the length unset.
Bytes Encrypt(EncryptFn fn, const Bytes& plain, const Bytes& key) {
  Bytes out(yb_symmetry_encrypt2_len(static_cast<int>(plain.size())));
  int n = -1;
  fn(plain.data(), static_cast<int>(plain.size()), key.data(), out.data(), &n);
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

// The plaintext, or nothing when refused.
bool Decrypt(DecryptFn fn, const Bytes& cipher, const Bytes& key, Bytes* plain, int capacity = 4096) {
  // The 0xEE fill lets a caller see whether a refused call wrote to the buffer. n carries the
  // capacity in and the plaintext length out; on refusal the vector keeps its full capacity size.
  plain->assign(capacity, 0xEE);
  int n = capacity;
  if (!fn(cipher.data(), static_cast<int>(cipher.size()), key.data(), plain->data(), &n)) return false;
  plain->resize(n);
  return true;
}

// Runs the reference over a batch of command lines, one result line each.
std::vector<std::string> RunReference(const std::vector<std::string>& commands) {
  const auto r = kyz_test::RunCommandOnInput(kReference + " batch", kyz_test::JoinLines(commands));
  EXPECT_EQ(r.exitCode, 0);
  return kyz_test::OutputLines(r.out);
}

TEST(TeaBlock, SixteenCycleBlocksMatchTheReferenceAndInvert) {
  const auto r = kyz_test::RunCommand(kReference + " vectors");
  ASSERT_EQ(r.exitCode, 0);
  std::istringstream in(r.out);
  int checked = 0;
  // Each vector line holds four words: the kind, then key, input and expected output in hex. Block
  // and frame vectors come in one stream, so each test skips the other kind.
  for (std::string kind, key, a, b; in >> kind >> key >> a >> b;) {
    if (kind != "ecb") continue;
    const Bytes k = FromHex(key), plain = FromHex(a);
    Bytes c(8), back(8);
    TeaEncryptECB(plain.data(), k.data(), c.data());
    EXPECT_EQ(Hex(c), b) << key << " " << a;
    TeaDecryptECB(c.data(), k.data(), back.data());
    EXPECT_EQ(back, plain);
    ++checked;
  }
  // The count keeps the test from passing when the script prints no block vectors and the loop
  // compares nothing.
  EXPECT_EQ(checked, 16);
}

TEST(TeaFrame, FramesMatchTheReferenceAndDecryptionUndoesEncryption) {
  const auto r = kyz_test::RunCommand(kReference + " vectors");
  ASSERT_EQ(r.exitCode, 0);
  std::istringstream in(r.out);
  int checked = 0;
  for (std::string kind, key, a, b; in >> kind >> key >> a >> b;) {
    if (kind != "frame") continue;
    unsigned short k[4], f[2];
    // Four hex digits make one 16-bit word, most significant digit first: characters 0 to 3 of the
    // key go to k[0], 4 to 7 to k[1], and so on.
    for (int i = 0; i < 4; ++i)
      k[i] = static_cast<unsigned short>(std::stoul(key.substr(4 * i, 4), nullptr, 16));
    for (int i = 0; i < 2; ++i)
      f[i] = static_cast<unsigned short>(std::stoul(a.substr(4 * i, 4), nullptr, 16));
    _4bytesEncryptAFrame(f, k);
    char got[16];
    // The zero-padded width matters: a word of 0x0a1 has to print as 00a1 to line up with the
    // reference's eight digits.
    snprintf(got, sizeof got, "%04x%04x", f[0], f[1]);
    EXPECT_EQ(got, b) << key << " " << a;
    ++checked;
  }
  EXPECT_EQ(checked, 12);

  // The reference covers twelve frames; random keys and frames then check that decryption inverts
  // encryption far more widely. The fixed seed makes a failure repeat on the next run.
  std::mt19937 rng(5);
  for (int i = 0; i < 200000; ++i) {
    unsigned short k[4], f[2];
    for (auto& w : k) w = static_cast<unsigned short>(rng());
    for (auto& w : f) w = static_cast<unsigned short>(rng());
    unsigned short g[2] = {f[0], f[1]};
    _4bytesEncryptAFrame(g, k);
    _4bytesDecryptAFrame(g, k);
    ASSERT_EQ(g[0], f[0]);
    ASSERT_EQ(g[1], f[1]);
  }
}

TEST(TeaModes, CipherLengthIsPlainPlusTenRoundedToEight) {
  // The sum is rounded up to a multiple of eight: 6 + 10 = 16 stays 16, while 7 + 10 = 17 becomes
  // 24. A negative length gives 0.
  const int cases[][2] = {{0, 16}, {1, 16}, {6, 16}, {7, 24}, {14, 24}, {15, 32}, {100, 112}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(yb_symmetry_encrypt2_len(c[0]), c[1]) << c[0];
}

TEST(TeaModes, OurCiphertextsDecryptWithTheReferenceAndTheReferencesWithOurs) {
  std::mt19937 rng(17);
  const Bytes key = RandomBytes(16, rng);
  struct Case {
    int mode;
    Bytes plain, cipher;
  };
  std::vector<Case> ours, theirs;
  std::vector<std::string> commands;
  for (int mode : {1, 2}) {
    // The lengths sit around the block edges: 6 and 14 fill the last block exactly, and 7 is the
    // first to need a third block.
    for (size_t n : {0, 1, 5, 6, 7, 8, 13, 14, 31, 200}) {
      Case c{mode, RandomBytes(n, rng), {}};
      c.cipher = Encrypt(mode == 1 ? yb_symmetry_encrypt : yb_symmetry_encrypt2, c.plain, key);
      commands.push_back("decrypt " + std::to_string(mode) + " " + Hex(key) + " " + Hex(c.cipher));
      ours.push_back(c);
    }
  }
  for (int mode : {1, 2}) {
    for (size_t n : {0, 3, 6, 7, 22, 57}) {
      // The fill that brings n + 10 to a multiple of eight: n = 3 gives 13 % 8 = 5 and a pad of 3.
      // For n = 6 the inner remainder is 0, and the outer % 8 turns the resulting 8 into 0.
      const int pad = (8 - (static_cast<int>(n) + 10) % 8) % 8;
      Case c{mode, RandomBytes(n, rng), {}};
      commands.push_back("encrypt " + std::to_string(mode) + " " + Hex(key) + " " + Hex(c.plain) + " " +
                         Hex(RandomBytes(3 + pad, rng)));
      theirs.push_back(c);
    }
  }
  const auto results = RunReference(commands);
  // Answers are found by position, ours first and then theirs, so a missing line would shift or
  // overrun the indexing below.
  ASSERT_EQ(results.size(), ours.size() + theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(results[i], Hex(ours[i].plain)) << "mode " << ours[i].mode << " n " << ours[i].plain.size();
  }
  for (size_t i = 0; i < theirs.size(); ++i) {
    const Bytes cipher = FromHex(results[ours.size() + i]);
    Bytes plain;
    ASSERT_TRUE(
        Decrypt(theirs[i].mode == 1 ? yb_symmetry_decrypt : yb_symmetry_decrypt2, cipher, key, &plain))
        << "mode " << theirs[i].mode << " n " << theirs[i].plain.size();
    EXPECT_EQ(plain, theirs[i].plain);
  }
}

TEST(TeaModes, EqualPlaintextsEncryptDifferentlyButDecryptAlike) {
  const Bytes key(16, 0x42);
  const Bytes plain = {'u', 'i', 'n'};
  std::set<Bytes> seen;
  for (int i = 0; i < 64; ++i) {
    // Key and plaintext stay the same in every round, so the ciphertexts can differ only through
    // random bytes that the encryption adds.
    const Bytes c = Encrypt(yb_symmetry_encrypt2, plain, key);
    seen.insert(c);
    Bytes back;
    ASSERT_TRUE(Decrypt(yb_symmetry_decrypt2, c, key, &back));
    EXPECT_EQ(back, plain);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(TeaModes, WrongKeyWrongModeTruncationAndTamperingAreRefused) {
  std::mt19937 rng(23);
  const Bytes key = RandomBytes(16, rng);
  Bytes otherKey = key;
  otherKey[15] ^= 1;
  const Bytes plain = RandomBytes(40, rng);
  // Each row pairs an encryption with its own decryption and with that of the other chaining mode,
  // which has to refuse the result.
  const struct {
    EncryptFn encrypt;
    DecryptFn decrypt, otherMode;
  } modes[] = {{yb_symmetry_encrypt, yb_symmetry_decrypt, yb_symmetry_decrypt2},
               {yb_symmetry_encrypt2, yb_symmetry_decrypt2, yb_symmetry_decrypt}};
  for (const auto& m : modes) {
    const Bytes c = Encrypt(m.encrypt, plain, key);
    Bytes out;
    ASSERT_TRUE(Decrypt(m.decrypt, c, key, &out));
    EXPECT_EQ(out, plain);
    EXPECT_FALSE(Decrypt(m.decrypt, c, otherKey, &out));
    EXPECT_FALSE(Decrypt(m.otherMode, c, key, &out));
    // 40 plain bytes give 56 cipher bytes. Dropping eight leaves 48, still whole blocks, so a
    // check of the length alone would not catch it.
    EXPECT_FALSE(Decrypt(m.decrypt, Bytes(c.begin(), c.end() - 8), key, &out));
    Bytes tampered = c;
    tampered.back() ^= 0x80;
    EXPECT_FALSE(Decrypt(m.decrypt, tampered, key, &out));
    // Eight bytes are whole blocks but fewer than the minimum of 16; the 17 below are enough but
    // not a multiple of eight.
    EXPECT_FALSE(Decrypt(m.decrypt, Bytes(c.begin(), c.begin() + 8), key, &out));
    EXPECT_FALSE(Decrypt(m.decrypt, Bytes(c.begin(), c.begin() + 17), key, &out));
  }
}

TEST(TeaModes, PlaintextLongerThanTheCapacityIsRefusedWithoutWriting) {
  const Bytes key(16, 7);
  const Bytes plain = {1, 2, 3, 4, 5, 6};
  const Bytes c = Encrypt(yb_symmetry_encrypt2, plain, key);
  Bytes out;
  // The plaintext has six bytes, so a capacity of 5 is one short and 6 just suffices.
  EXPECT_FALSE(Decrypt(yb_symmetry_decrypt2, c, key, &out, 5));
  EXPECT_EQ(out, Bytes(5, 0xEE));
  ASSERT_TRUE(Decrypt(yb_symmetry_decrypt2, c, key, &out, 6));
  EXPECT_EQ(out, plain);
  EXPECT_FALSE(yb_symmetry_decrypt2(c.data(), static_cast<int>(c.size()), key.data(), out.data(), nullptr));
  // A negative capacity is refused like one that is too small.
  int n = -1;
  EXPECT_FALSE(yb_symmetry_decrypt(c.data(), static_cast<int>(c.size()), key.data(), out.data(), &n));
}

TEST(TeaModes, UnusableEncryptArgumentsWriteNothing) {
  const Bytes key(16, 1);
  Bytes out(32, 0xEE);
  // Starting from -1 shows that the call itself sets the length to 0, rather than leaving it
  // alone, when it rejects its arguments.
  int n = -1;
  yb_symmetry_encrypt2(nullptr, 4, key.data(), out.data(), &n);
  EXPECT_EQ(n, 0);
  n = -1;
  yb_symmetry_encrypt(out.data(), -3, key.data(), out.data(), &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(out, Bytes(32, 0xEE));
}

}  // namespace
