// The configuration extension against the loopback application server: the request it sends, its
// completions in a later poll, and the requests it does not send.
#include <gtest/gtest.h>

#include <string>

#include "config/i_config_pb_protocol.h"
#include "config/im_channel.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/version/version_help.h"
#include "ids/av_config_extension.h"
#include "ids/support/ids_test_support.h"
#include "protocol/putinfo/putinfo_messages.h"
#include "support/command_output.h"
#include "tools/testservice/app/client_setup.h"

namespace {

using kyz_test::RecordingCompletion;
using nskyz::av::AVConfigExtension;
using nskyz::testservice::HttpAnswer;
using nskyz::testservice::HttpRequestRecord;

constexpr unsigned long long kTinyId = 1234567;

// Records the channel's own outcome of a request, to compare with what the extension reports.
class ChannelOutcome : public nskyz::av::MultiVideoCsCmdCallback {
 public:
  void OnSuccess(const nskyz::av::CBIBuffer&) override { done = true; }
  void OnError(int c, const std::string& m) override {
    code = c;
    message = m;
    done = true;
  }
  bool done = false;
  int code = 0;
  std::string message;

 protected:
  ~ChannelOutcome() override = default;
};

class ConfigExtension : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loop_.Started());
    IConfigPBProtocol::DestoryInstance();
    kyz_test::SettleMainAndWorker();
    loop_.Server().SetServiceAnswer(AVConfigExtension::kServiceCommand, "not a configuration");
    AVConfigExtension::CreateInstance(&raw_);
    extension_.Attach(raw_);
  }
  void TearDown() override {
    extension_ = nullptr;
    kyz_test::SettleMainAndWorker();
    IConfigPBProtocol::DestoryInstance();
    kyz_test::SettleMainAndWorker();
  }
  AVScopePtr<RecordingCompletion> NewCompletion() {
    AVScopePtr<RecordingCompletion> c;
    c.Attach(new RecordingCompletion());
    return c;
  }
  std::vector<HttpRequestRecord> ConfigRequests() {
    std::vector<HttpRequestRecord> seen;
    for (const HttpRequestRecord& r : loop_.Server().Requests()) {
      auto it = r.fields.find("sso.service");
      if (it != r.fields.end() && it->second == AVConfigExtension::kServiceCommand) seen.push_back(r);
    }
    return seen;
  }

  kyz_test::IdsLoopback loop_;
  AVConfigExtension* raw_ = nullptr;
  AVScopePtr<AVConfigExtension> extension_;
};

TEST_F(ConfigExtension, AnAnswerCompletesWithZeroInALaterPollEvenWhenItDoesNotUnpack) {
  AVScopePtr<RecordingCompletion> done = NewCompletion();
  extension_->Request("start parameters", kTinyId, done.get());
  EXPECT_EQ(done->Count(), 0u) << "never inside Request";
  ASSERT_TRUE(kyz_test::PollFor([&] { return done->Count() == 1; }));
  EXPECT_EQ(done->At(0).result, 0);
  EXPECT_EQ(done->At(0).message, "");
  EXPECT_TRUE(done->At(0).onMain);

  // One request with the service command; protobuf's parser reads the client's request in it.
  const std::vector<HttpRequestRecord> seen = ConfigRequests();
  ASSERT_EQ(seen.size(), 1u);
  const std::string body = kyz_test::BytesOfHex(seen[0].fields.at("sso.body"));
  ASSERT_FALSE(body.empty());
  EXPECT_LE(body.size(), AVConfigExtension::kRequestBufferSize);
  nskyz::im::cs::longconn::putinfo::ReqBody request;
  ASSERT_TRUE(request.ParseFromString(body));
  EXPECT_EQ(request.head().uin(), kTinyId);
  EXPECT_EQ(loop_.CountInLog("AVConfigExtension GetConfigRequest iResult: 0, bufSize: " +
                             std::to_string(body.size())),
            1);
  EXPECT_EQ(loop_.CountInLog("AVConfigExtension MultiVideoCsCmd_OnSuccess bufsize:19, result:-1"), 1);
}

TEST_F(ConfigExtension, AFailedExchangeCompletesWithTheChannelsCodeAndMessage) {
  // What the channel itself reports for the scripted failure.
  nskyz::av::IMChannel* channel = nullptr;
  ASSERT_TRUE(nskyz::av::IMChannel::GetInstance(&channel));
  AVScopePtr<ChannelOutcome> direct;
  direct.Attach(new ChannelOutcome());
  loop_.Server().QueueAnswer("/", HttpAnswer::Respond(503, "busy"));
  nskyz::av::CBIBuffer payload;
  payload.CopyFrom(reinterpret_cast<const unsigned char*>("x"), 1);
  channel->MultiVideoConfigRequest(payload, direct.get());
  channel->Release();
  ASSERT_TRUE(kyz_test::PollFor([&] { return direct->done; }));
  ASSERT_NE(direct->code, 0);

  loop_.Server().QueueAnswer("/", HttpAnswer::Respond(503, "busy"));
  AVScopePtr<RecordingCompletion> done = NewCompletion();
  extension_->Request("", kTinyId, done.get());
  ASSERT_TRUE(kyz_test::PollFor([&] { return done->Count() == 1; }));
  EXPECT_EQ(done->At(0).result, direct->code);
  EXPECT_EQ(done->At(0).message, direct->message);
  EXPECT_EQ(
      loop_.CountInLog("AVConfigExtension MultiVideoCsCmd_OnError code:" + std::to_string(direct->code)), 1);
}

TEST_F(ConfigExtension, TwoRequestsInARowSendTwiceAndCompleteTheLastCallback) {
  AVScopePtr<RecordingCompletion> first = NewCompletion();
  AVScopePtr<RecordingCompletion> second = NewCompletion();
  extension_->Request("", kTinyId, first.get());
  extension_->Request("", kTinyId, second.get());
  ASSERT_TRUE(kyz_test::PollFor([&] { return second->Count() == 2; }));
  EXPECT_EQ(first->Count(), 0u);
  EXPECT_EQ(ConfigRequests().size(), 2u);
}

TEST_F(ConfigExtension, ARequestTooLongToPackIsNotSentAndNeverCompletes) {
  nskyz::av::VersionHelp::SetAppVersion(std::string(300, 'v').c_str());
  AVScopePtr<RecordingCompletion> refused = NewCompletion();
  extension_->Request("", kTinyId, refused.get());
  nskyz::av::VersionHelp::SetAppVersion("Unknown");
  EXPECT_EQ(loop_.CountInLog("AVConfigExtension GetConfigRequest iResult: -1, bufSize: 256"), 1);

  // A later request goes out and is the only one the service sees; the refused callback was replaced.
  AVScopePtr<RecordingCompletion> later = NewCompletion();
  extension_->Request("", kTinyId, later.get());
  ASSERT_TRUE(kyz_test::PollFor([&] { return later->Count() == 1; }));
  kyz_test::SettleMainAndWorker();
  EXPECT_EQ(refused->Count(), 0u);
  EXPECT_EQ(ConfigRequests().size(), 1u);
}

TEST_F(ConfigExtension, AnAnswerAfterTheExtensionIsGoneReachesNobody) {
  AVScopePtr<RecordingCompletion> orphan = NewCompletion();
  extension_->Request("", kTinyId, orphan.get());
  extension_ = nullptr;  // the extension ends on the main thread here, before the answer

  AVConfigExtension* other = AVConfigExtension::CreateInstance(nullptr);
  AVScopePtr<RecordingCompletion> done = NewCompletion();
  other->Request("", kTinyId, done.get());
  ASSERT_TRUE(kyz_test::PollFor([&] { return done->Count() == 1 && ConfigRequests().size() == 2; }));
  other->Release();
  kyz_test::SettleMainAndWorker();
  EXPECT_EQ(orphan->Count(), 0u);
}

}  // namespace
