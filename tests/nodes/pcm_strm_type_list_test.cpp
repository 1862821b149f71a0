// The PCM stream type lists: the best-match rule over the capture and mixer-input tables, the
// enumeration with and without a hint, membership and the largest frame.
#include <gtest/gtest.h>

#include "nodes/pcm_strm_type_list.h"

namespace {

using PX::CParStrmType;
using PX::CPCMStrmType;
using PX::CPCMStrmTypeList;
using PX::CRefPtr;

// Attach takes over the reference that Create hands out, so the returned holder is the one that
// releases it. Used inline as Pcm(...).get(), the type lives until the end of the full expression.
// The duration of 200000 stands for 20 ms.
CRefPtr<CPCMStrmType> Pcm(int rate, int channels) {
  CPCMStrmType* t = nullptr;
  CPCMStrmType::Create(&t, rate, channels, 16, 200000);
  CRefPtr<CPCMStrmType> held;
  held.Attach(t);
  return held;
}

// One row: the rate and channels asked for, the pair the list should answer with, and whether that
// answer counts as exact.
struct Match {
  int rate, channels, wantRate, wantChannels;
  bool exact;
};

void ExpectMatches(CPCMStrmTypeList& list, const std::vector<Match>& cases) {
  for (const Match& m : cases) {
    int rate = 0, channels = 0;
    // Starts as the opposite of the expected value, so a call that leaves the flag unwritten fails
    // the row.
    bool exact = !m.exact;
    EXPECT_EQ(list.FindBestMatch(m.rate, m.channels, &rate, &channels, &exact), 0);
    EXPECT_EQ(rate, m.wantRate) << m.rate << "x" << m.channels;
    EXPECT_EQ(channels, m.wantChannels) << m.rate << "x" << m.channels;
    EXPECT_EQ(exact, m.exact) << m.rate << "x" << m.channels;
  }
}

TEST(PcmStrmTypeList, BestMatchOverTheCaptureTypes) {
  CPCMStrmTypeList list(PX::CAP_TYPES, PX::kCapTypesCount);
  // A listed pair comes back unchanged and exact. Otherwise the rate goes up to the next listed
  // one (11025 to 16000, 22050 to 32000), anything above the table falls to 48000, and more than
  // two channels come down to two.
  ExpectMatches(list, {{16000, 1, 16000, 1, true},
                       {22050, 1, 32000, 1, false},
                       {22050, 4, 32000, 2, false},
                       {96000, 2, 48000, 2, false},
                       {96000, 1, 48000, 1, false},
                       {7000, 1, 8000, 1, false},
                       {48000, 6, 48000, 2, false},
                       {11025, 2, 16000, 2, false},
                       {44100, 2, 44100, 2, true}});
  int rate = 0, channels = 0;
  EXPECT_EQ(list.FindBestMatch(96000, 1, &rate, &channels, nullptr), 0);  // exact may be null
  EXPECT_EQ(rate, 48000);
}

TEST(PcmStrmTypeList, BestMatchOverTheMixerInputTypes) {
  CPCMStrmTypeList list(PX::MIX_IN_TYPES, PX::kMixInTypesCount);
  // The same rule over a table without 44100 stereo or 32000 mono: both move up to 48000.
  ExpectMatches(list, {{44100, 2, 48000, 2, false},
                       {32000, 1, 48000, 1, false},
                       {8000, 6, 8000, 2, false},
                       {16000, 2, 16000, 2, true},
                       {96000, 2, 48000, 2, false}});
}

TEST(PcmStrmTypeList, GetTypeWithAndWithoutAHint) {
  CPCMStrmTypeList list(PX::CAP_TYPES, PX::kCapTypesCount);
  auto hint = Pcm(16000, 2);
  CParStrmType* t = nullptr;
  // With a hint, index 0 is the best match for the hint and the table entries follow from index 1.
  ASSERT_EQ(list.GetType(0, &t, hint.get()), 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetCat(), PX::CAT_AUDIO);
  EXPECT_EQ(t->GetType(), PX::TYPE_PCM);
  EXPECT_EQ(t->GetDuration(), 200000);
  EXPECT_EQ(t->GetDetails()->nSampleRate, 16000);
  EXPECT_EQ(t->GetDetails()->nChannels, 2);
  EXPECT_EQ(t->GetDetails()->nBitsPerSample, 16);
  // A successful GetType hands the caller a reference, which has to be released before t is
  // reused.
  t->Release();
  ASSERT_EQ(list.GetType(1, &t, hint.get()), 0);  // entry 0
  EXPECT_EQ(t->GetDetails()->nSampleRate, 8000);
  EXPECT_EQ(t->GetDetails()->nChannels, 1);
  t->Release();
  ASSERT_EQ(list.GetType(10, &t, hint.get()), 0);  // entry 9
  EXPECT_EQ(t->GetDetails()->nSampleRate, 48000);
  EXPECT_EQ(t->GetDetails()->nChannels, 2);
  t->Release();
  // The ten entries shift up by one under a hint, so 10 is the last index and 11 answers 3, the
  // end of the list. Without a hint 10 is already past the end, and a negative index gets the same
  // answer.
  EXPECT_EQ(list.GetType(11, &t, hint.get()), 3);
  EXPECT_EQ(list.GetType(10, &t, nullptr), 3);
  EXPECT_EQ(list.GetType(-1, &t, nullptr), 3);
  // Without a hint the index is the entry number itself.
  ASSERT_EQ(list.GetType(3, &t, nullptr), 0);
  EXPECT_EQ(t->GetDetails()->nSampleRate, 16000);
  EXPECT_EQ(t->GetDetails()->nChannels, 2);
  t->Release();
  // A hint without details gives entry 0 at index 0.
  CParStrmType* bare = nullptr;
  ASSERT_EQ(CParStrmType::Create(&bare), 0);
  ASSERT_EQ(list.GetType(0, &t, bare), 0);
  EXPECT_EQ(t->GetDetails()->nSampleRate, 8000);
  t->Release();
  bare->Release();
  // The PCM form delivers a PCM type with its arithmetic.
  CPCMStrmType* p = nullptr;
  ASSERT_EQ(list.GetType(0, &p, hint.get()), 0);
  EXPECT_TRUE(p->IsPCM());
  // 20 ms at 16000 is 320 samples, times 2 channels and 2 bytes: 1280.
  EXPECT_EQ(p->GetFrameSize(), 1280);
  p->Release();
  bool exact = false;
  ASSERT_EQ(list.GetBestMatch(&t, Pcm(44100, 2).get(), &exact), 0);
  EXPECT_TRUE(exact);
  t->Release();
}

TEST(PcmStrmTypeList, MembershipAndTheLargestFrame) {
  CPCMStrmTypeList cap(PX::CAP_TYPES, PX::kCapTypesCount);
  // No type, or a type without details, passes as a member; a type with details needs its rate and
  // channels in the table.
  EXPECT_TRUE(cap.IsInListOrNull(nullptr));
  EXPECT_FALSE(cap.IsInListOrNull(Pcm(22050, 1).get()));
  EXPECT_TRUE(cap.IsInListOrNull(Pcm(44100, 1).get()));
  CParStrmType* bare = nullptr;
  ASSERT_EQ(CParStrmType::Create(&bare), 0);
  EXPECT_TRUE(cap.IsInListOrNull(bare));
  bare->Release();
  // The largest entry decides: 48000 / 50 = 960 samples, times 4 bytes for 16-bit stereo.
  EXPECT_EQ(cap.GetMaxFrameSize(), 3840);
  CPCMStrmTypeList mixIn(PX::MIX_IN_TYPES, PX::kMixInTypesCount);
  EXPECT_EQ(mixIn.GetMaxFrameSize(), 3840);
  CPCMStrmTypeList mixOut(PX::MIX_OUT_TYPES, PX::kMixOutTypesCount);
  EXPECT_EQ(mixOut.GetMaxFrameSize(), 192000 * 2 * 2 / 50);
  const PX::PCMStrmTypeList_t small[] = {{8000, 1}, {11025, 1}};
  CPCMStrmTypeList s(small, 2);
  // The cut to whole samples comes before the multiplication by 2 bytes; the other way round 11025
  // * 2 / 50 would give 441, half a sample too much.
  EXPECT_EQ(s.GetMaxFrameSize(), 220 * 2);  // 220.5 samples in 20 ms, whole samples only
}

}  // namespace
