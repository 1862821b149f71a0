#include "transport/http/data_reader.h"

#include <cinttypes>
#include <cstring>
#include <new>

#include "transport/http/http_log.h"

#define READER_LOG(level, format, ...) KYZ_TAG_LOG(level, "Http.DataReader", format, ##__VA_ARGS__)

namespace nskyz {
namespace av {

constexpr uint32_t CDataReader::s_buf_cache_len_ar_of_reader[];

CDataReader::CDataReader(uint64_t id) : m_id(id) {}

CDataReader::~CDataReader() { CloseFile(); }

int CDataReader::SetBuffer(const unsigned char* data, unsigned int len) {
  if (!data || len == 0) return 0;
  std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[len]);
  if (!copy) return 0;
  std::memcpy(copy.get(), data, len);
  m_memory = std::move(copy);
  m_sourceKind = 1;
  m_totalLen = len;
  // A new body starts from its beginning.
  m_sendPos = 0;
  m_cacheConsumed = m_cacheFilled = 0;
  return 1;
}

int CDataReader::SetFileName(const xp::strutf8& name, IXPStreamReader* reader) {
  if (m_file && m_file->IsOpened()) {
    READER_LOG(1, "CDataReader::SetFileName,close file, %s", m_fileName.c_str());
    m_file->Close();
  }
  m_file.reset();
  if (m_stream) m_stream->Close();
  m_stream.reset();
  m_fileName = name;
  m_cacheConsumed = m_cacheFilled = 0;

  if (reader) {
    m_stream.reset(reader);
    const int64_t size = m_stream->GetTotalSize();
    if (size <= 0) {
      m_stream->Close();
      m_stream.reset();
      return 0;
    }
    m_totalLen = static_cast<uint64_t>(size);
  } else {
    std::unique_ptr<xp::io::CFile> file(new (std::nothrow) xp::io::CFile());
    if (!file || !file->Open(m_fileName.c_str(), "rb")) {
      READER_LOG(1, "Id[%" PRIu64 "] OpenFile Fail FileName[%s]", m_id, m_fileName.c_str());
      return 0;
    }
    const int64_t size = file->GetSize();
    if (size <= 0) {
      READER_LOG(1, "Id[%" PRIu64 "] OpenFile but len is 0,let's fail [%s]", m_id, m_fileName.c_str());
      file->Close();
      return 0;
    }
    m_file = std::move(file);
    m_totalLen = static_cast<uint64_t>(size);
  }
  m_sourceKind = 0;
  m_sendPos = 0;
  m_firstGetTick = 0;
  return 1;
}

int CDataReader::CreateBufTmp() {
  if (m_cache) return 1;
  for (uint32_t size : s_buf_cache_len_ar_of_reader) {
    m_cache.reset(new (std::nothrow) unsigned char[size]);
    if (m_cache) {
      m_cacheSize = size;
      m_cacheConsumed = m_cacheFilled = 0;
      READER_LOG(3, "Id[%" PRIu64 "] m_bufTmpMaxLen =[%d]", m_id, static_cast<int>(size));
      return 1;
    }
  }
  READER_LOG(1, "Id[%" PRIu64 "] malloc m_pFileCacheBuf fail", m_id);
  return 0;
}

int CDataReader::GetBuf(const unsigned char*& ptr, unsigned int& len) {
  if (m_firstGetTick == 0) m_firstGetTick = m_speed.Now();
  if (m_sendPos >= m_totalLen) return 0;
  const uint64_t remaining = m_totalLen - m_sendPos;

  if (m_sourceKind == 1) {
    if (!m_memory) return 0;
    ptr = m_memory.get() + m_sendPos;
    len = static_cast<unsigned int>(remaining < kMemoryPieceBytes ? remaining : kMemoryPieceBytes);
    return 1;
  }

  if (!m_file && !m_stream) return 0;
  if (!CreateBufTmp()) return 0;
  if (m_cacheConsumed < m_cacheFilled) {
    ptr = m_cache.get() + m_cacheConsumed;
    len = m_cacheFilled - m_cacheConsumed;
    return 1;
  }
  // Never read past the length taken at open time, even when the file has grown since.
  const unsigned int want = static_cast<unsigned int>(remaining < m_cacheSize ? remaining : m_cacheSize);
  int64_t got = -1;
  if (m_stream) {
    if (m_stream->Seek(static_cast<int64_t>(m_sendPos), 0)) got = m_stream->Read(m_cache.get(), want);
  } else if (m_file->Seek(static_cast<int64_t>(m_sendPos), 0)) {
    got = m_file->Read(m_cache.get(), want);
  }
  if (got < 1) return 0;
  m_cacheConsumed = 0;
  m_cacheFilled = static_cast<uint32_t>(got);
  ptr = m_cache.get();
  len = m_cacheFilled;
  return 1;
}

int CDataReader::MoveSendPos(uint64_t n) {
  if (n > m_totalLen - m_sendPos) return 0;
  m_sendPos += n;
  if (m_sourceKind == 0) {
    if (n <= m_cacheFilled - m_cacheConsumed) {
      m_cacheConsumed += static_cast<uint32_t>(n);
    } else {
      // Moved past the cached piece: the next piece is read afresh at the new position.
      m_cacheConsumed = m_cacheFilled = 0;
    }
  }
  m_movedLen += n;
  m_speed.AddTransferLen(n);
  return 1;
}

int CDataReader::Reset() {
  m_sendPos = 0;
  m_movedLen = 0;
  m_firstGetTick = 0;
  m_cacheConsumed = m_cacheFilled = 0;
  return 1;
}

int CDataReader::CloseFile() {
  if (m_file) m_file->Close();
  m_file.reset();
  if (m_stream) m_stream->Close();
  m_stream.reset();
  m_cacheConsumed = m_cacheFilled = 0;
  return 1;
}

uint64_t CDataReader::GetSpeed(uint64_t& bytesSinceLast) {
  return m_speed.GetTransferSpeed(m_speed.Now(), bytesSinceLast);
}

}  // namespace av
}  // namespace nskyz
