/*
 * Checks the data buffer and its block: the default, copy and recycling rules of the attributes,
 * and the offset and length with which a buffer views a shared block. A table gives each attribute
 * a setter, a getter and its expected behaviour, and one test runs that table through a pool
 * holding a single buffer. The other tests build their objects with NewBuf and NewBlk, whose
 * owning pointers drop the references when a test ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/stream/dat_buf.h"
#include "engine/stream/par_strm_type.h"
#include "foundation/result/av_result_codes.h"

namespace {

using PX::CDatBlk;
using PX::CDatBuf;
using PX::CDatBufAlloc;
using PX::CRefPtr;

CRefPtr<CDatBuf> NewBuf() {
  CDatBuf* buf = nullptr;
  EXPECT_EQ(CDatBuf::Create(&buf), 0);
  CRefPtr<CDatBuf> held;
  // Create already hands over one reference, and Attach takes it as it is. Adding another would
  // leave the count one too high, and the buffer would not be released.
  held.Attach(buf);
  return held;
}

// Ownership works as in NewBuf: the returned pointer holds the only reference, which the later
// checks for a block count of 2 and 3 build on.
CRefPtr<CDatBlk> NewBlk(int size) {
  CDatBlk* blk = nullptr;
  EXPECT_EQ(CDatBlk::Create(&blk, size), 0);
  CRefPtr<CDatBlk> held;
  held.Attach(blk);
  return held;
}

// One attribute of a buffer: how to write a distinctive value and read it back, its default, and
// whether CopyPropertiesTo copies it and recycling resets it.
struct Attribute {
  std::string name;
  std::function<void(CDatBuf*)> set;
  // Values come back as int64_t so that one loop can compare attributes of different widths,
  // signed or unsigned.
  std::function<int64_t(CDatBuf*)> get;
  // Has to differ from initial; if both were equal, a missed copy or a missed reset would go
  // unnoticed.
  int64_t distinct;
  int64_t initial;
  bool copied;
  bool reset;
};

std::vector<Attribute> Attributes() {
  // Several values probe the width of a field. TS2 is given 0x1FFFFFFFE and must return
  // 0xFFFFFFFE, since bits above the lower 32 are dropped, while TS0 and TS1 keep numbers beyond
  // 32 bits. Defaults are not all 0: the key starts at 0xFFFFFFFF and the frame counts at 1.
  return {
      {"TS0", [](CDatBuf* b) { b->SetTS0(-123456789012LL); }, [](CDatBuf* b) { return b->GetTS0(); },
       -123456789012LL, 0, true, true},
      {"TS1", [](CDatBuf* b) { b->SetTS1(987654321098LL); }, [](CDatBuf* b) { return b->GetTS1(); },
       987654321098LL, 0, true, true},
      {"TS2 keeps 32 bits", [](CDatBuf* b) { b->SetTS2(0x1FFFFFFFEll); },
       [](CDatBuf* b) { return b->GetTS2(); }, 0xFFFFFFFEll, 0, true, true},
      {"flags", [](CDatBuf* b) { b->SetFlags(0x104); }, [](CDatBuf* b) { return int64_t{b->GetFlags()}; },
       0x104, 0, true, true},
      {"uid A", [](CDatBuf* b) { b->SetUID(11, 22); },
       [](CDatBuf* b) {
         uint32_t a = 0, x = 0;
         b->GetUID(&a, &x);
         return int64_t{a};
       },
       11, 0, true, true},
      {"uid B", [](CDatBuf* b) { b->SetUID(11, 22); },
       [](CDatBuf* b) {
         // GetUID refuses a null first pointer, so the word that is not wanted here needs a
         // variable too.
         uint32_t a = 0, x = 0;
         b->GetUID(&a, &x);
         return int64_t{x};
       },
       22, 0, true, true},
      {"max frame number", [](CDatBuf* b) { b->SetFramenum(9, 0); },
       [](CDatBuf* b) { return int64_t{b->GetMaxFramenum()}; }, 9, 1, true, false},
      {"packet size in band", [](CDatBuf* b) { b->SetPacketSizeInband(4); },
       [](CDatBuf* b) { return int64_t{b->GetPacketSizeInband()}; }, 4, 1, true, false},
      {"internal sample rate", [](CDatBuf* b) { b->SetInternalSampleRate(16000); },
       [](CDatBuf* b) { return int64_t{b->GetInternalSampleRate()}; }, 16000, 0, false, false},
      {"complexity", [](CDatBuf* b) { b->SetComplexity(8); },
       [](CDatBuf* b) { return int64_t{b->GetComplexity()}; }, 8, 0, false, false},
      {"packet sequence", [](CDatBuf* b) { b->SetFramenum(1, 65535); },
       [](CDatBuf* b) { return int64_t{b->GetPacketSeqNum()}; }, 65535, 0, true, false},
      {"packet redundance", [](CDatBuf* b) { b->SetPacketRedundance(30); },
       [](CDatBuf* b) { return int64_t{b->GetPacketRedundance()}; }, 30, 0, true, false},
      {"key", [](CDatBuf* b) { b->SetKey(5); }, [](CDatBuf* b) { return int64_t{b->GetKey()}; }, 5,
       0xFFFFFFFFll, true, true},
      {"arrival", [](CDatBuf* b) { b->SetArrivalTS(1ull << 40); },
       [](CDatBuf* b) { return static_cast<int64_t>(b->GetArrivalTS()); }, 1ll << 40, 0, true, true},
      {"all frames", [](CDatBuf* b) { b->SetAllFrames(3); },
       [](CDatBuf* b) { return int64_t{b->GetAllFrames()}; }, 3, 1, true, false},
      {"echo state", [](CDatBuf* b) { b->SetEchoState(2); },
       [](CDatBuf* b) { return int64_t{b->GetEchoState()}; }, 2, 0, true, false},
      {"bit rate", [](CDatBuf* b) { b->SetBitRate(24000); },
       [](CDatBuf* b) { return int64_t{b->GetBitRate()}; }, 24000, 0, false, false},
      {"far VAD", [](CDatBuf* b) { b->SetFarVAD(1); }, [](CDatBuf* b) { return int64_t{b->GetFarVAD()}; }, 1,
       0, true, false},
      {"RS first", [](CDatBuf* b) { b->SetRSFecParam(6, 2); },
       [](CDatBuf* b) {
         // The pair is split into two entries because the defaults differ: 1 for the first value
         // and 0 for the second.
         int f = 0, s = 0;
         b->GetRSFecParam(&f, &s);
         return int64_t{f};
       },
       6, 1, false, false},
      {"RS second", [](CDatBuf* b) { b->SetRSFecParam(6, 2); },
       [](CDatBuf* b) {
         int f = 0, s = 0;
         b->GetRSFecParam(&f, &s);
         return int64_t{s};
       },
       2, 0, false, false},
      {"encoder TS", [](CDatBuf* b) { b->SetEncTS(-7); }, [](CDatBuf* b) { return b->GetEncTS(); }, -7, 0,
       true, true},
      {"ARQ delay", [](CDatBuf* b) { b->SetArqDelayParam(120); },
       [](CDatBuf* b) { return int64_t{b->GetArqDelayParam()}; }, 120, 0, true, false},
      {"UDT sequence", [](CDatBuf* b) { b->SetUdtSeq(0xABCDEF01u); },
       [](CDatBuf* b) { return int64_t{b->GetUdtSeq()}; }, 0xABCDEF01ll, 0, true, false},
      {"frame energy", [](CDatBuf* b) { b->SetFrameEnergy(999); },
       [](CDatBuf* b) { return int64_t{b->GetFrameEnergy()}; }, 999, 0, true, false},
      {"energy flag", [](CDatBuf* b) { b->SetEnergyReportFlag(true); },
       [](CDatBuf* b) { return int64_t{b->GetEnergyReportFlag()}; }, 1, 0, true, false},
  };
}

TEST(DatBufTest, AttributesFollowTheirDefaultCopyAndResetRules) {
  CRefPtr<CDatBufAlloc> pool(new CDatBufAlloc());
  // With a single buffer in the pool, the next GetBuf has to return the same object, so its state
  // after recycling can be read.
  pool->Init(1);
  for (const Attribute& a : Attributes()) {
    SCOPED_TRACE(a.name);
    CDatBuf* buf = nullptr;
    ASSERT_EQ(pool->GetBuf(&buf), 0);
    // The default is read from a newly created buffer, because the pooled one still carries
    // attributes from earlier rounds that recycling does not reset.
    CRefPtr<CDatBuf> fresh = NewBuf();
    EXPECT_EQ(a.get(fresh.get()), a.initial) << "default";

    a.set(buf);
    ASSERT_EQ(a.get(buf), a.distinct);
    CRefPtr<CDatBuf> dst = NewBuf();
    ASSERT_EQ(buf->CopyPropertiesTo(dst.get()), 0);
    // The destination is fresh, so an attribute left out of the copy shows its default there.
    EXPECT_EQ(a.get(dst.get()), a.copied ? a.distinct : a.initial) << "copy";

    buf->Release();  // back to the pool, recycled
    CDatBuf* again = nullptr;
    ASSERT_EQ(pool->GetBuf(&again), 0);
    // The recycling check below means something only on the same object; another buffer would not
    // show what recycling left behind.
    ASSERT_EQ(again, buf);
    // Attributes outside the reset keep their old value, such as the packet sequence 65535. Code
    // that takes a buffer from a pool cannot count on defaults for them.
    EXPECT_EQ(a.get(again), a.reset ? a.initial : a.distinct) << "recycling";
    again->Release();
  }
}

TEST(DatBufTest, ParamAddressesTheUidWordsInTheOtherOrder) {
  CRefPtr<CDatBuf> buf = NewBuf();
  // Both pairs of accessors share the same two words, so the first param is the second uid word.
  // SetParam(1, 2) therefore reads back as uid 2, 1, and setting one pair overwrites the other.
  buf->SetParam(1, 2);
  uint32_t a = 0, b = 0;
  EXPECT_EQ(buf->GetUID(&a, &b), 0);
  EXPECT_EQ(a, 2u);
  EXPECT_EQ(b, 1u);
  uint32_t p1 = 0, p2 = 0;
  buf->GetParam(&p1, &p2);
  EXPECT_EQ(p1, 1u);
  EXPECT_EQ(p2, 2u);
  EXPECT_EQ(buf->GetUID(nullptr, &b), PX::kFWErrNullPointer);
  // Unlike GetUID, GetParam accepts a null first pointer and returns 0.
  EXPECT_EQ(buf->GetParam(nullptr, &p2), 0);
}

TEST(DatBufTest, ConsumeBytesStopsAtTheLengthAndIgnoresANegativeCount) {
  CRefPtr<CDatBuf> buf = NewBuf();
  CRefPtr<CDatBlk> blk = NewBlk(100);
  ASSERT_EQ(buf->SetBlk(blk.get(), 10, 50), 0);
  // Offset 10 + 20 and length 50 - 20 both come to 30. The end of the view, offset plus length,
  // stays at 60.
  buf->ConsumeBytes(20);
  EXPECT_EQ(buf->GetOffset(), 30);
  EXPECT_EQ(buf->GetLen(), 30);
  buf->ConsumeBytes(-5);
  EXPECT_EQ(buf->GetOffset(), 30);
  EXPECT_EQ(buf->GetLen(), 30);
  // Only the 30 remaining bytes are consumed: the offset goes from 30 to 60 and the length to 0.
  buf->ConsumeBytes(1000);
  EXPECT_EQ(buf->GetOffset(), 60) << "advanced by the old length";
  EXPECT_EQ(buf->GetLen(), 0);
  // The room is counted from the offset to the end of the block, 100 - 60 = 40, even though the
  // view itself is empty by now.
  EXPECT_EQ(buf->GetMaxLen(), 40);
}

TEST(DatBufTest, TheViewStaysInsideItsBlock) {
  CRefPtr<CDatBuf> buf = NewBuf();
  // Non-zero start values show that a failing GetBuf clears both outputs instead of leaving them
  // alone.
  uint8_t* data = reinterpret_cast<uint8_t*>(1);
  int len = 7;
  EXPECT_EQ(buf->GetBuf(&data, &len), -1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(buf->SetLen(10), -1) << "no block";
  EXPECT_EQ(buf->GetMaxLen(), 0);

  CRefPtr<CDatBlk> blk = NewBlk(64);
  // 60 + 8 is 68, past the end of the 64-byte block. The refused calls must not take a reference
  // either, or the count of 2 below would be higher.
  EXPECT_EQ(buf->SetBlk(blk.get(), 60, 8), -1);
  EXPECT_EQ(buf->SetBlk(blk.get(), -1, 8), -1);
  ASSERT_EQ(buf->SetBlk(blk.get(), 16, 8), 0);
  EXPECT_EQ(blk->GetRefCount(), 2) << "the buffer holds its block";
  EXPECT_EQ(buf->GetBuf(&data, &len), 0);
  EXPECT_EQ(data, blk->GetData() + 16);
  EXPECT_EQ(len, 8);
  // From offset 16 the block has 64 - 16 = 48 bytes left, so 48 is the longest view and 49 is
  // refused.
  EXPECT_EQ(buf->SetLen(48), 0);
  EXPECT_EQ(buf->SetLen(49), -1);
  EXPECT_EQ(buf->SetLen(-1), -1);
  // The two steps are added to TS0 and TS1 separately, both still 0 here, and a negative step is
  // allowed.
  buf->AdvanceTS(-3, 5);
  EXPECT_EQ(buf->GetTS0(), -3);
  EXPECT_EQ(buf->GetTS1(), 5);
}

TEST(DatBufTest, CopyToSharesTheBlockAndKeepsTheFourDestinationFields) {
  CRefPtr<CDatBuf> src = NewBuf();
  CRefPtr<CDatBlk> blk = NewBlk(256);
  src->SetBlk(blk.get(), 4, 100);
  src->SetKey(42);
  // The values from here to SetRSFecParam differ from those given to dst below, so a field that
  // CopyTo wrongly carried over would show.
  src->SetInternalSampleRate(1);
  src->SetComplexity(2);
  src->SetBitRate(3);
  src->SetRSFecParam(4, 5);
  PX::CParStrmType* type = nullptr;
  ASSERT_EQ(PX::CParStrmType::Create(&type), 0);
  src->SetStrmType(type);

  CRefPtr<CDatBuf> dst = NewBuf();
  dst->SetInternalSampleRate(16000);
  dst->SetComplexity(9);
  dst->SetBitRate(32000);
  dst->SetRSFecParam(8, 3);
  ASSERT_EQ(src->CopyTo(dst.get()), 0);

  EXPECT_EQ(dst->GetKey(), 42u);
  EXPECT_EQ(dst->GetOffset(), 4);
  EXPECT_EQ(dst->GetLen(), 100);
  uint8_t* s = nullptr;
  uint8_t* d = nullptr;
  src->GetBuf(&s, nullptr);
  dst->GetBuf(&d, nullptr);
  EXPECT_EQ(s, d) << "no bytes are copied; both share the block";
  // One reference each from blk, src and dst.
  EXPECT_EQ(blk->GetRefCount(), 3);
  EXPECT_EQ(dst->PeekStrmType(), type) << "the type is shared";
  EXPECT_EQ(dst->GetInternalSampleRate(), 16000);
  EXPECT_EQ(dst->GetComplexity(), 9);
  EXPECT_EQ(dst->GetBitRate(), 32000u);
  int first = 0, second = 0;
  dst->GetRSFecParam(&first, &second);
  EXPECT_EQ(first, 8);
  EXPECT_EQ(second, 3);
  // The test gives back its own reference from Create only here, after the last use of type.
  type->Release();

  EXPECT_EQ(src->CopyTo(nullptr), PX::kFWErrNullPointer);
  EXPECT_EQ(src->CopyPropertiesTo(nullptr), PX::kFWErrNullPointer);
  EXPECT_EQ(src->GetStrmType(nullptr), PX::kFWErrNullPointer);
}

}  // namespace
