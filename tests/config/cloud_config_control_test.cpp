/*
 * Tests the control that serves role configuration from a cloud service, through its one update
 * sequence. In these tests 0x0101 is the result after a download and 0x0102 the result when the
 * service cannot be reached, with or without a cache file. The values come from the download, else
 * from the cache, else from the built-in document. Completions are awaited by polling on the main
 * thread. The worker task is flushed before the cache file is examined or a test ends, since cache
 * writes and deletions are queued there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "config/av_cloud_tarn_engine_ctrl_impl.h"
#include "config/av_core_cloud_tarn_engine_ctrl.h"
#include "config/support/config_test_support.h"
#include "config/support/role_config_fixture.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/tarn_service.h"

namespace {

using kyz_test::NewCompletion;
using kyz_test::RecordingAVCallback;
using nskyz::av::AVConfigValue;
using nskyz::av::AVCoreCloudTarnEngineCtrl;
using nskyz::testservice::HttpAnswer;
using nskyz::testservice::SampleTarnDocument;
using nskyz::testservice::ServeTarn;

class CloudConfigControl : public kyz_test::RoleConfigTest {
 protected:
  static AVScopePtr<AVCoreCloudTarnEngineCtrl> NewControl() {
    AVCoreCloudTarnEngineCtrl* raw = nullptr;
    EXPECT_TRUE(AVCoreCloudTarnEngineCtrl::CreateInstance(Param(), &raw));
    AVScopePtr<AVCoreCloudTarnEngineCtrl> control;
    // The scoped pointer now owns the control, so resetting it, as Drop does, is what ends the
    // control's life.
    control.Attach(raw);
    return control;
  }
  // Runs the update sequence once and returns its one completion.
  static RecordingAVCallback::Completion RunUpdate(AVCoreCloudTarnEngineCtrl* control) {
    AVScopePtr<RecordingAVCallback> done = NewCompletion();
    control->TryUpdateParamOnlyOnce(done.get());
    EXPECT_EQ(done->Count(), 0u) << "never inside the call";
    EXPECT_TRUE(WaitFor(done.get(), 1));
    kyz_test::FlushWorker();  // the cache write queued by the completion
    kyz_test::PollAll();
    // Counted again after the flush and the poll, so a late second completion would show.
    EXPECT_EQ(done->Count(), 1u);
    // Falls back to a default completion when none arrived, because At(0) would have nothing to
    // return.
    return done->Count() ? done->At(0) : RecordingAVCallback::Completion();
  }
  // The store's deletion and its cancelled client run on the worker task.
  static void Drop(AVScopePtr<AVCoreCloudTarnEngineCtrl>& control) {
    // The parameter is a reference, so the caller's pointer is emptied too and can take a new
    // control afterwards.
    control.reset();
    kyz_test::FlushWorker();
    kyz_test::PollAll();
  }
};

TEST_F(CloudConfigControl, AReachableServiceGives0x0101AndACacheTheNextStartReads) {
  const std::string answer = SampleTarnDocument(11, "0x4");
  ServeTarn(service_.Server(), 200, answer);
  AVScopePtr<AVCoreCloudTarnEngineCtrl> control = NewControl();
  EXPECT_FALSE(control->IsAlreadyUpdateParam());
  EXPECT_EQ(control->GetValue(), BuiltIn()) << "the built-in document until the update";
  const RecordingAVCallback::Completion done = RunUpdate(control.get());
  EXPECT_EQ(done.result, 0x0101);
  EXPECT_EQ(done.message, "");
  EXPECT_TRUE(done.onMain);
  EXPECT_TRUE(done.inPoll) << "the outcome reaches the caller inside a Poll";
  EXPECT_TRUE(control->IsAlreadyUpdateParam());
  EXPECT_EQ(CacheText(), CachedText(answer));
  EXPECT_EQ(control->GetValue(), ValueOf(answer));
  EXPECT_EQ(control->GetRoleAudioValue("host").GetMember("kbps"), AVConfigValue(24))
      << "the downloaded default";
  std::vector<int> nodes;
  for (const auto& n : kyz_test::Reports().Nodes()) {
    // Reports on other paths are left out; the three nodes of path 1000 must appear in exactly
    // this order.
    if (n.path == 1000) nodes.push_back(n.node);
  }
  EXPECT_EQ(nodes, (std::vector<int>{1100, 1101, 1102}));

  // Asked again, it reports the same bits at once, on the main thread, without a download.
  const size_t requests = service_.Server().RequestCount();
  AVScopePtr<RecordingAVCallback> again = NewCompletion();
  control->TryUpdateParamOnlyOnce(again.get());
  ASSERT_EQ(again->Count(), 1u) << "inline on the main thread";
  EXPECT_EQ(again->At(0).result, 0x0101);
  EXPECT_TRUE(again->At(0).onMain);
  AVScopePtr<RecordingAVCallback> fromElsewhere = NewCompletion();
  // Joined at once, so the call has returned before the wait begins. From a foreign thread the
  // completion is not inline but comes to the main thread in a Poll.
  std::thread([&] { control->TryUpdateParamOnlyOnce(fromElsewhere.get()); }).join();
  ASSERT_TRUE(WaitFor(fromElsewhere.get(), 1));
  EXPECT_EQ(fromElsewhere->At(0).result, 0x0101);
  EXPECT_TRUE(fromElsewhere->At(0).onMain);
  EXPECT_TRUE(fromElsewhere->At(0).inPoll);
  EXPECT_EQ(service_.Server().RequestCount(), requests);
  Drop(control);

  // The next start, with nothing listening, serves the cache.
  service_.Server().Stop();
  control = NewControl();
  // The result is the same 0x0102 as with no cache at all; only the values checked next show that
  // the cache was used.
  EXPECT_EQ(RunUpdate(control.get()).result, 0x0102);
  EXPECT_EQ(control->GetValue(), ValueOf(answer));
  // This document answers a request for Rhost with esports, the fallback role. The built-in
  // document has a Rhost of its own, so this also tells the two apart.
  EXPECT_EQ(control->GetRoleValue("Rhost").GetMember("role"), AVConfigValue("esports"));
  Drop(control);
}

TEST_F(CloudConfigControl, AnUnreachableServiceGives0x0102AndTheBuiltInValues) {
  service_.Server().Stop();
  AVScopePtr<AVCoreCloudTarnEngineCtrl> control = NewControl();
  const RecordingAVCallback::Completion done = RunUpdate(control.get());
  EXPECT_EQ(done.result, 0x0102);
  EXPECT_TRUE(done.onMain);
  // A failed download still counts as the one update, so the control reports itself as updated.
  EXPECT_TRUE(control->IsAlreadyUpdateParam());
  EXPECT_FALSE(env_.Exists(CachePath())) << "nothing is written after a failed download";
  EXPECT_EQ(control->GetValue(), BuiltIn());
  AVConfigValue host = control->GetRoleAudioValue("host");
  EXPECT_EQ(host["channel"], AVConfigValue(2));
  EXPECT_EQ(host["sample_rate"], AVConfigValue(48000));
  EXPECT_EQ(host["codec_prof"], AVConfigValue(4106));
  EXPECT_EQ(control->GetRoleNetValue("Rhost").GetMember("rc_max_delay"), AVConfigValue(200));
  EXPECT_EQ(control->GetRoleVideoValue("esports").GetMember("minkbps"), AVConfigValue(400));
  EXPECT_EQ(control->GetRoleValue("nobody").GetMember("role"), AVConfigValue("esports"));
  EXPECT_EQ(control->MatchRoleName(3), "Rhost");
  // Number 9 ends at esports just as the unknown name above does, while 3 finds its own role.
  EXPECT_EQ(control->MatchRoleName(9), "esports");
  Drop(control);
}

TEST_F(CloudConfigControl, CallersDuringTheSequenceAreEachCompletedOnce) {
  ServeTarn(service_.Server(), 200, SampleTarnDocument(2));
  AVScopePtr<AVCoreCloudTarnEngineCtrl> control = NewControl();
  AVScopePtr<RecordingAVCallback> first = NewCompletion();
  AVScopePtr<RecordingAVCallback> second = NewCompletion();
  control->TryUpdateParamOnlyOnce(first.get());
  // A caller may pass no callback; the callers before and after it must still get their
  // completions.
  control->TryUpdateParamOnlyOnce(nullptr);
  control->TryUpdateParamOnlyOnce(second.get());
  // Waiting for the second caller first keeps the test independent of the order in which the two
  // are completed.
  ASSERT_TRUE(WaitFor(second.get(), 1));
  ASSERT_TRUE(WaitFor(first.get(), 1));
  // One more round of worker and main-thread work, so a duplicate completion would arrive before
  // the counts are read.
  kyz_test::FlushWorker();
  kyz_test::PollAll();
  EXPECT_EQ(first->Count(), 1u);
  EXPECT_EQ(second->Count(), 1u);
  EXPECT_EQ(first->At(0).result, 0x0101);
  EXPECT_EQ(second->At(0).result, 0x0101);
  EXPECT_EQ(service_.Server().RequestCount(), 1u) << "one sequence, one download";
  Drop(control);
}

TEST_F(CloudConfigControl, ACompletionAfterTheControlIsGoneIsDropped) {
  ServeTarn(service_.Server(), 200, SampleTarnDocument(2));
  // The queued answer is used ahead of the served document: the service takes the request and
  // stays silent, which holds the download open while the control is dropped.
  service_.Server().QueueAnswer(nskyz::testservice::kTarnPath, HttpAnswer::Silence());
  AVScopePtr<AVCoreCloudTarnEngineCtrl> control = NewControl();
  AVScopePtr<RecordingAVCallback> done = NewCompletion();
  control->TryUpdateParamOnlyOnce(done.get());
  // Dropping the control before the request reached the service could end it with no download to
  // cancel.
  ASSERT_TRUE(kyz_test::PollMarked([&] { return service_.Server().RequestCount() == 1; }));
  // The store's deletion cancels the download and fails its update; nobody is left to hear of it.
  Drop(control);
  // Another round after Drop, so that work queued by the cancelled download has also run before
  // the checks.
  kyz_test::FlushWorker();
  kyz_test::PollAll();
  // The test still holds its own reference, so the recorder can be read although the control is
  // gone.
  EXPECT_EQ(done->Count(), 0u);
  EXPECT_FALSE(env_.Exists(CachePath()));
}

}  // namespace
