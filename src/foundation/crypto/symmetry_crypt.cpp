#include "foundation/crypto/symmetry_crypt.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "foundation/crypto/tea_block.h"
#include "foundation/log/log_writer.h"

namespace {

constexpr int kPadOverheadBytes = 10;  // head byte, 2 random bytes, 7 trailing zeros
constexpr int kTrailingZeroBytes = 7;
constexpr int kMinCipherBytes = 16;
// Longest plaintext whose padded length still fits in an int.
constexpr int kMaxPlainBytes = INT_MAX - kPadOverheadBytes - 7;

enum class Mode { kCbc, kCbcXorInput };

std::atomic<SymmetryRandomSource> g_testRandomSource{nullptr};

// The head and pad bytes must not be predictable: they are what keeps equal plaintexts from
// giving equal ciphertexts.
void FillRandom(unsigned char* out, size_t n) {
  if (const SymmetryRandomSource fill = g_testRandomSource.load(std::memory_order_acquire)) {
    fill(out, n);
    return;
  }
  size_t got = 0;
  while (got < n) {
    const ssize_t r = getrandom(out + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r < 0 && errno != EINTR) {
      KYZ_LOGE("getrandom failed: errno %d", errno);
      return;
    }
  }
}

void Encrypt(Mode mode, const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
             int* outLength) {
  if (outLength == nullptr) return;
  *outLength = 0;
  if (key == nullptr || out == nullptr || length < 0 || length > kMaxPlainBytes ||
      (in == nullptr && length > 0)) {
    KYZ_LOGE("symmetry encrypt: bad arguments (length %d)", length);
    return;
  }
  const int pad = (8 - (length + kPadOverheadBytes) % 8) % 8;
  const int total = length + kPadOverheadBytes + pad;
  const int plainStart = 3 + pad;
  unsigned char random[3 + 7];
  FillRandom(random, static_cast<size_t>(plainStart));
  random[0] = static_cast<unsigned char>((random[0] & 0xF8) | pad);

  unsigned char prevCipher[kTeaBlockBytes] = {};
  unsigned char prevInput[kTeaBlockBytes] = {};
  for (int block = 0; block < total; block += kTeaBlockBytes) {
    unsigned char x[kTeaBlockBytes];
    for (int j = 0; j < kTeaBlockBytes; ++j) {
      const int i = block + j;
      const unsigned char p = i < plainStart ? random[i] : (i < plainStart + length ? in[i - plainStart] : 0);
      x[j] = p ^ prevCipher[j];
    }
    unsigned char* c = out + block;
    TeaEncryptECB(x, key, c);
    if (mode == Mode::kCbcXorInput) {
      for (int j = 0; j < kTeaBlockBytes; ++j) c[j] ^= prevInput[j];
    }
    memcpy(prevCipher, c, kTeaBlockBytes);
    memcpy(prevInput, x, kTeaBlockBytes);
    *outLength += kTeaBlockBytes;
  }
}

bool Decrypt(Mode mode, const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
             int* outLength) {
  if (outLength == nullptr || key == nullptr || in == nullptr) return false;
  if (length < kMinCipherBytes || length % kTeaBlockBytes != 0) return false;
  const int capacity = *outLength;

  unsigned char prevCipher[kTeaBlockBytes] = {};
  unsigned char prevInput[kTeaBlockBytes] = {};
  int pad = 0;
  int plainLength = 0;
  for (int block = 0; block < length; block += kTeaBlockBytes) {
    const unsigned char* c = in + block;
    unsigned char x[kTeaBlockBytes];
    if (mode == Mode::kCbcXorInput) {
      unsigned char t[kTeaBlockBytes];
      for (int j = 0; j < kTeaBlockBytes; ++j) t[j] = c[j] ^ prevInput[j];
      TeaDecryptECB(t, key, x);
    } else {
      TeaDecryptECB(c, key, x);
    }
    unsigned char p[kTeaBlockBytes];
    for (int j = 0; j < kTeaBlockBytes; ++j) p[j] = x[j] ^ prevCipher[j];
    memcpy(prevCipher, c, kTeaBlockBytes);
    memcpy(prevInput, x, kTeaBlockBytes);

    if (block == 0) {
      pad = p[0] & 7;
      plainLength = length - pad - kPadOverheadBytes;
      if (plainLength < 0 || plainLength > capacity || (out == nullptr && plainLength > 0)) return false;
      *outLength = plainLength;
    }
    const int plainStart = 3 + pad;
    for (int j = 0; j < kTeaBlockBytes; ++j) {
      const int i = block + j;
      if (i < plainStart) continue;
      if (i < plainStart + plainLength) {
        out[i - plainStart] = p[j];
      } else if (p[j] != 0) {
        return false;
      }
    }
  }
  static_assert(kPadOverheadBytes == 3 + kTrailingZeroBytes, "padding layout");
  return true;
}

}  // namespace

void yb_symmetry_set_random_source_for_test(SymmetryRandomSource fill) {
  g_testRandomSource.store(fill, std::memory_order_release);
}

int yb_symmetry_encrypt2_len(int length) {
  if (length < 0 || length > kMaxPlainBytes) return 0;
  const int n = length + kPadOverheadBytes;
  return n + (8 - n % 8) % 8;
}

void yb_symmetry_encrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                         int* outLength) {
  Encrypt(Mode::kCbc, in, length, key, out, outLength);
}

void yb_symmetry_encrypt2(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                          int* outLength) {
  Encrypt(Mode::kCbcXorInput, in, length, key, out, outLength);
}

bool yb_symmetry_decrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                         int* outLength) {
  return Decrypt(Mode::kCbc, in, length, key, out, outLength);
}

bool yb_symmetry_decrypt2(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                          int* outLength) {
  return Decrypt(Mode::kCbcXorInput, in, length, key, out, outLength);
}
