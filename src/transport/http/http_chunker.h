// http_chunker.h: incremental decoder of the chunked transfer coding (RFC 7230 section 4.1). It keeps
// its state, partial size digits and line-end tracking between pieces, so any split of the input
// gives the same body. Chunk sizes must fit 32 bits; a larger size fails the body.
// Threads: none; one transfer uses its decoder from one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/str/strutf16.h"
#include "transport/http/data_writer.h"

namespace nskyz {
namespace av {

class CHttpChunker {
 public:
  static constexpr unsigned int MAXNUM_SIZE = 16;
  static constexpr uint32_t kTrailerCapacityBytes = 2048;

  enum State : uint32_t {
    kReadSize = 0,
    kSkipSizeLine = 1,
    kReadData = 2,
    kSkipDataEnd = 3,
    kReadTrailer = 4,
    kDone = 5,
  };

  explicit CHttpChunker(uint64_t id);
  ~CHttpChunker() = default;
  CHttpChunker(const CHttpChunker&) = delete;
  CHttpChunker& operator=(const CHttpChunker&) = delete;

  // Consumes one piece and writes the payload to `writer`. 0 on a decoding or write error (discard
  // the decoder then), 1 otherwise; `complete` becomes 1 when the body has ended.
  int CheckBuffer(bool readTrailer, const unsigned char* data, unsigned int len, CDataWriter* writer,
                  unsigned char& complete);
  // The collected trailer (its field lines and the empty line); 0 when there is none.
  int GetTrailer(xp::strutf16& text) const;
  static bool IsHexDigit(unsigned char c);

  uint32_t GetState() const { return m_state; }

 private:
  // Each step consumes from data[pos, len) and returns false on an error.
  bool GetHexSize(bool readTrailer, const unsigned char* data, unsigned int len, unsigned int& pos,
                  unsigned char& complete);
  // Skips up to and including CR LF; true once found.
  bool SkipToLineEnd(const unsigned char* data, unsigned int len, unsigned int& pos);
  bool ReadData(const unsigned char* data, unsigned int len, unsigned int& pos, CDataWriter* writer);
  bool ReadTrailer(const unsigned char* data, unsigned int len, unsigned int& pos, unsigned char& complete);

  uint32_t m_state = kReadSize;
  char m_digits[MAXNUM_SIZE + 1] = {};
  unsigned int m_digitCount = 0;
  uint32_t m_chunkSize = 0;
  uint32_t m_chunkLeft = 0;
  bool m_lastChunk = false;
  unsigned char m_lastByte = 0;
  std::unique_ptr<char[]> m_trailer;
  uint32_t m_trailerFill = 0;
  uint32_t m_trailerCapacity = kTrailerCapacityBytes;
  uint64_t m_id;
};

}  // namespace av
}  // namespace nskyz
