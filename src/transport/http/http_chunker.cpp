#include "transport/http/http_chunker.h"

#include <cinttypes>
#include <cstring>
#include <new>

#include "transport/http/http_log.h"

#define CHUNK_LOG(level, format, ...) KYZ_TAG_LOG(level, "Http", format, ##__VA_ARGS__)

namespace nskyz {
namespace av {

CHttpChunker::CHttpChunker(uint64_t id) : m_id(id) {}

bool CHttpChunker::IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

namespace {
unsigned int HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned int>(c - 'a' + 10);
  return static_cast<unsigned int>(c - 'A' + 10);
}
}  // namespace

bool CHttpChunker::GetHexSize(bool readTrailer, const unsigned char* data, unsigned int len,
                              unsigned int& pos, unsigned char& complete) {
  while (pos < len && IsHexDigit(data[pos])) {
    if (m_digitCount >= MAXNUM_SIZE) {
      CHUNK_LOG(3, "Id[%" PRIu64 "] Chunker HexDigit > MAXNUM_SIZE[%d]", m_id, static_cast<int>(MAXNUM_SIZE));
      return false;
    }
    m_digits[m_digitCount++] = static_cast<char>(data[pos++]);
  }
  if (pos == len) return true;  // the size may go on in the next piece
  if (m_digitCount == 0) {
    CHUNK_LOG(3, "Id[%" PRIu64 "] Chunker HexDigitLen = 0 [%d]", m_id, static_cast<int>(data[pos]));
    return false;
  }
  // Sixteen digits may carry leading zeros, but the value must fit the 32-bit chunk counters: a
  // wrapped size would desynchronise the body from its framing.
  uint64_t size = 0;
  for (unsigned int i = 0; i < m_digitCount; ++i) {
    size = (size << 4) | HexValue(m_digits[i]);
    if (size > 0xFFFFFFFFull) {
      m_digits[m_digitCount] = '\0';
      CHUNK_LOG(3, "Id[%" PRIu64 "] Chunker size [0x%s] does not fit 32 bits", m_id, m_digits);
      return false;
    }
  }
  m_digitCount = 0;
  m_chunkSize = static_cast<uint32_t>(size);
  CHUNK_LOG(4, "Id[%" PRIu64 "] Chunker HexDigitLen = [%u]", m_id, m_chunkSize);
  if (m_chunkSize > 0) {
    m_chunkLeft = m_chunkSize;
    m_lastByte = 0;
    m_state = kSkipSizeLine;
  } else if (!readTrailer) {
    m_state = kDone;
    complete = 1;
  } else {
    m_lastChunk = true;
    m_lastByte = 0;
    m_state = kSkipDataEnd;
  }
  return true;
}

bool CHttpChunker::SkipToLineEnd(const unsigned char* data, unsigned int len, unsigned int& pos) {
  while (pos < len) {
    const unsigned char c = data[pos++];
    if (m_lastByte == '\r' && c == '\n') {
      m_lastByte = 0;
      return true;
    }
    m_lastByte = c;
  }
  return false;
}

bool CHttpChunker::ReadData(const unsigned char* data, unsigned int len, unsigned int& pos,
                            CDataWriter* writer) {
  const unsigned int avail = len - pos;
  const unsigned int n = avail < m_chunkLeft ? avail : m_chunkLeft;
  if (!writer->Write(data + pos, n)) {
    CHUNK_LOG(3, "Id[%" PRIu64 "] Error Chunker Write Fail,dwLen=[%u]", m_id, n);
    return false;
  }
  pos += n;
  m_chunkLeft -= n;
  if (m_chunkLeft == 0) {
    m_lastByte = 0;
    m_state = kSkipDataEnd;
  }
  return true;
}

bool CHttpChunker::ReadTrailer(const unsigned char* data, unsigned int len, unsigned int& pos,
                               unsigned char& complete) {
  if (!m_trailer) {
    m_trailer.reset(new (std::nothrow) char[m_trailerCapacity + 1]);
    if (!m_trailer) return false;
    m_trailerFill = 0;
  }
  // Byte by byte, so the trailer ends exactly at its empty line however the input is split.
  while (pos < len) {
    if (m_trailerFill >= m_trailerCapacity) {
      CHUNK_LOG(3,
                "Id[%" PRIu64 "] Error Chunker dwToReadData[%u] > m_dwTrailerBufTotalLen[%u],Let bComplete",
                m_id, len - pos, m_trailerCapacity);
      return false;
    }
    m_trailer[m_trailerFill++] = static_cast<char>(data[pos++]);
    m_trailer[m_trailerFill] = '\0';
    const char* t = m_trailer.get();
    const bool empty = m_trailerFill == 2 && t[0] == '\r' && t[1] == '\n';
    const bool ended = m_trailerFill >= 4 && std::memcmp(t + m_trailerFill - 4, "\r\n\r\n", 4) == 0;
    if (empty || ended) {
      CHUNK_LOG(3, "Find \\r\\n\\r\\n,Trailer End,bComplete[%d]", 1);
      m_state = kDone;
      complete = 1;
      return true;
    }
  }
  return true;
}

int CHttpChunker::CheckBuffer(bool readTrailer, const unsigned char* data, unsigned int len,
                              CDataWriter* writer, unsigned char& complete) {
  if (!data || len == 0 || !writer) return 0;
  if (m_state > kReadTrailer) {
    complete = 1;
    return 1;
  }
  unsigned int pos = 0;
  while (pos < len && m_state <= kReadTrailer) {
    bool ok = true;
    switch (m_state) {
      case kReadSize:
        ok = GetHexSize(readTrailer, data, len, pos, complete);
        break;
      case kSkipSizeLine:
        if (SkipToLineEnd(data, len, pos)) m_state = kReadData;
        break;
      case kReadData:
        ok = ReadData(data, len, pos, writer);
        break;
      case kSkipDataEnd:
        if (SkipToLineEnd(data, len, pos)) {
          if (m_lastChunk) {
            m_state = kReadTrailer;
          } else {
            m_chunkSize = 0;
            m_state = kReadSize;
          }
        }
        break;
      case kReadTrailer:
        ok = ReadTrailer(data, len, pos, complete);
        break;
      default:
        break;
    }
    if (!ok) return 0;
  }
  return 1;
}

int CHttpChunker::GetTrailer(xp::strutf16& text) const {
  if (!m_trailer || m_trailerFill == 0) return 0;
  text = xp::strutf16(m_trailer.get(), m_trailerFill);
  return 1;
}

}  // namespace av
}  // namespace nskyz
