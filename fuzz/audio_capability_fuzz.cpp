// Feeds arbitrary bytes to the capability-blob check: it must answer 0 or -1 and read only inside
// the blob; a blob it accepts starts with the begin magic.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "packet/audio_capability.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> blob(data, data + size);
  const int r = PX::AudioCapabilityDec(blob.data(), static_cast<int>(blob.size()));
  if (r != 0 && r != -1) __builtin_trap();
  if (r == 0 && (size < 10 || blob[0] != 0x87 || blob[1] != 0x65 || blob[2] != 0x43 || blob[3] != 0x21))
    __builtin_trap();
  return 0;
}
