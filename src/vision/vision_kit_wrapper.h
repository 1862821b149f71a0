// vision_kit_wrapper.h: what the three kit wrappers share: the kit's table of entry points (all
// null until bound; the loaders bind none), the failure every unbound call answers, and the
// test-only setter that binds a fake kit.
// Threads: the table is written by the loader, UnInit and the test setter before the kit is used
// from other threads, and only read afterwards.
#pragma once

#include <cstring>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

template <class Entries>
class CVisionKitWrapper {
 public:
  // Tests only: binds the fake kit's table (copied), or unbinds every entry point for null.
  void SetEntryPointsForTest(const Entries* entries) {
    if (entries) {
      m_entries = *entries;
    } else {
      ClearEntries();
    }
  }

 protected:
  CVisionKitWrapper() { ClearEntries(); }
  ~CVisionKitWrapper() = default;

  void ClearEntries() { memset(&m_entries, 0, sizeof(m_entries)); }

  // Logs that the kit is not loaded and answers its code.
  static int NotLoaded(const char* text, int code) {
    KYZ_LOG(LOG_LEVEL_ERROR, "AV_ASSERT_MESSAGE %s", text);
    return code;
  }

  // The kit's version text; "unKnown" after the load failure when the entry is not bound.
  static const char* Version(const char* (*entry)(), const char* text, int code) {
    if (!entry) {
      NotLoaded(text, code);
      return kUnknownVersion;
    }
    const char* version = entry();
    return version ? version : kUnknownVersion;
  }

  static constexpr const char* kUnknownVersion = "unKnown";

  Entries m_entries;
};

}  // namespace av
}  // namespace nskyz
