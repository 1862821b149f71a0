/*
 * Checks the stream type objects that describe a media format: the general CParStrmType and
 * CPCMStrmType, which derives its frame size, bit rate and conversions from rate, channels, bits
 * and duration. Types are reference counted, and each Create or Clone hands the caller one
 * reference to release or attach. Durations count units of 100 nanoseconds, so the usual 200000 is
 * 20 ms. The PCM arithmetic is checked on worked cases first and then against numbers computed by
 * a Python script.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/stream/pcm_strm_type.h"
#include "foundation/result/av_result_codes.h"
#include "support/command_output.h"

namespace {

using PX::CParStrmType;
using PX::CPCMStrmType;
using PX::CRefPtr;

// Attach takes over the reference from Create without adding one, so the returned holder is the
// sole owner.
CRefPtr<CPCMStrmType> NewPcm() {
  CPCMStrmType* t = nullptr;
  EXPECT_EQ(CPCMStrmType::Create(&t), 0);
  CRefPtr<CPCMStrmType> held;
  held.Attach(t);
  return held;
}

CRefPtr<CParStrmType> NewAudio(int type, int rate, int channels, int bits, int duration, int bitRate) {
  CParStrmType* t = nullptr;
  // Uses EXPECT because the ASSERT macros return without a value and can't be used in a function
  // that returns one.
  EXPECT_EQ(CParStrmType::CreateAudio(&t, type, rate, channels, bits, duration, bitRate), 0);
  CRefPtr<CParStrmType> held;
  held.Attach(t);
  return held;
}

TEST(StrmTypeTest, ANewTypeIsZeroAndCreateAudioFillsTheDetailsInTheirOrder) {
  CParStrmType* blank = nullptr;
  ASSERT_EQ(CParStrmType::Create(&blank), 0);
  EXPECT_EQ(blank->GetCat(), 0);
  EXPECT_EQ(blank->GetType(), 0);
  EXPECT_EQ(blank->ToString(), "[CAT_NONE : TYPE_NONE : [] ]");
  blank->Release();
  EXPECT_EQ(CParStrmType::Create(nullptr), PX::kFWErrNullPointer);

  auto opus = NewAudio(PX::TYPE_OPUS, 48000, 2, 16, 200000, 32000);
  PX::StrmTypeDetails_t* d = opus->GetDetails();
  EXPECT_EQ(d->nSampleRate, 48000);
  EXPECT_EQ(d->nBitsPerSample, 16) << "details run rate, bits, channels";
  EXPECT_EQ(d->nChannels, 2);
  EXPECT_EQ(opus->GetCat(), PX::CAT_AUDIO);
  EXPECT_EQ(opus->GetBitRate(), 32000);
  EXPECT_EQ(opus->ToString(), "[CAT_AUDIO : TYPE_OPUS : [sr=48000, ch=2, b=16] ]");
  // Neither value has a name, so both print as unknown. The details still hold the Opus rate, but
  // they are printed for a known audio type and the brackets stay empty here.
  opus->SetCat(9);
  opus->SetType(0x7777);
  EXPECT_EQ(opus->ToString(), "[CAT_UNKNOWN : TYPE_UNKNOWN : [] ]");
}

TEST(StrmTypeTest, CompareLooksAtCategoryTypeRateChannelsAndBitsOnly) {
  auto a = NewAudio(PX::TYPE_PCM, 16000, 1, 16, 200000, 0);
  auto b = NewAudio(PX::TYPE_PCM, 16000, 1, 16, 400000, 99);
  EXPECT_EQ(a->Compare(b.get()), 0) << "duration and bit rate are not compared";
  auto video = NewAudio(PX::TYPE_PCM, 16000, 1, 16, 200000, 0);
  video->SetCat(PX::CAT_VIDEO);
  // A differing category, like a null argument, gives a plain 1 and not a difference.
  EXPECT_EQ(a->Compare(video.get()), 1);
  EXPECT_EQ(a->Compare(nullptr), 1);
  auto faster = NewAudio(PX::TYPE_PCM, 48000, 1, 16, 200000, 0);
  // For audio the result is this type's value minus the other's for the field that differs: the
  // rate gives -32000 here, the channels below 1 - 2 = -1 and the bits 24 - 16 = 8.
  EXPECT_EQ(a->Compare(faster.get()), 16000 - 48000);
  auto stereo = NewAudio(PX::TYPE_PCM, 16000, 2, 16, 200000, 0);
  EXPECT_EQ(a->Compare(stereo.get()), -1);
  auto wide = NewAudio(PX::TYPE_PCM, 16000, 1, 24, 200000, 0);
  EXPECT_EQ(wide->Compare(a.get()), 8);
  video->SetType(PX::TYPE_OPUS);
  // Rate, channels and bits all differ from the other video type, so a result of 0 shows that none
  // of them was looked at.
  auto otherVideo = NewAudio(PX::TYPE_OPUS, 8000, 2, 8, 0, 0);
  otherVideo->SetCat(PX::CAT_VIDEO);
  EXPECT_EQ(video->Compare(otherVideo.get()), 0) << "outside audio only category and type count";
}

TEST(StrmTypeTest, CopyCloneAndClearKeepTheInternalRateAndComplexity) {
  auto src = NewAudio(PX::TYPE_SILK, 16000, 1, 16, 200000, 24000);
  uint8_t* blob = nullptr;
  ASSERT_EQ(src->ReallocCodecData(4, &blob), 0);
  // The blob belongs to the type; the caller only fills it.
  memcpy(blob, "abcd", 4);
  src->SetInternalSampleRate(12000);
  src->SetComplexity(3);

  CParStrmType* clone = nullptr;
  ASSERT_EQ(src->Clone(&clone), 0);
  int size = 0;
  uint8_t* data = nullptr;
  ASSERT_EQ(clone->GetCodecData(&size, &data), 0);
  ASSERT_EQ(size, 4);
  EXPECT_NE(data, blob) << "a fresh copy of the codec data";
  EXPECT_EQ(memcmp(data, "abcd", 4), 0);
  EXPECT_EQ(clone->GetInternalSampleRate(), 0) << "not copied";
  EXPECT_EQ(clone->GetComplexity(), 0);
  // Compare doesn't see the internal rate and complexity, so the clone counts as equal although it
  // lacks both.
  EXPECT_EQ(clone->Compare(src.get()), 0);
  clone->Release();

  src->Clear();
  EXPECT_EQ(src->GetCat(), 0);
  // Asking for codec data that isn't there succeeds, with size 0 and a null pointer.
  EXPECT_EQ(src->GetCodecData(&size, &data), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(src->GetInternalSampleRate(), 12000) << "Clear keeps it";
  EXPECT_EQ(src->GetComplexity(), 3);
  EXPECT_EQ(src->GetCodecData(nullptr, &data), PX::kFWErrNullPointer);

  // A null destination clears the source.
  auto other = NewAudio(PX::TYPE_OPUS, 8000, 1, 16, 0, 0);
  EXPECT_EQ(other->CopyTo(nullptr), 0);
  EXPECT_EQ(other->GetCat(), 0);
  // Unlike CopyTo, the details calls treat null as an error.
  EXPECT_EQ(other->GetDetails(nullptr), PX::kFWErrNullPointer);
  EXPECT_EQ(other->SetDetails(nullptr), PX::kFWErrNullPointer);
}

TEST(StrmTypeTest, ReallocCodecDataOfZeroFreesTheBlob) {
  auto t = NewAudio(PX::TYPE_OPUS, 48000, 1, 16, 200000, 0);
  uint8_t* blob = nullptr;
  ASSERT_EQ(t->ReallocCodecData(16, &blob), 0);
  EXPECT_NE(blob, nullptr);
  ASSERT_EQ(t->ReallocCodecData(0, &blob), 0);
  EXPECT_EQ(blob, nullptr);
  // Both start with values that can't be the answer, so the checks below prove that GetCodecData
  // wrote them.
  int size = -1;
  uint8_t* data = reinterpret_cast<uint8_t*>(1);
  t->GetCodecData(&size, &data);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(t->ReallocCodecData(4, nullptr), PX::kFWErrNullPointer);
  // A negative size is reported with the same code as a null pointer.
  EXPECT_EQ(t->ReallocCodecData(-1, &blob), PX::kFWErrNullPointer);
}

// Types come from a fixed pool first and the heap once it is spent: far more live types than the
// pool holds keep their own contents, and after they go the pool serves again.
TEST(StrmTypeTest, MoreLiveTypesThanThePoolHoldsKeepTheirContents) {
  // The second round runs after the first round's types have all been released with the vector, so
  // it draws on storage that was used before.
  for (int round = 0; round < 2; ++round) {
    std::vector<CRefPtr<CParStrmType>> held;
    for (int i = 0; i < 3000; ++i) {
      if (i % 2 == 0) {
        CPCMStrmType* t = nullptr;
        // The rate 8000 + i is unique within the round, from 8000 to 10999, which lets the checks
        // recognise every object. For even i the channel count works out as 1.
        ASSERT_EQ(0, CPCMStrmType::Create(&t, 8000 + i, 1 + i % 2, 16, 200000));
        CRefPtr<CParStrmType> h;
        h.Attach(t);
        // The vector takes its own reference and h drops its one at the end of the block.
        held.push_back(h);
      } else {
        held.push_back(NewAudio(PX::TYPE_OPUS, 8000 + i, 2, 16, 200000, i));
      }
    }
    for (int i = 0; i < 3000; ++i) {
      ASSERT_EQ(8000 + i, held[static_cast<size_t>(i)]->GetDetails()->nSampleRate) << i;
      // Just the odd entries carry i as their bit rate; a PCM type derives its own.
      if (i % 2 == 1) {
        ASSERT_EQ(i, held[static_cast<size_t>(i)]->GetBitRate()) << i;
      }
    }
    // Every other one goes, and new ones fill the gaps without touching the survivors.
    for (int i = 0; i < 3000; i += 2)
      held[static_cast<size_t>(i)] = NewAudio(PX::TYPE_PCM, 1, 1, 16, 200000, 7);
    for (int i = 1; i < 3000; i += 2)
      ASSERT_EQ(8000 + i, held[static_cast<size_t>(i)]->GetDetails()->nSampleRate);
  }
}

// A rate of 0 is kept as given, but the arithmetic uses 8000: 20 ms are 160 samples of 2 bytes, so
// 320 bytes, and 8000 times 16 bits is 128000. The ratio is samples per time unit, 8000 /
// 10000000, reduced to 1 / 1250.
TEST(PcmStrmTypeTest, RateZeroComputesAsEightKilohertzButReportsZero) {
  CPCMStrmType* t = nullptr;
  ASSERT_EQ(CPCMStrmType::Create(&t, 0, 1, 16, 200000), 0);
  EXPECT_EQ(t->GetSampleRate(), 0);
  EXPECT_EQ(t->GetFrameSize(), 320);
  EXPECT_EQ(t->GetBitRate(), 128000);
  EXPECT_EQ(t->GetRateNumerator(), 1);
  EXPECT_EQ(t->GetTimeDenominator(), 1250);
  t->Release();
}

TEST(PcmStrmTypeTest, SetChannelsOnAFreshTypeAppliesTheDefaultFormat) {
  auto t = NewPcm();
  EXPECT_FALSE(t->IsPCM());
  EXPECT_EQ(t->GetRateNumerator(), 1);
  EXPECT_EQ(t->GetFrameSize(), 0);
  // Setting one field of a type that isn't PCM yet makes it PCM and fills in the others: 8000 Hz,
  // 16 bits and 20 ms.
  ASSERT_EQ(t->SetChannels(2), 0);
  int rate = 0, channels = 0, bits = 0, duration = 0;
  t->GetPCMFormat(&rate, &channels, &bits, &duration);
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(duration, 200000);
  EXPECT_EQ(t->GetBlockAlign(), 4);
  // 160 samples times a block of 4 bytes, which is 2 channels of 2 bytes.
  EXPECT_EQ(t->GetFrameSize(), 640);
  // The bit rate is 8000 times 16 and doesn't grow with the second channel.
  EXPECT_EQ(t->GetBitRate(), 128000);
  // The call reports success, yet the value it was given has no effect on GetBitRate.
  EXPECT_EQ(t->SetBitRate(1), 0);
  EXPECT_EQ(t->GetBitRate(), 128000) << "the PCM bit rate is derived";
}

TEST(PcmStrmTypeTest, CopyingACodedTypeLeavesItNonPcmAndClonesKeepTheirKinds) {
  auto pcm = NewPcm();
  pcm->SetPCMFormat(48000, 2, 16, 200000);
  // 48000 Hz for 20 ms is 960 samples, each a block of 4 bytes. The ratio 48000 / 10000000 reduces
  // to 3 / 625.
  EXPECT_EQ(pcm->GetFrameSize(), 3840);
  EXPECT_EQ(pcm->GetRateNumerator(), 3);
  EXPECT_EQ(pcm->GetTimeDenominator(), 625);
  EXPECT_EQ(pcm->ToString(), "[CAT_AUDIO : TYPE_PCM : [sr=48000, ch=2, b=16] ]");

  CParStrmType* plain = nullptr;
  ASSERT_EQ(pcm->Clone(&plain), 0);
  EXPECT_EQ(dynamic_cast<CPCMStrmType*>(plain), nullptr) << "Clone gives a plain type";
  EXPECT_EQ(plain->Compare(pcm.get()), 0);
  // The plain clone has no derived values, so the bit rate has to arrive with the copy: 48000
  // times 16.
  EXPECT_EQ(plain->GetBitRate(), 768000);
  plain->Release();
  CPCMStrmType* again = nullptr;
  ASSERT_EQ(pcm->PCMClone(&again), 0);
  EXPECT_EQ(again->GetFrameSize(), 3840);
  again->Release();

  auto opus = NewAudio(PX::TYPE_OPUS, 48000, 2, 16, 200000, 32000);
  // CopyFrom accepts a coded type and changes what the object describes; from then on every
  // derived size and conversion gives 0.
  ASSERT_EQ(pcm->CopyFrom(opus.get()), 0);
  EXPECT_FALSE(pcm->IsPCM());
  EXPECT_EQ(pcm->GetFrameSize(), 0);
  EXPECT_EQ(pcm->GetBitRate(), 0);
  EXPECT_EQ(pcm->GetBlockAlign(), 0);
  EXPECT_EQ(pcm->TimeToBytes(200000), 0);
  EXPECT_EQ(pcm->BytesToSample(100), 0) << "a division by zero gives 0";
}

TEST(PcmStrmTypeTest, SimplifyRatioDividesByTheGreatestCommonDivisor) {
  // For 48000 and 10000000 the divisor is 16000, which leaves 3 and 625. A zero second term makes
  // the first its own divisor, so 7 and 0 become 1 and 0, and two zeros stay as they are.
  struct Case {
    int a, b, wantA, wantB;
  } cases[] = {
      {48000, 10000000, 3, 625}, {44100, 10000000, 441, 100000}, {7, 0, 1, 0}, {0, 0, 0, 0}, {12, 18, 2, 3}};
  for (const Case& c : cases) {
    // The function reduces its arguments in place, so it works on copies and the messages can
    // still show the inputs.
    int a = c.a, b = c.b;
    ASSERT_EQ(CPCMStrmType::PCMSimplifyRatio(&a, &b), 0);
    EXPECT_EQ(a, c.wantA) << c.a << "/" << c.b;
    EXPECT_EQ(b, c.wantB) << c.a << "/" << c.b;
  }
  int a = 1;
  EXPECT_EQ(CPCMStrmType::PCMSimplifyRatio(&a, nullptr), PX::kFWErrNullPointer);
}

// Every format and probe of the reference script, which computes the arithmetic from its
// definition in Python.
TEST(PcmStrmTypeTest, ArithmeticMatchesThePythonReference) {
  const auto ref = kyz_test::RunCommand(std::string("python3 ") + KYZ_TEST_DATA_DIR + "/pcm_reference.py");
  ASSERT_EQ(ref.exitCode, 0);
  const std::vector<int64_t> times = {0, 1, 9999, 200000, 400000, -200000, 10000000, 123456789};
  const std::vector<int64_t> bytes = {0, 1, 2, 3, 640, 3840, 1000000, -640};
  const std::vector<int> samples = {0, 1, 160, 960, -7};
  std::istringstream lines(ref.out);
  std::string line;
  int formats = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::vector<int64_t> v;
    int64_t x;
    while (in >> x) v.push_back(x);
    // Each line holds 9 format values, 2 x 8 time results, 3 x 8 byte results and 5 sample
    // results, 54 numbers in all.
    ASSERT_EQ(v.size(), 9 + 2 * times.size() + 3 * bytes.size() + samples.size()) << line;
    CPCMStrmType* t = nullptr;
    ASSERT_EQ(CPCMStrmType::Create(&t, static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                   static_cast<int>(v[3])),
              0);
    // The order of this list must follow the columns of the script, as the two are compared as
    // whole vectors.
    std::vector<int64_t> got = {v[0],
                                v[1],
                                v[2],
                                v[3],
                                t->GetFrameSize(),
                                t->GetBlockAlign(),
                                t->GetRateNumerator(),
                                t->GetTimeDenominator(),
                                t->GetBitRate()};
    // The int conversions come first and the 64-bit ones last; every probe value fits in an int,
    // so the casts lose nothing.
    for (int64_t time : times) got.push_back(t->TimeToBytes(static_cast<int>(time)));
    for (int64_t b : bytes) got.push_back(t->BytesToTime(static_cast<int>(b)));
    for (int64_t b : bytes) got.push_back(t->BytesToSample(static_cast<int>(b)));
    for (int s : samples) got.push_back(t->SampleToBytes(s));
    for (int64_t time : times) got.push_back(t->TimeToBytes64(time));
    for (int64_t b : bytes) got.push_back(t->BytesToTime64(b));
    EXPECT_EQ(got, v) << line;
    t->Release();
    ++formats;
  }
  // Without this count the test would pass on a script that printed nothing.
  EXPECT_EQ(formats, 62);
}

}  // namespace
