// The conversions between open ids and tiny ids, in both modes, without the network.
#include <gtest/gtest.h>
#include <murmurhash.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/context/i_open_id_manager.h"
#include "ids/open_id_manager.h"
#include "ids/support/ids_test_support.h"

namespace {

using nskyz::av::OpenIDManager;

// The hash from the Debian library: seed 97 high, seed 10163 low.
unsigned long long ReferenceTinyId(const std::string& text) {
  uint32_t high = 0;
  uint32_t low = 0;
  lmmh_x86_32(text.data(), static_cast<unsigned int>(text.size()), 97, &high);
  lmmh_x86_32(text.data(), static_cast<unsigned int>(text.size()), 10163, &low);
  return (static_cast<unsigned long long>(high) << 32) | low;
}

class OpenIdMapping : public ::testing::Test {
 protected:
  void SetUp() override { ids_.SetModeSource(&mode_); }
  void TearDown() override {
    ids_.SetModeSource(nullptr);
    owned_.reset();
    kyz_test::SettleMainAndWorker();  // the manager's HTTPS client ends on the worker task
  }

  kyz_test::SwitchedModeSource mode_{false};
  std::unique_ptr<OpenIDManager> owned_ = std::make_unique<OpenIDManager>();
  OpenIDManager& ids_ = *owned_;
};

TEST_F(OpenIdMapping, NumericModeReadsAndWritesNumbersAndKeepsNothing) {
  struct Row {
    const char* openId;
    unsigned long long tinyId;
  };
  for (const Row& row : {Row{"12345", 12345}, Row{"abc", 0}, Row{" 0x1F", 31}, Row{"12ab", 12}, Row{"+7", 7},
                         Row{"18446744073709551616", 0}, Row{"", 0}}) {
    EXPECT_EQ(ids_.GetTinyID(row.openId), row.tinyId) << row.openId;
  }
  EXPECT_EQ(ids_.GetStringTinyID("007"), "007");
  EXPECT_EQ(ids_.GetOpenID(42ull), "42");
  EXPECT_EQ(ids_.GetOpenID(std::string("007")), "7");
  EXPECT_EQ(ids_.GetOpenID(18446744073709551615ull), "18446744073709551615");

  // Nothing was cached on the way: string mode knows none of those ids.
  mode_.Set(true);
  EXPECT_EQ(ids_.GetOpenID(12345ull), "");
}

TEST_F(OpenIdMapping, StringModeHashesAsLibmurmurhashAndRemembersBothWays) {
  mode_.Set(true);
  std::mt19937 rng(20261228);
  std::vector<std::string> openIds = {"a", "open1", std::string(127, 'z'), std::string("\0\x01\xff", 3)};
  for (int i = 0; i < 200; ++i) {
    std::string text(1 + rng() % 127, '\0');
    for (char& c : text) c = static_cast<char>(rng() & 0xFF);
    openIds.push_back(text);
  }
  for (const std::string& openId : openIds) {
    const unsigned long long want = ReferenceTinyId(openId);
    ASSERT_EQ(ids_.GetTinyID(openId), want) << openId.size();
    EXPECT_EQ(ids_.GetStringTinyID(openId), std::to_string(want));
    EXPECT_EQ(ids_.GetOpenID(want), openId);
    EXPECT_EQ(ids_.GetOpenID(std::to_string(want)), openId);
  }

  // Later conversions are look-ups: a pair recorded over the hash wins, the text is not hashed again.
  ids_.UpdateTinyID(5, "open1");
  EXPECT_EQ(ids_.GetTinyID("open1"), 5u);
  EXPECT_EQ(ids_.GetStringTinyID("open1"), "5");
  EXPECT_EQ(ids_.GetOpenID(5ull), "open1");
}

TEST_F(OpenIdMapping, StringModeEdges) {
  mode_.Set(true);
  EXPECT_EQ(ids_.GetStringTinyID(""), "");
  EXPECT_EQ(ids_.GetOpenID(ReferenceTinyId("")), "") << "the empty open id is not stored";
  EXPECT_EQ(ids_.GetOpenID(777ull), "") << "an unknown tiny id starts no look-up";

  // Two open ids with one tiny id: the tiny id names the last, each open id keeps its own entry.
  ids_.UpdateTinyID(9, "first");
  ids_.UpdateTinyID(9, "second");
  EXPECT_EQ(ids_.GetOpenID(9ull), "second");
  EXPECT_EQ(ids_.GetTinyID("first"), 9u);
  EXPECT_EQ(ids_.GetTinyID("second"), 9u);

  // Members that leave are forgotten; unknown ones are skipped.
  ids_.UpdateTinyID(10, "ten");
  ids_.RemoveUser({10, 11});
  EXPECT_EQ(ids_.GetOpenID(10ull), "");
  EXPECT_EQ(ids_.GetTinyID("ten"), ReferenceTinyId("ten")) << "hashed afresh once forgotten";

  // The mode is read at every call.
  mode_.Set(false);
  EXPECT_EQ(ids_.GetOpenID(9ull), "9");
  mode_.Set(true);
  EXPECT_EQ(ids_.GetOpenID(9ull), "second");
  ids_.Clear();
  EXPECT_EQ(ids_.GetOpenID(9ull), "");
}

TEST(OpenIdManagerInstance, IsTheProcessMappingUntilDestroyed) {
  OpenIDManager* instance = OpenIDManager::GetInstance();
  EXPECT_EQ(OpenIDManager::GetInstance(), instance);
  EXPECT_EQ(nskyz::av::util::GetOpenIDManager(), instance);
  kyz_test::SwitchedModeSource on(true);
  instance->SetModeSource(&on);
  instance->UpdateTinyID(33, "thirty-three");
  EXPECT_EQ(nskyz::av::util::GetOpenIDManager()->GetOpenID(33ull), "thirty-three");
  instance->SetModeSource(nullptr);
  OpenIDManager::DestroyInstance();
  EXPECT_EQ(nskyz::av::util::GetOpenIDManager()->GetOpenID(33ull), "33") << "the numeric default is back";
  kyz_test::SettleMainAndWorker();  // the instance's HTTPS client ends on the worker task
}

}  // namespace
