#include "foundation/log/log_decoder.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/file/file.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {
namespace util {

namespace {

constexpr size_t kMaxLineChars = LogWriter::kLineBufferBytes - 2;
constexpr size_t kMaxRecordText = LogWriter::kMaxRecordTextBytes;
constexpr size_t kMaxDecodedFileBytes = 1u << 30;  // far above any log file the writer makes

bool IsMarker(const unsigned char* p, size_t left) {
  return left >= 2 && p[0] == LogWriter::kRecordMarker[0] && p[1] == LogWriter::kRecordMarker[1];
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A plain line of the writer starts with its time column, "MM/DD ...".
bool LooksLikePlainLine(const unsigned char* p, size_t left) {
  return left >= 3 && IsDigit(p[0]) && IsDigit(p[1]) && p[2] == '/';
}

// Whether a record starts at p: the marker, then a text that begins as the writer's records do
// (the time column "MM/", or the banner's line end and stars, or its "Start"). A write cut short by
// a full disk leaves a torn record without its line end; the next record is found by this test.
bool StartsRecord(const unsigned char* p, size_t left, const char* key) {
  constexpr size_t kProbe = 5;
  if (!IsMarker(p, left) || left < 2 + kProbe) return false;
  unsigned char t[kProbe];
  for (size_t k = 0; k < kProbe; ++k) t[k] = p[2 + k] ^ static_cast<unsigned char>(key[k]);
  if (IsDigit(t[0]) && IsDigit(t[1]) && t[2] == '/' && IsDigit(t[3]) && IsDigit(t[4])) return true;
  if (t[0] == '\n' && t[1] == '*' && t[2] == '*') return true;
  return std::memcmp(t, "Start", kProbe) == 0;
}

void EndLine(std::string* out) {
  if (!out->empty() && out->back() != '\n') out->push_back('\n');
}

}  // namespace

std::string DecodeLogBytes(const unsigned char* data, size_t length, const char* key) {
  std::string out;
  if (!data || !key || std::strlen(key) != static_cast<size_t>(LogWriter::kScrambleKeyBytes)) return out;
  out.reserve(length);
  size_t i = 0;
  bool atLineStart = true;
  while (i < length) {
    if (atLineStart && IsMarker(data + i, length - i)) {
      i += 2;
      size_t n = 0;
      while (i < length && n < kMaxRecordText) {
        if (StartsRecord(data + i, length - i, key)) {
          EndLine(&out);  // torn: this record ends without its line end
          break;
        }
        char c =
            static_cast<char>(data[i] ^ static_cast<unsigned char>(key[n % LogWriter::kScrambleKeyBytes]));
        out.push_back(c);
        ++i;
        ++n;
        if (c == '\n' || n >= kMaxLineChars) {
          if (IsMarker(data + i, length - i)) break;
          if (c == '\n' && LooksLikePlainLine(data + i, length - i)) break;
        }
      }
      atLineStart = true;
      continue;
    }
    atLineStart = false;
    while (i < length) {
      if (StartsRecord(data + i, length - i, key)) {
        EndLine(&out);
        atLineStart = true;
        break;
      }
      unsigned char c = data[i++];
      out.push_back(static_cast<char>(c));
      if (c == '\n') {
        atLineStart = true;
        break;
      }
    }
  }
  return out;
}

bool DecodeLogFile(const std::string& path, const char* key, std::string* text) {
  if (!text) return false;
  xp::io::CFile file;
  if (!file.Open(path.c_str(), "rb")) return false;
  int64_t size = file.GetSize();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxDecodedFileBytes) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  if (size > 0 && file.Read(bytes.data(), size) != size) return false;
  *text = DecodeLogBytes(bytes.data(), bytes.size(), key);
  return true;
}

}  // namespace util
}  // namespace av
}  // namespace nskyz
