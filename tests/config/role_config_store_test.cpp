/*
 * Drives the role configuration store through its three asynchronous steps, read from the cache
 * file, update from a test server and write to the cache, and checks the configuration left after
 * them. A store starts with the built-in document and swaps it only for a usable one, meaning JSON
 * with role objects in data.conf. The steps report through a callback on the worker task, so the
 * helpers wait for it before a test goes on. Flags, reports and the log path live in shared
 * objects, which tests clear or restore where old content would mislead. The last test needs no
 * store and covers the static role lookups.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/av_control_config.h"
#include "config/av_control_config_default.h"
#include "config/av_flags_manger.h"
#include "config/support/config_test_support.h"
#include "config/support/role_config_fixture.h"
#include "foundation/log/log_writer.h"
#include "foundation/version/version_help.h"
#include "support/sched_test_support.h"
#include "support/thread_test_support.h"
#include "tools/testservice/app/tarn_service.h"

namespace {

using kyz_test::NewCompletion;
using kyz_test::RecordingAVCallback;
using kyz_test::Reports;
using nskyz::av::AVConfigValue;
using nskyz::av::AVContextStartParam;
using nskyz::av::AVControlConfig;
using nskyz::av::AVFlagsManger;
using nskyz::testservice::HttpAnswer;
using nskyz::testservice::HttpRequestRecord;
using nskyz::testservice::SampleTarnDocument;
using nskyz::testservice::ServeTarn;

// The code in a completion whose step failed or was refused; success is 0.
constexpr int kFailed = 0x10000;

class RoleConfigStore : public kyz_test::RoleConfigTest {
 protected:
  // CreateInstance hands out a raw pointer and Attach gives it to the scope pointer. Resetting
  // that pointer ends the store, which the "delete" case further down relies on.
  AVScopePtr<AVControlConfig> NewStore(const AVContextStartParam& param = Param()) {
    AVControlConfig* raw = nullptr;
    EXPECT_TRUE(AVControlConfig::CreateInstance(param, &raw));
    AVScopePtr<AVControlConfig> store;
    store.Attach(raw);
    return store;
  }
  // Fetches the current configuration so that whole documents can be compared by value.
  static AVConfigValue ValueOfStore(AVControlConfig* store) {
    AVConfigValue v;
    store->GetValue(v);
    return v;
  }
  // Runs one step and returns its completion code (-1 when none came).
  template <class Step>
  static int Complete(Step step) {
    // A new callback for each step starts with a count of zero, so waiting for one completion
    // cannot be satisfied by an earlier step.
    AVScopePtr<RecordingAVCallback> done = NewCompletion();
    step(done.get());
    // -1 is neither 0 nor kFailed, so a missing completion fails a test that expects either
    // result.
    if (!WaitFor(done.get(), 1)) return -1;
    EXPECT_TRUE(done->At(0).onWorker) << "completions come on the worker task";
    EXPECT_EQ(done->At(0).message, "");
    return done->At(0).result;
  }
  static int Read(AVControlConfig* s) {
    return Complete([s](RecordingAVCallback* c) { s->Read(c); });
  }
  static int Update(AVControlConfig* s) {
    return Complete([s](RecordingAVCallback* c) { s->Update(c); });
  }
  static int Write(AVControlConfig* s) {
    return Complete([s](RecordingAVCallback* c) { s->Write(c); });
  }
  // Looks for a reported node with this number and value under path 1000. The tests find 1100
  // after a read, and 1101 and 1102 after an update, with the result code as the value of 1102.
  static bool HasNode(int node, int64_t value) {
    for (const auto& n : Reports().Nodes()) {
      if (n.path == 1000 && n.node == node && n.value == value) return true;
    }
    return false;
  }
};

// The built-in document is in force from construction on, so a read that finds no file still
// completes with 0 and changes nothing.
TEST_F(RoleConfigStore, WithoutACacheTheBuiltInDocumentServes) {
  AVScopePtr<AVControlConfig> store = NewStore();
  EXPECT_EQ(ValueOfStore(store.get()), BuiltIn()) << "usable before any read";
  EXPECT_EQ(Read(store.get()), 0);
  EXPECT_EQ(ValueOfStore(store.get()), BuiltIn());
  EXPECT_EQ(env_.CountContaining("OnReadComplete use default config"), 2)
      << "at construction and at the read";
  EXPECT_TRUE(HasNode(1100, 0));
  EXPECT_FALSE(store->IsUpdateComplete());

  // A later read with a callback completes at once, without opening the file.
  WriteCache(SampleTarnDocument(4));
  EXPECT_EQ(Read(store.get()), 0);
  EXPECT_EQ(ValueOfStore(store.get()), BuiltIn());

  // Types 2 to 6 have names of their own; 0 and 1 as well as unknown types such as 9 and -1 give
  // "esports".
  const struct {
    int type;
    const char* name;
  } names[] = {{0, "esports"}, {1, "esports"},  {2, "Werewolf"}, {3, "Rhost"},   {4, "Raudience"},
               {5, "host"},    {6, "audience"}, {7, "esports"},  {9, "esports"}, {-1, "esports"}};
  for (const auto& n : names) EXPECT_EQ(AVControlConfig::MatchRoleName(n.type), n.name) << n.type;
}

// A usable cache replaces both the configuration and the flags. An unusable one leaves the
// built-in document and flags of 0, yet the read still completes with 0. The unusable cases
// include valid JSON whose shape is wrong, such as a conf that holds numbers.
TEST_F(RoleConfigStore, ACacheReplacesTheDefaultOnlyWithAUsableDocument) {
  const std::string usable = SampleTarnDocument(4, "0x1F", "198.51.100.9");
  struct Case {
    const char* name;
    std::string bytes;  // as they stand in the file
    bool taken;
  };
  std::string plain = usable;  // the unscrambled text reads as no JSON
  const std::vector<Case> cases = {
      {"usable", usable, true},
      {"not JSON", "{\"data\":", false},
      {"JSON without conf", "{\"data\":{\"flags\":\"0x3\",\"sequence\":2}}", false},
      {"conf of numbers", "{\"data\":{\"conf\":[1,2]}}", false},
      {"root an array", "[{\"data\":{\"conf\":[{}]}}]", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags object outlives a store, so without this the 31 from the usable case would still
    // be there when the next case expects 0.
    AVFlagsManger::DestoryInstance();
    WriteCache(c.bytes);
    AVScopePtr<AVControlConfig> store = NewStore();
    // Set after construction, because building a store logs the same default line once. The count
    // below then belongs to the read alone.
    env_.Mark();
    EXPECT_EQ(Read(store.get()), 0) << "a read never fails";
    EXPECT_EQ(ValueOfStore(store.get()), c.taken ? ValueOf(usable) : BuiltIn());
    EXPECT_EQ(env_.CountContaining("OnReadComplete use default config"), c.taken ? 0 : 1);
    // The document gives its flags as the hexadecimal text "0x1F", which is 31.
    EXPECT_EQ(AVFlagsManger::GetInstance()->GetFlags().Word(), c.taken ? 31u : 0u);
    EXPECT_EQ(Reports().GetPublicIp(), "") << "remote_ip counts only from a download";
  }
  // Goes past WriteCache and puts the document into the file as plain text. The same document was
  // taken in the first case above, so its form on disk is what makes the difference.
  kyz_test::ConfigTestEnv::WriteFile(CachePath(), plain);
  AVScopePtr<AVControlConfig> store = NewStore();
  EXPECT_EQ(Read(store.get()), 0);
  EXPECT_EQ(ValueOfStore(store.get()), BuiltIn()) << "an unscrambled file is not taken";
}

// The URL is built from the configuration in force, so one store serves for all cases by having
// its value replaced. The answer "{}" holds no usable document, which lets an update complete with
// 0 without disturbing that value.
TEST_F(RoleConfigStore, TheRequestUrlEscapesItsValuesAndNamesTheSequenceOnlyWhenItIsANumber) {
  ServeTarn(service_.Server(), 200, "{}");
  AVContextStartParam param = Param();
  // Holds characters that have a meaning in a URL. Unescaped, the "&" would end the value after 12
  // and the "#" would cut off the rest of the query. Escaped they become %26 and %23, the space
  // %20 and the "=" %3D.
  param.identifier = "12&34 #x=";
  AVScopePtr<AVControlConfig> store = NewStore(param);
  const std::string version = nskyz::av::VersionHelp::GetVersionText()->c_str();
  struct Case {
    const char* name;
    std::string document;
    std::string sequence;  // empty: not sent
  };
  const std::string doc7 = SampleTarnDocument(7);
  std::string docText = doc7;
  // The 12 characters are "sequence" with its quotes, the colon and the 7. The sample must contain
  // this exact text, since replace throws when find has found nothing.
  docText.replace(docText.find("\"sequence\":7"), 12, "\"sequence\":\"7\"");
  std::string docNone = doc7;
  // One character more than above, to take the comma along and leave valid JSON.
  docNone.replace(docNone.find("\"sequence\":7,"), 13, "");
  const Case cases[] = {
      {"built-in", nskyz::av::AVControlConfigDefaultText(), "0"},
      {"sequence 7", doc7, "7"},
      {"sequence a text", docText, ""},
      {"no sequence", docNone, ""},
  };
  // The start and the end of the URL are compared separately, which leaves the SDK version between
  // them free to change.
  const std::string prefix = "https://" + service_.AppHost() + "/tarn?sdk_appid=1400&sdk_version=";
  const std::string identifier = "identifier=12%2634%20%23x%3D&";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Decides the sequence parameter: a number is sent, even the 0 of the built-in document, while
    // the text "7" or a missing key leaves the parameter out.
    store->SetValue(ValueOf(c.document));
    const std::string url = store->UpdateUrl();
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0) << url;
    const std::string tail = c.sequence.empty()
                                 ? identifier + "platform=4"
                                 : identifier + "last_update_sequence=" + c.sequence + "&platform=4";
    ASSERT_GE(url.size(), tail.size());
    EXPECT_EQ(url.substr(url.size() - tail.size()), tail) << url;
    EXPECT_NE(url.find("&interface=Voice_Conf_Download&identifier="), std::string::npos) << url;

    // Both records are emptied so that the single request expected below is the one of this case.
    service_.Server().ClearRequests();
    service_.ClearSeen();
    ASSERT_EQ(Update(store.get()), 0);
    const auto requests = service_.Server().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].error, "");
    EXPECT_EQ(requests[0].method, "GET");
    // The server reads back exactly what was meant.
    EXPECT_EQ(requests[0].fields.at("tarn.identifier"), param.identifier);
    EXPECT_EQ(requests[0].fields.at("tarn.sdk_version"), version);
    // Asks count first, because at() throws for a field that was not sent.
    EXPECT_EQ(requests[0].fields.count("tarn.last_update_sequence")
                  ? requests[0].fields.at("tarn.last_update_sequence")
                  : "",
              c.sequence);
    ASSERT_EQ(service_.Seen().size(), 1u);
    EXPECT_EQ(service_.Seen()[0].url, url);
    EXPECT_EQ(service_.Seen()[0].timeoutSeconds, 3.0);
    EXPECT_GE(env_.CountContaining("AVControlConfig url:" + url), 1);
  }
}

// Follows one good document through the store: downloaded, put in force, its flags and address
// passed on, written to the cache and read back by a second store.
TEST_F(RoleConfigStore, AUsableAnswerIsTakenPassedOnAndCachedAsCompactJson) {
  const std::string answer = SampleTarnDocument(9, "0x1F", "203.0.113.7");
  ServeTarn(service_.Server(), 200, answer);
  AVScopePtr<AVControlConfig> store = NewStore();
  ASSERT_EQ(Read(store.get()), 0);
  env_.Mark();
  // Drops the nodes that the read reported, so that those found below come from the update.
  Reports().Clear();
  EXPECT_EQ(Update(store.get()), 0);
  EXPECT_TRUE(store->IsUpdateComplete());
  EXPECT_EQ(ValueOfStore(store.get()), ValueOf(answer));
  EXPECT_EQ(AVFlagsManger::GetInstance()->GetFlags().Word(), 31u);
  EXPECT_EQ(Reports().GetPublicIp(), "203.0.113.7");
  EXPECT_TRUE(HasNode(1101, 0));
  EXPECT_TRUE(HasNode(1102, 0));
  EXPECT_EQ(env_.CountContaining("AVControlConfig http response ok"), 1);
  EXPECT_EQ(
      env_.CountContaining("AVControlConfig json string(length=" + std::to_string(answer.size()) + "):"), 1);
  EXPECT_GE(env_.CountContaining("\"remote_ip\":\"203.0.113.7\""), 1) << "the body is logged";

  EXPECT_FALSE(env_.Exists(CachePath())) << "only a write makes the cache";
  EXPECT_EQ(Write(store.get()), 0);
  EXPECT_EQ(CacheText(), CachedText(answer));
  // Written once: a later write with a callback leaves the file alone.
  ASSERT_EQ(std::remove(CachePath().c_str()), 0);
  EXPECT_EQ(Write(store.get()), 0);
  EXPECT_FALSE(env_.Exists(CachePath()));
  store->Write(nullptr);
  // A write without a callback gives nothing to wait for, so the worker is flushed before the file
  // is looked at.
  kyz_test::FlushWorker();
  EXPECT_EQ(CacheText(), CachedText(answer)) << "without a callback it writes again";

  // The next start reads it; the address it carries is not passed on again.
  Reports().SetPublicIp("");
  AVScopePtr<AVControlConfig> next = NewStore();
  EXPECT_EQ(Read(next.get()), 0);
  EXPECT_EQ(ValueOfStore(next.get()), ValueOf(answer));
  EXPECT_EQ(Reports().GetPublicIp(), "");
}

TEST_F(RoleConfigStore, TheAppIdCannotLeaveTheCacheFolder) {
  AVContextStartParam param = Param();
  param.app_id_at3rd = "../a/b c";
  AVScopePtr<AVControlConfig> store = NewStore(param);
  EXPECT_EQ(Write(store.get()), 0);
  // The slashes turn into %2F, so "../a/b c" becomes part of a single file name instead of a path
  // that climbs out of the folder. The dots can stay, as they mean nothing without a slash.
  EXPECT_EQ(CacheText("..%2Fa%2Fb%20c"), CachedText(nskyz::av::AVControlConfigDefaultText()));
}

// The three nested parts make the path at least 303 characters longer than the log folder. A write
// has nowhere to go and fails, but a read completes with 0 and keeps the built-in document, as it
// does for a missing file.
TEST_F(RoleConfigStore, ALogFolderTooLongForTheBufferMeansNoCacheFile) {
  const std::string part(100, 'd');
  const std::string longDir = env_.LogDir() + "/" + part + "/" + part + "/" + part;
  ASSERT_EQ(LogWriter::GetInstance()->SetLogPath(longDir), 0);
  env_.Mark();
  AVScopePtr<AVControlConfig> store = NewStore();
  EXPECT_EQ(Write(store.get()), kFailed);
  EXPECT_EQ(Read(store.get()), 0);
  EXPECT_EQ(ValueOfStore(store.get()), BuiltIn());
  // The write and the read both ask for the directory, hence at least two refusals.
  EXPECT_GE(env_.CountContaining("GetLocalConfigDirectory: directory of"), 2);
  EXPECT_FALSE(env_.Exists("av_control_config_1400.config")) << "never a bare name in the working directory";
  EXPECT_FALSE(env_.Exists(longDir + "/av_control_config_1400.config"));
  // The log path belongs to a shared LogWriter, so it is put back for whatever runs after this
  // test.
  ASSERT_EQ(LogWriter::GetInstance()->SetLogPath(env_.LogDir()), 0);
}

TEST_F(RoleConfigStore, FailedDownloadsLeaveTheConfigurationAsItWas) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    const char* logged;
  };
  const Case cases[] = {
      {"500 with a document", HttpAnswer::Respond(500, SampleTarnDocument(3)),
       "AVControlConfig error dwErrorCode 2 , dwStatusCode 500."},
      {"404", HttpAnswer::Respond(404, "gone"), "AVControlConfig error dwErrorCode 2 , dwStatusCode 404."},
      {"not JSON", HttpAnswer::Respond(200, "<html>busy</html>"),
       "AVControlConfig http response invalid json string"},
      {"empty 200", HttpAnswer::Respond(200), "dwStatusCode 200."},
      {"closed", HttpAnswer::Close(), "dwStatusCode 600."},
  };
  // Sets the answer for requests with nothing queued. It is a usable document, so a case that
  // missed its queued answer would change the configuration and fail the comparison below.
  ServeTarn(service_.Server(), 200, SampleTarnDocument(3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.Server().QueueAnswer(nskyz::testservice::kTarnPath, c.answer);
    AVScopePtr<AVControlConfig> store = NewStore();
    env_.Mark();
    Reports().Clear();
    EXPECT_EQ(Update(store.get()), kFailed);
    EXPECT_TRUE(store->IsUpdateComplete()) << "a failure completes the update too";
    EXPECT_EQ(ValueOfStore(store.get()), BuiltIn());
    EXPECT_EQ(env_.CountContaining(c.logged), 1);
    EXPECT_TRUE(HasNode(1102, kFailed));
    EXPECT_EQ(Reports().GetPublicIp(), "");
  }
  // Nothing listens any more.
  service_.Server().Stop();
  AVScopePtr<AVControlConfig> store = NewStore();
  env_.Mark();
  EXPECT_EQ(Update(store.get()), kFailed);
  EXPECT_EQ(env_.CountContaining("AVControlConfig error dwErrorCode 2 , dwStatusCode 602."), 1);
}

// Any JSON answer completes the update with 0, unlike the HTML body above, which fails it, though
// the same line is logged for both. The whole answer is passed over: the first one carries flags
// of "0x7" and an address, and neither arrives. The third shows that a comment ahead of the JSON
// is accepted.
TEST_F(RoleConfigStore, AJsonAnswerWithoutAUsableDocumentIsNothingNew) {
  const std::string answers[] = {
      "{\"remote_ip\":\"203.0.113.8\",\"data\":{\"flags\":\"0x7\",\"sequence\":3}}",
      "{\"data\":{\"conf\":[]},\"remote_ip\":\"203.0.113.8\"}",
      "// nothing new\n{}",
  };
  for (const std::string& answer : answers) {
    SCOPED_TRACE(answer);
    ServeTarn(service_.Server(), 200, answer);
    AVScopePtr<AVControlConfig> store = NewStore();
    env_.Mark();
    EXPECT_EQ(Update(store.get()), 0);
    EXPECT_EQ(ValueOfStore(store.get()), BuiltIn());
    EXPECT_EQ(AVFlagsManger::GetInstance()->GetFlags().Word(), 0u) << "the flags do not change";
    EXPECT_EQ(Reports().GetPublicIp(), "");
    EXPECT_EQ(env_.CountContaining("AVControlConfig http response invalid json string"), 1);
  }
}

TEST_F(RoleConfigStore, ASecondUpdateInFlightIsRefusedAndTheFirstStillCompletes) {
  // Shared with the server's thread, which may outlive a failed test body.
  auto arrived = std::make_shared<kyz_test::Latch>();
  auto release = std::make_shared<kyz_test::Latch>();
  const std::string answer = SampleTarnDocument(5);
  // Tells the test that the request has arrived and then holds the answer back until the test lets
  // go.
  service_.Server().SetHandler(nskyz::testservice::kTarnPath, [arrived, release, answer](HttpRequestRecord&) {
    arrived->CountDown();
    release->Wait();
    return HttpAnswer::Respond(200, answer);
  });
  AVScopePtr<AVControlConfig> store = NewStore();
  AVScopePtr<RecordingAVCallback> first = NewCompletion();
  store->Update(first.get());
  // Makes sure that the first update is really in flight before the second one starts; otherwise
  // the refusal below would depend on timing.
  ASSERT_TRUE(arrived->Wait());
  // Completes while the first answer is still held back, so the refusal does not wait for the
  // server.
  EXPECT_EQ(Update(store.get()), kFailed) << "refused at once";
  EXPECT_EQ(first->Count(), 0u);
  release->CountDown();
  ASSERT_TRUE(WaitFor(first.get(), 1));
  EXPECT_EQ(first->At(0).result, 0);
  EXPECT_EQ(ValueOfStore(store.get()), ValueOf(answer));
  // One request means that the refused update sent nothing.
  EXPECT_EQ(service_.Server().RequestCount(), 1u);

  // A later update sends again.
  EXPECT_EQ(Update(store.get()), 0);
  EXPECT_EQ(service_.Server().RequestCount(), 2u);
  EXPECT_EQ(first->Count(), 1u);
}

TEST_F(RoleConfigStore, AStoppedRedirectedOrDeletedDownloadCompletesItsUpdateWithAFailure) {
  ServeTarn(service_.Server(), 200, SampleTarnDocument(5));
  for (const char* how : {"stop", "redirect", "delete"}) {
    SCOPED_TRACE(how);
    service_.Server().ClearRequests();
    // Queued for the first request only. The update after the interruption gets the usable
    // document set before the loop.
    service_.Server().QueueAnswer(nskyz::testservice::kTarnPath, HttpAnswer::Silence());
    AVScopePtr<AVControlConfig> store = NewStore();
    AVScopePtr<RecordingAVCallback> done = NewCompletion();
    store->Update(done.get());
    // The request must have reached the server first, so that each of the three ways interrupts a
    // running download and not one still to be sent.
    ASSERT_TRUE(service_.Server().WaitForRequests(1, 20000));
    const std::string what = how;
    if (what == "stop") {
      store->UpdateStop();
    } else if (what == "redirect") {
      nskyz::av::xp::strutf16 elsewhere("https://elsewhere.invalid/");
      store->OnRedirected(nullptr, elsewhere);
    } else {
      // Ends the store while its update is pending. The callback is held by the test and has to be
      // completed all the same.
      store.reset();
    }
    ASSERT_TRUE(WaitFor(done.get(), 1));
    EXPECT_EQ(done->At(0).result, kFailed);
    EXPECT_TRUE(done->At(0).onWorker);
    // Empty in the "delete" case, where nothing is left to ask.
    if (store) {
      EXPECT_TRUE(store->IsUpdateComplete());
      EXPECT_EQ(ValueOfStore(store.get()), BuiltIn());
      // The client was let go: a new update sends again and completes once.
      EXPECT_EQ(Update(store.get()), 0);
      EXPECT_EQ(service_.Server().RequestCount(), 2u);
    }
    // Lets work that is still queued run out first, so that a second completion arriving late
    // would be counted.
    kyz_test::FlushWorker();
    kyz_test::PollAll();
    EXPECT_EQ(done->Count(), 1u) << "completed once";
  }
}

// A lookup searches data.conf for an object whose "role" is exactly the given text, then for the
// first one whose "is_default" is the number 1, and gives Null when neither exists. The section
// lookups work on the role found that way.
TEST_F(RoleConfigStore, RoleLookupsTakeTheNamedRoleElseTheDefaultRole) {
  const AVConfigValue builtIn = BuiltIn();
  AVConfigValue rhost = AVControlConfig::GetRoleAudioValue(builtIn, "Rhost");
  EXPECT_EQ(rhost["sample_rate"], AVConfigValue(48000));
  EXPECT_EQ(rhost["kbps"], AVConfigValue(64));
  const AVConfigValue esportsAudio = AVControlConfig::GetRoleAudioValue(builtIn, "esports");
  // Read with GetMember because the value is const, while operator[] may add the key it looks up.
  EXPECT_EQ(esportsAudio.GetMember("codec_prof"), AVConfigValue(4129));
  // Wrong case, a trailing space and an empty name are not matched, so they end at the default
  // role, which is "esports" in the built-in document.
  for (const char* other : {"nobody", "rhost", "", "esports "}) {
    EXPECT_EQ(AVControlConfig::GetRoleAudioValue(builtIn, other), esportsAudio) << other;
  }
  AVConfigValue net = AVControlConfig::GetRoleNetValue(builtIn, "host");
  EXPECT_EQ(net["rc_init_delay"], AVConfigValue(200));
  AVConfigValue video = AVControlConfig::GetRoleVideoValue(builtIn, "audience");
  EXPECT_EQ(video["fps"], AVConfigValue(25));
  EXPECT_EQ(video["maxkbps"], AVConfigValue(800));
  AVConfigValue role = AVControlConfig::GetRoleValue(builtIn, "Raudience");
  // Type 4 is also the number that MatchRoleName turns into "Raudience".
  EXPECT_EQ(role["type"], AVConfigValue(4));

  struct Case {
    const char* name;
    const char* json;
    const char* wanted;
    const char* role;  // the "role" text of the expected result, null for the null value
  };
  const Case cases[] = {
      {"a number is not the name", R"({"data":{"conf":[{"role":3,"is_default":1},{"role":"3"}]}})", "3", "3"},
      {"the default must be the number 1",
       R"({"data":{"conf":[{"role":"x","is_default":"1"},{"role":"y","is_default":2}]}})", "w", nullptr},
      {"the first default wins",
       R"({"data":{"conf":[{"role":"x"},{"role":"y","is_default":1},{"role":"z","is_default":1}]}})", "w",
       "y"},
      {"the name before an earlier default",
       R"({"data":{"conf":[{"role":"y","is_default":1},{"role":"w"}]}})", "w", "w"},
      {"elements that are not objects", R"({"data":{"conf":[7,{"role":"w"}]}})", "w", "w"},
      {"conf not an array", R"({"data":{"conf":"w"}})", "w", nullptr},
      {"no data", R"({"conf":[{"role":"w"}]})", "w", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is tried on the whole array before a default counts: with the default "y" first and
    // "w" second, asking for "w" gives "w".
    const AVConfigValue got = AVControlConfig::GetRoleValue(ValueOf(c.json), c.wanted);
    if (!c.role) {
      EXPECT_EQ(got.type, nskyz::av::AVConfigValueType_Null);
    } else {
      EXPECT_EQ(got.GetMember("role"), AVConfigValue(c.role));
    }
  }
  // A role without an object "audio" has no audio value.
  const AVConfigValue flat = ValueOf(R"({"data":{"conf":[{"role":"wanted","audio":5,"net":{"a":1}}]}})");
  // The 5 under "audio" is no object, so it gives Null, just like the missing "video" below. The
  // valid "net" of the same role is still returned.
  EXPECT_EQ(AVControlConfig::GetRoleAudioValue(flat, "wanted").type, nskyz::av::AVConfigValueType_Null);
  EXPECT_EQ(AVControlConfig::GetRoleNetValue(flat, "wanted").GetMember("a"), AVConfigValue(1));
  EXPECT_EQ(AVControlConfig::GetRoleVideoValue(flat, "wanted").type, nskyz::av::AVConfigValueType_Null);
}

}  // namespace
