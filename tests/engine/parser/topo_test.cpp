/*
 * Checks the graph as a whole and the context its nodes share. CTopo resolves an order of nodes
 * from the links, then takes them through three start steps or three stop steps, undoing completed
 * steps if one fails. CParCtx holds the tables the nodes and the engine meet in: named methods,
 * property handlers, event listeners, the event sink, the clock and a buffer pool. Probes write
 * each call into a shared journal, so the tests can compare the order of calls and not just the
 * results. A last test covers the lookup of error strings in a caller's table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/parser/engine_error_str.h"
#include "engine/parser/par_ctx.h"
#include "engine/parser/topo.h"
#include "engine/support/toy_nodes.h"
#include "foundation/result/av_result_codes.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using kyz_test::ToyProbe;
using PX::CParCtx;
using PX::CTopo;
using PX::CTopoNode;
using Journal = std::vector<std::string>;

// capture -> A -> B -> render, every node writing into one journal.
class ChainFixture : public ::testing::Test {
 protected:
  // The flags mark the two ends of the chain: the source is where the stop order begins and the
  // render is where the start order begins.
  void SetUp() override {
    m_capture.SetFlags(PX::PARSER_FLAG_SOURCE);
    m_render.SetFlags(PX::PARSER_FLAG_RENDER);
    m_topo.Init();
    CTopoNode* c = m_topo.AddParser(&m_capture);
    CTopoNode* a = m_topo.AddParser(&m_a);
    CTopoNode* b = m_topo.AddParser(&m_b);
    CTopoNode* r = m_topo.AddParser(&m_render);
    ASSERT_EQ(m_topo.Link(c, a, nullptr, 0), 0);
    ASSERT_EQ(m_topo.Link(a, b, nullptr, 0), 0);
    ASSERT_EQ(m_topo.Link(b, r, nullptr, 0), 0);
  }

  // The journal lines of one step, in order.
  Journal Steps(const std::string& step) const {
    Journal out;
    for (const std::string& line : m_journal) {
      // The match is anchored at the start of the line and includes the colon, so asking for Start
      // finds "Start:A" but not "BeforeStart:A" or "AfterStart:A".
      if (line.compare(0, step.size() + 1, step + ":") == 0) out.push_back(line);
    }
    return out;
  }

  // Declaration order matters here: the probes take the journal's address, so it comes first, and
  // m_topo comes last so that it is destroyed before the probes its nodes refer to.
  Journal m_journal;
  ToyProbe m_capture{"capture", 0, 1, &m_journal};
  ToyProbe m_a{"A", 1, 1, &m_journal};
  ToyProbe m_b{"B", 1, 1, &m_journal};
  ToyProbe m_render{"render", 1, 0, &m_journal};
  CTopo m_topo;
};

TEST_F(ChainFixture, StartRunsRendersFirstAndStopRunsSourcesFirst) {
  ASSERT_EQ(m_topo.Start(), 0);
  EXPECT_TRUE(m_topo.IsStarted());
  // A consumer must be ready before its producer starts to deliver, so start goes from the render
  // back to the capture, and stop goes the other way.
  const Journal downstreamFirst = {"render", "B", "A", "capture"};
  for (const char* step : {"BeforeStart", "Start", "AfterStart"}) {
    Journal want;
    for (const std::string& n : downstreamFirst) want.push_back(std::string(step) + ":" + n);
    EXPECT_EQ(Steps(step), want) << step;
  }
  for (CTopoNode* v : m_topo.GetNodes()) EXPECT_TRUE(v->IsStreaming());
  m_journal.clear();
  ASSERT_EQ(m_topo.Stop(), 0);
  // The whole journal is compared here, which also proves that a stop step finishes on all four
  // nodes before the next step begins.
  EXPECT_EQ(m_journal, (Journal{"BeforeStop:capture", "BeforeStop:A", "BeforeStop:B", "BeforeStop:render",
                                "Stop:capture", "Stop:A", "Stop:B", "Stop:render", "AfterStop:capture",
                                "AfterStop:A", "AfterStop:B", "AfterStop:render"}));
  EXPECT_FALSE(m_topo.IsStarted());
  for (CTopoNode* v : m_topo.GetNodes()) EXPECT_FALSE(v->IsStreaming());
}

TEST_F(ChainFixture, AFailedStepIsUndoneAndTheGraphStaysStopped) {
  // An undo takes back completed steps only. If B fails in Start, just render has started, so it
  // alone gets Stop; BeforeStart had succeeded on all four, so all four get AfterStop. The failing
  // node gets no undo for the step it failed in, and the undo runs in start order, render first.
  struct Case {
    const char* step;
    Journal undo;  // what follows the failing call
  } cases[] = {
      // B is second in start order: render's step succeeded before it.
      {"BeforeStart", {"AfterStop:render"}},
      {"Start", {"Stop:render", "AfterStop:render", "AfterStop:B", "AfterStop:A", "AfterStop:capture"}},
      {"AfterStart",
       {"BeforeStop:render", "Stop:render", "Stop:B", "Stop:A", "Stop:capture", "AfterStop:render",
        "AfterStop:B", "AfterStop:A", "AfterStop:capture"}},
  };
  // The same graph goes through all the cases, so each one also depends on the previous failure
  // having been undone completely.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    m_journal.clear();
    m_b.FailAt(c.step, 0x1234);
    EXPECT_EQ(m_topo.Start(), 0x1234);
    EXPECT_FALSE(m_topo.IsStarted());
    Journal after;
    bool failed = false;
    for (const std::string& line : m_journal) {
      if (failed) after.push_back(line);
      // The flag is set after the push above it, which keeps the failing call itself out of the
      // list.
      if (line == std::string(c.step) + ":B") failed = true;
    }
    EXPECT_EQ(after, c.undo);
    for (CTopoNode* v : m_topo.GetNodes()) EXPECT_FALSE(v->IsStreaming());
  }
  m_b.FailAt("", 0);
  EXPECT_EQ(m_topo.Start(), 0) << "the graph starts once the node works";
}

TEST_F(ChainFixture, StopOnAStoppedGraphDoesNothingAndAComplaintIsReportedAfterEveryNode) {
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(m_topo.Stop(), 0);
  // The first log line is written even when there is nothing to stop; the second appears only when
  // the graph was running, which makes it a sign that the stop path was walked.
  EXPECT_TRUE(log.Contains("Begin CTopo::Stop"));
  EXPECT_FALSE(log.Contains("After ResolvePath"));
  EXPECT_TRUE(m_journal.empty());

  ASSERT_EQ(m_topo.Start(), 0);
  m_journal.clear();
  m_a.FailAt("Stop", 5);
  // The node's own code 5 is replaced by the general stop error. The complaint does not cut the
  // stop short: three steps over four nodes give 12 journal lines.
  EXPECT_EQ(m_topo.Stop(), PX::kFWErrStopEngine);
  EXPECT_EQ(m_journal.size(), 12u) << "every step still visited every node";
  EXPECT_FALSE(m_topo.IsStarted());
  EXPECT_TRUE(log.Contains("After ResolvePath"));
}

TEST(TopoTest, TheClockIsTheFirstRenderThatIsAClock) {
  CTopo topo;
  topo.Init();
  kyz_test::ToySink first("first", PX::STREAM_MODE_PUSH);
  kyz_test::ToySink second("second", PX::STREAM_MODE_PUSH);
  topo.AddParser(&first);
  topo.AddParser(&second);
  // Being a render is not enough: neither sink offers a clock yet, so the result is null.
  EXPECT_EQ(topo.DetermineClock(), nullptr);
  second.SetClock(true);
  EXPECT_EQ(topo.DetermineClock(), &second);
  ASSERT_EQ(topo.Start(), 0);
  // Start stores the chosen clock in the context. DetermineClock below works the choice out
  // afresh, so it sees that first has become a clock as well.
  EXPECT_EQ(topo.GetCtx()->GetClock(), &second);
  first.SetClock(true);
  EXPECT_EQ(topo.DetermineClock(), &first) << "the first in the order renders were added";
  topo.Stop();
  EXPECT_EQ(topo.AddParser(nullptr), nullptr);
}

TEST(TopoTest, PathsVisitEachVertexOnceAlsoThroughADiamondOrACycle) {
  CTopo topo;
  topo.Init();
  ToyProbe src("src", 0, 2);
  src.SetFlags(PX::PARSER_FLAG_SOURCE);
  ToyProbe left("left", 1, 1);
  ToyProbe right("right", 1, 1);
  ToyProbe join("join", 2, 1);
  ToyProbe back("back", 1, 1);
  CTopoNode* s = topo.AddParser(&src);
  CTopoNode* l = topo.AddParser(&left);
  CTopoNode* r = topo.AddParser(&right);
  CTopoNode* j = topo.AddParser(&join);
  CTopoNode* b = topo.AddParser(&back);
  ASSERT_EQ(topo.Link(s, 0, l, 0, nullptr, 0), 0);
  ASSERT_EQ(topo.Link(s, 1, r, 0, nullptr, 0), 0);
  ASSERT_EQ(topo.Link(l, 0, j, 0, nullptr, 0), 0);
  ASSERT_EQ(topo.Link(r, 0, j, 1, nullptr, 0), 0);
  ASSERT_EQ(topo.Link(j, 0, b, 0, nullptr, 0), 0);
  std::vector<CTopoNode*> path;
  topo.ResolvePath(path, s, true);
  // A vertex is listed after everything below it. From src the walk goes through left, join and
  // back, listing back, join, left; right then finds join already visited and adds only itself,
  // and src comes last.
  EXPECT_EQ(path, (std::vector<CTopoNode*>{b, j, l, r, s}));
  path.clear();
  topo.ResolvePath(path, s, false);
  // With false the result is the exact reverse, so a vertex precedes everything below it.
  EXPECT_EQ(path, (std::vector<CTopoNode*>{s, r, l, j, b}));
  // A link back to the top makes a cycle; the walk still ends.
  ToyProbe loop("loop", 1, 1);
  CTopoNode* top = topo.AddParser(&loop);
  ASSERT_EQ(topo.Link(top, 0, l, 0, nullptr, 0), 0);
  ASSERT_EQ(topo.Link(b, 0, top, 0, nullptr, 0), 0);
  path.clear();
  topo.ResolvePath(path, l, true);
  // The cycle left, join, back, loop has four members. The walk follows outputs only, so src and
  // right, which lie above, are not reached, and left is not entered a second time.
  EXPECT_EQ(path.size(), 4u);
  EXPECT_TRUE(CTopo::IsNodeInPath(path, top));
}

TEST(ParCtxTest, MethodsAreFoundByACopyOfTheirNameAndDuplicatesRefused) {
  kyz_test::EngineLogCapture log;
  CParCtx ctx;
  int calls = 0;
  // The result tells the calls apart: the length when an argument is given, -7 when it is null.
  // The counter behind the object pointer proves that the registered object was passed along.
  auto one = [](void* object, void* arg, int len) -> int {
    ++*static_cast<int*>(object);
    return arg ? len : -7;
  };
  auto two = [](void*, void*, int) -> int { return 2; };
  char name[16];
  strcpy(name, "PauseEngine");
  ASSERT_EQ(ctx.add_methods(&calls, name, one), 0);
  // If the table had kept the pointer, the entry would now be called "overwritten" and the
  // duplicate below would be accepted.
  strcpy(name, "overwritten");  // the table kept its own copy
  EXPECT_EQ(ctx.add_methods(nullptr, "PauseEngine", two), -1);
  // The (nil) in the message is the null object pointer of the refused call, not that of the
  // method already in the table.
  EXPECT_TRUE(log.Contains("[ERROR] add_methods :(nil) name:PauseEngine has exist!!!"));
  int arg = 0;
  EXPECT_EQ(ctx.call_method_name("PauseEngine", &arg, 4), 4);
  EXPECT_EQ(ctx.call_method_name("PauseEngine", nullptr, 4), -7) << "the first method stayed";
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ctx.add_methods(nullptr, "SetScene", two), 0);
  uint32_t id = 99;
  EXPECT_EQ(ctx._unsafe_get_methods_id("SetScene", id), 0);
  // Ids are positions in the order of adding. The refused duplicate used none up, so SetScene gets
  // 1, and with two entries id 2 is the first one out of range.
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(ctx.call_method_id(1, nullptr, 0), 2);
  EXPECT_EQ(ctx.call_method_id(2, nullptr, 0), -1) << "an id equal to the count";
  EXPECT_EQ(ctx.call_method_name("Missing", nullptr, 0), -1);
  EXPECT_TRUE(log.Contains("[ERROR] call_method_name method:Missing not exist"));
  EXPECT_EQ(ctx.add_methods(nullptr, nullptr, two), -1);
  EXPECT_EQ(ctx.add_methods(nullptr, "NoFunction", nullptr), -1);
  ctx.clear_methods();
  EXPECT_EQ(ctx.call_method_id(0, nullptr, 0), -1);
}

TEST(ParCtxTest, AMethodMayCallAnotherWhileTheTableIsLocked) {
  CParCtx ctx;
  auto inner = [](void*, void*, int len) -> int { return len * 10; };
  // The outer method gets the context as its object and calls back into it on the same thread. A
  // lock held across the call must therefore let its holder enter again, or this test would hang.
  // The numbers run 4, then 4 + 1 = 5, then 5 * 10 = 50.
  auto outer = [](void* object, void*, int len) -> int {
    return static_cast<CParCtx*>(object)->call_method_name("inner", nullptr, len + 1);
  };
  ASSERT_EQ(ctx.add_methods(nullptr, "inner", inner), 0);
  ASSERT_EQ(ctx.add_methods(&ctx, "outer", outer), 0);
  EXPECT_EQ(ctx.call_method_name("outer", nullptr, 4), 50);
}

TEST(ParCtxTest, PropertiesReachTheNodesOfTheirNameAndId) {
  CTopo topo;
  topo.Init();
  ToyProbe prep1("prep", 0, 0);
  ToyProbe prep2("prep", 0, 0);
  ToyProbe mix("mix", 0, 0);
  topo.AddParser(&prep1);
  topo.AddParser(&prep2);
  topo.AddParser(&mix);
  EXPECT_EQ(prep1.GetParserId(), 0);
  // Ids are counted across the whole context and not per name, so the two nodes called prep differ
  // by id and a request can pick out one of them.
  EXPECT_EQ(prep2.GetParserId(), 1);
  EXPECT_EQ(mix.GetParserId(), 2);

  // The header is followed by enough bytes to reach the least accepted size, because nSize has to
  // describe memory that really exists. The static_assert fails if padding changes the sum.
  struct Request {
    PX::CPropertyParam head;
    uint8_t body[PX::CPropertyParam::kMinSize - sizeof(PX::CPropertyParam)];
  } request{};
  static_assert(sizeof(Request) == PX::CPropertyParam::kMinSize, "a request of the least size");
  request.head.nSize = sizeof request;
  strcpy(request.head.szName, "prep");
  request.head.nId = PX::CPropertyParam::kAllIds;
  CParCtx* ctx = topo.GetCtx();
  EXPECT_EQ(ctx->SetProperty(&request.head), 0);
  // The id in the notice is kAllIds printed as an unsigned 32-bit number, so the node sees the id
  // of the request and not its own.
  EXPECT_EQ(prep1.Notices(), std::vector<std::string>{"property:4294967295"});
  EXPECT_EQ(prep2.Notices(), std::vector<std::string>{"property:4294967295"});
  EXPECT_TRUE(mix.Notices().empty());
  request.head.nId = 1;
  ctx->SetProperty(&request.head);
  // With id 1 the name still fits both nodes, but prep1 stays at one notice.
  EXPECT_EQ(prep1.Notices().size(), 1u);
  EXPECT_EQ(prep2.Notices().back(), "property:1");
  request.head.nSize = 531;
  EXPECT_EQ(ctx->SetProperty(&request.head), PX::kFWErrInvalidArgument);
  EXPECT_EQ(ctx->SetProperty(nullptr), PX::kFWErrNullPointer);
  // Neither refused request reached a node, although the name and id in the first still matched
  // prep2.
  EXPECT_EQ(prep2.Notices().size(), 2u);

  // A node already registered keeps its id; a long name is cut to 259 characters.
  int id = -5;
  // AddParser had already registered mix. Registering it again reports success but leaves the
  // output untouched, so a caller cannot rely on id being written when the result is 0.
  EXPECT_EQ(ctx->RegisterPropertyHandler(&mix, "again", &id), 0);
  EXPECT_EQ(id, -5);
  ToyProbe other("other", 0, 0);
  const std::string longName(300, 'n');
  ctx->RegisterPropertyHandler(&other, longName.c_str(), &id);
  // The repeated registration of mix used up no id, so the next new handler gets 3.
  EXPECT_EQ(id, 3);
  // This fills the name field to its last byte with no terminator, so the comparison must stop at
  // the end of the array. Putting a zero at index 259 leaves 259 characters, which equal the
  // shortened entry.
  memset(request.head.szName, 'n', sizeof request.head.szName);
  request.head.nSize = sizeof request;
  request.head.nId = PX::CPropertyParam::kAllIds;
  ctx->SetProperty(&request.head);
  EXPECT_TRUE(other.Notices().empty()) << "260 n's do not name the 259-character entry";
  request.head.szName[259] = '\0';
  ctx->SetProperty(&request.head);
  EXPECT_EQ(other.Notices().size(), 1u);
  // This handler was registered by hand and not through AddParser, so it is also removed by hand
  // before the probe goes out of scope.
  ctx->UnregisterPropertyHandler(&other);
}

class CountingListener : public PX::CParserEventNotify {
 public:
  explicit CountingListener(Journal* journal, const char* name) : m_journal(journal), m_name(name) {}
  int NotifyParserEvent(uint32_t event, PX::SysGenericType_t a, PX::SysGenericType_t) override {
    // The third argument is left out of the journal, so these tests say nothing about whether it
    // arrives.
    m_journal->push_back(m_name + ":" + std::to_string(event) + ":" + std::to_string(a));
    return 0;
  }

 private:
  Journal* m_journal;
  std::string m_name;
};

class RecordingSink : public PX::CEngineEventSink {
 public:
  int HandleEngineEvent(uint32_t event, uint32_t p1, uint32_t p2) override {
    m_last = {event, p1, p2};
    // An unusual value, so the test can tell that NotifyEvent passes the sink's answer back and
    // does not make up its own.
    return 17;
  }
  std::vector<uint32_t> m_last;
};

TEST(ParCtxTest, EventsReachTheirListenersInOrderAndTheSink) {
  CParCtx ctx;
  Journal journal;
  CountingListener first(&journal, "first");
  CountingListener second(&journal, "second");
  ctx.InstallParserEventListener(3001, &first);
  ctx.InstallParserEventListener(3001, &second);
  ctx.InstallParserEventListener(3002, &first);
  // A null listener is ignored; otherwise the next event 3001 would call through a null pointer.
  ctx.InstallParserEventListener(3001, nullptr);
  ctx.NotifyParserEvent(3001, 5, 0);
  ctx.NotifyParserEvent(3002, 6, 0);
  ctx.NotifyParserEvent(3003, 7, 0);
  EXPECT_EQ(journal, (Journal{"first:3001:5", "second:3001:5", "first:3002:6"}));
  // One removal takes the listener off both events it was installed for, so afterwards 3002 has
  // nobody left.
  ctx.RemoveParserEventListener(&first);
  journal.clear();
  ctx.NotifyParserEvent(3001, 8, 0);
  ctx.NotifyParserEvent(3002, 9, 0);
  EXPECT_EQ(journal, Journal{"second:3001:8"});
  // Since Start empties the list, listeners that are to hear a running graph have to be installed
  // after it.
  ctx.Start();
  journal.clear();
  ctx.NotifyParserEvent(3001, 1, 0);
  EXPECT_TRUE(journal.empty()) << "starting empties the list";

  EXPECT_EQ(ctx.NotifyEvent(1000, 1, 2), -1) << "no sink";
  RecordingSink sink;
  ctx.SetNotify(&sink);
  EXPECT_EQ(ctx.NotifyEvent(1000, 1, 2), 17);
  EXPECT_EQ(sink.m_last, (std::vector<uint32_t>{1000, 1, 2}));
}

TEST(ParCtxTest, TheGraphClockFollowsTheMonotonicClockOnly) {
  kyz_test::FakeEngineClock clock(1700000000000000LL, 5000000);
  CParCtx ctx;
  int64_t t = 0;
  ASSERT_EQ(ctx.GetClockTime(&t, nullptr), 0);
  // The clock starts at 5000000 microseconds, which is 5000 ms. The result counts units of 100 ns
  // but moves in whole milliseconds, hence the factor 10000.
  EXPECT_EQ(t, 5000LL * 10000);
  clock.StepWallUs(3600LL * 1000000);
  ctx.GetClockTime(&t, nullptr);
  EXPECT_EQ(t, 5000LL * 10000) << "a wall-clock step changes nothing";
  // 5001499 microseconds are 5001.499 ms and round down to 5001; one microsecond more makes 5001.5
  // and rounds up to 5002.
  clock.AdvanceUs(1499);
  ctx.GetClockTime(&t, nullptr);
  EXPECT_EQ(t, 5001LL * 10000);
  clock.AdvanceUs(1);
  ctx.GetClockTime(&t, nullptr);
  EXPECT_EQ(t, 5002LL * 10000) << "rounded half up";
  EXPECT_EQ(ctx.GetClockTime(nullptr, nullptr), PX::kFWErrNullPointer);
}

TEST(ParCtxTest, TheContextPoolMakesBuffersWithoutBlocks) {
  CParCtx ctx;
  PX::CDatBuf* buf = nullptr;
  // The pool does not exist until InitCtx has run, so allocating before that fails with -1.
  EXPECT_EQ(ctx.AllocBuf(&buf), -1);
  ASSERT_EQ(ctx.InitCtx(), 0);
  ASSERT_EQ(ctx.AllocBuf(&buf), 0);
  // These buffers carry no memory of their own, so a maximum length of 0 is right; data comes from
  // a block attached later.
  EXPECT_EQ(buf->GetMaxLen(), 0);
  buf->Release();
  PX::CDatBufAlloc* pool = nullptr;
  ctx.GetBufAlloc(&pool);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->GetRef()->GetFreeCount(), 2);
  pool->Release();
  ctx.SetDebugOutputPath("/tmp/dump");
  EXPECT_EQ(ctx.GetDebugOutputPath(), "/tmp/dump");
}

TEST(EngineErrorStringTest, FindsTheFirstRowOfTheCode) {
  const PX::EngineErrorStr_t table[] = {{1, "one"}, {2, "two"}, {1, "again"}};
  EXPECT_STREQ(PX::EngineErrorString(1, table, 3), "one");
  EXPECT_STREQ(PX::EngineErrorString(2, table, 3), "two");
  // The third argument limits the search: with a count of 1 the second row is not looked at,
  // although the array holds it.
  EXPECT_EQ(PX::EngineErrorString(2, table, 1), nullptr);
  EXPECT_EQ(PX::EngineErrorString(1, table, 0), nullptr);
  EXPECT_EQ(PX::EngineErrorString(1, nullptr, 3), nullptr);
}

}  // namespace
