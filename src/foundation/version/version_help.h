// version_help.h: the library's own version, as a packed number and as a text, and the
// application version the host reports.
// Threads: every call may come from any thread. The number and the text are computed once on
// first use under the static-initialisation guard and only read afterwards. SetAppVersion is
// called by the host on its own thread before other threads read the application version; the
// pointer GetAppVersion returns stays valid until the next SetAppVersion.
#pragma once

#include <cstdint>

#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {

class VersionHelp {
 public:
  static constexpr int kMajorVersion = 2;
  static constexpr int kMinorVersion = 9;
  static constexpr int kFixVersion = 13;
  // Build day used by the number when the build date yields none.
  static constexpr uint32_t kFallbackBuildDay = 1300;

  static int GetMajorVersion() { return kMajorVersion; }
  static int GetMinorVersion() { return kMinorVersion; }
  static int GetFixVersion() { return kFixVersion; }

  // Bits 31-24 major, 23-20 minor, 19-16 fix, 15-0 the build day of this build.
  static uint32_t GetVersion();
  // "major.minor.fix.tag@day" of this build.
  static const xp::strutf8* GetVersionText();

  // Stores `text` (zero-terminated) as the application version; null stores an empty text.
  static void SetAppVersion(const char* text);
  // "Unknown" until SetAppVersion was called.
  static const xp::strutf8* GetAppVersion();

  // The compiler's build date ("Sep  9 2024") and the 8-character build tag of this build.
  static const char* GetBuildDate();
  static const char* GetBuildTag();

  // The same computations over any build date, for this build's values and for tests.
  // Month number (first of "Jan".."Dec" found anywhere in the text, else 0) x 100 plus the
  // number at characters 4 and 5; 0 when neither is there. A null date counts as empty.
  static int BuildDayFromDate(const char* buildDate);
  // The packed number for a build date, with the fallback day when its build day is 0.
  static uint32_t ComputeVersion(const char* buildDate);
  // The text for a build date and tag (the build day without the fallback).
  static xp::strutf8 ComputeVersionText(const char* buildDate, const char* buildTag);
};

}  // namespace av
}  // namespace nskyz
