// wav_reader.h: reads RIFF WAVE files of 16-bit integer PCM or 32-bit float samples.
// Threads: one thread at a time; the object owns its open file.
#pragma once

#include <cstdint>
#include <cstdio>

class WavReader {
 public:
  WavReader() = default;
  ~WavReader();
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  // Opens the file and parses its header. True for a WAVE file of 16-bit PCM or 32-bit float
  // samples whose data chunk lies inside the file; otherwise false with one log line, and the
  // reader stays closed. An open reader is closed first.
  bool Open(const char* path);

  // Read up to n samples (all channels interleaved) from the current position and return the
  // count read: fewer than n near the end of the data, 0 at its end. A read whose sample type does
  // not match the file (short for 16-bit PCM, float for 32-bit float) reads nothing and returns 0.
  int Read(short* samples, int n);
  int Read(float* samples, int n);

  // Goes back to the first sample.
  void Reset();
  void Close();

  bool IsOpen() const { return m_file != nullptr; }
  // Samples of all channels together: data size / bytes per sample.
  uint32_t GetSampleCount() const { return m_sampleCount; }
  uint16_t GetFormatTag() const { return m_formatTag; }
  uint16_t GetChannels() const { return m_channels; }
  uint32_t GetSampleRate() const { return m_sampleRate; }
  uint32_t GetByteRate() const { return m_byteRate; }
  uint16_t GetBlockAlign() const { return m_blockAlign; }
  uint16_t GetBitsPerSample() const { return m_bitsPerSample; }

 private:
  bool ParseHeader(const char* path, long fileSize);
  int ReadSamples(void* samples, int n, uint16_t formatTag, uint16_t bitsPerSample, const char* type);

  FILE* m_file = nullptr;
  uint32_t m_sampleCount = 0;
  uint32_t m_samplesRead = 0;  // position, in samples, inside the data chunk
  long m_dataPos = 0;          // file offset of the first sample
  uint16_t m_formatTag = 0;
  uint16_t m_channels = 0;
  uint32_t m_sampleRate = 0;
  uint32_t m_byteRate = 0;
  uint16_t m_blockAlign = 0;
  uint16_t m_bitsPerSample = 0;
};
