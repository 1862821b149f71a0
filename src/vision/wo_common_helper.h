// wo_common_helper.h: the version of the vision kits' common library. Its version entry point is
// not bound here, so the version is "unKnown".
// Threads: any thread.
#pragma once

namespace nskyz {
namespace av {

class CWOCommonHelper {
 public:
  static constexpr const char* kLoadFailText = "ERROR. AV_ERR_FACE_TRACK_LOAD_FAIL.";

  static CWOCommonHelper* GetInstance();

  // The library's version text; "unKnown" after the load-failure line when the entry is absent.
  const char* GetVersion();

  // Tests only: binds (or, for null, unbinds) the version entry point.
  void SetVersionEntryForTest(const char* (*getVersion)()) { m_getVersion = getVersion; }

 private:
  CWOCommonHelper() = default;

  const char* (*m_getVersion)() = nullptr;
};

}  // namespace av
}  // namespace nskyz
