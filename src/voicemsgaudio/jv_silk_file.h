// jv_silk_file.h: the voice file, "#!SILK_V3" followed by records of a 2-byte little-endian length
// and one 20 ms SILK packet, and its in-memory tagged form (one leading sample-rate index byte,
// then the same bytes). JVSilkFile opens, reads and writes one such file; the free functions and
// the class operations read tagged data.
// Every length read from a file or from memory is outside input: it is checked against what is
// left of the file or the data before a byte of the record is used.
// Threads: one JVSilkFile is used by one thread at a time (the voice thread during playback);
// closeFile takes the object's own lock. The class operations and free functions have no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

constexpr char kSilkMagic[] = "#!SILK_V3";
constexpr size_t kSilkMagicBytes = 9;
// The tagged form: the rate-index byte, then the magic.
constexpr size_t kSilkTaggedHeaderBytes = 1 + kSilkMagicBytes;
constexpr size_t kSilkLengthBytes = 2;
// A record's length is read back as a signed 16-bit value; longer packets cannot be stored.
constexpr size_t kSilkMaxPacketBytes = 32767;
// What a reader assumes once the magic is verified: the file stores no format of its own.
constexpr unsigned kSilkFileSampleRateHz = 16000;
constexpr unsigned kSilkFileSamplesPerFrame = 320;
constexpr unsigned kSilkFrameDurationMs = 20;
// The sample-rate index of the tagged form's first byte.
constexpr unsigned kSilkSampleRatesHz[] = {8000, 12000, 16000, 24000};
constexpr int kSilkSampleRateCount = 4;
// The index the audio engine prefixes a stored file with (16000 Hz).
constexpr uint8_t kSilkFileRateIndex = 2;

constexpr int kSilkUsageRead = 0;
constexpr int kSilkUsageWrite = 1;

class JVSilkFile {
 public:
  // Stores the path and the usage (0 read, 1 write; any other value opens nothing).
  JVSilkFile(const std::string& filePath, int usage);
  // Clears the path and closes the stream.
  ~JVSilkFile();
  JVSilkFile(const JVSilkFile&) = delete;
  JVSilkFile& operator=(const JVSilkFile&) = delete;

  // Opens the path for writing ("wb", owner-only) with usage 1 or for reading ("rb") with usage 0;
  // an open stream stays in use. Sets the samples per frame to 320. True when a stream is open.
  bool openFile();
  // Flushes (usage 1) and closes the stream; true. With usage 1, false when a write, the flush or
  // the close failed (a full disk): the partial file is then removed, with one log line.
  bool closeFile();
  // Closes the stream and removes the file; true when the file existed.
  bool deleteFile();

  // Reads the magic at offset 0; on a match sets 16000 Hz and 320 samples per frame and leaves the
  // stream on the first record. False without a stream or for a wrong or short magic.
  bool readHeader();
  // Skips the whole records of `seconds` from the current position; nothing without a stream.
  void setFileOffset(float seconds);
  // The payloads of up to `count` records, concatenated without their lengths; empty at the end of
  // the file; none without a stream. A payload cut short by the end of the file is dropped; a
  // length of 0 or less consumes only its 2 bytes.
  std::optional<std::vector<uint8_t>> readFrame(unsigned count);
  // Records counted from offset 9 up to a length of 0 or less or the end of the file, times 20 ms,
  // in seconds; a record cut short by the end still counts. The stream is put back on offset 9.
  double getDuration();

  // Writes the magic once per object (usage 1 only); true when written.
  bool writeSilkHeader();
  // Writes the 2-byte length, then the packet; false without a stream, for an empty packet, for a
  // packet longer than 32767 bytes (its length would read back negative) or on a failed write.
  bool writeFrame(const uint8_t* packet, size_t length);

  // A piece of the tagged form: for frameCount 1 the rate index of silkSampleRate and the magic,
  // then the 2-byte length and the packet. None for an empty or over-long packet.
  std::optional<std::vector<uint8_t>> getSilkDataFromFrame(const uint8_t* packet, size_t length,
                                                           uint64_t frameCount) const;
  // The index of silkSampleRate in the rate table; 0 when it is not there.
  int getSilkModel() const;
  // One line with rate, packet size, usage, handle, header flag and path, for logs.
  std::string description() const;

  // True when the bytes are tagged voice data: at least 10 bytes, a rate index 0 to 3 and the
  // magic at bytes 1 to 9.
  static bool isSilkInData(const uint8_t* data, size_t length);
  // Records of tagged data from offset 10 (a length of 0 counts, a negative one ends the walk),
  // times 20 ms, in seconds; 0 with a log line when the bytes are not tagged voice data.
  static double getDurationInData(const uint8_t* data, size_t length);
  // True for 8000, 12000, 16000 and 24000 only.
  static bool checkSampleRateValid(unsigned sampleRateHz);

  const std::string& filePath() const { return m_filePath; }
  int usage() const { return m_usage; }
  bool isOpen() const { return m_fileHandle != nullptr; }
  bool fileHeaderWrited() const { return m_fileHeaderWrited; }
  unsigned silkSampleRate() const { return m_silkSampleRate; }
  void setSilkSampleRate(unsigned hz) { m_silkSampleRate = hz; }
  unsigned silkSamplesPerFrame() const { return m_silkSamplesPerFrame; }
  unsigned silkDurationPreFrame() const { return m_silkDurationPreFrame; }

 private:
  // Reads one record length at the current position; false at the end of the file.
  bool readLength(int16_t* length);

  std::string m_filePath;
  int m_usage;
  // Guards the stream's close against a concurrent close.
  void NoteWriteFailed();

  CXPLock m_lock;
  FILE* m_fileHandle = nullptr;
  bool m_fileHeaderWrited = false;
  bool m_writeFailed = false;  // a write of this stream failed: the file is removed at its close
  unsigned m_silkSampleRate = 0;
  unsigned m_silkSamplesPerFrame = 0;
  unsigned m_silkDurationPreFrame = kSilkFrameDurationMs;
};

// The millisecond duration of tagged data (the audio engine's count for a stored file prefixed
// with the index byte 2): records from offset 10 without checking the magic; a record size
// (length + 2) of 0 or less ends the walk with a log line; a record that runs past the end is not
// counted. 0 for data shorter than 12 bytes.
int CalculateFileTimeByMs(const uint8_t* data, size_t length);

}  // namespace av
}  // namespace nskyz
