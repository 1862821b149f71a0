// wave_file.h: the engine's WAV file of 16-bit PCM: written with the canonical 44-byte header, read
// by walking the RIFF chunks (anything but 16-bit PCM is refused with a log line).
// Threads: one thread at a time; the object owns its open file.
#pragma once

#include <cstdint>

#include "engineos/sys_file.h"
#include "foundation/wave/wav_reader.h"

namespace PX {

struct WaveFileFormat_t {
  int32_t nChannels;
  int32_t nSampleRate;
};

class CWaveFile {
 public:
  CWaveFile() = default;
  ~CWaveFile() { Close(); }
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  // Creates or truncates path and writes the header of an empty file; 0, or -1 for a bad format
  // (at least one channel and a positive rate) or a file that cannot be written.
  int OpenWrite(const char* path, const WaveFileFormat_t& format);
  // In write mode appends n bytes and counts them; the bytes written, -1 otherwise (also when the
  // data would pass what the header can describe).
  int Write(const void* data, int n);
  // Rewrites the header with the current length; 0 or -1.
  int WriteFinish();
  // Opens a WAVE file of 16-bit PCM; 0, or -1 (with a log line) for anything else.
  int OpenRead(const char* path);
  // In read mode copies up to n bytes of samples (whole samples only); the bytes read, -1 otherwise.
  int Read(void* dst, int n);
  // Back to the first sample; 0 or -1.
  int Rewind();
  int GetFormat(WaveFileFormat_t* format) const;
  // Rewrites the header in write mode, then closes; 0.
  int Close();

  int32_t GetDataLength() const { return m_nDataLength; }
  int32_t GetDataSize() const { return m_nDataSize; }

 private:
  int WriteHeader();

  int32_t m_nChannels = 1;
  int32_t m_nSampleRate = 8000;
  CSysFile m_oFile;     // write mode
  WavReader m_oReader;  // read mode
  bool m_bWrite = false;
  int32_t m_nDataLength = 0;
  int32_t m_nDataSize = 0;
};

}  // namespace PX
