#include <gtest/gtest.h>

#include "engineos/load_lib.h"
#include "support/engine_log_capture.h"

namespace {

int Answer() { return 42; }
int Other() { return 7; }

const PX::PluginSymbol kFooSymbols[] = {{"foo_create", reinterpret_cast<void*>(&Answer)},
                                        {"foo_destroy", reinterpret_cast<void*>(&Other)}};
const PX::PluginClass kFoo = {"lib_foo_2", kFooSymbols, 2};

TEST(PluginLookupTest, LibraryNameBecomesAClassNameAndTheClassAnswersFromItsTable) {
  EXPECT_EQ(PX::LoadLib("lib-foo.2"), nullptr) << "empty until a plug-in registers";
  ASSERT_EQ(PX::RegisterPluginClass(&kFoo), 0);
  EXPECT_EQ(PX::RegisterPluginClass(&kFoo), -1);
  void* handle = PX::LoadLib("lib-foo.2");
  ASSERT_EQ(handle, &kFoo);
  EXPECT_EQ(PX::LoadLib("lib_foo_2"), &kFoo);
  EXPECT_EQ(PX::LoadLib("lib-foo.3"), nullptr);
  EXPECT_EQ(PX::LoadLib("/usr/lib/lib-foo.2"), nullptr) << "a path is only another name, never a file";

  auto create = reinterpret_cast<int (*)()>(PX::GetFuncPtr(handle, "foo_create"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create(), 42);
  EXPECT_EQ(PX::GetFuncPtr(handle, "foo_missing"), nullptr);
  EXPECT_EQ(PX::GetFuncPtr(nullptr, "foo_create"), nullptr);
  EXPECT_EQ(PX::GetFuncPtr(handle, nullptr), nullptr);

  ASSERT_EQ(PX::UnregisterPluginClass(&kFoo), 0);
  EXPECT_EQ(PX::GetFuncPtr(handle, "foo_create"), nullptr) << "a stale handle answers nothing";
  EXPECT_EQ(PX::UnregisterPluginClass(&kFoo), -1);
}

TEST(PluginLookupTest, MissingCodecLibraryIsLoggedWithTheLastPath) {
  // A miss is logged once per folder and name in a process: a folder of this run's own.
  static int run = 0;
  const std::string folder = "/opt/codecs" + std::to_string(++run);
  kyz_test::EngineLogCapture log;
  PX::SetCodecLibraryPath(folder.c_str());
  EXPECT_EQ(PX::LoadCodecLibrary("libkyzfdkaac"), nullptr);
  EXPECT_TRUE(log.Contains("SetCodecLibraryPath| szLibPath=" + folder));
  EXPECT_TRUE(log.Contains("load library failed. path=" + folder + ", libName=libkyzfdkaac"));
  EXPECT_EQ(PX::LoadCodecLibrary("libkyzfdkaac"), nullptr);
  EXPECT_EQ(log.Matching("load library failed. path=" + folder).size(), 1u) << "once per folder and name";
  PX::FreeCodecLibrary(nullptr);
}

TEST(PluginLookupTest, ClassNamesStopAt255Characters) {
  const std::string longName(300, 'a');
  const std::string cut(255, 'a');
  const PX::PluginClass longClass = {cut.c_str(), nullptr, 0};
  ASSERT_EQ(PX::RegisterPluginClass(&longClass), 0);
  EXPECT_EQ(PX::LoadLib(longName.c_str()), &longClass);
  EXPECT_EQ(PX::GetFuncPtr(PX::LoadLib(longName.c_str()), "x"), nullptr);
  PX::UnregisterPluginClass(&longClass);
}

}  // namespace
