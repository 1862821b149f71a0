/*
 * Tests the mapping between open ids and numeric ids, first with the default manager, which treats
 * an open id as a number, then with one installed in its place. The manager and the context hooks
 * are process-wide, so an installed manager has to be taken out again.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"

namespace {

namespace util = nskyz::av::util;

TEST(OpenIdMapping, DefaultAnswersAsNumericOpenIds) {
  nskyz::av::IOpenIDManager* ids = util::GetOpenIDManager();
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids->GetTinyID("12345"), 12345u);
  EXPECT_EQ(ids->GetTinyID("abc"), 0u);
  // Leading blanks and a 0x prefix are accepted, and parsing stops at the first character that
  // doesn't fit: "12ab" gives 12, and "abc" gives 0.
  EXPECT_EQ(ids->GetTinyID(" 0x1F"), 31u);
  EXPECT_EQ(ids->GetTinyID("12ab"), 12u);
  EXPECT_EQ(ids->GetStringTinyID("007"), "007");
  EXPECT_EQ(ids->GetOpenID(42ull), "42");
  // This overload goes through the number and loses the leading zeros, whereas GetStringTinyID
  // above keeps the text as it is.
  EXPECT_EQ(ids->GetOpenID(std::string("007")), "7");
  ids->UpdateTinyID(5, "five");  // nothing to remember in numeric mode
  EXPECT_EQ(ids->GetOpenID(5ull), "5");
}

TEST(OpenIdMapping, InstalledManagerAnswersUntilRemoved) {
  struct Fixed : nskyz::av::IOpenIDManager {
    unsigned long long GetTinyID(const std::string&) override { return 9; }
    std::string GetStringTinyID(const std::string&) override { return "9"; }
    std::string GetOpenID(unsigned long long) override { return "nine"; }
    std::string GetOpenID(const std::string&) override { return "nine"; }
    void UpdateTinyID(unsigned long long, const std::string&) override {}
    void UpdateRoomKey(const char*) override {}
  } fixed;
  util::SetOpenIDManager(&fixed);
  EXPECT_EQ(util::GetOpenIDManager()->GetOpenID(1ull), "nine");
  // fixed is a local object, so it must be uninstalled before the test returns or the manager
  // pointer would dangle. Null brings the numeric default back.
  util::SetOpenIDManager(nullptr);
  EXPECT_EQ(util::GetOpenIDManager()->GetOpenID(1ull), "1");
}

TEST(ContextHooks, LookupsWithoutAContextAnswerNothing) {
  util::SetAVCoreContextHooks(nullptr);
  EXPECT_EQ(util::AcquireAVCoreRoomMulti(), nullptr);
  EXPECT_EQ(util::AcquireAVCoreAudioCtrl(), nullptr);
  EXPECT_EQ(util::AcquireAVRoomMultiInfo(), nullptr);
  EXPECT_EQ(util::GetAVContextState(), 0);
  EXPECT_FALSE(util::IsStringOpenID());
}

}  // namespace
