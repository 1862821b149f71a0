// data_writer.h: the sink of an incoming HTTP body, kept in memory or appended to a file through a
// write cache, with a speed measure.
// Threads: none; one transfer uses its writer from one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/file/file.h"
#include "foundation/str/strutf8.h"
#include "transport/http/http_speed_calc.h"

namespace nskyz {
namespace av {

class CDataWriter {
 public:
  static constexpr uint8_t kDestMemory = 0;
  static constexpr uint8_t kDestFile = 1;
  static constexpr uint32_t s_buf_cache_len_ar_of_writer[] = {512000, 204800, 102400, 51200, 10240};
  static constexpr uint32_t kMaxMemoryBodyBytes = 102400000;
  static constexpr uint32_t kMemoryGrowthBytes = 102400;
  // A single write longer than this grows the memory buffer to the exact new length.
  static constexpr uint32_t kExactGrowthAboveBytes = 102399;

  explicit CDataWriter(uint64_t id);
  // Writes what is still cached to the file, then closes it.
  ~CDataWriter();
  CDataWriter(const CDataWriter&) = delete;
  CDataWriter& operator=(const CDataWriter&) = delete;

  // kind 0 memory (1), kind 1 file opened for appending (0 when it cannot be opened); other kinds 0.
  int SetDest(uint8_t kind, const char* name = nullptr);
  // 1 on success, 0 on failure (also for null data or length 0).
  int Write(const unsigned char* data, unsigned int len);
  // File destination: writes the cache at the end of the file; 0 when the file took fewer bytes.
  int Flush();
  // File: its size plus the cached bytes; memory: the buffer length.
  uint64_t GetLength();
  int SetLength0();
  int GetFileName(xp::strutf8& name) const;
  int GetBuffer(const unsigned char** ptr, unsigned int* len) const;
  uint64_t GetWritenLen() const { return m_writtenLen; }
  // Flushes the cache, then closes the file; 1.
  int CloseFile();
  uint64_t GetSpeed(uint64_t& bytesSinceLast);

  void SetTickSource(const TickSource& clock) { m_speed.SetTickSource(clock); }

 private:
  int WriteMemory(const unsigned char* data, unsigned int len);
  int WriteFile(const unsigned char* data, unsigned int len);
  // Writes the cached bytes at the end of the file; what the file did not take stays cached.
  bool WriteCacheOut();

  uint8_t m_destKind = kDestFile;
  uint64_t m_writtenLen = 0;
  uint32_t m_firstWriteTick = 0;
  bool m_written = false;
  xp::strutf8 m_fileName;
  std::unique_ptr<xp::io::CFile> m_file;
  std::unique_ptr<unsigned char[]> m_cache;
  uint32_t m_cacheSize = 0;
  uint32_t m_cacheFill = 0;
  unsigned char* m_memory = nullptr;  // malloc'ed
  uint32_t m_memoryLen = 0;
  uint32_t m_memorySpare = 0;
  uint64_t m_id;
  CHttpSpeedCalc m_speed;
};

}  // namespace av
}  // namespace nskyz
