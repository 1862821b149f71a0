/*
 * Writes and reads voice files record by record, and measures the same records held in memory
 * behind a tagged header. A writer opens, writes the header, appends frames and closes; a failed
 * write is remembered until the close, which then removes the file. A reader opens, checks the
 * header, which leaves the stream on the first record, and may then skip ahead and read frames,
 * all moving one shared stream position. There is no index, so skipping and measuring walk the
 * length prefixes. The duration counts treat empty and cut-off records differently, so they can
 * disagree on damaged data.
 */
#include "voicemsgaudio/jv_silk_file.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

// Built from single bytes, so the machine's byte order does not matter: 2C 01 gives 300. The cast
// turns stored values above 32767 negative, which the readers test for.
int16_t LittleEndian16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Keeps the low 16 bits only; both callers refuse packets above kSilkMaxPacketBytes first.
void PutLittleEndian16(uint8_t* p, size_t value) {
  p[0] = static_cast<uint8_t>(value & 0xFF);
  p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

JVSilkFile::JVSilkFile(const std::string& filePath, int usage) : m_filePath(filePath), m_usage(usage) {}

JVSilkFile::~JVSilkFile() {
  // Must come before the path is cleared, because closing after a failed write removes the file by
  // that path.
  closeFile();
  m_filePath.clear();
}

bool JVSilkFile::openFile() {
  // An open stream is kept, since opening again with "wb" would empty the file.
  if (m_fileHandle == nullptr) {
    if (m_usage == kSilkUsageWrite) {
      // Voice files hold the user's voice: created readable by the owner only.
      m_fileHandle = util::OpenPrivateFile(m_filePath.c_str(), "wb");
    } else if (m_usage == kSilkUsageRead) {
      m_fileHandle = util::kyz_fopen(m_filePath.c_str(), "rb");
    }
  }
  m_silkSamplesPerFrame = kSilkFileSamplesPerFrame;
  KYZ_LOGI("PTT_silk, openFile, usage:%d, sampleRate:%u, samplesPerFrame:%u, handle:%p, path:%s", m_usage,
           m_silkSampleRate, m_silkSamplesPerFrame, static_cast<void*>(m_fileHandle), m_filePath.c_str());
  return m_fileHandle != nullptr;
}

bool JVSilkFile::closeFile() {
  CXPLockGuard hold(m_lock);
  if (m_fileHandle == nullptr) return true;
  if (m_usage != kSilkUsageWrite) {
    fclose(m_fileHandle);
    m_fileHandle = nullptr;
    return true;
  }
  // What the buffer still holds reaches the disk here: a full disk shows as a failed close.
  const bool finished = util::FinishWrittenFile(m_fileHandle);
  // Taken at once, before a later call can change errno.
  const int error = errno;
  m_fileHandle = nullptr;
  // An earlier write failure was already logged by NoteWriteFailed, so only a failure of the close
  // itself is logged below.
  if (finished && !m_writeFailed) return true;
  // A voice file cut short by a failed write is no voice message: it goes, never to be uploaded.
  if (!m_writeFailed)
    KYZ_LOGE("PTT_silk, write failed (%s), removed:%s", std::strerror(error), m_filePath.c_str());
  m_writeFailed = false;
  if (!m_filePath.empty()) std::remove(m_filePath.c_str());
  return false;
}

bool JVSilkFile::deleteFile() {
  KYZ_LOGI("PTT_silk, deleteFile, path:%s", m_filePath.c_str());
  // After a failed write this close has already removed the file, so the remove below finds
  // nothing and the answer is false.
  closeFile();
  if (m_filePath.empty()) return false;
  return std::remove(m_filePath.c_str()) == 0;
}

// Needs an open stream, which the callers check. A single leftover byte counts as the end, and
// *length is then unchanged.
bool JVSilkFile::readLength(int16_t* length) {
  uint8_t bytes[kSilkLengthBytes];
  if (fread(bytes, 1, kSilkLengthBytes, m_fileHandle) != kSilkLengthBytes) return false;
  *length = LittleEndian16(bytes);
  return true;
}

bool JVSilkFile::readHeader() {
  if (m_fileHandle == nullptr) return false;
  char magic[kSilkMagicBytes];
  // Rewinds first, so a call in mid-file restarts reading at the first record. The magic is
  // compared only after all 9 bytes were read.
  const bool valid = fseek(m_fileHandle, 0, SEEK_SET) == 0 &&
                     fread(magic, 1, kSilkMagicBytes, m_fileHandle) == kSilkMagicBytes &&
                     std::memcmp(magic, kSilkMagic, kSilkMagicBytes) == 0;
  if (valid) {
    m_silkSampleRate = kSilkFileSampleRateHz;
    m_silkSamplesPerFrame = kSilkFileSamplesPerFrame;
  }
  KYZ_LOGI("PTT_silk, readHeader, sampleRate:%u, samplesPerFrame:%u, durationPerFrame:%u, valid:%d",
           m_silkSampleRate, m_silkSamplesPerFrame, m_silkDurationPreFrame, valid ? 1 : 0);
  return valid;
}

void JVSilkFile::setFileOffset(float seconds) {
  if (m_fileHandle == nullptr) return;
  // Single precision as the caller gives it, so 0.02 s is one whole record.
  const float records = std::floor(seconds * 1000.0f / static_cast<float>(m_silkDurationPreFrame));
  if (!(records >= 1.0f)) return;  // also a NaN
  // Converting a float too large for uint64_t is undefined, so huge values and infinity take the
  // maximum instead; the walk still ends with the file.
  const uint64_t n = records < 1e18f ? static_cast<uint64_t>(records) : UINT64_MAX;
  // Past the end every further step consumes nothing, so the walk may stop there.
  for (uint64_t i = 0; i < n; ++i) {
    int16_t length = 0;
    if (!readLength(&length)) return;
    // A length of 0 or less uses up only its 2 bytes, as in readFrame, so skipping and reading
    // stay in step.
    if (length > 0 && fseek(m_fileHandle, length, SEEK_CUR) != 0) return;
  }
}

// Empty records use up the count too: lengths 40, 0 and 60 with count 3 give 100 bytes. The result
// does not show where one packet ends, so a caller that needs the boundaries asks for one record
// at a time.
std::optional<std::vector<uint8_t>> JVSilkFile::readFrame(unsigned count) {
  if (m_fileHandle == nullptr) return std::nullopt;
  std::vector<uint8_t> out;
  for (unsigned i = 0; i < count; ++i) {
    int16_t length = 0;
    if (!readLength(&length)) break;
    if (length < 1) continue;
    const size_t at = out.size();
    // The length is a signed 16-bit value, so one record grows the result by at most 32767 bytes
    // before the read proves them present.
    out.resize(at + static_cast<size_t>(length));
    const size_t got = fread(out.data() + at, 1, static_cast<size_t>(length), m_fileHandle);
    if (got != static_cast<size_t>(length)) {
      out.resize(at);  // the payload ends with the file: dropped
      break;
    }
  }
  return out;
}

// Loses the current reading position, so call it before setFileOffset, not after. A file with only
// the header gives 0.
double JVSilkFile::getDuration() {
  if (m_fileHandle == nullptr) return 0;
  unsigned count = 0;
  int16_t length = 0;
  if (fseek(m_fileHandle, kSilkMagicBytes, SEEK_SET) == 0 && readLength(&length)) {
    for (;;) {
      if (length < 1) {
        KYZ_LOGE("%s:PTT_silk frameLength:%hd", __FUNCTION__, length);
        break;
      }
      // A seek past the end of a truncated file succeeds: its last record still counts.
      if (fseek(m_fileHandle, length, SEEK_CUR) != 0) break;
      ++count;
      if (!readLength(&length)) break;
    }
  }
  fseek(m_fileHandle, kSilkMagicBytes, SEEK_SET);
  // Worked out in single precision and then widened, so 3 records give 0.06 only to float
  // accuracy.
  const float seconds = static_cast<float>(count) * static_cast<float>(m_silkDurationPreFrame) / 1000.0f;
  return seconds;
}

bool JVSilkFile::writeSilkHeader() {
  if (m_usage != kSilkUsageWrite || m_fileHeaderWrited || m_fileHandle == nullptr) return false;
  if (!util::WriteFully(m_fileHandle, kSilkMagic, kSilkMagicBytes)) {
    NoteWriteFailed();
    return false;
  }
  // Set only after a full write, so a failed attempt does not pass for a written header.
  m_fileHeaderWrited = true;
  return true;
}

// Does not check for the header: writeSilkHeader must come first, or readHeader will reject the
// file. A refused packet writes nothing and does not mark the file as failed.
bool JVSilkFile::writeFrame(const uint8_t* packet, size_t length) {
  if (m_fileHandle == nullptr) return false;
  if (packet == nullptr || length == 0 || length > kSilkMaxPacketBytes) {
    KYZ_LOGE("PTT_silk, writeFrame refused a packet of %zu bytes", packet ? length : 0);
    return false;
  }
  uint8_t prefix[kSilkLengthBytes];
  PutLittleEndian16(prefix, length);
  // A failure between or inside these two writes leaves a broken record, which is why the whole
  // file is given up at the close.
  if (util::WriteFully(m_fileHandle, prefix, kSilkLengthBytes) &&
      util::WriteFully(m_fileHandle, packet, length))
    return true;
  NoteWriteFailed();
  return false;
}

void JVSilkFile::NoteWriteFailed() {
  // Only the first failure is logged, with the errno its write left behind.
  if (!m_writeFailed)
    KYZ_LOGE("PTT_silk, write failed (%s), path:%s", std::strerror(errno), m_filePath.c_str());
  m_writeFailed = true;
}

// Pieces joined in order form the tagged data that isSilkInData accepts. For a 40-byte packet the
// first piece has 1 + 9 + 2 + 40 = 52 bytes, later ones 42.
std::optional<std::vector<uint8_t>> JVSilkFile::getSilkDataFromFrame(const uint8_t* packet, size_t length,
                                                                     uint64_t frameCount) const {
  if (packet == nullptr || length == 0 || length > kSilkMaxPacketBytes) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(kSilkTaggedHeaderBytes + kSilkLengthBytes + length);
  if (frameCount == 1) {
    out.push_back(static_cast<uint8_t>(getSilkModel()));
    out.insert(out.end(), kSilkMagic, kSilkMagic + kSilkMagicBytes);
  }
  uint8_t prefix[kSilkLengthBytes];
  PutLittleEndian16(prefix, length);
  out.insert(out.end(), prefix, prefix + kSilkLengthBytes);
  out.insert(out.end(), packet, packet + length);
  return out;
}

// A new object's rate is 0, which is not in the table, so the answer is 0, the index of 8000 Hz,
// until readHeader or setSilkSampleRate sets a rate.
int JVSilkFile::getSilkModel() const {
  for (int i = 0; i < kSilkSampleRateCount; ++i) {
    if (kSilkSampleRatesHz[i] == m_silkSampleRate) return i;
  }
  return 0;
}

std::string JVSilkFile::description() const {
  char line[1024];
  std::snprintf(line, sizeof line,
                "JVSilkFile sampleRate:%u, samplesPerFrame:%u, durationPerFrame:%u, usage:%d, handle:%p, "
                "headerWritten:%d, path:%s",
                m_silkSampleRate, m_silkSamplesPerFrame, m_silkDurationPreFrame, m_usage,
                static_cast<void*>(m_fileHandle), m_fileHeaderWrited ? 1 : 0, m_filePath.c_str());
  return line;
}

bool JVSilkFile::isSilkInData(const uint8_t* data, size_t length) {
  if (data == nullptr || length < kSilkTaggedHeaderBytes) return false;
  // Only indexes of the rate table: an index of 4 would name a rate the table does not hold.
  const int8_t index = static_cast<int8_t>(data[0]);
  if (index < 0 || index >= kSilkSampleRateCount) return false;
  return std::memcmp(data + 1, kSilkMagic, kSilkMagicBytes) == 0;
}

double JVSilkFile::getDurationInData(const uint8_t* data, size_t length) {
  if (!isSilkInData(data, length)) {
    KYZ_LOGE("PTT_silk, getDurationInData error, not silk file!!!");
    return 0;
  }
  unsigned count = 0;
  size_t at = kSilkTaggedHeaderBytes;
  // `at` never passes `length`, so the unsigned difference cannot wrap: the header check ensures
  // 10 bytes and `next` is taken over only when below the end.
  while (length - at >= kSilkLengthBytes) {
    const int16_t recordLength = LittleEndian16(data + at);
    if (recordLength < 0) break;
    // Counted before its end is checked, so a last record cut short still adds 20 ms.
    ++count;
    const size_t next = at + kSilkLengthBytes + static_cast<size_t>(recordLength);
    if (next >= length) break;
    at = next;
  }
  return count * kSilkFrameDurationMs / 1000.0;
}

bool JVSilkFile::checkSampleRateValid(unsigned sampleRateHz) {
  for (unsigned rate : kSilkSampleRatesHz) {
    if (rate == sampleRateHz) return true;
  }
  return false;
}

// Unlike getDurationInData it leaves out a cut-off record: a whole record, then a length of 100
// with 20 bytes left, gives 20 ms here and 0.04 s there.
int CalculateFileTimeByMs(const uint8_t* data, size_t length) {
  if (data == nullptr || length < kSilkTaggedHeaderBytes + kSilkLengthBytes) return 0;
  int count = 0;
  size_t at = kSilkTaggedHeaderBytes;
  for (;;) {
    // Summed as int, so 32767 + 2 does not overflow. A length of 0 gives size 2 and counts as a
    // record; a length of -2 gives 0 and ends the walk, which could not advance.
    const int recordSize = LittleEndian16(data + at) + static_cast<int>(kSilkLengthBytes);
    if (recordSize <= 0) {
      KYZ_LOGE("[PTTEngine]Error FrameLen = %d\n", recordSize);
      break;
    }
    const size_t next = at + static_cast<size_t>(recordSize);
    if (next > length) break;  // cut short by the end: not counted
    ++count;
    at = next;
    // Ensures both length bytes are there before the next round reads them; a single stray byte at
    // the end is ignored.
    if (length - at < kSilkLengthBytes) break;
  }
  return count * static_cast<int>(kSilkFrameDurationMs);
}

}  // namespace av
}  // namespace nskyz
