/*
 * Checks a RIFF WAVE file's header and then hands out its samples with a running count. Open runs
 * ParseHeader, which walks the chunks, fills the format fields and leaves the file positioned at
 * the first sample, so reading can start at once. Both Read overloads go through ReadSamples,
 * which relies on m_samplesRead and the file position moving together; Reset puts both back to the
 * start of the data.
 */
#include "foundation/wave/wav_reader.h"

#include <cerrno>
#include <cstring>

#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/wave/wav_format.h"

namespace {

// Builds the value from little-endian bytes whatever the host order: 44 AC 00 00 gives 0xAC44 =
// 44100. The casts come before the shifts so that a high top byte does not shift into a sign bit.
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool ReadExact(FILE* f, unsigned char* out, size_t n) { return fread(out, 1, n, f) == n; }

}  // namespace

WavReader::~WavReader() { Close(); }

bool WavReader::Open(const char* path) {
  Close();
  if (path == nullptr) {
    KYZ_LOGE("WavReader::Open: no path");
    return false;
  }
  m_file = nskyz::av::util::kyz_fopen(path, "rb");
  if (m_file == nullptr) {
    KYZ_LOGE("WavReader::Open: cannot open %s (%s)", path, std::strerror(errno));
    return false;
  }
  // Stays -1 when the seek fails, so the check below covers a failed seek, a failed ftell and an
  // empty file alike.
  long fileSize = -1;
  if (fseek(m_file, 0, SEEK_END) == 0) fileSize = ftell(m_file);
  if (fileSize <= 0 || fseek(m_file, 0, SEEK_SET) != 0) {
    KYZ_LOGE("WavReader::Open: %s is empty or unreadable", path);
    Close();
    return false;
  }
  if (!ParseHeader(path, fileSize)) {
    Close();
    return false;
  }
  return true;
}

bool WavReader::ParseHeader(const char* path, long fileSize) {
  unsigned char b[16];
  if (!ReadExact(m_file, b, 12) || memcmp(b, "RIFF", 4) != 0 || memcmp(b + 8, "WAVE", 4) != 0) {
    KYZ_LOGE("WavReader::Open: %s is not a RIFF WAVE file", path);
    return false;
  }
  // Computed in 64 bits, since 8 plus a size near 4 GiB would wrap in 32.
  const long long riffEnd = 8LL + Le32(b + 4);

  // Chunks before the format chunk are skipped by their size.
  long long pos = 12;
  uint32_t fmtSize = 0;
  for (;;) {
    // The bound is tested in 64 bits before pos is narrowed to long. Each skipped chunk moves pos
    // by at least 8, so the loop ends even on chunks of size 0.
    if (pos + 8 > fileSize || fseek(m_file, static_cast<long>(pos), SEEK_SET) != 0 ||
        !ReadExact(m_file, b, 8)) {
      KYZ_LOGE("WavReader::Open: %s has no fmt chunk", path);
      return false;
    }
    if (memcmp(b, "fmt ", 4) == 0) {
      fmtSize = Le32(b + 4);
      break;
    }
    pos += 8LL + Le32(b + 4);
  }
  // A format chunk may be longer than the 16 bytes used here; the search for the data tag starts
  // at fmtEnd and so passes over any extension.
  const long long fmtEnd = pos + 8 + fmtSize;
  if (fmtSize < kWavFmtChunkBytes || fmtEnd > fileSize) {
    KYZ_LOGE("WavReader::Open: %s has a fmt chunk of %u bytes, need 16 inside the file", path, fmtSize);
    return false;
  }
  if (!ReadExact(m_file, b, kWavFmtChunkBytes)) {
    KYZ_LOGE("WavReader::Open: %s: fmt chunk unreadable", path);
    return false;
  }
  m_formatTag = Le16(b);
  m_channels = Le16(b + 2);
  m_sampleRate = Le32(b + 4);
  m_byteRate = Le32(b + 8);
  m_blockAlign = Le16(b + 12);
  m_bitsPerSample = Le16(b + 14);
  // Tag and sample size must match as a pair. This also leaves only 16 or 32 bits, so the later
  // division by bytes per sample cannot divide by zero.
  const bool pcm16 = m_formatTag == kWavFormatPcm && m_bitsPerSample == kWavPcmBitsPerSample;
  const bool float32 = m_formatTag == kWavFormatIeeeFloat && m_bitsPerSample == kWavFloatBitsPerSample;
  if (!(pcm16 || float32) || m_channels == 0) {
    KYZ_LOGE("WavReader::Open: %s: unsupported format %u, %u bits, %u channels", path, m_formatTag,
             m_bitsPerSample, m_channels);
    return false;
  }

  if (fmtEnd == riffEnd) {
    KYZ_LOGE("WavReader::Open: %s has no data chunk", path);
    return false;
  }
  // The data tag is searched byte by byte from the end of the format chunk.
  if (fseek(m_file, static_cast<long>(fmtEnd), SEEK_SET) != 0) return false;
  // Holds the last four bytes read. For the bytes "xdata" it is "xdat" after four and "data" after
  // five, which ends the loop.
  unsigned char window[4] = {0, 0, 0, 0};
  int ch;
  while ((ch = fgetc(m_file)) != EOF) {
    memmove(window, window + 1, 3);
    window[3] = static_cast<unsigned char>(ch);
    if (memcmp(window, "data", 4) == 0) break;
  }
  // After a match ch holds the final 'a', so EOF here means that the tag never came.
  if (ch == EOF || !ReadExact(m_file, b, 4)) {
    KYZ_LOGE("WavReader::Open: %s has no data chunk", path);
    return false;
  }
  const uint32_t dataSize = Le32(b);
  m_dataPos = ftell(m_file);
  if (m_dataPos < 0 || static_cast<long long>(m_dataPos) + dataSize > fileSize) {
    KYZ_LOGE("WavReader::Open: %s: data chunk of %u bytes at %ld reaches past the end of the file (%ld)",
             path, dataSize, m_dataPos, fileSize);
    return false;
  }
  // A trailing partial sample is dropped: 7 data bytes of 16-bit samples count as 3.
  m_sampleCount = dataSize / (m_bitsPerSample / 8);
  if (m_sampleCount >= static_cast<unsigned long>(fileSize)) {
    KYZ_LOGE("WavReader::Open: %s: %u samples in a file of %ld bytes", path, m_sampleCount, fileSize);
    return false;
  }
  m_samplesRead = 0;
  return true;
}

int WavReader::ReadSamples(void* samples, int n, uint16_t formatTag, uint16_t bitsPerSample,
                           const char* type) {
  if (m_file == nullptr || samples == nullptr || n <= 0) return 0;
  if (m_formatTag != formatTag || m_bitsPerSample != bitsPerSample) {
    KYZ_LOGE("WavReader::Read(%s) refused: file has format %u, %u bits", type, m_formatTag, m_bitsPerSample);
    return 0;
  }
  // Cannot wrap, because m_samplesRead never passes m_sampleCount.
  const uint32_t left = m_sampleCount - m_samplesRead;
  // Keeps chunks behind the data from being read as samples: with 1000 samples, 990 of them read,
  // a request for 64 gets 10.
  const size_t wanted = static_cast<uint32_t>(n) < left ? static_cast<size_t>(n) : left;
  if (wanted == 0) return 0;
  const size_t got = fread(samples, bitsPerSample / 8, wanted, m_file);
  m_samplesRead += static_cast<uint32_t>(got);
  return static_cast<int>(got);
}

int WavReader::Read(short* samples, int n) {
  return ReadSamples(samples, n, kWavFormatPcm, kWavPcmBitsPerSample, "short");
}

int WavReader::Read(float* samples, int n) {
  return ReadSamples(samples, n, kWavFormatIeeeFloat, kWavFloatBitsPerSample, "float");
}

void WavReader::Reset() {
  if (m_file == nullptr) return;
  if (fseek(m_file, m_dataPos, SEEK_SET) == 0) {
    // Cleared only after a successful seek, so the count never claims a position the file does not
    // have.
    m_samplesRead = 0;
  } else {
    KYZ_LOGE("WavReader::Reset: seek failed");
  }
}

// May be called repeatedly. The format fields are not cleared, so their getters keep the last
// parsed values.
void WavReader::Close() {
  if (m_file != nullptr) fclose(m_file);
  m_file = nullptr;
  m_sampleCount = 0;
  m_samplesRead = 0;
  m_dataPos = 0;
}
