#include "transport/http/data_writer.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>

#include "transport/http/http_log.h"

#define WRITER_LOG(level, format, ...) KYZ_TAG_LOG(level, "Http.DataWriter", format, ##__VA_ARGS__)

namespace nskyz {
namespace av {

constexpr uint32_t CDataWriter::s_buf_cache_len_ar_of_writer[];

CDataWriter::CDataWriter(uint64_t id) : m_id(id) {}

CDataWriter::~CDataWriter() {
  CloseFile();
  std::free(m_memory);
}

int CDataWriter::SetDest(uint8_t kind, const char* name) {
  if (kind != kDestMemory && kind != kDestFile) return 0;
  m_destKind = kind;
  m_writtenLen = 0;
  m_firstWriteTick = 0;
  m_written = false;
  if (kind == kDestMemory) return 1;

  if (name) m_fileName = name;
  CloseFile();
  std::unique_ptr<xp::io::CFile> file(new (std::nothrow) xp::io::CFile());
  if (!file || !file->Open(m_fileName.c_str(), "ab")) {
    WRITER_LOG(1, "Id[%" PRIu64 "] Open file Fail [%s]", m_id, m_fileName.c_str());
    return 0;
  }
  m_file = std::move(file);
  WRITER_LOG(4, "Id[%" PRIu64 "] HttpResponseDataWriter Open File [%s]", m_id, m_fileName.c_str());
  return 1;
}

int CDataWriter::Write(const unsigned char* data, unsigned int len) {
  if (!data || len == 0) return 0;
  if (!m_written) {
    m_written = true;
    m_firstWriteTick = m_speed.Now();
  }
  m_writtenLen += len;
  m_speed.AddTransferLen(len);
  return m_destKind == kDestMemory ? WriteMemory(data, len) : WriteFile(data, len);
}

int CDataWriter::WriteMemory(const unsigned char* data, unsigned int len) {
  if (len > kMaxMemoryBodyBytes || m_memoryLen > kMaxMemoryBodyBytes - len) {
    WRITER_LOG(3, "Id[%" PRIu64 "] Recv Buf Len[%u] > MAX[%d],FAIL ", m_id, m_memoryLen + len,
               static_cast<int>(kMaxMemoryBodyBytes));
    return 0;
  }
  if (!m_memory) {
    m_memory = static_cast<unsigned char*>(std::malloc(len));
    if (!m_memory) return 0;
    m_memoryLen = 0;
    m_memorySpare = len;
  } else if (len > kExactGrowthAboveBytes) {
    void* grown = std::realloc(m_memory, m_memoryLen + len);
    if (!grown) return 0;
    m_memory = static_cast<unsigned char*>(grown);
    m_memorySpare = len;
  } else if (m_memorySpare <= len) {
    void* grown = std::realloc(m_memory, m_memoryLen + kMemoryGrowthBytes);
    if (!grown) return 0;
    m_memory = static_cast<unsigned char*>(grown);
    m_memorySpare = kMemoryGrowthBytes;
  }
  std::memcpy(m_memory + m_memoryLen, data, len);
  m_memoryLen += len;
  m_memorySpare -= len;
  return 1;
}

bool CDataWriter::WriteCacheOut() {
  if (m_cacheFill == 0) return true;
  if (!m_file || !m_file->Seek(0, 2)) return false;
  const int64_t took = m_file->Write(m_cache.get(), m_cacheFill);
  if (took == static_cast<int64_t>(m_cacheFill)) {
    m_cacheFill = 0;
    return true;
  }
  if (took > 0) {
    // Keep only what the file did not take, so a later flush writes no byte twice.
    std::memmove(m_cache.get(), m_cache.get() + took, m_cacheFill - static_cast<uint32_t>(took));
    m_cacheFill -= static_cast<uint32_t>(took);
  }
  return false;
}

int CDataWriter::WriteFile(const unsigned char* data, unsigned int len) {
  if (!m_cache) {
    for (uint32_t size : s_buf_cache_len_ar_of_writer) {
      m_cache.reset(new (std::nothrow) unsigned char[size]);
      if (m_cache) {
        m_cacheSize = size;
        m_cacheFill = 0;
        WRITER_LOG(3, "Id[%" PRIu64 "] m_dwFileCacheBufLen =[%d]", m_id, static_cast<int>(size));
        break;
      }
    }
    if (!m_cache) {
      WRITER_LOG(1, "Id[%" PRIu64 "] malloc m_pFileCacheBuf fail", m_id);
      return 0;
    }
  }
  if (!m_file || !m_file->IsOpened()) return 0;
  if (len <= m_cacheSize - m_cacheFill) {
    std::memcpy(m_cache.get() + m_cacheFill, data, len);
    m_cacheFill += len;
    return 1;
  }
  if (!WriteCacheOut()) return 0;
  return m_file->Write(data, len) == static_cast<int64_t>(len) ? 1 : 0;
}

int CDataWriter::Flush() {
  if (m_destKind != kDestFile) return 1;
  if (!WriteCacheOut()) return 0;
  // Past the stream's own buffer too, so the body is in the file for anyone who opens it.
  if (m_file) m_file->Flush();
  return 1;
}

uint64_t CDataWriter::GetLength() {
  if (m_destKind == kDestMemory) return m_memoryLen;
  int64_t size = (m_file && m_file->IsOpened()) ? m_file->GetSize() : 0;
  if (size < 0) size = 0;
  return static_cast<uint64_t>(size) + m_cacheFill;
}

int CDataWriter::SetLength0() {
  if (m_destKind == kDestMemory) {
    m_memorySpare += m_memoryLen;
    m_memoryLen = 0;
    return 1;
  }
  // Cached bytes belong to the body being thrown away.
  m_cacheFill = 0;
  if (!m_file || !m_file->IsOpened()) return 1;
  m_file->SetSize(0);
  if (m_file->GetSize() != 0) {
    WRITER_LOG(1, "Id[%" PRIu64 "]SetLength0 FAIL [%s]", m_id, m_fileName.c_str());
    m_file->Close();
    m_file.reset();
    return 0;
  }
  return 1;
}

int CDataWriter::GetFileName(xp::strutf8& name) const {
  name = m_fileName;
  return 1;
}

int CDataWriter::GetBuffer(const unsigned char** ptr, unsigned int* len) const {
  if (!ptr || !len || !m_memory || m_memoryLen == 0) return 0;
  *ptr = m_memory;
  *len = m_memoryLen;
  return 1;
}

int CDataWriter::CloseFile() {
  if (m_file) {
    // Cached bytes are part of the body; closing without them would lose the tail.
    WriteCacheOut();
    m_file->Close();
    m_file.reset();
  }
  m_cacheFill = 0;
  return 1;
}

uint64_t CDataWriter::GetSpeed(uint64_t& bytesSinceLast) {
  const uint32_t now = m_speed.Now();
  if (!m_written || static_cast<int32_t>(now - m_firstWriteTick) <= 0) return 0;
  return m_speed.GetTransferSpeed(now, bytesSinceLast);
}

}  // namespace av
}  // namespace nskyz
