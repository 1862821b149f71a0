/*
 * Runs the client configuration exchange end to end against a loopback service. The protocol
 * builds a request, the channel sends it, and the reply callback hands the answer back to the
 * protocol on the main thread. From there the push callbacks run and the answer is cached in a
 * file, which a later start reads back so that its version goes out again. Completions arrive
 * while the test polls, and file writes are awaited by flushing the worker task. The server's
 * handler runs on other threads and shares two fields with the test under a mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "config/i_config_pb_protocol.h"
#include "config/im_channel.h"
#include "config/s2c_config_info_pb_protocol.h"
#include "config/support/config_test_env.h"
#include "config/support/config_test_support.h"
#include "config/support/loopback_service.h"
#include "config/support/putinfo_peer.h"
#include "foundation/adapter/av_callback_safe_on_main_thread.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::CBIBuffer;
using nskyz::av::IMChannel;

constexpr const char* kConfigService = "VideoCCSvc.opensdkhttp_emp";
constexpr uint64_t kUin = 1234567;

// Where each push callback ran; main thread only.
struct PushSeen {
  bool switchOn = false;
  bool onMain = false;
  bool inPoll = false;
};
std::vector<PushSeen> g_pushes;
// The thread and poll state are sampled inside the callback, because they can no longer be told
// once it has returned.
void OnPush(const ConfigSysInfoNew& info) {
  g_pushes.push_back({info.m_SwitchInfo.m_isHowlingEnable, kyz_test::OnMainThread(), kyz_test::InPoll()});
}

// The context's configuration extension in miniature: the reply is handed to the protocol where it
// arrives, on the main thread.
class ExtensionReply : public nskyz::av::MultiVideoCsCmdCallback {
 public:
  void OnSuccess(const CBIBuffer& data) override {
    std::string bytes(reinterpret_cast<const char*>(data.GetNativeBuf()), data.GetSize());
    // An empty answer is passed as null with length 0, so no element of an empty string is
    // addressed.
    unpacked = IConfigPBProtocol::GetInstance()->UnpackPBConfigInfo(bytes.empty() ? nullptr : &bytes[0],
                                                                    static_cast<int>(bytes.size()));
    onMain = kyz_test::OnMainThread();
    inPoll = kyz_test::InPoll();
    // Set last, because the test waits for done and then reads the plain fields above.
    done = true;
  }
  void OnError(int c, const std::string& m) override {
    code = c;
    message = m;
    done = true;
  }
  std::atomic<bool> done{false};
  // Starts at 1, which is neither the 0 of an accepted answer nor the -1 of a refused one, so a
  // reply that never came cannot look like either.
  int unpacked = 1;
  int code = 0;
  std::string message;
  bool onMain = false;
  bool inPoll = false;

 protected:
  // Protected, so the object cannot live on the stack or be deleted directly; it is held through
  // AVScopePtr.
  ~ExtensionReply() override = default;
};

class ClientConfigExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Started());
    ASSERT_TRUE(IMChannel::GetInstance(&channel_));
    // A protocol left by an earlier test would bring its record and version along. Its answer side
    // is deleted on the worker task, hence the flush that follows.
    IConfigPBProtocol::DestoryInstance();
    kyz_test::FlushWorker();
    g_pushes.clear();
    // Keeps every request body and returns the answer set at that moment; SetAnswer must therefore
    // run before the exchange starts.
    service_.Server().SetServiceHandler(kConfigService, [this](const nskyz::testservice::SsoRequest& r) {
      std::lock_guard<std::mutex> g(mu_);
      requests_.push_back(r.body);
      return answer_;
    });
  }
  void TearDown() override {
    IConfigPBProtocol::DestoryInstance();
    // The request holders end in a Poll and let their clients go to the worker task.
    kyz_test::SettleMainAndWorker();
    // Still null if SetUp stopped before the channel was obtained. Released after the settling
    // above, when the request holders are done with their clients.
    if (channel_) channel_->Release();
  }
  void SetAnswer(const std::string& bytes) {
    std::lock_guard<std::mutex> g(mu_);
    answer_ = bytes;
  }
  std::vector<std::string> Requests() {
    // Returns a copy made under the lock, so the caller can look at it while the server goes on.
    std::lock_guard<std::mutex> g(mu_);
    return requests_;
  }
  // Serves the answer one description builds, with the push callback registered, and runs one
  // exchange.
  AVScopePtr<ExtensionReply> ExchangeAnswering(const std::string& fields) {
    const std::vector<std::string> answers = kyz_test::BuildResponses({fields});
    EXPECT_EQ(answers.size(), 1u);
    // If the build failed, the check above reports it and an empty answer is served, rather than
    // reading a missing element.
    served_ = answers.empty() ? std::string() : answers[0];
    SetAnswer(served_);
    IConfigPBProtocol::GetInstance()->registerConfigPush(OnPush);
    AVScopePtr<ExtensionReply> reply;
    reply.Attach(new ExtensionReply());
    Exchange(reply.get());
    return reply;
  }
  // One exchange as the context runs it: Init, the request into a 256-byte buffer, the channel.
  void Exchange(ExtensionReply* reply) {
    IConfigPBProtocol* protocol = IConfigPBProtocol::GetInstance();
    EXPECT_EQ(protocol->Init(kUin), 0);
    char storage[256];
    char* buffer = storage;
    // Goes in as the room in the buffer and comes back as the size of the request, which the
    // copies below rely on.
    unsigned int length = sizeof storage;
    ASSERT_EQ(protocol->GetConfigRequest(buffer, length), 0);
    request_.assign(storage, length);
    CBIBuffer payload;
    payload.CopyFrom(reinterpret_cast<const unsigned char*>(storage), length);
    channel_->MultiVideoConfigRequest(payload, reply);
    EXPECT_FALSE(reply->done.load()) << "never inside the call";
    // A failed ASSERT leaves only this function; the calling test goes on and then sees the
    // reply's starting values.
    ASSERT_TRUE(kyz_test::PollMarked([&] { return reply->done.load(); }));
  }

  kyz_test::ConfigTestEnv env_;
  kyz_test::LoopbackService service_;
  IMChannel* channel_ = nullptr;
  std::string request_;  // the last request sent, test thread only
  std::string served_;   // the last answer set, test thread only
  std::mutex mu_;        // guards the two fields below, shared with the server's threads
  std::vector<std::string> requests_;
  std::string answer_;
};

TEST_F(ClientConfigExchange, TheAnswerArrivesInAPollIsCachedAndItsVersionGoesOutAfterTheNextStart) {
  AVScopePtr<ExtensionReply> reply = ExchangeAnswering(
      R"({"head":{"body_type":2,"error_code":0,"config_md5":"exchange-v1"},)"
      R"("config_body":{"switch_bits":8589934592,"trans_buffers":[{"type":4,"content":"t"}]}})");
  // The switch_bits sent above, 8589934592, is 1 shifted left by 33, the bit behind
  // m_isHowlingEnable.
  EXPECT_EQ(reply->code, 0) << reply->message;
  EXPECT_EQ(reply->unpacked, 0);
  EXPECT_TRUE(reply->onMain);
  EXPECT_TRUE(reply->inPoll);
  ASSERT_EQ(g_pushes.size(), 1u);
  EXPECT_TRUE(g_pushes[0].switchOn);
  EXPECT_TRUE(g_pushes[0].onMain);
  EXPECT_TRUE(g_pushes[0].inPoll) << "push callbacks run where the answer is handed in";
  const ConfigSysInfoNew info = IConfigPBProtocol::GetInstance()->GetConfigSysInfoNew();
  EXPECT_TRUE(info.m_bIsFilled);
  ASSERT_EQ(info.transBufferList.size(), 1u);
  EXPECT_EQ(info.transBufferList[0].type, 4u);

  // The service got our bytes, as the peer reads them.
  const std::vector<std::string> seen = Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], request_);
  Json::Value decoded;
  ASSERT_TRUE(kyz_test::DecodeRequest(seen[0], decoded));
  EXPECT_EQ(decoded["head"]["uin"].asUInt64(), kUin);
  // Nothing has been cached yet, so the first request carries an empty version.
  EXPECT_EQ(decoded["head"]["config_md5"].asString(), "");
  EXPECT_EQ(decoded["report_body"]["quest_class"].asInt(), 12009);

  // The cache is written on the worker task, so the file can be relied on only after this flush.
  kyz_test::FlushWorker();
  std::string cached;
  ASSERT_TRUE(env_.ReadFile(env_.LogDir() + "/av_system.config", cached));
  EXPECT_EQ(cached, served_);

  // The next start: a fresh protocol reads the cache back, its completion on the main thread.
  IConfigPBProtocol::DestoryInstance();
  kyz_test::FlushWorker();
  AVScopePtr<kyz_test::RecordingAVCallback> loaded;
  loaded.Attach(new kyz_test::RecordingAVCallback());
  {
    // The block drops the test's own reference to the adapter right after the call, so the pending
    // load has to keep the adapter alive until it completes.
    AVScopePtr<nskyz::av::AVCallbackSafeOnMainThread> adapter;
    adapter.Attach(new nskyz::av::AVCallbackSafeOnMainThread());
    adapter->SetSink(loaded.get());
    IConfigPBProtocol::GetInstance()->loadLocalConfig(adapter.get());
  }
  ASSERT_TRUE(kyz_test::PollMarked([&] { return loaded->Count() == 1; }));
  EXPECT_EQ(loaded->At(0).result, 0);
  EXPECT_EQ(loaded->At(0).message, "");
  EXPECT_TRUE(loaded->At(0).onMain);
  EXPECT_TRUE(loaded->At(0).inPoll);
  EXPECT_TRUE(IConfigPBProtocol::GetInstance()->GetConfigSysInfoNew().m_SwitchInfo.m_isHowlingEnable);

  AVScopePtr<ExtensionReply> second;
  second.Attach(new ExtensionReply());
  Exchange(second.get());
  // The list still holds the first request, so the one just sent is at index 1.
  ASSERT_EQ(Requests().size(), 2u);
  ASSERT_TRUE(kyz_test::DecodeRequest(Requests()[1], decoded));
  EXPECT_EQ(decoded["head"]["config_md5"].asString(), "exchange-v1") << "the cached version goes out";
}

TEST_F(ClientConfigExchange, ARefusedAnswerThroughTheChannelChangesNothing) {
  AVScopePtr<ExtensionReply> reply = ExchangeAnswering(
      R"({"head":{"body_type":2,"error_code":5,"error_msg":"later"},"config_body":{"switch_bits":1}})");
  // The error code 5 in the head is enough for a refusal, even though a body with switch_bits
  // follows it.
  EXPECT_EQ(reply->unpacked, -1);
  EXPECT_TRUE(g_pushes.empty());
  EXPECT_EQ(env_.CountContaining("err packet : later!"), 1);
  // Flushed before looking, so that a write queued by mistake would already have produced the
  // file.
  kyz_test::FlushWorker();
  EXPECT_FALSE(env_.Exists(env_.LogDir() + "/av_system.config"));
}

}  // namespace
