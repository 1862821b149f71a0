// Feeds arbitrary bytes to the audio logic's capability decoder, twice into one record so that the
// 16-record bound is reached: it must read only inside the blob, keep at most 16 records, and
// accept only a blob framed by both magic words with version 1 or 2.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "session/audiologic/audio_capability_dec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> blob(data, data + size);
  nskyz::av::TAudioLimit out;
  for (int round = 0; round < 2; ++round) {
    const bool ok = nskyz::av::AudioCapabilityDec(blob.data(), static_cast<int>(blob.size()), &out);
    if (out.nCodecNum < 0 || out.nCodecNum > nskyz::av::TAudioLimit::kMaxCodecs) __builtin_trap();
    if (ok && (size < 10 || blob[0] != 0x87 || blob[3] != 0x21 || (out.uVersion != 1 && out.uVersion != 2)))
      __builtin_trap();
    for (int i = 0; i < out.nCodecNum; ++i) {
      const auto& c = out.codecs[i];
      if (c.nTypicalRate > c.nMaxRate && c.nMinRate <= c.nMaxRate) __builtin_trap();
    }
  }
  return 0;
}
