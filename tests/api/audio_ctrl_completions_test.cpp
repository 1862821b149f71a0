// The counted bases of the audio control's two completions: the accompaniment's is an atomically
// counted call target that answers SafeInstance and IsValid, the voice list's a counted object that
// a weak pointer can watch.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "api/av_audio_ctrl_callbacks.h"
#include "api/bridge/av_callback_csharp.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "foundation/obj/ref_count.h"

namespace {

using nskyz::av::AVAccompanyCompleteCallbackCSharp;
using nskyz::av::AVAccompanyCompleteCallbackSafe;
using nskyz::av::AVFetchVoiceChangerListCallbackSafe;
using nskyz::av::AVFetchVoiceChangerListCompleteCSharp;
using nskyz::av::CRefCount;
using nskyz::av::CRefCountSafe;

static_assert(std::is_base_of_v<CRefCountSafe, AVAccompanyCompleteCallbackSafe>);
static_assert(std::is_base_of_v<AVObject, AVFetchVoiceChangerListCallbackSafe>);

TEST(AudioCtrlCompletions, TheAccompanimentsIsAValidCallTargetCountedFromAnyThread) {
  auto* completion = new AVAccompanyCompleteCallbackCSharp(nullptr);
  CRefCount* target = completion;
  EXPECT_TRUE(target->IsValid());
  EXPECT_EQ(target->SafeInstance(), target);
  // References taken and dropped on many threads at once leave the count where it was.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([completion] {
      for (int i = 0; i < 10000; ++i) {
        completion->AddRef();
        completion->Release();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(completion->AddRef(), 2);
  EXPECT_EQ(completion->Release(), 0);
  EXPECT_EQ(completion->Release(), 1) << "the creator's reference was the last";
}

TEST(AudioCtrlCompletions, TheVoiceListsIsWatchedByAWeakPointerUntilItGoes) {
  auto* completion = new AVFetchVoiceChangerListCompleteCSharp(nullptr);
  AVWeakPtr<AVFetchVoiceChangerListCallbackSafe> weak =
      completion->GetWeakPtr<AVFetchVoiceChangerListCallbackSafe>();
  {
    AVScopePtr<AVFetchVoiceChangerListCallbackSafe> held;
    ASSERT_TRUE(weak.GetScopePtr(held));
    EXPECT_EQ(held.get(), completion);
  }
  completion->Release();
  AVScopePtr<AVFetchVoiceChangerListCallbackSafe> after;
  EXPECT_FALSE(weak.GetScopePtr(after)) << "gone with its last reference";
}

}  // namespace
