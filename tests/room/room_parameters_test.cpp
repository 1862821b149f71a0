// The three advanced parameters the room object hands its session when it is made: each only when
// it reads as a non-zero number, each from its own store of the context's parameters.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "room/support/stand_in_context.h"
#include "session/base/av_context_services.h"

namespace {

using roomtest::StandInContext;

class Parameters : public nskyz::av::IAVContextServices {
 public:
  std::string GetParameter(const std::string& key) override { return Find(plain, key); }
  std::string GetParameterStorage(const std::string& key) override { return Find(storage, key); }
  void OnRoomEvent(int, int, void*) override {}
  std::map<std::string, std::string> plain;
  std::map<std::string, std::string> storage;

 private:
  static std::string Find(const std::map<std::string, std::string>& in, const std::string& key) {
    auto it = in.find(key);
    return it == in.end() ? "" : it->second;
  }
};

struct ParameterCase {
  const char* name;
  std::map<std::string, std::string> plain;
  std::map<std::string, std::string> storage;
  int mixCount;
  int speakerType;
  int audioCategory;  // with the microphone off: 2 with an audience category, else 7
};

class RoomParameters : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(RoomParameters, ReachTheSessionOnlyWhenNonZero) {
  const ParameterCase& c = GetParam();
  Parameters parameters;
  parameters.plain = c.plain;
  parameters.storage = c.storage;
  // Installed for the life of the context, removed after it.
  struct Installed {
    explicit Installed(Parameters* p) { nskyz::av::SetAVContextServices(p); }
    ~Installed() { nskyz::av::SetAVContextServices(nullptr); }
  } installed(&parameters);
  StandInContext context;
  ASSERT_TRUE(context.Make());
  EXPECT_EQ(c.mixCount, context.session->GetRecvMixStreamCount());
  EXPECT_EQ(c.speakerType, context.session->GetSpeakerStreamType());
  EXPECT_EQ(c.audioCategory, context.session->GetAudioCategory());
}

const std::map<std::string, std::string> kAll = {
    {"RecvMixStreamCount", "5"}, {"SetSpeakerStreamType", "3"}, {"AudienceAudioCategory", "1"}};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, RoomParameters,
    ::testing::Values(ParameterCase{"Unset", {}, {}, 12, 0, 7},
                      ParameterCase{"Set", {{"AudienceAudioCategory", "1"}},
                                    {{"RecvMixStreamCount", "5"}, {"SetSpeakerStreamType", "3"}}, 5, 3, 2},
                      // Leading digits count, as atoi reads them.
                      ParameterCase{"LeadingDigits", {{"AudienceAudioCategory", "4 on"}},
                                    {{"RecvMixStreamCount", "7x"}}, 7, 0, 2},
                      ParameterCase{"ZeroEmptyOrText", {{"AudienceAudioCategory", "0"}},
                                    {{"RecvMixStreamCount", "abc"}, {"SetSpeakerStreamType", ""}}, 12, 0, 7},
                      // Each is read from its own store only.
                      ParameterCase{"AllInThePlainStore", kAll, {}, 12, 0, 2},
                      ParameterCase{"AllInTheStorageStore", {}, kAll, 5, 3, 7}),
    [](const ::testing::TestParamInfo<ParameterCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
