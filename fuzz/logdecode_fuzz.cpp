// The log decoder reads whatever a log file holds: any bytes must decode without overrunning.
#include <cstddef>
#include <cstdint>

#include "foundation/log/log_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = nskyz::av::util::DecodeLogBytes(data, size, "kyZ7#qLm@4Wx");
  if (text.size() > size) __builtin_trap();  // decoding never adds bytes
  return 0;
}
