// The tee: every buffer shared by reference with both outputs and their bounded queues, the type
// offered upstream as what every output accepts, the announcement of a changed input type, the
// stream-mode rules and the fixed answers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/parser/topo.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/support/node_doubles.h"
#include "nodes/tee.h"

namespace {

using nodes_test::Format;
using nodes_test::KeepingSink;
using nodes_test::PcmType;
using nodes_test::ScriptedSource;
using PX::CRefPtr;
using PX::CTee;

// Both samples get the same value, so one number identifies a buffer: Buffer(7) holds 7, 7.
CRefPtr<PX::CDatBuf> Buffer(int16_t value) { return nodes_test::FrameOf({value, value}); }

// Reads the sample with memcpy because GetBuf gives a byte pointer. The length is not checked, so
// the buffer must hold at least two bytes.
int16_t FirstSample(PX::CDatBuf* b) {
  uint8_t* data = nullptr;
  int len = 0;
  b->GetBuf(&data, &len);
  int16_t v = 0;
  memcpy(&v, data, sizeof v);
  return v;
}

// The tee with its two outputs linked to sinks accepting the given formats.
struct TeeGraph {
  // Registers the three parsers but makes no link; a test calls LinkOutputs itself, and so can
  // first add more nodes to the same topology.
  TeeGraph(std::vector<Format> out0, std::vector<Format> out1)
      : sink0(std::move(out0)), sink1(std::move(out1)) {
    topo.Init();
    t = topo.AddParser(&tee);
    s0 = topo.AddParser(&sink0);
    s1 = topo.AddParser(&sink1);
  }
  // Output 1 is linked only if output 0 was, and the first nonzero code is returned, so 0 means
  // that both links stand.
  int LinkOutputs() {
    const int r = topo.Link(t, 0, s0, 0, nullptr, 0);
    return r != 0 ? r : topo.Link(t, 1, s1, 0, nullptr, 0);
  }
  // Asks for type 0, 1, 2 and so on until the tee answers nonzero; the loop has no other bound.
  // Rate and channels are copied out before Release gives the type back.
  std::vector<Format> Candidates() {
    std::vector<Format> out;
    for (int i = 0;; ++i) {
      PX::CParStrmType* type = nullptr;
      if (tee.GetInputType(0, i, &type) != 0) break;
      out.emplace_back(type->GetDetails()->nSampleRate, type->GetDetails()->nChannels);
      type->Release();
    }
    return out;
  }
  // This body runs before any member is destroyed, so the topology is stopped and uninitialised
  // while the tee and the sinks still exist.
  ~TeeGraph() {
    topo.Stop();
    topo.Uninit();
  }

  // The parsers stand before the topology because members are destroyed in reverse order: topo
  // goes first, then the sinks and the tee it was given pointers to.
  CTee tee;
  KeepingSink sink0;
  KeepingSink sink1;
  PX::CTopo topo;
  PX::CTopoNode* t = nullptr;
  PX::CTopoNode* s0 = nullptr;
  PX::CTopoNode* s1 = nullptr;
};

// Every input goes into both queues. Output 0 is read after each push and never fills up, while
// output 1 is left alone until the end. A full queue drops its oldest entry and ProcessInput still
// returns 0, so a stalled output cannot hold up the other.
TEST(Tee, AnOutputNeverReadKeepsTenAndTheOtherGetsEverything) {
  TeeGraph g({{48000, 2}}, {{48000, 2}});
  ASSERT_EQ(g.LinkOutputs(), 0);
  std::vector<int16_t> served0;
  // Eleven is one more than a queue holds: after i = 10 output 1 has 1 to 10, and i = 11 pushes
  // out the 1.
  for (int16_t i = 1; i <= 11; ++i) {
    CRefPtr<PX::CDatBuf> in = Buffer(i);
    ASSERT_EQ(g.tee.ProcessInput(0, in.get()), 0);
    // The receiving buffer starts at 0, a value never pushed, so a call that succeeded without
    // filling it would show up in served0.
    CRefPtr<PX::CDatBuf> out = Buffer(0);
    ASSERT_EQ(g.tee.ProcessOutput(0, out.get()), 0);
    served0.push_back(FirstSample(out.get()));
  }
  EXPECT_EQ(served0, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(g.tee.GetQueuedCount(0), 0u);
  EXPECT_EQ(g.tee.GetQueuedCount(1), 10u);
  std::vector<int16_t> served1;
  CRefPtr<PX::CDatBuf> out = Buffer(0);
  while (g.tee.ProcessOutput(1, out.get()) == 0) served1.push_back(FirstSample(out.get()));
  EXPECT_EQ(served1, (std::vector<int16_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // The loop above ends on any nonzero code; this pins the one an empty queue gives.
  EXPECT_EQ(g.tee.ProcessOutput(1, out.get()), PX::kParOutputNeedInput);
}

// Compares the data addresses rather than the samples, since a copied block would hold equal
// samples too. The timestamp and the flags must travel with the shared block.
TEST(Tee, OutputsShareOneBlockPerFrame) {
  TeeGraph g({{48000, 2}}, {{48000, 2}});
  ASSERT_EQ(g.LinkOutputs(), 0);
  CRefPtr<PX::CDatBuf> in = Buffer(7);
  in->SetTS0(123);
  in->SetFlags(PX::DATBUF_FLAG_UID_VALID);
  g.tee.ProcessInput(0, in.get());
  CRefPtr<PX::CDatBuf> a = Buffer(0), b = Buffer(0);
  ASSERT_EQ(g.tee.ProcessOutput(0, a.get()), 0);
  ASSERT_EQ(g.tee.ProcessOutput(1, b.get()), 0);
  uint8_t *da = nullptr, *db = nullptr, *din = nullptr;
  int la = 0, lb = 0, lin = 0;
  a->GetBuf(&da, &la);
  b->GetBuf(&db, &lb);
  in->GetBuf(&din, &lin);
  EXPECT_EQ(da, din);
  EXPECT_EQ(db, din);
  EXPECT_EQ(a->GetTS0(), 123);
  EXPECT_EQ(b->GetFlags(), PX::DATBUF_FLAG_UID_VALID);
}

// The tee is in a topology but has no links, so there is no output to take candidates from and any
// real type is refused. A null type is still accepted.
TEST(Tee, WithoutLinkedOutputsNoInputTypeIsAccepted) {
  CTee tee;
  PX::CTopo topo;
  topo.Init();
  topo.AddParser(&tee);
  PX::CParStrmType* t = nullptr;
  EXPECT_EQ(tee.GetInputType(0, 0, &t), PX::kParNoMoreEntries);
  EXPECT_EQ(tee.SetInputType(0, PcmType(48000, 2).get()), -1);
  EXPECT_EQ(tee.SetInputType(0, PcmType(16000, 1).get()), -1);
  EXPECT_EQ(tee.SetInputType(0, nullptr), 0);
  EXPECT_EQ(tee.GetCandidateCount(), 0);
  topo.Uninit();
}

// The result is the intersection in output 0's order. In the first row 16000 mono is missing from
// output 1 and drops out; 48000 stays ahead of 44100 although output 1 lists them the other way
// round.
TEST(Tee, CandidatesAreWhatEveryOutputAccepts) {
  struct Case {
    std::vector<Format> out0, out1, want;
  };
  const Case cases[] = {
      {{{48000, 2}, {16000, 1}, {44100, 2}}, {{44100, 2}, {8000, 1}, {48000, 2}}, {{48000, 2}, {44100, 2}}},
      {{{48000, 2}, {16000, 1}}, {}, {{48000, 2}, {16000, 1}}},  // an output naming none does not restrict
      {{}, {{48000, 2}}, {}},                                    // the candidates come from output 0
      {{{48000, 1}}, {{48000, 2}}, {}},
  };
  for (const Case& c : cases) {
    TeeGraph g(c.out0, c.out1);
    // The result is not asserted: the last two rows leave no common format, and the candidate list
    // is checked whatever linking returns.
    g.LinkOutputs();
    EXPECT_EQ(g.Candidates(), c.want);
  }
}

// Output 1 is asked, yet the answer is 48000, which its own sink lists second: the order is that
// of output 0. Once the input type is set, it replaces the candidates as the single entry offered.
TEST(Tee, OutputTypeIsTheFirstCandidateUntilAnInputTypeIsSet) {
  TeeGraph g({{48000, 2}, {16000, 1}}, {{16000, 1}, {48000, 2}});
  ASSERT_EQ(g.LinkOutputs(), 0);
  PX::CParStrmType* t = nullptr;
  ASSERT_EQ(g.tee.GetOutputType(1, 0, &t), 0);
  EXPECT_EQ(t->GetDetails()->nSampleRate, 48000);
  t->Release();
  ASSERT_EQ(g.tee.SetInputType(0, PcmType(16000, 1).get()), 0);
  ASSERT_EQ(g.tee.GetOutputType(1, 0, &t), 0);
  EXPECT_EQ(t->GetDetails()->nSampleRate, 16000);
  EXPECT_EQ(t->GetDetails()->nChannels, 1);
  t->Release();
  // A type index past the end and an output that does not exist give different codes.
  EXPECT_EQ(g.tee.GetOutputType(1, 1, &t), PX::kParNoMoreEntries);
  EXPECT_EQ(g.tee.GetOutputType(2, 0, &t), PX::kFWErrInvalidArgument);
  // With an input type an output takes only that type.
  EXPECT_EQ(g.tee.SetOutputType(0, PcmType(48000, 2).get()), -1);
  EXPECT_EQ(g.tee.SetOutputType(0, PcmType(16000, 1).get()), 0);
}

// CompareType returns 0 for equal and 1 for different. The third PcmType argument is the duration,
// and 200000 against 100000 still counts as equal; rate, channels or a null second type make a
// difference.
TEST(Tee, TypesDifferingOnlyInDurationCompareEqual) {
  EXPECT_EQ(CTee::CompareType(PcmType(48000, 2, 200000).get(), PcmType(48000, 2, 100000).get()), 0);
  EXPECT_EQ(CTee::CompareType(PcmType(48000, 2).get(), PcmType(44100, 2).get()), 1);
  EXPECT_EQ(CTee::CompareType(PcmType(48000, 2).get(), PcmType(48000, 1).get()), 1);
  EXPECT_EQ(CTee::CompareType(PcmType(48000, 2).get(), nullptr), 1);
  CRefPtr<PX::CParStrmType> packets, other;
  PX::CParStrmType* p = nullptr;
  PX::CParStrmType::Create(&p);
  packets.Attach(p);
  packets->SetCat(PX::CAT_MUX);
  packets->SetType(PX::TYPE_FW);
  PX::CParStrmType::Create(&p);
  other.Attach(p);
  other->SetCat(PX::CAT_MUX);
  other->SetType(PX::TYPE_FW);
  other->GetDetails()->nSampleRate = 1;  // details do not count outside audio and video
  EXPECT_EQ(CTee::CompareType(packets.get(), other.get()), 0);
  // Category and details are left as they were, so the type alone turns the answer from 0 to 1.
  other->SetType(PX::TYPE_RR);
  EXPECT_EQ(CTee::CompareType(packets.get(), other.get()), 1);
}

// The announcement is written into the caller's own buffer: the tee adds the flag and attaches the
// new type. It happens once, so the second buffer passes through unmarked.
TEST(Tee, ANewInputTypeIsAnnouncedOnTheNextBuffer) {
  TeeGraph g({{48000, 2}, {16000, 1}}, {{48000, 2}, {16000, 1}});
  ASSERT_EQ(g.LinkOutputs(), 0);  // both outputs carry 48 kHz stereo
  ASSERT_EQ(g.tee.SetInputType(0, PcmType(16000, 1).get()), 0);
  CRefPtr<PX::CDatBuf> first = Buffer(1), second = Buffer(2);
  // A flag set beforehand shows that the tee adds its own bit instead of overwriting the field.
  first->SetFlags(PX::DATBUF_FLAG_UID_VALID);
  g.tee.ProcessInput(0, first.get());
  g.tee.ProcessInput(0, second.get());
  EXPECT_EQ(first->GetFlags(), PX::DATBUF_FLAG_UID_VALID | PX::DATBUF_FLAG_TYPE_CHANGED);
  ASSERT_NE(first->PeekStrmType(), nullptr);
  EXPECT_EQ(first->PeekStrmType()->GetDetails()->nSampleRate, 16000);
  EXPECT_EQ(second->GetFlags(), 0u);
  EXPECT_EQ(second->PeekStrmType(), nullptr);
}

// An announcement of 16 kHz mono is pending when a buffer arrives with its own 48 kHz mono type.
// That type matches neither the pending one nor the linked 48 kHz stereo, so rate and channels
// together show that it was left in place.
TEST(Tee, ABufferWithItsOwnTypeKeepsIt) {
  TeeGraph g({{48000, 2}, {16000, 1}}, {{48000, 2}, {16000, 1}});
  ASSERT_EQ(g.LinkOutputs(), 0);
  ASSERT_EQ(g.tee.SetInputType(0, PcmType(16000, 1).get()), 0);
  CRefPtr<PX::CDatBuf> in = Buffer(1);
  in->SetFlags(PX::DATBUF_FLAG_TYPE_CHANGED);
  in->SetStrmType(PcmType(48000, 1).get());
  g.tee.ProcessInput(0, in.get());
  EXPECT_EQ(in->PeekStrmType()->GetDetails()->nChannels, 1);
  EXPECT_EQ(in->PeekStrmType()->GetDetails()->nSampleRate, 48000);
}

// Uses three tees, because a mode already chosen on one side narrows what the other side offers:
// one linked to pulling sinks, one whose input is set to push, and one with nothing set.
TEST(Tee, StreamModesFollowTheOutputs) {
  TeeGraph g({{48000, 2}}, {{48000, 2}});
  ASSERT_EQ(g.LinkOutputs(), 0);  // the sinks pull
  int mode = 0;
  ASSERT_EQ(g.tee.GetInputStreamMode(0, 0, &mode), 0);
  EXPECT_EQ(mode, PX::STREAM_MODE_PULL);
  EXPECT_EQ(g.tee.GetInputStreamMode(0, 1, &mode), PX::kParNoMoreEntries);
  EXPECT_EQ(g.tee.GetInputStreamMode(1, 0, &mode), PX::kFWErrInvalidArgument);
  EXPECT_EQ(g.tee.GetInputStreamMode(0, 0, nullptr), PX::kFWErrInvalidArgument);
  EXPECT_EQ(g.tee.SetInputStreamMode(0, PX::STREAM_MODE_PUSH), -1);
  EXPECT_EQ(g.tee.SetInputStreamMode(0, PX::STREAM_MODE_PULL), 0);
  EXPECT_EQ(g.tee.SetInputStreamMode(0, PX::STREAM_MODE_NONE), 0);

  // With no linked output the input offers push and refuses pull. Setting it to push then leaves
  // push as the only mode of the outputs.
  CTee pushed;
  EXPECT_EQ(pushed.GetInputStreamMode(0, 0, &mode), 0);
  EXPECT_EQ(mode, PX::STREAM_MODE_PUSH);
  EXPECT_EQ(pushed.SetInputStreamMode(0, PX::STREAM_MODE_PULL), -1);
  ASSERT_EQ(pushed.SetInputStreamMode(0, PX::STREAM_MODE_PUSH), 0);
  EXPECT_EQ(pushed.GetOutputStreamMode(0, 0, &mode), 0);
  EXPECT_EQ(mode, PX::STREAM_MODE_PUSH);
  EXPECT_EQ(pushed.GetOutputStreamMode(0, 1, &mode), PX::kParNoMoreEntries);
  EXPECT_EQ(pushed.SetOutputStreamMode(0, PX::STREAM_MODE_PULL), -1);
  EXPECT_EQ(pushed.SetOutputStreamMode(1, PX::STREAM_MODE_PUSH), 0);
  EXPECT_EQ(pushed.SetOutputStreamMode(2, PX::STREAM_MODE_PUSH), PX::kFWErrInvalidArgument);

  // With neither side decided an output lists two modes, pull being the second, so the list ends
  // at index 2 rather than 1.
  CTee open;
  EXPECT_EQ(open.GetOutputStreamMode(1, 1, &mode), 0);
  EXPECT_EQ(mode, PX::STREAM_MODE_PULL);
  EXPECT_EQ(open.GetOutputStreamMode(1, 2, &mode), PX::kParNoMoreEntries);
  EXPECT_EQ(open.GetOutputStreamMode(1, 0, nullptr), PX::kFWErrInvalidArgument);
}

// Two pulls by sink 0 bring both source frames through the tee, which also queues them for output
// 1. Sink 1 then pulls once and gets the older frame, 100, leaving one queued. A frame has 1920
// samples: 960 for each of two channels, 20 ms at 48 kHz.
TEST(Tee, PulledThroughAGraphBothSinksHearTheSource) {
  TeeGraph g({{48000, 2}}, {{48000, 2}});
  ScriptedSource src(48000, 2);
  PX::CTopoNode* s = g.topo.AddParser(&src);
  ASSERT_EQ(g.LinkOutputs(), 0);
  ASSERT_EQ(g.topo.Link(s, 0, g.t, 0, nullptr, 0), 0);
  ASSERT_EQ(g.topo.Start(), 0);
  src.AddConstant(100);
  src.AddConstant(200);
  ASSERT_EQ(g.sink0.Pull(), 0);
  ASSERT_EQ(g.sink0.Pull(), 0);
  ASSERT_EQ(g.sink1.Pull(), 0);
  ASSERT_EQ(g.sink0.Frames().size(), 2u);
  EXPECT_EQ(g.sink0.Frames()[0].samples, nodes_test::Constant(1920, 100));
  EXPECT_EQ(g.sink0.Frames()[1].samples, nodes_test::Constant(1920, 200));
  EXPECT_EQ(g.sink1.Last().samples, nodes_test::Constant(1920, 100));
  EXPECT_EQ(g.tee.GetQueuedCount(1), 1u);
  // Stopping the graph empties the queues, so the frame of 200 left for sink 1 is discarded.
  g.topo.Stop();
  EXPECT_EQ(g.tee.GetQueuedCount(1), 0u);
}

// Runs on a tee that belongs to no topology, so these answers depend on neither links nor types.
TEST(Tee, FixedAnswers) {
  CTee tee;
  EXPECT_STREQ(tee.GetParserName(), "tee");
  EXPECT_EQ(tee.GetParserFlags(), 0x20);
  int n = 0;
  tee.GetInputCount(&n);
  EXPECT_EQ(n, 1);
  tee.GetOutputCount(&n);
  EXPECT_EQ(n, 2);
  PX::ParBufReq_t req{};
  ASSERT_EQ(tee.GetInputBufReq(0, &req), 0);
  EXPECT_EQ(req.nCount, 1);
  EXPECT_EQ(req.nSize, 512);
  EXPECT_EQ(req.nReserved, 0);
  EXPECT_EQ(tee.GetInputBufReq(1, &req), PX::kFWErrInvalidArgument);
  ASSERT_EQ(tee.GetOutputBufReq(1, &req), 0);
  EXPECT_EQ(req.nSize, 512);
  EXPECT_EQ(tee.GetOutputBufReq(2, &req), PX::kFWErrInvalidArgument);
  PX::CParStrmId id;
  EXPECT_EQ(tee.GetInputStrmId(0, &id), -1);
  EXPECT_EQ(tee.SetInputStrmId(0, &id), -1);
  EXPECT_EQ(tee.GetOutputStrmId(0, &id), -1);
  EXPECT_EQ(tee.SetOutputStrmId(0, &id), -1);
  CRefPtr<PX::CDatBuf> b = Buffer(1);
  // The tee has input 0 and outputs 0 and 1; the first index past either range is refused.
  EXPECT_EQ(tee.ProcessInput(1, b.get()), PX::kFWErrInvalidArgument);
  EXPECT_EQ(tee.ProcessOutput(2, b.get()), PX::kFWErrInvalidArgument);
  EXPECT_EQ(tee.UpdateTypes(true), -1);  // no vertex
}

}  // namespace
