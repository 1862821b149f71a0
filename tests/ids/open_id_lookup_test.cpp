// The look-ups of open ids at the loopback application server: batching, one request on the wire,
// the request body, the reply table, HTTP failures, Clear and CancelRequest, and what the log keeps.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/version/version_help.h"
#include "ids/open_id_manager.h"
#include "ids/support/ids_test_support.h"
#include "platform/sysinfo/client_info.h"
#include "support/thread_test_support.h"
#include "tools/testservice/app/open_id_service.h"

namespace {

using kyz_test::RecordingOpenIDCallback;
using nskyz::av::AV_ERR_SERVER_FAIL;
using nskyz::av::OpenIDInfo;
using nskyz::av::OpenIDManager;
using nskyz::testservice::HttpAnswer;
using nskyz::testservice::HttpRequestRecord;
using nskyz::testservice::kOpenIdPath;

// Holds each look-up until the test lets it through, counting arrivals; answers from a table.
class GatedLookup {
 public:
  explicit GatedLookup(nskyz::testservice::OpenIdTable table) : m_table(std::move(table)) {}

  HttpAnswer Answer(HttpRequestRecord& request) {
    std::unique_lock<std::mutex> g(m_mu);
    const int me = ++m_arrived;
    m_cv.notify_all();
    m_cv.wait(g, [&] { return m_opened >= me; });
    g.unlock();
    return nskyz::testservice::AnswerOpenIdLookup(request, m_table);
  }
  bool WaitArrivals(int n) {
    std::unique_lock<std::mutex> g(m_mu);
    return m_cv.wait_for(g, kyz_test::kGenerousWait, [&] { return m_arrived >= n; });
  }
  int Arrived() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_arrived;
  }
  void Open(int n = 1) {
    std::lock_guard<std::mutex> g(m_mu);
    m_opened += n;
    m_cv.notify_all();
  }
  void OpenAll() { Open(1 << 20); }

 private:
  const nskyz::testservice::OpenIdTable m_table;
  std::mutex m_mu;  // guards the counts
  std::condition_variable m_cv;
  int m_arrived = 0;
  int m_opened = 0;
};

std::vector<unsigned long long> Range(unsigned long long first, int count) {
  std::vector<unsigned long long> ids;
  for (int i = 0; i < count; ++i) ids.push_back(first + static_cast<unsigned long long>(i));
  return ids;
}

nskyz::testservice::OpenIdTable MemberTable(unsigned long long first, int count) {
  nskyz::testservice::OpenIdTable table;
  for (unsigned long long id : Range(first, count)) table[id] = "member" + std::to_string(id);
  return table;
}

std::string Joined(const std::vector<unsigned long long>& ids) {
  std::string text;
  for (unsigned long long id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

class OpenIdLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loop_.Started());
    aliveBefore_ = RecordingOpenIDCallback::Alive();
    ids_ = std::make_unique<OpenIDManager>();
    ids_->SetModeSource(&mode_);
  }
  void TearDown() override {
    if (gate_) gate_->OpenAll();
    ids_.reset();
    callbacks_.clear();
    kyz_test::SettleMainAndWorker();
    EXPECT_EQ(RecordingOpenIDCallback::Alive(), aliveBefore_) << "every held callback was let go";
  }

  GatedLookup& Gate(nskyz::testservice::OpenIdTable table) {
    gate_ = std::make_shared<GatedLookup>(std::move(table));
    std::shared_ptr<GatedLookup> gate = gate_;
    loop_.Server().SetHandler(kOpenIdPath, [gate](HttpRequestRecord& r) { return gate->Answer(r); });
    return *gate_;
  }
  RecordingOpenIDCallback* NewCallback() {
    callbacks_.emplace_back();
    callbacks_.back().Attach(new RecordingOpenIDCallback());
    return callbacks_.back().get();
  }
  // The tiny ids of the look-ups the server answered, in order.
  std::vector<std::string> SentIds() {
    std::vector<std::string> sent;
    for (const HttpRequestRecord& r : loop_.Server().Requests()) {
      if (r.path != kOpenIdPath) continue;
      EXPECT_EQ(r.error, "") << "the service refused a look-up";
      sent.push_back(r.fields.count("openid.tinyids") ? r.fields.at("openid.tinyids") : "?");
    }
    return sent;
  }
  static bool WaitCalls(RecordingOpenIDCallback* cb, size_t n) {
    return kyz_test::PollFor([&] { return cb->Count() >= n; });
  }

  kyz_test::IdsLoopback loop_;
  kyz_test::SwitchedModeSource mode_{true};
  std::unique_ptr<OpenIDManager> ids_;
  std::shared_ptr<GatedLookup> gate_;
  std::vector<AVScopePtr<RecordingOpenIDCallback>> callbacks_;
  int aliveBefore_ = 0;
};

TEST_F(OpenIdLookup, FortyFiveIdsGoOutAsTwentyTwentyFiveOneAtATimeWithOneCallback) {
  GatedLookup& gate = Gate(MemberTable(1001, 45));
  ids_->UpdateRoomKey("cm9vbS1rZXk=");
  RecordingOpenIDCallback* cb = NewCallback();
  int tag = 0;
  unsigned int seq = 99;
  EXPECT_EQ(ids_->RequestOpenID(Range(1001, 45), cb, &tag, seq), 1);
  EXPECT_EQ(seq, 2u) << "the number of the last batch";

  ASSERT_TRUE(gate.WaitArrivals(1));
  EXPECT_EQ(ids_->QueuedBatchCount(), 3u);
  gate.Open();
  ASSERT_TRUE(gate.WaitArrivals(2));
  EXPECT_EQ(ids_->QueuedBatchCount(), 2u) << "the second request went out after the first reply";
  gate.Open();
  ASSERT_TRUE(gate.WaitArrivals(3));
  EXPECT_EQ(ids_->QueuedBatchCount(), 1u);
  EXPECT_EQ(cb->Count(), 0u) << "no callback before the last reply";
  gate.Open();
  ASSERT_TRUE(WaitCalls(cb, 1));

  const RecordingOpenIDCallback::Call call = cb->At(0);
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.seq, 2u);
  EXPECT_EQ(call.userData, &tag);
  EXPECT_TRUE(call.onWorker);
  ASSERT_EQ(call.infos.size(), 45u);
  for (size_t i = 0; i < call.infos.size(); ++i) {
    EXPECT_EQ(call.infos[i].tinyId, 1001 + i);
    EXPECT_EQ(call.infos[i].openId, "member" + std::to_string(1001 + i));
  }
  EXPECT_EQ(ids_->GetOpenID(1045ull), "member1045");
  EXPECT_EQ(ids_->GetTinyID("member1001"), 1001u) << "learnt pairs are kept both ways";
  EXPECT_EQ(SentIds(), (std::vector<std::string>{Joined(Range(1001, 20)), Joined(Range(1021, 20)),
                                                 Joined(Range(1041, 5))}));

  // The six keys of each body, as the service read them.
  for (const HttpRequestRecord& r : loop_.Server().Requests()) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.fields.at("openid.sdk_version"), nskyz::av::VersionHelp::GetVersionText()->c_str());
    EXPECT_EQ(r.fields.at("openid.sdk_appid"), "1400");
    EXPECT_EQ(r.fields.at("openid.system_type"), "Mac");
    EXPECT_EQ(r.fields.at("openid.system_version"), ClientInfo::GetInstance()->getOSVersion());
    EXPECT_EQ(r.fields.at("openid.skey"), "cm9vbS1rZXk=");
  }
  // The room key and the open ids (personal data) stay out of the log; replies show length and result.
  kyz_test::SettleMainAndWorker();
  EXPECT_EQ(loop_.CountInLog("cm9vbS1rZXk="), 0);
  EXPECT_EQ(loop_.CountInLog("member10"), 0);
  EXPECT_EQ(loop_.CountInLog("ret json length="), 3);
}

TEST_F(OpenIdLookup, ACallWhileABatchIsOnTheWireWaitsItsTurnAndAnEmptyOneDoesNothing) {
  GatedLookup& gate = Gate(MemberTable(1, 10));
  RecordingOpenIDCallback* first = NewCallback();
  RecordingOpenIDCallback* second = NewCallback();
  unsigned int seq = 99;
  EXPECT_EQ(ids_->RequestOpenID({}, first, nullptr, seq), 0);
  EXPECT_EQ(seq, 99u);
  EXPECT_EQ(ids_->RequestOpenID({1}, first, nullptr, seq), 1);
  EXPECT_EQ(seq, 0u);
  ASSERT_TRUE(gate.WaitArrivals(1));
  EXPECT_EQ(ids_->RequestOpenID({2, 3}, second, nullptr, seq), 1);
  EXPECT_EQ(seq, 1u);
  EXPECT_EQ(gate.Arrived(), 1);
  gate.OpenAll();
  ASSERT_TRUE(WaitCalls(second, 1));
  ASSERT_EQ(first->Count(), 1u);
  EXPECT_EQ(first->At(0).seq, 0u);
  ASSERT_EQ(first->At(0).infos.size(), 1u);
  EXPECT_EQ(second->At(0).seq, 1u);
  EXPECT_EQ(second->At(0).infos.size(), 2u);
  EXPECT_EQ(SentIds(), (std::vector<std::string>{"1", "2,3"}));
}

TEST_F(OpenIdLookup, RepliesTable) {
  struct Row {
    const char* what;
    std::string body;
    int result;
    std::vector<OpenIDInfo> infos;
  };
  const std::vector<Row> rows = {
      {"success", R"({"code":0,"data":{"info":[{"tinyid":7,"openid":"seven"}]}})", 0, {{7, "seven"}}},
      {"empty list", R"({"code":0,"data":{"info":[]}})", 0, {}},
      {"service code", R"({"code":5,"data":{"info":[{"tinyid":7,"openid":"seven"}]}})", 5, {}},
      {"info not an array", R"({"code":0,"data":{"info":{"tinyid":7}}})", 1004, {}},
      {"no data", R"({"code":0})", 1004, {}},
      {"code missing", R"({"data":{"info":[]}})", 1004, {}},
      {"code as text", R"({"code":"0","data":{"info":[]}})", 1004, {}},
      {"not JSON", "<html>", 1004, {}},
      {"empty body (the client counts it a failure)", "", 10001, {}},
      {"array at the root", "[1,2]", 1004, {}},
      {"entries of every shape",
       R"({"code":0,"data":{"info":[{"tinyid":0,"openid":"zero"},{"tinyid":5,"openid":""},)"
       R"({"tinyid":"6","openid":"six"},7,{"tinyid":-8,"openid":"minus"},{"tinyid":8,"openid":"eight"},)"
       R"({"tinyid":18446744073709551615,"openid":"max"}]}})",
       0,
       {{8, "eight"}, {18446744073709551615ull, "max"}}},
  };
  for (const Row& row : rows) {
    loop_.Server().QueueAnswer(kOpenIdPath, HttpAnswer::Respond(200, row.body));
    RecordingOpenIDCallback* cb = NewCallback();
    unsigned int seq = 0;
    ids_->RequestOpenID({7}, cb, nullptr, seq);
    ASSERT_TRUE(WaitCalls(cb, 1)) << row.what;
    const RecordingOpenIDCallback::Call call = cb->At(0);
    EXPECT_EQ(call.result, row.result) << row.what;
    ASSERT_EQ(call.infos.size(), row.infos.size()) << row.what;
    for (size_t i = 0; i < row.infos.size(); ++i) {
      EXPECT_EQ(call.infos[i].tinyId, row.infos[i].tinyId) << row.what;
      EXPECT_EQ(call.infos[i].openId, row.infos[i].openId) << row.what;
    }
  }
  EXPECT_EQ(loop_.CountInLog("request openid error, tinyID="), 2) << "tiny id 0 and the empty open id";
  EXPECT_EQ(loop_.CountInLog("zero"), 0) << "the refused open id is not written either";
  EXPECT_EQ(ids_->GetOpenID(8ull), "eight");
  EXPECT_EQ(ids_->GetOpenID(0ull), "");
}

TEST_F(OpenIdLookup, AServiceCodeOnTheLastBatchKeepsThePairsOfTheEarlierOnes) {
  loop_.Server().QueueAnswer(kOpenIdPath, HttpAnswer::Respond(200, nskyz::testservice::OpenIdAnswerBody(
                                                                       0, {{1, "one"}, {2, "two"}})));
  loop_.Server().QueueAnswer(kOpenIdPath,
                             HttpAnswer::Respond(200, nskyz::testservice::OpenIdAnswerBody(5, {})));
  RecordingOpenIDCallback* cb = NewCallback();
  unsigned int seq = 0;
  ids_->RequestOpenID(Range(1, 21), cb, nullptr, seq);
  ASSERT_TRUE(WaitCalls(cb, 1));
  EXPECT_EQ(cb->At(0).result, 5);
  EXPECT_EQ(cb->At(0).seq, 1u);
  ASSERT_EQ(cb->At(0).infos.size(), 2u);
  EXPECT_EQ(cb->At(0).infos[1].openId, "two");
}

TEST_F(OpenIdLookup, AnHttpFailureEndsTheCallWith10001AndThePairsSoFar) {
  struct Row {
    const char* what;
    std::vector<HttpAnswer> answers;  // one per batch sent
    int ids;
    size_t pairs;
    int requests;  // reaching the server for the call
  };
  const std::vector<Row> rows = {
      {"status 500", {HttpAnswer::Respond(500, "busy")}, 1, 0, 1},
      {"connection closed", {HttpAnswer::Close()}, 1, 0, 1},
      {"status 404 on the second batch",
       {HttpAnswer::Respond(200, nskyz::testservice::OpenIdAnswerBody(0, {{1, "one"}})),
        HttpAnswer::Respond(404)},
       25,
       1,
       2},
      {"status 503 on the first of two batches", {HttpAnswer::Respond(503)}, 25, 0, 1},
  };
  for (const Row& row : rows) {
    loop_.Server().ClearRequests();
    for (const HttpAnswer& a : row.answers) loop_.Server().QueueAnswer(kOpenIdPath, a);
    nskyz::testservice::ServeOpenIdLookup(loop_.Server(), MemberTable(500, 1));
    RecordingOpenIDCallback* cb = NewCallback();
    unsigned int seq = 0;
    ids_->RequestOpenID(Range(1, row.ids), cb, nullptr, seq);
    ASSERT_TRUE(WaitCalls(cb, 1)) << row.what;
    EXPECT_EQ(cb->At(0).result, AV_ERR_SERVER_FAIL) << row.what;
    EXPECT_EQ(cb->At(0).seq, seq) << row.what;
    EXPECT_EQ(cb->At(0).infos.size(), row.pairs) << row.what;
    EXPECT_EQ(ids_->QueuedBatchCount(), 0u) << row.what << ": the failed call's batches are dropped";

    // The queue goes on: the next call is the next request the server sees.
    RecordingOpenIDCallback* next = NewCallback();
    ids_->RequestOpenID({500}, next, nullptr, seq);
    ASSERT_TRUE(WaitCalls(next, 1)) << row.what;
    EXPECT_EQ(next->At(0).result, 0) << row.what;
    EXPECT_EQ(loop_.Server().RequestCount(), static_cast<size_t>(row.requests + 1)) << row.what;
  }
  kyz_test::SettleMainAndWorker();
  EXPECT_EQ(loop_.CountInLog("get log info failed. dwErrorCode 2 , dwStatusCode 500."), 1);
}

TEST_F(OpenIdLookup, ClearWhileARequestIsOnTheWireDropsItsReplyAndRestartsTheNumbering) {
  GatedLookup& gate = Gate(MemberTable(1, 3000));
  RecordingOpenIDCallback* cleared = NewCallback();
  RecordingOpenIDCallback* after = NewCallback();
  unsigned int seq = 0;
  ids_->RequestOpenID({1, 2}, cleared, nullptr, seq);
  ASSERT_TRUE(gate.WaitArrivals(1));
  ids_->Clear();
  EXPECT_EQ(ids_->QueuedBatchCount(), 0u);
  ids_->RequestOpenID({2001}, after, nullptr, seq);
  EXPECT_EQ(seq, 0u) << "numbering restarted";
  gate.OpenAll();
  ASSERT_TRUE(WaitCalls(after, 1));
  EXPECT_EQ(cleared->Count(), 0u) << "the cleared call hears nothing";
  EXPECT_EQ(after->At(0).result, 0);
  ASSERT_EQ(after->At(0).infos.size(), 1u) << "the new batch got its own reply, not the cleared one's";
  EXPECT_EQ(after->At(0).infos[0].openId, "member2001");
  EXPECT_EQ(ids_->GetOpenID(1ull), "") << "the cleared reply stored nothing";
  EXPECT_EQ(SentIds(), (std::vector<std::string>{"1,2", "2001"}));
  EXPECT_EQ(loop_.CountInLog("can not find request. m_seqRequest="), 1);
}

TEST_F(OpenIdLookup, ACancelledBatchIsSkipped) {
  GatedLookup& gate = Gate(MemberTable(1, 3));
  RecordingOpenIDCallback* a = NewCallback();
  RecordingOpenIDCallback* b = NewCallback();
  RecordingOpenIDCallback* c = NewCallback();
  unsigned int seqA = 0, seqB = 0, seqC = 0;
  ids_->RequestOpenID({1}, a, nullptr, seqA);
  ASSERT_TRUE(gate.WaitArrivals(1));
  ids_->RequestOpenID({2}, b, nullptr, seqB);
  ids_->RequestOpenID({3}, c, nullptr, seqC);
  ids_->CancelRequest(seqB);
  ids_->CancelRequest(77);  // not queued: nothing happens
  gate.OpenAll();
  ASSERT_TRUE(WaitCalls(c, 1));
  EXPECT_EQ(a->Count(), 1u);
  EXPECT_EQ(b->Count(), 0u);
  EXPECT_EQ(c->At(0).seq, seqC);
  EXPECT_EQ(SentIds(), (std::vector<std::string>{"1", "3"}));
}

TEST_F(OpenIdLookup, TheCallbackIsHeldUntilItsCallIsAnswered) {
  GatedLookup& gate = Gate(MemberTable(1, 1));
  const int callsBefore = RecordingOpenIDCallback::AllCalls();
  unsigned int seq = 0;
  {
    AVScopePtr<RecordingOpenIDCallback> cb;
    cb.Attach(new RecordingOpenIDCallback());
    ids_->RequestOpenID({1}, cb.get(), nullptr, seq);
  }  // the caller lets go while the batch waits
  ASSERT_TRUE(gate.WaitArrivals(1));
  EXPECT_EQ(RecordingOpenIDCallback::Alive(), aliveBefore_ + 1);
  gate.Open();
  ASSERT_TRUE(kyz_test::PollFor([&] { return RecordingOpenIDCallback::AllCalls() == callsBefore + 1; }));
  ASSERT_TRUE(kyz_test::PollFor([&] { return RecordingOpenIDCallback::Alive() == aliveBefore_; }));
}

TEST_F(OpenIdLookup, AManagerGoneWhileARequestIsOutCallsNobody) {
  loop_.Server().SetAnswer(kOpenIdPath, HttpAnswer::Silence());
  RecordingOpenIDCallback* cb = NewCallback();
  unsigned int seq = 0;
  ids_->RequestOpenID({1, 2, 3}, cb, nullptr, seq);
  ASSERT_TRUE(loop_.Server().WaitForRequests(0, 1));
  ids_.reset();
  loop_.Server().Stop();  // the silent request ends as a transport failure nobody hears
  kyz_test::SettleMainAndWorker();
  EXPECT_EQ(cb->Count(), 0u);
}

}  // namespace
