#include "foundation/version/version_help.h"

#include <cstdlib>
#include <cstring>

// Both may be set by the build; the defaults are the compiler's date and this release's tag.
#ifndef KYZ_BUILD_DATE
#define KYZ_BUILD_DATE __DATE__
#endif
#ifndef KYZ_BUILD_TAG
#define KYZ_BUILD_TAG "452618d5"
#endif

namespace nskyz {
namespace av {

namespace {

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kDayOffset = 4;  // "Sep  9 2024": the day is right-aligned at characters 4 and 5
constexpr int kDayChars = 2;

constexpr uint32_t HighHalf() {
  return (static_cast<uint32_t>(VersionHelp::kMajorVersion) << 24) |
         (static_cast<uint32_t>(VersionHelp::kMinorVersion) << 20) |
         (static_cast<uint32_t>(VersionHelp::kFixVersion) << 16);
}
static_assert(HighHalf() == 0x029D0000u, "version fields must fit their bits");

// The process-wide application version; its own storage so that it exists from library load.
// Never destroyed: the configuration request, made on the process's tasks, reads it.
xp::strutf8& AppVersion() {
  static xp::strutf8* version = new xp::strutf8("Unknown");
  return *version;
}

}  // namespace

int VersionHelp::BuildDayFromDate(const char* buildDate) {
  if (buildDate == nullptr) return 0;
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (std::strstr(buildDate, kMonthNames[i]) != nullptr) {
      month = (i + 1) * 100;
      break;
    }
  }
  // Only the characters that exist: a short text has no day.
  char day[kDayChars + 1] = {0};
  size_t length = std::strlen(buildDate);
  for (int i = 0; i < kDayChars && static_cast<size_t>(kDayOffset + i) < length; ++i) {
    day[i] = buildDate[kDayOffset + i];
  }
  return month + std::atoi(day);
}

uint32_t VersionHelp::ComputeVersion(const char* buildDate) {
  uint32_t day = static_cast<uint32_t>(BuildDayFromDate(buildDate));
  if (day == 0) day = kFallbackBuildDay;
  // The day owns the low half only; a malformed date must not reach the version fields.
  return HighHalf() | (day & 0xFFFFu);
}

xp::strutf8 VersionHelp::ComputeVersionText(const char* buildDate, const char* buildTag) {
  xp::strutf8 text;
  text.format("%d.%d.%d.%s@%d", kMajorVersion, kMinorVersion, kFixVersion, buildTag ? buildTag : "",
              BuildDayFromDate(buildDate));
  return text;
}

const char* VersionHelp::GetBuildDate() { return KYZ_BUILD_DATE; }

const char* VersionHelp::GetBuildTag() { return KYZ_BUILD_TAG; }

uint32_t VersionHelp::GetVersion() {
  static const uint32_t version = ComputeVersion(GetBuildDate());
  return version;
}

const xp::strutf8* VersionHelp::GetVersionText() {
  // Never destroyed: reports built on the process's tasks read it while the exit handlers run.
  static const xp::strutf8* text = new xp::strutf8(ComputeVersionText(GetBuildDate(), GetBuildTag()));
  return text;
}

void VersionHelp::SetAppVersion(const char* text) { AppVersion().assign(text ? text : ""); }

const xp::strutf8* VersionHelp::GetAppVersion() { return &AppVersion(); }

}  // namespace av
}  // namespace nskyz
