// Feeds arbitrary bytes to the voice-file reader as a downloaded file, and to the tagged-data walks:
// every record it hands out must lie inside the file. Each record is then decoded by the codec
// wrapper twice: over the library's own SILK decoder, one per file as the player keeps it, and over
// a decoder that the record itself steers (how many samples it claims, whether more frames follow).
// The wrapper must never keep more than one frame of samples.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "voicemsgaudio/jv_silk_codec.h"
#include "voicemsgaudio/jv_silk_file.h"

namespace {

// Not a SILK decoder: its answers come from the packet bytes, to push the wrapper's bounds.
class SteeredDecoder : public SilkCodecLibrary {
 public:
  int Get_Encoder_Size(int32_t* size) override { return *size = 8, 0; }
  int InitEncoder(void*, SilkEncControl*) override { return 0; }
  int Encode(void*, const SilkEncControl*, const int16_t*, int32_t, uint8_t*, int32_t*) override {
    return -1;
  }
  int Get_Decoder_Size(int32_t* size) override { return *size = 8, 0; }
  int InitDecoder(void*) override { return 0; }
  int Decode(void*, SilkDecControl* control, int32_t, const uint8_t* packet, int32_t length, int16_t* out,
             int32_t* sampleCount) override {
    const uint8_t a = packet[call % length];
    const uint8_t b = packet[(call + 1) % length];
    ++call;
    const int32_t claim = static_cast<int32_t>(static_cast<int16_t>(a << 8 | b));
    const int32_t written = claim < 0 ? 0 : (claim < *sampleCount ? claim : *sampleCount);
    for (int32_t i = 0; i < written; ++i) out[i] = static_cast<int16_t>(i);
    *sampleCount = claim;
    control->moreInternalDecoderFrames = a & 1;
    return (b & 3) == 3 ? -1 : 0;
  }
  int Decode_GetError(void*) override { return 0; }
  int call = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using nskyz::av::JVSilkFile;
  static int fd = memfd_create("silk_file_fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

  JVSilkFile file(path, nskyz::av::kSilkUsageRead);
  if (file.openFile()) {
    const double seconds = file.getDuration();
    // Each counted record takes at least 3 bytes after the magic.
    if (seconds * 1000 / 20 > static_cast<double>(size) / 3 + 1) __builtin_trap();
    if (file.readHeader()) {
      if (size > 9) file.setFileOffset(static_cast<float>(data[9] % 4) * 0.02f);
      size_t total = 0;
      nskyz::av::JVSilkCodec player;
      player.silkSampleRate = file.silkSampleRate();
      player.silkSamplesPerFrame = file.silkSamplesPerFrame();
      if (!player.setDecodeParam()) __builtin_trap();
      for (;;) {
        auto payload = file.readFrame(1);
        if (!payload || payload->empty()) break;
        total += payload->size() + 2;
        if (total + 9 > size) __builtin_trap();  // a payload from beyond the file
        auto played = player.decode(payload->data(), payload->size(), false);
        if (played && played->size() > 2 * player.silkSamplesPerFrame) __builtin_trap();
        SteeredDecoder decoder;
        nskyz::av::JVSilkCodec codec(&decoder);
        codec.silkSampleRate = file.silkSampleRate();
        codec.silkSamplesPerFrame = file.silkSamplesPerFrame();
        if (!codec.setDecodeParam()) __builtin_trap();
        auto pcm = codec.decode(payload->data(), payload->size(), false);
        if (pcm && pcm->size() > 2 * codec.silkSamplesPerFrame) __builtin_trap();
      }
    }
    file.closeFile();
  }

  const int ms = nskyz::av::CalculateFileTimeByMs(data, size);
  // A length of -1 makes a record of one byte, the shortest there is.
  if (size < 12 ? ms != 0 : ms / 20 > static_cast<int>(size - 10)) __builtin_trap();
  const double inData = JVSilkFile::getDurationInData(data, size);
  if (inData < 0 || inData * 1000 / 20 > static_cast<double>(size) / 2 + 1) __builtin_trap();
  return 0;
}
