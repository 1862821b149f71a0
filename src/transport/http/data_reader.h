// data_reader.h: the source of an outgoing HTTP body, served in pieces from a copy in memory, a file
// or a caller's stream, with the position sent so far and a speed measure.
// Threads: none; one transfer uses its reader from one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/file/file.h"
#include "foundation/str/strutf8.h"
#include "transport/http/http_speed_calc.h"

namespace nskyz {
namespace av {

// A body supplied by the caller; the reader owns it once handed over.
class IXPStreamReader {
 public:
  virtual ~IXPStreamReader() = default;
  // origin 0: from the start.
  virtual bool Seek(int64_t position, int origin) = 0;
  virtual void Close() = 0;
  // 0 or less: empty or failed.
  virtual int64_t GetTotalSize() = 0;
  // The count read; less than 1 at the end or on failure.
  virtual int Read(unsigned char* buffer, unsigned int size) = 0;
};

class CDataReader {
 public:
  static constexpr uint32_t kMemoryPieceBytes = 65536;
  static constexpr uint32_t s_buf_cache_len_ar_of_reader[] = {524288, 262144, 131072, 65536, 32768, 16384};

  explicit CDataReader(uint64_t id);
  ~CDataReader();
  CDataReader(const CDataReader&) = delete;
  CDataReader& operator=(const CDataReader&) = delete;

  // Copies the bytes; the source becomes memory, rewound. 0 for null data or length 0.
  int SetBuffer(const unsigned char* data, unsigned int len);
  // With a stream the source is that stream (taken over even on failure); without one the file is
  // opened for reading. 0 when the file cannot be opened, or the file or stream is empty.
  int SetFileName(const xp::strutf8& name, IXPStreamReader* reader = nullptr);
  // The next piece to send, without consuming it; 0 when everything is sent or reading fails.
  int GetBuf(const unsigned char*& ptr, unsigned int& len);
  // Consumes n bytes; 0 (nothing changes) when that would pass the total length.
  int MoveSendPos(uint64_t n);
  uint64_t GetSentLen() const { return m_sendPos; }
  uint64_t GetLength() const { return m_totalLen; }
  bool IsAllSent() const { return m_sendPos == m_totalLen; }
  int Reset();
  int CloseFile();
  uint64_t GetSpeed(uint64_t& bytesSinceLast);
  // The read cache, the largest size of the table the allocator grants; 0 when none can be had.
  int CreateBufTmp();

  void SetTickSource(const TickSource& clock) { m_speed.SetTickSource(clock); }

 private:
  uint8_t m_sourceKind = 0;  // 1 memory, 0 file or stream
  uint64_t m_totalLen = 0;
  uint64_t m_sendPos = 0;
  uint64_t m_movedLen = 0;
  uint32_t m_firstGetTick = 0;
  xp::strutf8 m_fileName;
  std::unique_ptr<xp::io::CFile> m_file;
  std::unique_ptr<IXPStreamReader> m_stream;
  std::unique_ptr<unsigned char[]> m_cache;
  uint32_t m_cacheSize = 0;
  uint32_t m_cacheConsumed = 0;
  uint32_t m_cacheFilled = 0;
  CHttpSpeedCalc m_speed;
  std::unique_ptr<unsigned char[]> m_memory;
  uint64_t m_id;
};

}  // namespace av
}  // namespace nskyz
