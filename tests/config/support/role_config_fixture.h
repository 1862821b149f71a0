// role_config_fixture.h: what the role configuration tests share: a private log folder (where the
// cache goes), the loopback application server with its "/tarn" route, the report recorder emptied,
// the server flags reset, and readers of the documents and of the cache file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/av_config_value.h"
#include "config/support/config_test_env.h"
#include "config/support/loopback_service.h"
#include "foundation/adapter/av_callback.h"
#include "foundation/context/av_context_info.h"
#include "foundation/obj/av_scope_ptr.h"

namespace kyz_test {

// A fresh recorder of completions, held by the pointer.
AVScopePtr<RecordingAVCallback> NewCompletion();

class RoleConfigTest : public ::testing::Test {
 protected:
  RoleConfigTest();
  ~RoleConfigTest() override;

  // The start parameters of the sample user, app id "1400".
  static nskyz::av::AVContextStartParam Param();
  // The built-in document as a value.
  static nskyz::av::AVConfigValue BuiltIn();
  // A JSON text as a value (a test failure when it does not parse).
  static nskyz::av::AVConfigValue ValueOf(const std::string& json);
  // What the cache holds for a document without nulls or empty members: JsonCpp's own compact text
  // of it, with its arrays as objects of "index%03d" members.
  static std::string CachedText(const std::string& json);
  // The cache file of an app id in the log folder, and its bytes unscrambled ("" when absent).
  std::string CachePath(const std::string& appId = "1400") const;
  std::string CacheText(const std::string& appId = "1400") const;
  // Writes `text` scrambled as the cache file.
  void WriteCache(const std::string& text, const std::string& appId = "1400") const;
  // Waits until the completion has `n` items (polling the main-thread queue meanwhile).
  static bool WaitFor(RecordingAVCallback* completion, size_t n);

  ConfigTestEnv env_;
  LoopbackService service_;
};

}  // namespace kyz_test
