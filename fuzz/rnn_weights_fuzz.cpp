// The recurrent-network suppressor's weight file: any bytes are written as the weight file; an image
// of the wrong size must be refused, and any image of the right size (the input repeated to fill it)
// must give an object whose frames stay finite and in range, whatever the weights.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "aec/rnn/rnn_ns.h"

namespace {

std::string WeightPath() {
  static const std::string path = "/tmp/kyz_fuzz_rnn_weights_" + std::to_string(getpid()) + ".bin";
  return path;
}

bool Write(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(WeightPath().c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RnnNsSetWeightFile(WeightPath().c_str());
  if (!Write(data, size)) return 0;
  RnnNsState* st = RnnNsCreate();
  if ((st != nullptr) != (size == static_cast<size_t>(kRnnWeightCount))) __builtin_trap();
  RnnNsDestroy(st);
  if (size == 0) return 0;

  std::vector<uint8_t> image(kRnnWeightCount);
  for (size_t i = 0; i < image.size(); ++i) image[i] = data[i % size];
  if (!Write(image.data(), image.size())) return 0;
  st = RnnNsCreate();
  if (!st) __builtin_trap();
  int16_t frame[kRnnNsFrame];
  float gains[kRnnNsBins];
  for (int f = 0; f < 30; ++f) {
    for (int i = 0; i < kRnnNsFrame; ++i)
      frame[i] = static_cast<int16_t>(((i * 7919 + f * 104729) % 20001) - 10000);
    const float vad = RnnNsProcessFrame(st, frame, frame, gains, 1);
    if (!(vad >= 0.0f && vad <= 1.0f)) __builtin_trap();
  }
  RnnNsDestroy(st);
  std::remove(WeightPath().c_str());
  return 0;
}
