#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/av_context_start.h"
#include "context/support/context_test_env.h"
#include "context/support/node_records.h"
#include "report/av_node_wrapper.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AVContextStart;
using nskyz::av::AVContextStartImpl;
using nskyz::av::AVNodeWrapper;

int64_t CloudNodeResult() { return ctxtest::NodeResult(1000, 1200); }

// The start path open up to the configuration update's end, so that its processing can be recorded.
void ClearNodes() {
  ctxtest::ResetNodeRecords();
  AVNodeWrapper* wrapper = nullptr;
  AVNodeWrapper::GetInstance(&wrapper);
  for (int node : {1000, 1100, 1101, 1102}) wrapper->SetNodeInternal(1000, node, 0);
  wrapper->Release();
}

// The latch of count 1: the first of the two completions completes the sequence once with (0, ""),
// whatever its own result; the second only logs (and, for the cloud update, records its node).
TEST(StartSequence, TheFirstCompletionWinsOnceWithSuccess) {
  kyz_test::InitSchedTestProcess();
  ClearNodes();
  AVContextStart* raw = nullptr;
  AVContextStart::CreateInstance(&raw);
  AVScopePtr<AVContextStart> sequencer;
  sequencer.Attach(raw);
  AVScopePtr<ctxtest::RecordingCompletion> done;
  done.Attach(new ctxtest::RecordingCompletion());
  nskyz::av::AVContextStartParam param;
  param.app_id_at3rd = "1400";
  sequencer->Start(nullptr, nullptr, param, done.get());
  auto* impl = static_cast<AVContextStartImpl*>(sequencer.get());

  impl->OnRequestComplete(10001, "exchange failed");
  kyz_test::PollAll();
  ASSERT_EQ(done->Count(), 1u);
  EXPECT_EQ(done->At(0).result, 0);
  EXPECT_EQ(done->At(0).message, "");

  struct Row {
    int cloudResult;
    int64_t node;
  };
  for (const Row& row : std::vector<Row>{{0x0101, 0}, {0, 65536}, {0x0102, 65536}, {0x70101, 0}}) {
    ClearNodes();
    impl->OnUpdateParamComplete(row.cloudResult, "");
    EXPECT_EQ(CloudNodeResult(), row.node) << row.cloudResult;
  }
  kyz_test::PollAll();
  EXPECT_EQ(done->Count(), 1u) << "the latch completes once";
}

// A sequencer that goes before its requests answer leaves their late completions nothing to reach.
TEST(StartSequence, CompletionsAfterTheSequencerWentDoNothing) {
  kyz_test::InitSchedTestProcess();
  AVScopePtr<ctxtest::RecordingCompletion> done;
  done.Attach(new ctxtest::RecordingCompletion());
  AVContextStart* raw = nullptr;
  AVContextStart::CreateInstance(&raw);
  raw->Start(nullptr, nullptr, nskyz::av::AVContextStartParam(), done.get());
  raw->Release();
  kyz_test::PollAll();
  EXPECT_EQ(done->Count(), 0u);
}

}  // namespace
