#include "config/support/role_config_fixture.h"

#include <json/json.h>

#include <cstdio>
#include <memory>

#include "config/av_config_value_json.h"
#include "config/av_control_config_default.h"
#include "config/av_control_config_scramble.h"
#include "config/av_flags_manger.h"
#include "config/support/config_test_support.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/client_setup.h"

namespace kyz_test {

AVScopePtr<RecordingAVCallback> NewCompletion() {
  AVScopePtr<RecordingAVCallback> c;
  c.Attach(new RecordingAVCallback());
  return c;
}

RoleConfigTest::RoleConfigTest() {
  nskyz::av::AVFlagsManger::DestoryInstance();
  Reports().SetPublicIp("");
}

RoleConfigTest::~RoleConfigTest() {
  // What the stores left on the worker task (their deletion, the clients') runs before the next test.
  FlushWorker();
  PollAll();
  FlushWorker();
  nskyz::av::AVFlagsManger::DestoryInstance();
}

nskyz::av::AVContextStartParam RoleConfigTest::Param() {
  nskyz::av::AVContextStartParam p;
  p.sdk_app_id = nskyz::testservice::kSampleAppId;
  p.account_type = "0";
  p.app_id_at3rd = std::to_string(nskyz::testservice::kSampleAppId);
  p.identifier = nskyz::testservice::kSampleIdentifier;
  p.open_id = "open1";
  return p;
}

nskyz::av::AVConfigValue RoleConfigTest::ValueOf(const std::string& json) {
  nskyz::av::Json::Value parsed;
  EXPECT_TRUE(nskyz::av::Json::ParseJsonText(json, parsed)) << json;
  nskyz::av::AVConfigValue v;
  nskyz::av::Json::JsonValueToAVConfigValue(parsed, v);
  return v;
}

nskyz::av::AVConfigValue RoleConfigTest::BuiltIn() {
  return ValueOf(nskyz::av::AVControlConfigDefaultText());
}

namespace {

// The document as the configuration value keeps it: arrays become objects of "index%03d" members.
Json::Value ArraysAsObjects(const Json::Value& in) {
  if (in.isArray()) {
    Json::Value out(Json::objectValue);
    for (Json::ArrayIndex i = 0; i < in.size(); ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "index%03u", i);
      out[name] = ArraysAsObjects(in[i]);
    }
    return out;
  }
  if (in.isObject()) {
    Json::Value out(Json::objectValue);
    for (const std::string& name : in.getMemberNames()) out[name] = ArraysAsObjects(in[name]);
    return out;
  }
  return in;
}

}  // namespace

std::string RoleConfigTest::CachedText(const std::string& json) {
  Json::CharReaderBuilder readers;
  std::unique_ptr<Json::CharReader> reader(readers.newCharReader());
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(reader->parse(json.data(), json.data() + json.size(), &value, &errors)) << errors;
  Json::StreamWriterBuilder writers;
  writers["indentation"] = "";
  return Json::writeString(writers, ArraysAsObjects(value));
}

std::string RoleConfigTest::CachePath(const std::string& appId) const {
  return env_.LogDir() + "/av_control_config_" + appId + ".config";
}

std::string RoleConfigTest::CacheText(const std::string& appId) const {
  std::string bytes;
  if (!ConfigTestEnv::ReadFile(CachePath(appId), bytes)) return std::string();
  nskyz::av::AVControlConfigScramble(bytes);
  return bytes;
}

void RoleConfigTest::WriteCache(const std::string& text, const std::string& appId) const {
  std::string bytes = text;
  nskyz::av::AVControlConfigScramble(bytes);
  ConfigTestEnv::WriteFile(CachePath(appId), bytes);
}

bool RoleConfigTest::WaitFor(RecordingAVCallback* completion, size_t n) {
  return PollMarked([&] { return completion->Count() >= n; });
}

}  // namespace kyz_test
