// Reads arbitrary bytes as a received HTTP head and as a chunked body. The body is decoded once
// whole and once in pieces whose sizes come from the input: both must give the same payload, the
// same outcome and the same trailer, since the decoder keeps its state between pieces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "transport/http/data_writer.h"
#include "transport/http/http_chunker.h"
#include "transport/http/http_info_parser.h"

using namespace nskyz::av;

namespace {

struct Decoded {
  int result = 1;
  unsigned char complete = 0;
  std::string payload;
  std::u16string trailer;
};

// Pieces of data, their sizes drawn in turn from `cuts` (1 + byte % 17); one piece when cuts is empty.
Decoded Decode(bool readTrailer, const uint8_t* data, size_t size, const uint8_t* cuts, size_t ncuts) {
  Decoded d;
  CHttpChunker chunker(1);
  CDataWriter writer(1);
  writer.SetDest(0);
  size_t pos = 0;
  size_t cut = 0;
  while (pos < size && d.result && !d.complete) {
    size_t n = ncuts ? 1 + cuts[cut++ % ncuts] % 17 : size - pos;
    if (n > size - pos) n = size - pos;
    d.result =
        chunker.CheckBuffer(readTrailer, data + pos, static_cast<unsigned int>(n), &writer, d.complete);
    pos += n;
  }
  const unsigned char* body = nullptr;
  unsigned int len = 0;
  if (writer.GetBuffer(&body, &len)) d.payload.assign(reinterpret_cast<const char*>(body), len);
  xp::strutf16 t;
  if (chunker.GetTrailer(t)) d.trailer.assign(t.c_str(), t.length());
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool readTrailer = data[0] & 1;
  const size_t ncuts = data[1] % 8;
  if (size < 2 + ncuts) return 0;
  const uint8_t* cuts = data + 2;
  const uint8_t* body = data + 2 + ncuts;
  const size_t bodyLen = size - 2 - ncuts;

  const Decoded whole = Decode(readTrailer, body, bodyLen, nullptr, 0);
  const Decoded split = Decode(readTrailer, body, bodyLen, cuts, ncuts ? ncuts : 1);
  // A failure may come later or earlier only in where the input ends; the bytes decoded agree.
  if (whole.result && split.result) {
    if (whole.complete != split.complete || whole.payload != split.payload || whole.trailer != split.trailer)
      __builtin_trap();
  }
  if (whole.result != split.result) __builtin_trap();

  // The same bytes as a received head.
  unsigned int start = static_cast<unsigned int>(data[0]) % 8;
  unsigned int headLen = 0;
  uint64_t contentLength = 0;
  xp::strutf8 boundary;
  const char* text = reinterpret_cast<const char*>(body);
  if (CHttpInfoParser::GetHttpHeadInfo(text, static_cast<unsigned int>(bodyLen), start, headLen,
                                       contentLength, boundary)) {
    if (static_cast<uint64_t>(start) + headLen > bodyLen) __builtin_trap();
  }
  // A length of 0 would make the text constructor look for a terminator.
  if (bodyLen == 0) return 0;
  const xp::strutf8 head(text, static_cast<unsigned int>(bodyLen));
  xp::strutf8 value;
  unsigned int number = 0;
  uint64_t rangeStart = 0;
  CHttpInfoParser::QueryInfo(head, "Content-Length", value);
  CHttpInfoParser::QueryInfo(head, "Content-Length", number);
  CHttpInfoParser::GetRange(head, rangeStart);
  if (CHttpInfoParser::GetDispositionFileName(head, value)) {
    if (value.empty() || std::strchr(value.c_str(), '/') || std::strchr(value.c_str(), '\\'))
      __builtin_trap();
  }
  return 0;
}
