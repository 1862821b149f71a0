// Arbitrary equaliser parameters, through the interface record and through the array form: the
// parser must refuse or configure, and a block must then run without leaving its buffer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dsp/eq/apeq_xband.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The equaliser reports refusals on standard output.
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ApeqXband_memory* st = [] {
    ApeqXband_memory* s = nullptr;
    libApeqXbandCreate(&s);
    return s;
  }();
  if (st == nullptr) return 0;
  float block[480];
  for (int i = 0; i < 480; ++i) block[i] = static_cast<float>(std::sin(0.1 * i));
  if (size >= sizeof(ApeqXband_interface)) {
    ApeqXband_interface in;
    std::memcpy(&in, data, sizeof in);
    ApeqXband_config c{};
    if (ApeqXbandIfParser(&c, &in) == 0) {
      ApeqXbandInit(st);
      ApeqXbandSet(st, &c);
    }
    ApeqXbandSet(st, &c);
    libApeqXbandProc(st, block, block, 480);
  }
  struct Arrays {
    float freq[10];
    float q[10];
    float gains[11];
    int32_t rate;
    uint32_t mode;
    int32_t preset;
  } a;
  if (size >= sizeof a) {
    std::memcpy(&a, data + size - sizeof a, sizeof a);
    libApeqXbandParser(st, a.freq, a.q, a.gains, a.rate, a.mode, a.preset);
    libApeqXbandProc(st, block, block, 480);
  }
  return 0;
}
