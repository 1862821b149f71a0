/*
 * Runs the voice manager's uploads and downloads against a loopback voice service and checks what
 * the completions receive. A transfer has two steps, a signature request to the service and then
 * the storage transfer itself, and the tests script replies for either step to see which code,
 * file id and costs come out. Completions are plain functions, so their results go into one
 * process-wide list that the fixture clears before each test. Run notes the list's length, starts
 * a transfer and polls the main-thread queue until the list grows. Tests that switch to the AWS
 * region change process-wide settings, which TearDown puts back.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <mutex>
#include <string>
#include <vector>

#include "config/host_manager.h"
#include "foundation/context/user_config_manager.h"
#include "support/deep_json.h"
#include "support/log_file_capture.h"
#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/ptt_manager.h"
#include "voicemsgtransfer/support/transfer_rig.h"

namespace {

using nskyz::av::HostManager;
using nskyz::av::PTTManager;
using nskyz::testservice::HttpAnswer;
using nskyz::testservice::HttpRequestRecord;
using nskyz::testservice::VoiceService;

constexpr const char* kAppId = "1400000001";
constexpr const char* kOpenId = "user-1";
// Seven bytes, the length passed with it to SetAuthBuffer.
constexpr const char* kAuth = "ABCDEFG";

// What the manager's completions received, in order.
struct Done {
  // The -1 defaults tell a completion that did not arrive from a real one, which reports 0 or more
  // for its costs in these tests.
  bool upload = true;
  int code = -1;
  std::string path, fileId, audit;
  int tokenCost = -1, storageCost = -1;
};
std::mutex g_doneMu;  // guards g_done
std::vector<Done> g_done;

// Has no context argument to reach the fixture through, hence the global list. The C strings are
// copied into the entry, so they need to live only for the call, but none may be null.
void OnUpload(int code, const char* path, const char* fileId, int tokenCost, int storageCost) {
  std::lock_guard<std::mutex> g(g_doneMu);
  g_done.push_back({true, code, path, fileId, "", tokenCost, storageCost});
}
void OnDownload(int code, const char* path, const char* fileId, const char* audit, int tokenCost,
                int storageCost) {
  std::lock_guard<std::mutex> g(g_doneMu);
  g_done.push_back({false, code, path, fileId, audit, tokenCost, storageCost});
}
size_t DoneCount() {
  std::lock_guard<std::mutex> g(g_doneMu);
  return g_done.size();
}
// Returns a copy, since a later completion may move the vector's elements. An index past the end
// throws.
Done DoneAt(size_t i) {
  std::lock_guard<std::mutex> g(g_doneMu);
  return g_done.at(i);
}

// A parse failure is recorded without stopping the test; the caller then goes on with whatever the
// reader left in the value.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(text, v)) << text;
  return v;
}

class ManagerTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.Ok());
    {
      // The list outlives each test, so entries of an earlier one would otherwise shift the
      // indexes used here.
      std::lock_guard<std::mutex> g(g_doneMu);
      g_done.clear();
    }
    rig_.service.ExpectAccount(kAppId, kOpenId);
    // Both host arguments name the loopback service, so requests stay on this machine.
    HostManager::GetInstance()->setHost(rig_.service.HostPort(), rig_.service.HostPort());
    manager_.SetAppInfo(kAppId, kOpenId);
    manager_.SetAuthBuffer(kAuth, 7);
  }
  // The region and the host override live in process-wide singletons. The override is cleared
  // before the settings are loaded again, so the reload does not pick it up.
  void TearDown() override {
    HostManager::GetInstance()->setRegion("DEFAULT");
    nskyz::av::UserConfigManager::GetInstance()->ClearValue("Host.AWS.Speech");
    HostManager::GetInstance()->loadHostSettings();
  }
  // The service and the client must change roads together: the service starts to sign for S3 and
  // the manager's AWS host points at it. The override is set before the settings are loaded, and
  // loaded before the region is chosen.
  void UseAwsRegion() {
    rig_.service.SetRoad(VoiceService::kS3);
    nskyz::av::UserConfigManager::GetInstance()->SetValue("Host.AWS.Speech", rig_.service.HostPort());
    HostManager::GetInstance()->loadHostSettings();
    ASSERT_EQ(HostManager::GetInstance()->setRegion("AWS"), 0);
  }
  // The next completion after `start`, waited for with the main-thread queue polled.
  template <class F>
  Done Run(F start) {
    // Counted before the start, so a completion that arrives during the call itself is also seen.
    const size_t n = DoneCount();
    start();
    EXPECT_TRUE(kyz_test::PollUntil([&] { return DoneCount() > n; }));
    // After a time-out the default entry with code -1 is returned, so the caller's check of the
    // code fails instead of DoneAt throwing.
    return DoneCount() > n ? DoneAt(n) : Done();
  }
  Done Upload(const std::string& path) {
    return Run([&] { manager_.UploadRecordedFile(path, &OnUpload); });
  }
  Done Download(const std::string& path, const std::string& fileId) {
    return Run([&] { manager_.DownloadBlbFile(path, fileId, &OnDownload); });
  }
  std::vector<HttpRequestRecord> On(const std::string& path) {
    std::vector<HttpRequestRecord> out;
    for (const HttpRequestRecord& r : rig_.service.Server().Requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // A signature reply naming the scripted storage path.
  HttpAnswer SignatureTo(const std::string& path, int hasAudit = -1, bool s3 = false) {
    // With hasAudit below 0 the reply has no has_audit field at all, which differs from sending 0.
    // The s3 flag adds the region, host and date that go with an S3 signature.
    Json::Value v(Json::objectValue);
    v["ErrorCode"] = 0;
    v["upload_url"] = rig_.Url(path);
    v["upload_token"] = "scripted-token";
    if (hasAudit >= 0) v["has_audit"] = hasAudit;
    if (s3) {
      v["region"] = "r";
      v["host"] = rig_.service.HostPort();
      v["date"] = "20261229T000000Z";
    }
    return VoiceService::Reply(v);
  }

  // Members are destroyed in reverse order: the manager goes first, then the handler it points to,
  // and the rig with its service last.
  kyz_test::VoiceServiceRig rig_;
  nskyz::av::PTTInterruptionHandler handler_;
  PTTManager manager_{&handler_};
  // Five records of 30 to 34 bytes: 9 bytes of magic, 10 of lengths and 160 of data make 179
  // bytes.
  const std::string file_ = kyz_test::SmallVoiceFile(5);
};

TEST_F(ManagerTransferTest, UploadRefusalsAreReturnedAndCompletedBeforeTheCallReturns) {
  const std::string empty = rig_.Write("empty.silk", "");
  const std::string voice = rig_.Write("voice.silk", file_);
  struct Case {
    const char* name;
    std::string path;
    bool auth;
    int code;
  };
  // The missing file comes with no auth buffer and still expects 8193 rather than 8200, which
  // fixes the order of the two checks.
  const std::vector<Case> cases = {
      {"empty path", "", true, 1004},
      {"a folder", rig_.dir, true, 8193},
      {"an empty file", empty, true, 8193},
      {"a missing file, checked before the auth buffer", rig_.dir + "/missing.silk", false, 8193},
      {"no auth buffer", voice, false, 8200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, so the cleared buffer of one case does not reach the next.
    manager_.SetAuthBuffer(c.auth ? kAuth : nullptr, c.auth ? 7 : 0);
    const size_t n = DoneCount();
    // The code is both returned and handed to the completion, so a caller that handles both sees
    // the same refusal twice.
    EXPECT_EQ(manager_.UploadRecordedFile(c.path, &OnUpload), c.code);
    ASSERT_EQ(DoneCount(), n + 1);  // before the call returned
    const Done d = DoneAt(n);
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.path, c.path);
    EXPECT_EQ(d.fileId, "");
    EXPECT_EQ(d.tokenCost, 0);
    EXPECT_EQ(d.storageCost, 0);
  }
  // Every refusal above was decided locally, before a signature was asked for.
  EXPECT_EQ(rig_.service.Server().RequestCount(), 0u);
}

TEST_F(ManagerTransferTest, UploadOnTheStorageRoadWithAndWithoutTheAuditReport) {
  const std::string path = rig_.Write("voice.silk", file_);
  // Of the three values only 1 leads to a report.
  for (int hasAudit : {-1, 0, 1}) {
    SCOPED_TRACE(hasAudit);
    rig_.service.SetHasAudit(hasAudit);
    // Taken before the upload, so the wait below sees a new report and not an older one.
    const size_t events = rig_.service.Events().size();
    const Done d = Upload(path);
    ASSERT_EQ(d.code, 0);
    EXPECT_TRUE(d.upload);
    EXPECT_EQ(d.path, path);
    std::string stored;
    ASSERT_TRUE(rig_.service.FileById(d.fileId, &stored)) << d.fileId;
    EXPECT_EQ(stored, file_);
    EXPECT_GE(d.tokenCost, 0);
    EXPECT_GE(d.storageCost, 0);
    // The report is handed over before the completion: wait for it on the service.
    if (hasAudit == 1) {
      ASSERT_TRUE(kyz_test::PollUntil([&] { return rig_.service.Events().size() > events; }));
      const Json::Value report = rig_.service.Events().back();
      EXPECT_EQ(report["event_type"].asString(), "ptt_report_event_upload_complete");
      EXPECT_EQ(report["file_name"].asString(), d.fileId);
      EXPECT_EQ(report["language"].asString(), "cmn-Hans-CN");
    }
  }
  // Counted over all three rounds: a report sent for -1 or 0 would make this more than 1.
  EXPECT_EQ(rig_.service.Events().size(), 1u);
  const auto sigs = On(VoiceService::CommandPath("get_voice_upload_url"));
  // One signature request per round, each accepted by the service's own checks.
  ASSERT_EQ(sigs.size(), 3u);
  for (const auto& r : sigs) EXPECT_EQ(r.error, "");
  // The Base64 of kAuth: seven bytes are two groups of three and one byte over, hence the two
  // padding signs.
  EXPECT_EQ(sigs[0].fields.at("authbuffer"), "QUJDREVGRw==");
}

TEST_F(ManagerTransferTest, UploadOnTheS3RoadGivesTheObjectUrlAsFileId) {
  UseAwsRegion();
  const std::string path = rig_.Write("voice.silk", file_);
  const Done d = Upload(path);
  ASSERT_EQ(d.code, 0);
  std::string stored;
  ASSERT_TRUE(rig_.service.FileById(d.fileId, &stored)) << d.fileId;
  EXPECT_EQ(stored, file_);
  // On this road the id is the address of the object itself.
  EXPECT_NE(d.fileId.find("/s3/"), std::string::npos);
  // The signature URL names the same command on both roads.
  EXPECT_EQ(On(VoiceService::CommandPath("get_voice_upload_url")).size(), 1u);

  // A refused PUT passes the transfer client's code on, with no file id and measured costs.
  rig_.service.Server().QueueAnswer(VoiceService::CommandPath("get_voice_upload_url"),
                                    SignatureTo("/scripted-s3", -1, true));
  // The scripted signature sends the PUT to this path, where it meets the 403.
  rig_.service.Server().SetAnswer("/scripted-s3", HttpAnswer::Respond(403, "<Error/>"));
  const Done refused = Upload(path);
  // 8195 is 0x2003, the code the transfer client gives for a failed S3 upload.
  EXPECT_EQ(refused.code, 8195);
  EXPECT_EQ(refused.fileId, "");
  EXPECT_GE(refused.storageCost, 0);
}

// Three kinds of ending: 8196 when no usable reply arrived, 8198 when a reply arrived but cannot
// be understood, and the service's own ErrorCode when it refused. The storage step is not reached,
// so both costs are exactly 0.
TEST_F(ManagerTransferTest, SignatureFailuresEndTheUploadWithTheirCodesAndNoCosts) {
  const std::string path = rig_.Write("voice.silk", file_);
  const std::string command = VoiceService::CommandPath("get_voice_upload_url");
  struct Case {
    const char* name;
    HttpAnswer answer;
    int code;
  };
  // The oversized reply is one byte past 1 MiB. The text "0" is refused although it reads as zero,
  // because ErrorCode must be a number, and a zero ErrorCode without a URL is no success either.
  const std::vector<Case> cases = {
      {"5xx page", VoiceService::ErrorPage(500), 8196},
      {"JSON without ErrorCode on a 503", VoiceService::JsonWithoutErrorCode(503), 8196},
      {"empty body", HttpAnswer::Respond(200, ""), 8196},
      {"closed", HttpAnswer::Close(), 8196},
      {"past the reply bound", VoiceService::Oversized(1024 * 1024 + 1), 8196},
      {"cut short", VoiceService::CutShort(HttpAnswer::Respond(200, "{\"ErrorCode\":0}"), 5), 8196},
      {"not JSON", HttpAnswer::Respond(200, "<html/>"), 8198},
      {"an array", HttpAnswer::Respond(200, "[0]"), 8198},
      {"nested 1,001 deep", HttpAnswer::Respond(200, kyz_test::DeepJsonObject()), 8198},
      {"a text ErrorCode", HttpAnswer::Respond(200, "{\"ErrorCode\":\"0\"}"), 8198},
      {"no URL", HttpAnswer::Respond(200, "{\"ErrorCode\":0,\"upload_token\":\"t\"}"), 8198},
      {"refused by the service", HttpAnswer::Respond(200, "{\"ErrorCode\":70001,\"upload_token\":\"t\"}"),
       70001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Queued for the next signature request, so each case gets its own reply from the same path.
    rig_.service.Server().QueueAnswer(command, c.answer);
    const Done d = Upload(path);
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.fileId, "");
    EXPECT_EQ(d.tokenCost, 0);
    EXPECT_EQ(d.storageCost, 0);
  }
}

// The signature succeeds in each case and the storage's reply decides. The failures all end in
// 8195, including the storage's own -5, which is not passed on to the host.
TEST_F(ManagerTransferTest, StorageRepliesDecideTheUploadsEnd) {
  const std::string path = rig_.Write("voice.silk", file_);
  const std::string command = VoiceService::CommandPath("get_voice_upload_url");
  struct Case {
    const char* name;
    HttpAnswer answer;
    int code;
    std::string fileId;
  };
  // A reply with code 0 and no data counts as stored, only with an empty file id; data of the
  // wrong type is a failure.
  const std::vector<Case> cases = {
      {"no data", HttpAnswer::Respond(200, "{\"code\":0}"), 0, ""},
      {"a file id", HttpAnswer::Respond(200, "{\"code\":0,\"data\":{\"source_url\":\"id-7\"}}"), 0, "id-7"},
      {"the storage's own code", HttpAnswer::Respond(200, "{\"code\":-5,\"message\":\"full\"}"), 8195, ""},
      {"not JSON", HttpAnswer::Respond(200, "ok"), 8195, ""},
      {"nested 1,001 deep", HttpAnswer::Respond(200, kyz_test::DeepJsonObject()), 8195, ""},
      {"data of another type", HttpAnswer::Respond(200, "{\"code\":0,\"data\":\"x\"}"), 8195, ""},
      {"5xx page", VoiceService::ErrorPage(502), 8195, ""},
      {"cut short", VoiceService::CutShort(HttpAnswer::Respond(200, "{\"code\":0,\"data\":{}}"), 8), 8195,
       ""},
      {"past the reply bound", VoiceService::Oversized(1024 * 1024 + 1), 8195, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The signature asks for the audit in every case, so a missing report can only come from how
    // the storage step ended.
    rig_.service.Server().QueueAnswer(command, SignatureTo("/scripted-blb", 1));
    rig_.service.Server().SetAnswer("/scripted-blb", c.answer);
    // The count before the upload is the base for both checks below: unchanged after a failure,
    // one more after a success.
    const size_t events = rig_.service.Events().size();
    const Done d = Upload(path);
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.fileId, c.fileId);
    EXPECT_GE(d.tokenCost, 0);
    EXPECT_GE(d.storageCost, 0);
    // Only a stored file is reported for the audit (the report reaches the service after the
    // completion: waited for before the next case).
    if (c.code != 0) {
      // Checked as soon as the completion has arrived.
      EXPECT_EQ(rig_.service.Events().size(), events);
    } else {
      EXPECT_TRUE(kyz_test::PollUntil([&] { return rig_.service.Events().size() == events + 1; }));
    }
  }
}

TEST_F(ManagerTransferTest, DownloadOnBothRoadsWithItsAuditResult) {
  // Put into the service directly, so the download does not depend on an upload having worked.
  const std::string fileId = rig_.service.StoreFile(file_, VoiceService::kBlb);
  // The audit result is handed through to the completion as the same text, not parsed.
  rig_.service.SetAuditResult("{\"suggestion\":\"pass\"}");
  const std::string path = rig_.dir + "/down.silk";
  const Done d = Download(path, fileId);
  ASSERT_EQ(d.code, 0);
  EXPECT_FALSE(d.upload);
  EXPECT_EQ(d.path, path);
  EXPECT_EQ(d.fileId, fileId);
  EXPECT_EQ(d.audit, "{\"suggestion\":\"pass\"}");
  EXPECT_GE(d.tokenCost, 0);
  EXPECT_EQ(kyz_test::ReadFile(path), file_);
  const auto sig = On(VoiceService::CommandPath("get_voice_download_token"));
  ASSERT_EQ(sig.size(), 1u);
  // The file id travels to the service as voice_url in the body of the signature request.
  EXPECT_EQ(Parse(sig[0].body)["voice_url"].asString(), fileId);

  rig_.service.SetAuditResult("");
  // A new target name, so the file written above is not touched.
  EXPECT_EQ(Download(rig_.dir + "/plain.silk", fileId).audit, "");

  // 404 from the storage: the client's code, the host's file id, measured costs.
  rig_.service.DeleteFile(fileId);
  const Done gone = Download(rig_.dir + "/gone.silk", fileId);
  // 0x3004 stands apart from 0x3003, the code for other failed storage replies, so a host can tell
  // a missing file from a broken transfer.
  EXPECT_EQ(gone.code, 0x3004);
  EXPECT_EQ(gone.fileId, fileId);
  EXPECT_FALSE(kyz_test::FileExists(rig_.dir + "/gone.silk"));

  UseAwsRegion();
  // Not empty on purpose: the empty audit below then comes from the road and not from the service
  // having nothing to say.
  rig_.service.SetAuditResult("pass");
  const std::string s3Id = rig_.service.StoreFile(file_, VoiceService::kS3);
  const Done s3 = Download(rig_.dir + "/s3.silk", s3Id);
  ASSERT_EQ(s3.code, 0);
  EXPECT_EQ(s3.audit, "");  // the S3 road has none
  EXPECT_EQ(kyz_test::ReadFile(rig_.dir + "/s3.silk"), file_);
}

// The path of each case chooses the step that fails. A reply queued on the command path breaks the
// signature; one queued on the storage path lets the service sign as usual and breaks the
// download.
TEST_F(ManagerTransferTest, DownloadFailuresKeepTheHostsFileIdAndWriteNothing) {
  const std::string fileId = rig_.service.StoreFile(file_, VoiceService::kBlb);
  const std::string command = VoiceService::CommandPath("get_voice_download_token");
  const std::string storage = rig_.service.DownloadPathOf(fileId);
  struct Case {
    const char* name;
    std::string path;  // queued on it
    HttpAnswer answer;
    int code;
    bool costs;
  };
  // Signature failures give 12293 (0x3005) for a bad status and 12295 (0x3007) for a reply that
  // cannot be understood. Storage failures give 0x3003 and may have measured costs, so their costs
  // are not compared with 0.
  const std::vector<Case> cases = {
      {"signature 5xx", command, VoiceService::ErrorPage(503), 12293, false},
      {"signature not JSON", command, HttpAnswer::Respond(200, "nope"), 12295, false},
      {"signature nested 1,001 deep", command, HttpAnswer::Respond(200, kyz_test::DeepJsonObject()), 12295,
       false},
      {"signature with a text ErrorCode", command, HttpAnswer::Respond(200, "{\"ErrorCode\":\"5\"}"), 12295,
       false},
      {"refused by the service", command, HttpAnswer::Respond(200, "{\"ErrorCode\":60002}"), 60002, false},
      {"the storage's JSON error", storage,
       HttpAnswer::Respond(200, "{\"errorcode\":-70,\"errormsg\":\"x\"}"), 0x3003, true},
      {"no voice file", storage, HttpAnswer::Respond(200, "<html>login</html>"), 0x3003, true},
      {"the storage's body nested 1,001 deep", storage, HttpAnswer::Respond(200, kyz_test::DeepJson()),
       0x3003, true},
      {"cut short", storage, VoiceService::CutShort(HttpAnswer::Respond(200, file_), 12), 0x3003, true},
  };
  // One target serves all the cases: it must be absent after each, so a file left by any of them
  // is noticed at once.
  const std::string path = rig_.dir + "/target.silk";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.service.Server().QueueAnswer(c.path, c.answer);
    const Done d = Download(path, fileId);
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.fileId, fileId);
    EXPECT_EQ(d.audit, "");
    if (!c.costs) {
      EXPECT_EQ(d.tokenCost, 0);
      EXPECT_EQ(d.storageCost, 0);
    }
    EXPECT_FALSE(kyz_test::FileExists(path));
  }
  // No reply is scripted here; the service itself does not know the id and its code comes through
  // unchanged.
  const Done unknown = Download(path, "no-such-id");
  EXPECT_EQ(unknown.code, nskyz::testservice::kVoiceErrorNoSuchFile);

  // Without an auth buffer the download ends before any request, as the unchanged request count
  // shows.
  manager_.SetAuthBuffer(nullptr, 0);
  const size_t n = DoneCount();
  const size_t requests = rig_.service.Server().RequestCount();
  manager_.DownloadBlbFile(path, fileId, &OnDownload);
  ASSERT_EQ(DoneCount(), n + 1);  // before the call returned
  EXPECT_EQ(DoneAt(n).code, 12297);
  EXPECT_EQ(DoneAt(n).fileId, fileId);
  EXPECT_EQ(rig_.service.Server().RequestCount(), requests);
}

// Runs each kind of transfer, with successes and a refusal, and only then searches the log, so one
// search covers all of them.
TEST_F(ManagerTransferTest, TheLogHoldsNoTokenSignatureOrAuthBuffer) {
  // Started before the first transfer, so the signature requests are captured too.
  kyz_test::LogFileCapture log("manager_transfer");
  const std::string path = rig_.Write("voice.silk", file_);
  const Done up = Upload(path);
  ASSERT_EQ(up.code, 0);
  ASSERT_EQ(Download(rig_.dir + "/back.silk", up.fileId).code, 0);
  rig_.service.Server().QueueAnswer(
      VoiceService::CommandPath("get_voice_download_token"),
      HttpAnswer::Respond(200, "{\"ErrorCode\":9,\"download_token\":\"tok+secret\"}"));
  // The refusal's ErrorCode 9 becomes the result although the reply also carried a token, which
  // must not be logged from the failed reply.
  EXPECT_EQ(Download(rig_.dir + "/x.silk", up.fileId).code, 9);
  UseAwsRegion();
  ASSERT_EQ(Upload(path).code, 0);
  const std::string text = log.Text();
  // Shows that the log was captured at all; on an empty text the absence checks below would pass
  // without meaning.
  EXPECT_NE(text.find("UploadRecordedFile"), std::string::npos);
  // The Base64 auth buffer without its padding, so it is found whether or not the padding was
  // percent-encoded.
  EXPECT_EQ(text.find("QUJDREVGRw"), std::string::npos);
  EXPECT_EQ(text.find("authbuffer="), std::string::npos);
  EXPECT_EQ(text.find("tok+secret"), std::string::npos);
  EXPECT_EQ(text.find("sign="), std::string::npos);
  for (const std::string& secret : rig_.service.IssuedSecrets())
    EXPECT_EQ(text.find(secret), std::string::npos);
}

}  // namespace
