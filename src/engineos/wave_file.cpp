#include "engineos/wave_file.h"

#include "engineos/pyxo_log.h"
#include "foundation/wave/wav_format.h"
#include "foundation/wave/wav_header.h"

namespace {

// The data length a 32-bit RIFF size field (data + 36) and the int32 length can both hold.
constexpr int64_t kMaxDataBytes = 0x7FFFFFFFLL - kWavRiffSizeOverData;

}  // namespace

namespace PX {

int CWaveFile::WriteHeader() {
  unsigned char h[kWavHeaderBytes];
  FillWavHeader(h, kWavFormatPcm, static_cast<uint32_t>(m_nChannels), static_cast<uint32_t>(m_nSampleRate),
                kWavPcmBitsPerSample, static_cast<uint32_t>(m_nDataLength));
  if (m_oFile.Seek(0, SEEK_SET) != 0 || m_oFile.Write(h, sizeof h) != sizeof h) return -1;
  // Later writes append after the data written so far.
  return m_oFile.Seek(0, SEEK_END);
}

int CWaveFile::OpenWrite(const char* path, const WaveFileFormat_t& format) {
  Close();
  // The block align is a 16-bit field and the byte rate a 32-bit one.
  if (format.nChannels < 1 || format.nChannels > 0x7FFF || format.nSampleRate < 1 ||
      static_cast<int64_t>(format.nSampleRate) * format.nChannels * 2 > 0xFFFFFFFFLL) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR][CWaveFile] OpenWrite refused: %d channels at %d Hz\n", format.nChannels,
             format.nSampleRate);
    return -1;
  }
  m_nChannels = format.nChannels;
  m_nSampleRate = format.nSampleRate;
  m_bWrite = true;
  m_nDataLength = 0;
  if (m_oFile.Open(path, "wb") != 0 || WriteHeader() != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR][CWaveFile] OpenWrite cannot write %s\n", path ? path : "(null)");
    m_oFile.Close();
    m_bWrite = false;
    return -1;
  }
  return 0;
}

int CWaveFile::Write(const void* data, int n) {
  if (!m_bWrite || !m_oFile.IsOpen() || data == nullptr || n < 0) return -1;
  if (m_nDataLength + static_cast<int64_t>(n) > kMaxDataBytes) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR][CWaveFile] Write of %d bytes would pass the WAV size limit\n", n);
    return -1;
  }
  const size_t written = m_oFile.Write(data, static_cast<size_t>(n));
  m_nDataLength += static_cast<int32_t>(written);
  return static_cast<int>(written);
}

int CWaveFile::WriteFinish() {
  if (!m_bWrite || !m_oFile.IsOpen()) return -1;
  return WriteHeader();
}

int CWaveFile::OpenRead(const char* path) {
  Close();
  if (!m_oReader.Open(path)) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR][CWaveFile] OpenRead cannot read a WAVE file from %s\n",
             path ? path : "(null)");
    return -1;
  }
  if (m_oReader.GetFormatTag() != kWavFormatPcm || m_oReader.GetBitsPerSample() != kWavPcmBitsPerSample) {
    PYXO_LOG(PYXO_LOG_ERROR,
             "[ERROR][CWaveFile] OpenRead refused %s: format %u with %u bits, only 16-bit PCM\n", path,
             m_oReader.GetFormatTag(), m_oReader.GetBitsPerSample());
    m_oReader.Close();
    return -1;
  }
  m_nChannels = m_oReader.GetChannels();
  m_nSampleRate = static_cast<int32_t>(m_oReader.GetSampleRate());
  const int64_t bytes = static_cast<int64_t>(m_oReader.GetSampleCount()) * 2;
  m_nDataSize = m_nDataLength = static_cast<int32_t>(bytes < kMaxDataBytes ? bytes : kMaxDataBytes);
  return 0;
}

int CWaveFile::Read(void* dst, int n) {
  if (m_bWrite || !m_oReader.IsOpen() || dst == nullptr || n < 0) return -1;
  return m_oReader.Read(static_cast<short*>(dst), n / 2) * 2;
}

int CWaveFile::Rewind() {
  if (m_bWrite || !m_oReader.IsOpen()) return -1;
  m_oReader.Reset();
  return 0;
}

int CWaveFile::GetFormat(WaveFileFormat_t* format) const {
  if (format == nullptr) return -1;
  format->nChannels = m_nChannels;
  format->nSampleRate = m_nSampleRate;
  return 0;
}

int CWaveFile::Close() {
  const bool headerOk = !(m_bWrite && m_oFile.IsOpen()) || WriteHeader() == 0;
  const bool closeOk = m_oFile.Close() == 0;
  m_oReader.Close();
  const bool wrote = m_bWrite;
  m_bWrite = false;
  return !wrote || (headerOk && closeOk) ? 0 : -1;
}

}  // namespace PX
