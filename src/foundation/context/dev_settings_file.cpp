/*
 * Turns "key=value" lines into settings, taking the text from the file an environment variable
 * names. The loader reads the file in chunks and refuses it whole on a read error, excess size or
 * a zero byte; otherwise it passes the text to the parser. The parser judges each line alone, so a
 * bad line costs only itself, and returns notes that the loader logs. Hosts are stored as texts
 * and ports as numbers, so readers must use the matching GetValue overload.
 */
#include "foundation/context/dev_settings_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/context/user_config_manager.h"
#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

// The deployment's host names a development file may replace.
const char* const kHostKeys[] = {
    "Host.Default.App",     "Host.Default.Voice",   "Host.Default.Asr",       "Host.Default.Retry",
    "Host.DefaultTest.App", "Host.DefaultTest.Asr", "Host.DefaultTest.Retry", "Host.SG.App",
    "Host.Overseas.Voice",  "Host.Global.App",      "Host.Global.Asr",        "Host.GlobalTest.App",
    "Host.GlobalTest.Asr",  "Host.AWS.App",         "Host.AWS.Speech",        "Host.AWSTest.App",
    "Host.AWSTest.Speech",  "Host.SG.LogTicket",    "Host.SG.Speech",
};
const char* const kPortKeys[] = {"Asr.Port.DefaultRegion", "Asr.Port.OtherRegion", "PttStream.Port"};

bool Listed(const std::string& key, const char* const* keys, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (key == keys[i]) return true;
  }
  return false;
}

// A host name or address, with an optional port: what goes into a URL's authority, nothing more.
bool IsHostValue(const std::string& v) {
  if (v.empty() || v.size() > 255) return false;
  for (const char c : v) {
    // Without '/', '?', '#' or '@' in the set, a value cannot bring a path, query or user part
    // into a URL. Colons and brackets admit forms such as [::1]:8080.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

bool ParsePort(const std::string& v, int32_t* port) {
  // Five digits at most keep n at 99999 or less, so the sum below cannot overflow before the range
  // test. The output is written only on success.
  if (v.empty() || v.size() > 5) return false;
  int32_t n = 0;
  for (const char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 65535) return false;
  *port = n;
  return true;
}

// Dropping '\r' lets files with CRLF line ends parse like those with plain newlines.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// What a note quotes of a line: short, printable.
std::string Shown(const std::string& s) {
  std::string out;
  for (const char c : s.substr(0, 64)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  return out;
}

}  // namespace

// When a key appears twice the later line replaces the earlier one, yet both count as applied.
size_t ApplyDevSettings(const std::string& text, UserConfigManager* store, std::vector<std::string>* notes) {
  size_t applied = 0;
  size_t start = 0;
  int lineNo = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack a newline; start then moves past the end of the text and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    // Counted before blank lines and remarks are skipped, so notes carry the line's real position
    // in the file.
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    // Splits at the first '='; any later one belongs to the value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      notes->push_back(where + "no '=' in \"" + Shown(line) + "\", ignored");
      continue;
    }
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    if (Listed(key, kHostKeys, sizeof kHostKeys / sizeof kHostKeys[0])) {
      if (!IsHostValue(value)) {
        notes->push_back(where + key + " is no host[:port], ignored");
        continue;
      }
      store->SetValue(key, value);
      ++applied;
    } else if (Listed(key, kPortKeys, sizeof kPortKeys / sizeof kPortKeys[0])) {
      int32_t port = 0;
      if (!ParsePort(value, &port)) {
        notes->push_back(where + key + " is no port from 1 to 65535, ignored");
        continue;
      }
      store->SetValue(key, port);
      ++applied;
    } else {
      notes->push_back(where + "unknown key \"" + Shown(key) + "\", ignored");
    }
  }
  return applied;
}

// Must use the store passed in and not ask UserConfigManager::GetInstance for it: GetInstance
// calls this while initialising its static, and entering that initialisation again is undefined
// behaviour.
void LoadDevSettingsFromEnvironment(UserConfigManager* store) {
  const char* path = std::getenv(kDevSettingsFileVariable);
  if (path == nullptr || *path == '\0') return;
  FILE* f = util::kyz_fopen(path, "rb");
  if (f == nullptr) {
    KYZ_LOGE("%s: cannot open %s, ignored", kDevSettingsFileVariable, path);
    return;
  }
  std::string text;
  char chunk[4096];
  size_t n = 0;
  // A file of exactly 16384 bytes gets one more read, which tells it from a larger one. Reading
  // stops once the limit is passed, so the text never grows beyond 16384 + 4096 bytes.
  while (text.size() <= kMaxDevSettingsFileBytes && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    text.append(chunk, n);
  // fread ends the loop alike on end of file and on error, so the error flag has to be read before
  // fclose ends the stream.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || text.size() > kMaxDevSettingsFileBytes || text.find('\0') != std::string::npos) {
    KYZ_LOGE("%s: %s cannot be read or is no settings file (at most %zu bytes of text), ignored",
             kDevSettingsFileVariable, path, kMaxDevSettingsFileBytes);
    return;
  }
  std::vector<std::string> notes;
  const size_t applied = ApplyDevSettings(text, store, &notes);
  for (const std::string& note : notes) KYZ_LOGE("%s: %s", kDevSettingsFileVariable, note.c_str());
  KYZ_LOGI("%s: %zu development settings from %s", kDevSettingsFileVariable, applied, path);
}

}  // namespace av
}  // namespace nskyz
