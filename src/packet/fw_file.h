// fw_file.h: the engine's packet dump file: a 12-byte header ("FWNA", header length 12, version
// 2) and one record per packet: time stamp (64-bit, 100 ns), words A and B (32-bit each; the
// network nodes store the packet's low and high user id words), the length n and n bytes. Numbers
// are little-endian. Version-1 files (records of length and bytes only) can be read too. A writer
// in split mode starts the file over whenever the packet bytes written reach its size limit.
// Threads: one thread uses an object at a time.
#pragma once

#include <cstdint>
#include <string>

#include "engineos/sys_file.h"

namespace PX {

class CFWFile : public CSysFile {
 public:
  static constexpr uint32_t kHeaderBytes = 12;
  static constexpr uint32_t kVersion = 2;
  static constexpr int kSplitMode = 1;
  static constexpr int64_t kNoLimit = 0x7FFFFFFFFFFFFFFFLL;

  CFWFile() = default;
  ~CFWFile();

  // Opens path for writing (truncating it) and writes the header; 0, or -1 (closed again). With
  // mode 1 and a limit of at least 1 the file starts over each time the limit is reached.
  int OpenWrite(const char* path, int mode, int64_t limit);
  // Appends a record; 0, or -1 when the file is not open for writing, its version is not 2, the
  // arguments are bad or a restart failed.
  int Write(const uint8_t* data, int length, int64_t ts100n, const uint32_t* a, const uint32_t* b);
  // Opens path for reading and reads the header; 0, or -1 (closed again) for a file that cannot be
  // opened, a wrong magic, a header length below 12 or an unknown version.
  int OpenRead(const char* path);
  // Reads the next record's packet into buffer, at most size bytes (the rest of the record is
  // skipped): the bytes read, 0 at the end of the file or on a truncated record, -1 when the file
  // is not open for reading, its version is neither 1 nor 2 or the arguments are bad. The time
  // stamp is stored when ts is given (0 for version 1), A and B only when they are not 0.
  int Read(uint8_t* buffer, int size, int64_t* ts100n, uint32_t* a, uint32_t* b);
  // Back to the first record; 0, or -1 when not open for reading or the seek fails.
  int Rewind();
  int Close();

  int ReadHdr();
  int WriteHdr();
  int ReadV1(uint8_t* buffer, int size, int64_t* ts100n);
  int ReadV2(uint8_t* buffer, int size, int64_t* ts100n, uint32_t* a, uint32_t* b);
  int WriteV2(const uint8_t* data, int length, int64_t ts100n, uint32_t a, uint32_t b);

  uint32_t GetVersion() const { return m_nVersion; }

 private:
  bool ReadExactly(void* dst, size_t n);
  // Reads min(n, size) bytes of a record of n bytes and steps over the rest.
  int ReadBody(uint8_t* buffer, int size, uint32_t n);

  uint32_t m_nVersion = 0;
  uint32_t m_nHdrLen = 0;
  bool m_bOpen = false;
  bool m_bWrite = false;
  std::string m_strPath;
  int32_t m_nSplitMode = 0;
  int64_t m_nWritten = 0;  // packet bytes since the file was (re)opened
  int64_t m_nLimit = kNoLimit;
};

}  // namespace PX
