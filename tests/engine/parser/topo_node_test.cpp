/*
 * Drives CTopoNode pin by pin, with toy parsers standing in for real ones, to fix the rules for
 * linking, pushing, pulling, notifying and pool sharing between neighbours. A parser is added to a
 * CTopo, which hands back the node wrapping it; a link then settles a stream mode, a type and
 * shared pools on both of its ends. Most tests call the node methods directly, without a running
 * source thread, so the return codes and the counts kept by the probes show exactly how far a
 * buffer or a notice travelled. Parsers are owned by the test or fixture, and the topology works
 * on their addresses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parser/par_ctx.h"
#include "engine/parser/topo.h"
#include "engine/support/toy_nodes.h"
#include "foundation/result/av_result_codes.h"
#include "support/engine_log_capture.h"

namespace {

using kyz_test::ToyGain;
using kyz_test::ToyProbe;
using PX::CTopo;
using PX::CTopoNode;

constexpr int kBadPin = PX::kFWErrInvalidArgument;

TEST(TopoNodeTest, LinkingPastThe21stPinIsRefusedAndChangesNothing) {
  CTopo topo;
  topo.Init();
  // Both probes ask for 25 pins, but the node exposes 21, so the valid indices are 0 to 20 and
  // index 21 is the first one refused.
  ToyProbe wide("wide", 25, 25);
  ToyProbe peer("peer", 25, 25);
  CTopoNode* a = topo.AddParser(&wide);
  CTopoNode* b = topo.AddParser(&peer);
  EXPECT_EQ(a->GetDownStreamCnt(), 21) << "pin counts are capped at 21";
  EXPECT_EQ(a->LinkTo(21, b, 0, nullptr, 0), kBadPin);
  EXPECT_EQ(a->LinkTo(0, b, 21, nullptr, 0), kBadPin);
  EXPECT_EQ(a->LinkTo(-1, b, 0, nullptr, 0), kBadPin);
  EXPECT_EQ(a->LinkTo(0, nullptr, 0, nullptr, 0), kBadPin);
  // Both ends are looked at before the first good link, because a refusal that had already written
  // one side would leave a peer pointer here.
  for (int pin = 0; pin < 21; ++pin) {
    EXPECT_EQ(a->GetOutputLink(pin)->pPeer, nullptr);
    EXPECT_EQ(b->GetInputLink(pin)->pPeer, nullptr);
  }
  EXPECT_EQ(a->LinkTo(20, b, 20, nullptr, 0), 0) << "the 21st pin itself links";
  EXPECT_EQ(a->GetOutputLink(20)->pPeer, b);
  EXPECT_EQ(b->GetInputLink(20)->nPeerPin, 20);
  // The peer's pin is checked against the same limit as the node's own pin.
  CTopoNode orphan;
  // This node never went through AddParser, so it has no parser behind it; the answer is -1 and
  // not the bad-pin code, although pin 0 would be in range.
  EXPECT_EQ(orphan.LinkTo(0, b, 0, nullptr, 0), -1) << "no node";
}

TEST(TopoNodeTest, APullOnlyOutputCannotFeedAPushOnlyInput) {
  kyz_test::EngineLogCapture log;
  CTopo topo;
  topo.Init();
  ToyProbe puller("puller", 0, 1);
  puller.SetOutputModes({PX::STREAM_MODE_PULL});
  ToyProbe pusher("pusher", 1, 0);
  pusher.SetInputModes({PX::STREAM_MODE_PUSH});
  CTopoNode* a = topo.AddParser(&puller);
  CTopoNode* b = topo.AddParser(&pusher);
  // Mode negotiation fails after the pins have passed their range checks, so the checks below make
  // sure no mode, peer or pool stays behind on either end.
  EXPECT_NE(a->LinkTo(0, b, 0, nullptr, 0), 0);
  const CTopoNode::Link_t* out = a->GetOutputLink(0);
  const CTopoNode::Link_t* in = b->GetInputLink(0);
  EXPECT_EQ(out->nMode, PX::STREAM_MODE_NONE);
  EXPECT_EQ(in->nMode, PX::STREAM_MODE_NONE);
  EXPECT_EQ(out->pPeer, nullptr);
  EXPECT_EQ(in->pPeer, nullptr);
  EXPECT_FALSE(out->pBufAlloc || out->pBlkAlloc || in->pBufAlloc || in->pBlkAlloc) << "no pools";
  // The log names a node as name[id](pin); ids follow the order of adding, hence puller[0] and
  // pusher[1].
  EXPECT_TRUE(log.Contains("[Error]Link Faild, TopoNode: LINK [puller[0](0) ==> pusher[1](0)]"));

  // The same pair links when the puller also offers push.
  puller.SetOutputModes({PX::STREAM_MODE_PULL, PX::STREAM_MODE_PUSH});
  // With pull and push offered against push, push is the one mode both sides share, and the
  // earlier refusal does not stand in the way of a new attempt.
  EXPECT_EQ(a->LinkTo(0, b, 0, nullptr, 0), 0);
  EXPECT_EQ(a->GetOutputLink(0)->nMode, PX::STREAM_MODE_PUSH);
  EXPECT_TRUE(
      log.Contains("[INFO] TopoNode: LINK [puller[0](0) ==> pusher[1](0), type=[CAT_AUDIO : TYPE_PCM : "
                   "[sr=16000, ch=1, b=16] ]]"));
}

TEST(TopoNodeTest, TwoTransformsSettleOnPushAndThenOfferOnlyPush) {
  CTopo topo;
  topo.Init();
  ToyGain first("first", 1.0f);
  ToyGain second("second", 1.0f);
  CTopoNode* a = topo.AddParser(&first);
  CTopoNode* b = topo.AddParser(&second);
  auto type = kyz_test::PcmType(16000, 1);
  ASSERT_EQ(topo.Link(a, b, type.get(), 0), 0);
  EXPECT_EQ(a->GetOutputLink(0)->nMode, PX::STREAM_MODE_PUSH);
  EXPECT_EQ(b->GetInputLink(0)->nMode, PX::STREAM_MODE_PUSH);
  int mode = 0;
  EXPECT_EQ(first.GetInputStreamMode(0, 0, &mode), 0);
  EXPECT_EQ(mode, PX::STREAM_MODE_PUSH);
  // Index 1 asks for a second mode. The code 3 means the list has ended, so a count of offered
  // modes can be found by asking until 3 comes back.
  EXPECT_EQ(first.GetInputStreamMode(0, 1, &mode), 3) << "the input side now offers only push";
  EXPECT_EQ(second.GetOutputStreamMode(0, 0, &mode), 0);
  EXPECT_EQ(mode, PX::STREAM_MODE_PUSH);
  EXPECT_EQ(second.GetOutputStreamMode(0, 1, &mode), 3);
  // A 20 ms frame at 16000 Hz holds 320 mono samples, and at two bytes each that makes 640 bytes.
  EXPECT_EQ(second.CurrentInType()->GetFrameSize(), 640);
  // The negotiated pools hold frames of the type.
  EXPECT_EQ(a->GetOutputLink(0)->pBlkAlloc->GetBlkSize(), 640);
  // Both ends must hold the very same pool object, not two pools of equal size.
  EXPECT_EQ(a->GetOutputLink(0)->pBlkAlloc.get(), b->GetInputLink(0)->pBlkAlloc.get());

  // Unlinking clears both sides.
  a->UnlinkAllOutputs();
  // The call is made on the upstream node alone, yet the peer's input, its stream type and its
  // restriction to push have to go as well, or a later link would negotiate from stale limits.
  EXPECT_EQ(b->GetInputLink(0)->pPeer, nullptr);
  EXPECT_FALSE(second.CurrentInType()->IsPCM());
  EXPECT_EQ(second.GetOutputStreamMode(0, 1, &mode), 0) << "both modes offered again";
}

// A source vertex driven by hand (as its thread would) into two counting probes.
class PushFixture : public ::testing::Test {
 protected:
  // Linking alone is enough for the pushes in these tests: it creates the pools, so Start is not
  // called here. A failed ASSERT in SetUp also keeps the test body from running on a half-built
  // chain.
  void SetUp() override {
    m_topo.Init();
    m_src.SetFlags(PX::PARSER_FLAG_SOURCE);
    m_a = m_topo.AddParser(&m_src);
    m_b = m_topo.AddParser(&m_mid);
    m_c = m_topo.AddParser(&m_end);
    ASSERT_EQ(m_topo.Link(m_a, m_b, nullptr, 0), 0);
    ASSERT_EQ(m_topo.Link(m_b, m_c, nullptr, 0), 0);
  }

  CTopo m_topo;
  ToyProbe m_src{"src", 0, 1};
  ToyProbe m_mid{"mid", 1, 1};
  ToyProbe m_end{"end", 1, 0};
  CTopoNode* m_a = nullptr;
  CTopoNode* m_b = nullptr;
  CTopoNode* m_c = nullptr;
};

TEST_F(PushFixture, ANodeAnsweringMoreThreeTimesDeliversFourBuffers) {
  // An answer of 2 means a buffer was produced and another is waiting; 0 means this was the last.
  // The answers 2, 2, 2, 0 therefore make four calls and four buffers within one
  // ProcessPushOutputs.
  m_src.SetOutputAnswers({2, 2, 2, 0});
  EXPECT_EQ(m_a->ProcessPushOutputs(), 0);
  EXPECT_EQ(m_mid.Received(), 4);
  EXPECT_EQ(m_end.Received(), 4) << "each buffer was pushed on down the chain";
}

TEST_F(PushFixture, AHoldingNodePushesNothingOn) {
  // A hold answer accepts the buffer but ends the push at this node, so its output is never asked
  // and Produced stays 0, while the source still sees success.
  m_mid.SetInputAnswer(PX::kParInputHold);
  EXPECT_EQ(m_a->ProcessPushOutputs(), 0);
  EXPECT_EQ(m_mid.Received(), 1);
  EXPECT_EQ(m_mid.Produced(), 0);
  EXPECT_EQ(m_end.Received(), 0);
}

TEST_F(PushFixture, NothingProducedOrAnErrorBecomesThePushResult) {
  // The source's own answers, 4 for needing input and -9 for an error, come back unchanged. A
  // refusal further down does not: the -3 from the middle node reaches the caller as -1.
  m_src.SetOutputAnswers({PX::kParOutputNeedInput});
  EXPECT_EQ(m_a->ProcessPushOutputs(), 4);
  EXPECT_EQ(m_mid.Received(), 0);
  m_src.SetOutputAnswers({-9});
  EXPECT_EQ(m_a->ProcessPushOutputs(), -9);
  m_src.SetOutputAnswers({0});
  m_mid.SetInputAnswer(-3);
  EXPECT_EQ(m_a->ProcessPushOutputs(), -1) << "a refused buffer answers -1 up the chain";
}

TEST_F(PushFixture, UnlinkedPinsGetStubPoolsAndAPushToThemIsConsumed) {
  kyz_test::EngineLogCapture log;
  ToyProbe fork("fork", 1, 2);
  fork.SetBufReq(1, 333);
  // The fixture's parsers are added again in a new arrangement without m_mid. m_a and m_c get the
  // new nodes, while m_b still has its value from SetUp and must not be used in this test.
  m_topo.Init();
  m_a = m_topo.AddParser(&m_src);
  CTopoNode* f = m_topo.AddParser(&fork);
  m_c = m_topo.AddParser(&m_end);
  ASSERT_EQ(m_topo.Link(m_a, f, nullptr, 0), 0);
  ASSERT_EQ(m_topo.Link(f, 0, m_c, 0, nullptr, 0), 0);
  EXPECT_FALSE(f->GetOutputLink(1)->pBlkAlloc);
  // Pins are served in ascending order, so pin 0 has already delivered its buffer when pin 1 turns
  // out to have no pools. The -1 does not take that delivery back.
  EXPECT_EQ(f->ProcessPushOutputs(), -1) << "a pin without pools stops the push";
  EXPECT_EQ(m_end.Received(), 1) << "after the linked pin before it went";

  // Start gives the unlinked pin its stub pools, with the block size of 333 requested through
  // SetBufReq.
  ASSERT_EQ(m_topo.Start(), 0);
  const CTopoNode::Link_t* stub = f->GetOutputLink(1);
  ASSERT_TRUE(stub->pBlkAlloc);
  EXPECT_EQ(stub->pBlkAlloc->GetBlkSize(), 333);
  EXPECT_EQ(stub->pBlkAlloc->GetRef()->GetFreeCount(), 1) << "one block made in advance";
  // GetBufAlloc hands out a reference that the caller has to release, as is done after the
  // comparison.
  PX::CDatBufAlloc* ctxPool = nullptr;
  m_topo.GetCtx()->GetBufAlloc(&ctxPool);
  EXPECT_EQ(stub->pBufAlloc.get(), ctxPool) << "the context's buffer pool";
  ctxPool->Release();
  EXPECT_TRUE(log.Contains("[INFO] TopoNode: Stub Unconnected Output [fork] [1]"));

  // The stub is not in push mode, so a push skips it; once it is, the produced buffer is consumed.
  EXPECT_EQ(f->ProcessPushOutputs(), 0);
  // Two buffers so far, both from pin 0: one in the push that failed and one in the push that
  // skipped the stub. Once pin 1 is in push mode, a single push adds two, giving 4, while m_end
  // gets just its third.
  EXPECT_EQ(fork.Produced(), 2);
  ASSERT_EQ(f->SetOutputStrmMode(1, PX::STREAM_MODE_PUSH), 0);
  EXPECT_EQ(f->ProcessPushOutputs(), 0);
  EXPECT_EQ(fork.Produced(), 4) << "both pins produced";
  EXPECT_EQ(m_end.Received(), 3);
  m_topo.Stop();
}

TEST_F(PushFixture, NotificationsTravelThroughNodesBothWays) {
  EXPECT_EQ(m_c->SendNotifyUpstream(0, 77, 1, 2), 0) << "the source has no inputs to go on to";
  // The prefix names the side the notice came from, not the way it travels: one sent upstream
  // arrives from below and is recorded as down.
  EXPECT_EQ(m_mid.Notices(), std::vector<std::string>{"down:77"});
  EXPECT_EQ(m_src.Notices(), std::vector<std::string>{"down:77"});
  EXPECT_EQ(m_a->SendNotifyDownstream(0, 88, 3, 4), 0);
  EXPECT_EQ(m_mid.Notices().back(), "up:88");
  EXPECT_EQ(m_end.Notices(), std::vector<std::string>{"up:88"});
  EXPECT_EQ(m_a->SendNotifyDownstream(1, 88, 0, 0), kBadPin);
  EXPECT_EQ(m_c->SendNotifyUpstream(5, 88, 0, 0), kBadPin);
  EXPECT_EQ(m_a->SendNotifyUpstream(0, 88, 0, 0), kBadPin) << "the source has no input pin";

  PX::CParStrmType* type = nullptr;
  EXPECT_EQ(m_a->GetDownstreamParserStreamType(0, 0, &type), 0);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetDetails()->nSampleRate, 16000);
  // The type is handed over with a reference, so the caller releases it.
  type->Release();
  EXPECT_EQ(m_a->GetDownstreamParserStreamType(0, 1, &type), 3);
  // An unknown pin gives the same 3 as an index past the last type, unlike the notify calls above,
  // which answer with the bad-pin code.
  EXPECT_EQ(m_a->GetDownstreamParserStreamType(3, 0, &type), 3);
}

TEST_F(PushFixture, BuffersFromThePinsPoolsCarryAWholeBlock) {
  PX::CDatBuf* buf = nullptr;
  EXPECT_EQ(m_a->GetOutputBuffer(0, nullptr), PX::kFWErrNullPointer);
  EXPECT_EQ(m_a->GetOutputBuffer(1, &buf), kBadPin);
  EXPECT_EQ(m_a->GetInputBuffer(0, &buf), kBadPin) << "the source has no inputs";
  ASSERT_EQ(m_a->GetOutputBuffer(0, &buf), 0);
  EXPECT_EQ(buf->GetOffset(), 0);
  // The buffer arrives with its length already set to the full block of 640 bytes, so a producer
  // that writes less has to shorten it.
  EXPECT_EQ(buf->GetLen(), 640);
  EXPECT_EQ(m_a->NotifyBuffer(0, buf), 0);
  // NotifyBuffer delivers without taking over the caller's reference, so buf can be offered again
  // and is released once at the end.
  EXPECT_EQ(m_mid.Received(), 1);
  EXPECT_EQ(m_a->NotifyBuffer(2, buf), -1);
  buf->Release();
}

TEST(TopoNodeTest, APullRunsUpThroughTwoNodes) {
  kyz_test::ToyPullChain chain(2.0f, 0.5f);
  // Eight samples at 200 Hz give two frames of four, so the third pull finds nothing.
  chain.src.SetSamples({100, -200, 300, 30000, -30000, 5, 6, 7}, 200, 1);  // 4 samples per 20 ms frame
  ASSERT_EQ(chain.Build(), 0);
  EXPECT_EQ(chain.topo.GetNodes()[1]->GetOutputLink(0)->nMode, PX::STREAM_MODE_PULL)
      << "the pull source set the mode for the chain";
  EXPECT_EQ(chain.sink.PullFrame(), 0);
  EXPECT_EQ(chain.sink.PullFrame(), 0);
  // Doubling 30000 gives 60000, which saturates to 32767; half of that is 16383.5, rounded to
  // 16384. On the negative side -60000 saturates to -32768 and halves to -16384 exactly.
  EXPECT_EQ(chain.sink.Samples(), (std::vector<int16_t>{100, -200, 300, 16384, -16384, 5, 6, 7}))
      << "doubled with saturation, then halved";
  EXPECT_EQ(chain.sink.PullFrame(), -1) << "the source ran dry";
  chain.topo.Stop();
}

}  // namespace
