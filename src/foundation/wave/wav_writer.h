// wav_writer.h: writes RIFF WAVE files of 16-bit integer PCM or 32-bit float samples.
// Threads: one thread at a time; the object owns its open file.
#pragma once

#include <cstdint>
#include <cstdio>

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates or truncates the file and writes a 44-byte header with data size 0. Only format tag 1
  // with 16 bits and tag 3 with 32 bits, at least one channel and a positive rate are accepted.
  // An open writer is closed first. True on success; false with a log line, the writer closed.
  bool Open(const char* path, int sampleRate, int channels, int bitsPerSample = 16, int formatTag = 1);

  // Append n samples (all channels interleaved) and return the count written. A type that does
  // not match the file (short for 16-bit PCM, float for 32-bit float), or samples that would take
  // the data past the 32-bit size field, write nothing and return 0.
  int Write(const short* samples, int n);
  int Write(const float* samples, int n);

  // Rewrites the header with the final data size and closes the file; false when that failed.
  bool Close();

  bool IsOpen() const { return m_file != nullptr; }
  uint32_t GetDataBytes() const { return m_dataBytes; }

 private:
  bool WriteHeader();
  int WriteSamples(const void* samples, int n, uint16_t formatTag, uint16_t bitsPerSample, const char* type);

  FILE* m_file = nullptr;
  uint32_t m_dataBytes = 0;
  uint32_t m_sampleRate = 0;
  uint16_t m_bitsPerSample = 16;
  uint16_t m_channels = 0;
  uint16_t m_formatTag = 1;
};
