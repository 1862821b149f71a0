/*
 * Writes samples behind a header that is written twice: Open puts it down with data size 0, and
 * Close rewrites it once the size is known. Both Write overloads go through WriteSamples, which
 * adds what really reached the stream to m_dataBytes, the number the final header is built from.
 * Until Close has run, the header on disk still states no data.
 */
#include "foundation/wave/wav_writer.h"

#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/wave/wav_format.h"
#include "foundation/wave/wav_header.h"

namespace {

// The most data the 32-bit RIFF size field (data size + 36) can describe.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - kWavRiffSizeOverData;

}  // namespace

// Finishes the header of a writer left open; only an explicit Close tells the caller whether that
// worked.
WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const char* path, int sampleRate, int channels, int bitsPerSample, int formatTag) {
  Close();
  const bool pcm16 = formatTag == kWavFormatPcm && bitsPerSample == kWavPcmBitsPerSample;
  const bool float32 = formatTag == kWavFormatIeeeFloat && bitsPerSample == kWavFloatBitsPerSample;
  // 48000 Hz with 2 channels of 16 bits gives 192000, which must fit the header's 32-bit byte
  // rate.
  const long long byteRate = static_cast<long long>(sampleRate) * channels * (bitsPerSample / 8);
  // Checked before the file is opened, so refused arguments do not truncate an existing file. The
  // last test keeps the block align within 16 bits: float samples allow up to 16383 channels
  // (65532 bytes).
  if (path == nullptr || !(pcm16 || float32) || channels < 1 || channels > 0xFFFF || sampleRate <= 0 ||
      byteRate > 0xFFFFFFFFLL || channels * (bitsPerSample / 8) > 0xFFFF) {
    KYZ_LOGE("WavWriter::Open refused: format %d, %d bits, %d channels, %d Hz", formatTag, bitsPerSample,
             channels, sampleRate);
    return false;
  }
  m_file = nskyz::av::util::OpenPrivateFile(path, "wb");
  if (m_file == nullptr) {
    KYZ_LOGE("WavWriter::Open: cannot create %s", path);
    return false;
  }
  m_dataBytes = 0;
  m_sampleRate = static_cast<uint32_t>(sampleRate);
  m_channels = static_cast<uint16_t>(channels);
  m_bitsPerSample = static_cast<uint16_t>(bitsPerSample);
  m_formatTag = static_cast<uint16_t>(formatTag);
  if (!WriteHeader()) {
    KYZ_LOGE("WavWriter::Open: cannot write the header of %s", path);
    // Closed directly, as Close would try to write the header again.
    fclose(m_file);
    m_file = nullptr;
    return false;
  }
  return true;
}

// Leaves the file position just behind the header. It therefore runs only before the first sample
// or as the last write; a call in between would make the next samples overwrite the first ones.
bool WavWriter::WriteHeader() {
  unsigned char h[kWavHeaderBytes];
  FillWavHeader(h, m_formatTag, m_channels, m_sampleRate, m_bitsPerSample, m_dataBytes);
  return fseek(m_file, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, m_file) == sizeof h;
}

int WavWriter::WriteSamples(const void* samples, int n, uint16_t formatTag, uint16_t bitsPerSample,
                            const char* type) {
  if (m_file == nullptr || samples == nullptr || n <= 0) return 0;
  if (m_formatTag != formatTag || m_bitsPerSample != bitsPerSample) {
    KYZ_LOGE("WavWriter::Write(%s) refused: file has format %u, %u bits", type, m_formatTag, m_bitsPerSample);
    return 0;
  }
  const size_t sampleBytes = bitsPerSample / 8;
  // The product is formed in 64 bits, and the subtraction cannot wrap because m_dataBytes never
  // passes kMaxDataBytes. The whole call is refused, not cut down to what would fit.
  if (static_cast<unsigned long long>(n) * sampleBytes > kMaxDataBytes - m_dataBytes) {
    KYZ_LOGE("WavWriter::Write(%s) refused: %d samples would pass the 4 GiB data limit", type, n);
    return 0;
  }
  const size_t written = fwrite(samples, sampleBytes, static_cast<size_t>(n), m_file);
  m_dataBytes += static_cast<uint32_t>(written * sampleBytes);
  if (written != static_cast<size_t>(n)) KYZ_LOGE("WavWriter::Write: %zu of %d samples written", written, n);
  return static_cast<int>(written);
}

int WavWriter::Write(const short* samples, int n) {
  return WriteSamples(samples, n, kWavFormatPcm, kWavPcmBitsPerSample, "short");
}

int WavWriter::Write(const float* samples, int n) {
  return WriteSamples(samples, n, kWavFormatIeeeFloat, kWavFloatBitsPerSample, "float");
}

bool WavWriter::Close() {
  // Nothing open counts as success, so the destructor after an explicit Close does nothing.
  if (m_file == nullptr) return true;
  const bool headerOk = WriteHeader();
  // Buffered samples may reach the disk only here, so the result of fclose counts too. It runs
  // even when the header failed, so the file is released either way.
  const bool closeOk = fclose(m_file) == 0;
  m_file = nullptr;
  if (!headerOk || !closeOk) KYZ_LOGE("WavWriter::Close: final header not written");
  return headerOk && closeOk;
}
