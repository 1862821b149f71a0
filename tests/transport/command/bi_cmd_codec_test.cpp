#include "transport/command/bi_cmd_codec.h"

#include <gtest/gtest.h>

#include "support/hex.h"
#include "transport/command/pt_ar.h"

namespace nskyz {
namespace av {
namespace {

struct tagPingSend : tag_pt_obj {
  uint16_t id = 0;
  uint32_t stamp = 0;
};
struct tagPingReply : tag_pt_obj {
  uint16_t id = 0;
  uint32_t stamp = 0;
};

class CPingCodec : public CBICmdCodecBase<tagPingSend, tagPingReply> {
 protected:
  void SetCodeStruct() override {
    m_bSuccess = m_packOut.Adduint16(m_pSendST->id, 1) && m_packOut.Adduint32(m_pSendST->stamp, 1);
  }
  void SetDecodeStruct(tagPingSend*) override {
    if (!m_packIn.Getuint16(&m_pRecvST->id, 1, 1) || !m_packIn.Getuint32(&m_pRecvST->stamp, 1, 1))
      m_bSuccess = false;
  }
};

TEST(CBICmdCodecTest, CodesAndDecodesThroughTheRecordHooks) {
  CPingCodec codec;
  tagPingSend* send = new tagPingSend;
  send->id = 0x0102;
  send->stamp = 0x0A0B0C0D;
  CBIBuffer body;
  ASSERT_TRUE(codec.CodeST(send, body));
  EXPECT_EQ("01 02 0A 0B 0C 0D", kyztest::ToHex(body.GetNativeBuf(), body.GetSize()));
  EXPECT_FALSE(codec.CodeST(nullptr, body));

  tag_pt_obj* out = nullptr;
  ASSERT_TRUE(codec.DecodeBuffer(body.GetNativeBuf(), body.GetSize(), &out, send));
  tagPingReply* reply = static_cast<tagPingReply*>(out);
  EXPECT_EQ(0x0102, reply->id);
  EXPECT_EQ(0x0A0B0C0Du, reply->stamp);
  reply->Release();

  // A short body fails, and the caller still owns the record it was given.
  ASSERT_FALSE(codec.DecodeBuffer(body.GetNativeBuf(), 3, &out, send));
  ASSERT_NE(nullptr, out);
  out->Release();
  send->Release();
}

TEST(PtArTest, ReleasesEveryElementAndKeepsOrder) {
  struct Rec : tag_pt_obj {
    explicit Rec(int* gone) : m_gone(gone) {}
    ~Rec() override { ++*m_gone; }
    int* m_gone;
  };
  int gone = 0;
  {
    pt_ar<Rec> list;
    Rec* first = new Rec(&gone);
    for (int i = 0; i < 9; ++i) ASSERT_EQ(1, list.push_back(i ? new Rec(&gone) : first));
    EXPECT_EQ(9u, list.size());
    EXPECT_EQ(first, list[0]);
    EXPECT_EQ(nullptr, list[9]);
    EXPECT_EQ(0, list.push_back(nullptr));
  }
  EXPECT_EQ(9, gone);
}

TEST(CScopePtrTest, AssignmentTakesAndDropsReferences) {
  tag_pt_obj* a = new tag_pt_obj;
  {
    CScopePtr<tag_pt_obj> p(a);
    EXPECT_EQ(2, a->GetRefCount());
    p = a;
    EXPECT_EQ(2, a->GetRefCount());
    CScopePtr<tag_pt_obj> q = p;
    EXPECT_EQ(3, a->GetRefCount());
  }
  EXPECT_EQ(1, a->GetRefCount());
  EXPECT_EQ(1, a->Release());
}

}  // namespace
}  // namespace av
}  // namespace nskyz
