/*
 * Writes and reads packet records one after another, with the open and direction flags deciding
 * which calls are accepted. Write may first start the file over through OpenWrite and then appends
 * a fixed head and the bytes; Read picks the record layout from the version that ReadHdr found.
 * Both open calls close the object again when the header step fails, so a half-opened file is
 * never used.
 */
#include "packet/fw_file.h"

#include <cstring>

#include "engineos/pyxo_log.h"
#include "packet/format/byte_order.h"

namespace PX {

namespace {

constexpr char kMagic[4] = {'F', 'W', 'N', 'A'};
constexpr uint32_t kVersion1 = 1;
constexpr int kLogInfo = 2;
// 8 + 4 + 4 + 4 bytes.
constexpr size_t kV2RecordHeader = 20;  // time stamp, A, B, n

}  // namespace

CFWFile::~CFWFile() { Close(); }

int CFWFile::OpenWrite(const char* path, int mode, int64_t limit) {
  Close();
  m_nWritten = 0;
  m_bOpen = false;
  m_bWrite = false;
  if (!path || CSysFile::Open(path, "wb") != 0 || WriteHdr() != 0) {
    Close();
    return -1;
  }
  // Splitting needs a positive limit. Mode 1 with limit 0 gets kNoLimit, so the test in Write is
  // not met in practice.
  const bool split = mode == kSplitMode && limit >= 1;
  m_strPath = split ? path : "";
  m_nLimit = split ? limit : kNoLimit;
  m_nSplitMode = mode;
  m_bOpen = true;
  m_bWrite = true;
  return 0;
}

int CFWFile::Write(const uint8_t* data, int length, int64_t ts100n, const uint32_t* a, const uint32_t* b) {
  if (!m_bOpen || !m_bWrite) return -1;
  if (length < 0 || (length > 0 && !data)) return -1;
  if (m_nSplitMode == kSplitMode) {
    // Only packet bytes count, not record heads, and the test comes before the write. With a limit
    // of 1000 and packets of 400 bytes the count goes 400, 800, 1200; the third packet restarts
    // the file and becomes its first record, with the count back at 0.
    m_nWritten += length;
    if (m_nWritten >= m_nLimit) {
      PYXO_LOG(kLogInfo, " CFWFile -- Write, File is too large.\n");
      // Copies are passed because OpenWrite assigns both members.
      const std::string path = m_strPath;
      const int64_t limit = m_nLimit;
      if (OpenWrite(path.c_str(), kSplitMode, limit) != 0) return -1;
    }
  }
  if (m_nVersion != kVersion) return -1;
  return WriteV2(data, length, ts100n, a ? *a : 0, b ? *b : 0);
}

int CFWFile::WriteV2(const uint8_t* data, int length, int64_t ts100n, uint32_t a, uint32_t b) {
  uint8_t head[kV2RecordHeader];
  StoreLe64(head, static_cast<uint64_t>(ts100n));
  StoreLe32(head + 8, a);
  StoreLe32(head + 12, b);
  StoreLe32(head + 16, static_cast<uint32_t>(length));
  // A short write is not detected; readers stop at a truncated record.
  CSysFile::Write(head, sizeof head);
  if (length > 0) CSysFile::Write(data, static_cast<size_t>(length));
  return 0;
}

int CFWFile::WriteHdr() {
  uint8_t head[kHeaderBytes];
  memcpy(head, kMagic, sizeof kMagic);
  StoreLe32(head + 4, kHeaderBytes);
  StoreLe32(head + 8, kVersion);
  if (CSysFile::Write(head, sizeof head) != sizeof head) return -1;
  m_nVersion = kVersion;
  m_nHdrLen = kHeaderBytes;
  return 0;
}

int CFWFile::OpenRead(const char* path) {
  Close();
  if (!path || CSysFile::Open(path, "rb") != 0 || ReadHdr() != 0) {
    Close();
    return -1;
  }
  m_bOpen = true;
  m_bWrite = false;
  return 0;
}

bool CFWFile::ReadExactly(void* dst, size_t n) { return CSysFile::Read(dst, n) == n; }

int CFWFile::ReadHdr() {
  uint8_t head[kHeaderBytes];
  if (!ReadExactly(head, sizeof head) || memcmp(head, kMagic, sizeof kMagic) != 0) return -1;
  const uint32_t hdrLen = LoadLe32(head + 4);
  const uint32_t version = LoadLe32(head + 8);
  if (hdrLen < kHeaderBytes || (version != kVersion1 && version != kVersion)) return -1;
  // A longer header is accepted and its extra bytes are skipped: length 16 skips 4.
  if (hdrLen > kHeaderBytes && Seek(static_cast<long>(hdrLen - kHeaderBytes), SEEK_CUR) != 0) return -1;
  // Rewind needs this length to find the first record.
  m_nHdrLen = hdrLen;
  m_nVersion = version;
  return 0;
}

int CFWFile::Read(uint8_t* buffer, int size, int64_t* ts100n, uint32_t* a, uint32_t* b) {
  if (!m_bOpen || m_bWrite) return -1;
  if (size < 0 || (size > 0 && !buffer)) return -1;
  if (m_nVersion == kVersion) return ReadV2(buffer, size, ts100n, a, b);
  if (m_nVersion == kVersion1) return ReadV1(buffer, size, ts100n);
  return -1;
}

int CFWFile::ReadBody(uint8_t* buffer, int size, uint32_t n) {
  // A record of 300 bytes read into a 256-byte buffer gives 256, and the seek below skips the
  // other 44, so the next read starts at a record head. A record of length 0 gives 0, the same
  // answer as the end of the file.
  const uint32_t take = n < static_cast<uint32_t>(size) ? n : static_cast<uint32_t>(size);
  if (take > 0 && !ReadExactly(buffer, take)) return 0;
  if (n > take && Seek(static_cast<long>(n - take), SEEK_CUR) != 0) return 0;
  return static_cast<int>(take);
}

int CFWFile::ReadV2(uint8_t* buffer, int size, int64_t* ts100n, uint32_t* a, uint32_t* b) {
  uint8_t head[kV2RecordHeader];
  if (!ReadExactly(head, sizeof head)) return 0;
  if (ts100n) *ts100n = static_cast<int64_t>(LoadLe64(head));
  const uint32_t wordA = LoadLe32(head + 8);
  const uint32_t wordB = LoadLe32(head + 12);
  // A zero word leaves the caller's variable as it was, so a value from an earlier record stays
  // unless the caller resets it.
  if (a && wordA != 0) *a = wordA;
  if (b && wordB != 0) *b = wordB;
  return ReadBody(buffer, size, LoadLe32(head + 16));
}

int CFWFile::ReadV1(uint8_t* buffer, int size, int64_t* ts100n) {
  if (ts100n) *ts100n = 0;
  uint8_t head[4];
  // A version-1 record has just a 4-byte length before its bytes.
  if (!ReadExactly(head, sizeof head)) return 0;
  return ReadBody(buffer, size, LoadLe32(head));
}

int CFWFile::Rewind() {
  if (!m_bOpen || m_bWrite) return -1;
  return Seek(static_cast<long>(m_nHdrLen), SEEK_SET) == 0 ? 0 : -1;
}

int CFWFile::Close() {
  // This also runs on an object that was never opened, since both open calls begin with it.
  CSysFile::Close();
  m_bOpen = false;
  return 0;
}

}  // namespace PX
