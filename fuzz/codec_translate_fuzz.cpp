// Feeds the codec-translation object arbitrary frames and headers: the header helpers, the raw
// frame, translation towards a chosen setting and taking frames into buffers of any size. Each
// chunk goes in as it is, or behind a well-formed header so that the decoders see the bytes.
// Taken frames must fit the buffer they were taken into.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/pyxo_codec_translate.h"
#include "engineos/pyxo_log.h"
#include "fuzz_input.h"

namespace {

struct Setting {
  uint32_t codec, rate, channels;
};
constexpr Setting kSettings[] = {{4129, 48000, 2}, {4129, 48000, 1}, {4129, 16000, 1}, {4129, 16000, 2},
                                 {4108, 48000, 2}, {4107, 48000, 2}, {4097, 44100, 3}, {4129, 8000, 1}};

// A header of one of the settings above, its bit rate and time stamp from the input.
PX::_CodecDataHeader Pick(kyz_fuzz::Reader& r) {
  const Setting& s = kSettings[r.U8() % (sizeof kSettings / sizeof kSettings[0])];
  PX::_CodecDataHeader h;
  memset(&h, 0, sizeof h);
  h.uStrmType = s.codec;
  h.uSampleRate = s.rate;
  h.uChannels = s.channels;
  h.uBitRate = r.U32();
  h.uTimeStamp = r.U32();
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (PyxoLogSetLevel(-1), true);
  (void)quiet;
  kyz_fuzz::Reader r{data, size};
  std::unique_ptr<PX::CPYXOCodecTransLate> t(
      static_cast<PX::CPYXOCodecTransLate*>(PX::CPYXOCodecTransLate::CreateInstance()));
  if (!t) return 0;
  PX::_CodecDataHeader target = Pick(r);
  target.uSamplesPerFrame = r.U32();
  std::vector<uint8_t> out(12000);
  while (r.n > 0) {
    const uint8_t mode = r.U8();
    size_t len = r.U16() % 12000;
    if (len > r.n) len = r.n;
    std::vector<uint8_t> chunk(r.p, r.p + len);
    r.p += len, r.n -= len;
    if (mode & 1) {
      PX::_CodecDataHeader h = Pick(r);
      h.uSamplesPerFrame = (mode & 2) ? r.U16() : h.uSampleRate / 50;
      h.uPayLoadLen = static_cast<uint32_t>(chunk.size());
      std::vector<uint8_t> framed(40);
      uint32_t headerLen = 0;
      t->EncodeHeader(h, framed.data(), 40, &headerLen);
      framed.insert(framed.end(), chunk.begin(), chunk.end());
      chunk.swap(framed);
    }
    const uint32_t n = static_cast<uint32_t>(chunk.size());
    PX::_CodecDataHeader h;
    uint32_t got = 0;
    t->DecodeHeader(chunk.data(), n, &h);
    t->GetHeaderLen(chunk.data(), n, &got);
    const uint32_t maxOut = r.U16() % 12000;
    if (t->GetRawCodecFrame(chunk.data(), n, out.data(), maxOut, &got) == 0 && got > maxOut) __builtin_trap();
    t->TransLateCodec(&target, chunk.data(), n);
    const uint32_t maxLen = r.U16() % 12000;
    for (int i = 0; i < 4; ++i) {
      const int res = t->GetOneFrameEncodedData(out.data(), maxLen, &h);
      if (res != 0 && res != 2) break;
      if (static_cast<uint64_t>(h.uHeaderLen) + h.uPayLoadLen > maxLen) __builtin_trap();
    }
    if (mode & 4) t->GetADTSHeader(r.U16() % 4110, out.data(), r.U8(), static_cast<int32_t>(r.U32()));
  }
  return 0;
}
