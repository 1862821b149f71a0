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

  Entries m_entries;
};

// The version text of a kit whose version entry is not bound.
constexpr const char* kVisionKitUnknownVersion = "unKnown";

}  // namespace av
}  // namespace nskyz
