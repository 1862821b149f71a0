// The engine's byte ring: FIFO order across the wrap, partial reads and writes, the refused counts,
// the flushing write, re-initialisation and the calls on a ring that was never created.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/observer/ring_buf.h"
#include "support/engine_log_capture.h"

namespace {

std::vector<uint8_t> Bytes(int n, int first) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
  return v;
}

TEST(RingBufTest, KeepsFifoOrderAcrossTheWrapAndTakesWhatFits) {
  PX::CRingBuf r;
  ASSERT_EQ(r.Init(100), 0);
  EXPECT_EQ(r.Init(100), -1);  // once only
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_EQ(r.WriteBuffer(Bytes(70, 0).data(), 70), 70);
  std::vector<uint8_t> out(100);
  EXPECT_EQ(r.ReadBuffer(out.data(), 50), 50);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[49], 49);
  // 20 held, 80 free: a write of 90 stores 80 and crosses the end of the data.
  EXPECT_EQ(r.WriteBuffer(Bytes(90, 100).data(), 90), 80);
  EXPECT_TRUE(r.IsFull());
  EXPECT_EQ(r.GetRoom(), 0);
  EXPECT_EQ(r.WriteBuffer(Bytes(1, 0).data(), 1), 0);
  EXPECT_EQ(r.ReadBuffer(out.data(), 100), 100);
  EXPECT_EQ(out[0], 50);
  EXPECT_EQ(out[19], 69);
  EXPECT_EQ(out[20], 100);
  EXPECT_EQ(out[99], 179);
  // A read asks for more than is there and gets what there is.
  EXPECT_EQ(r.WriteBuffer(Bytes(5, 7).data(), 5), 5);
  EXPECT_EQ(r.ReadBuffer(out.data(), 60), 5);
  EXPECT_EQ(out[4], 11);
  EXPECT_EQ(r.GetCapacity(), 100);
}

TEST(RingBufTest, RefusesCountsOutsideItsLimits) {
  PX::CRingBuf r;
  ASSERT_EQ(r.Init(64), 0);
  std::vector<uint8_t> buf(128);
  struct Case {
    bool read;
    int n;
    int result;
  } cases[] = {
      {true, 0, -1},   {true, -1, -1},  {true, 65, -1}, {true, 64, 0},
      {false, -1, -1}, {false, 65, -1}, {false, 0, 0},  {false, 64, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.read ? "read " : "write ") << c.n);
    EXPECT_EQ(c.read ? r.ReadBuffer(buf.data(), c.n) : r.WriteBuffer(buf.data(), c.n), c.result);
  }
  EXPECT_EQ(r.GetBufferedSize(), 64);
}

TEST(RingBufTest, FlushingWriteDropsTheOldestBytesAndRefusesMoreThanTheCapacity) {
  PX::CRingBuf r;
  ASSERT_EQ(r.Init(300), 0);
  ASSERT_EQ(r.WriteBuffer(Bytes(300, 0).data(), 300), 300);
  EXPECT_EQ(r.WriteBufferWithFlush(Bytes(100, 1).data(), 100), 100);
  EXPECT_EQ(r.GetBufferedSize(), 300);
  std::vector<uint8_t> out(300);
  ASSERT_EQ(r.ReadBuffer(out.data(), 300), 300);
  EXPECT_EQ(out[0], 100);   // the 100 oldest went
  EXPECT_EQ(out[199], 43);  // 299 & 0xFF
  EXPECT_EQ(out[200], 1);
  EXPECT_EQ(out[299], 100);

  ASSERT_EQ(r.WriteBuffer(Bytes(10, 0).data(), 10), 10);
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(r.WriteBufferWithFlush(Bytes(301, 0).data(), 301), -1);
  EXPECT_TRUE(log.Contains("WriteBufferWithFlush over m_nbufTotalSize = 300,nBytessize = 301"));
  EXPECT_EQ(r.GetBufferedSize(), 10);
  // Room enough: nothing is dropped.
  EXPECT_EQ(r.WriteBufferWithFlush(Bytes(20, 50).data(), 20), 20);
  EXPECT_EQ(r.ReadBuffer(out.data(), 300), 30);
  EXPECT_EQ(out[0], 0);
}

TEST(RingBufTest, ReInitWithTheSameSizeKeepsTheBytesAndAnotherSizeDropsThem) {
  PX::CRingBuf r;
  ASSERT_EQ(r.ReInit(50), 0);  // with no ring yet: plain Init
  ASSERT_EQ(r.WriteBuffer(Bytes(20, 0).data(), 20), 20);
  {
    kyz_test::EngineLogCapture log;
    EXPECT_EQ(r.ReInit(50), 0);
    EXPECT_TRUE(log.Contains("ReInit SameSize"));
  }
  EXPECT_EQ(r.GetBufferedSize(), 20);
  EXPECT_EQ(r.ReInit(80), 0);
  EXPECT_EQ(r.GetBufferedSize(), 0);
  EXPECT_EQ(r.GetCapacity(), 80);
  EXPECT_EQ(r.WriteBuffer(Bytes(80, 0).data(), 80), 80);
}

TEST(RingBufTest, ClearEmptiesAndZeroes) {
  PX::CRingBuf r;
  ASSERT_EQ(r.Init(16), 0);
  ASSERT_EQ(r.WriteBuffer(Bytes(12, 1).data(), 12), 12);
  std::vector<uint8_t> out(16);
  ASSERT_EQ(r.ReadBuffer(out.data(), 4), 4);
  EXPECT_EQ(r.Clear(), 0);
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_EQ(r.GetRoom(), 16);
  EXPECT_EQ(r.WriteBuffer(Bytes(3, 9).data(), 3), 3);
  EXPECT_EQ(r.ReadBuffer(out.data(), 16), 3);  // positions restart at 0
  EXPECT_EQ(out[0], 9);
}

TEST(RingBufTest, PeekShowsTheOldestBytesInOnePieceAndSkipDropsThem) {
  PX::CRingBuf r;
  EXPECT_EQ(r.PeekContiguous(1), nullptr);  // no ring
  EXPECT_EQ(r.Skip(1), -1);
  ASSERT_EQ(r.Init(10), 0);
  EXPECT_EQ(r.PeekContiguous(1), nullptr);  // empty
  ASSERT_EQ(r.WriteBuffer(Bytes(8, 0).data(), 8), 8);
  ASSERT_NE(r.PeekContiguous(8), nullptr);
  EXPECT_EQ(r.PeekContiguous(8)[7], 7);
  EXPECT_EQ(r.PeekContiguous(9), nullptr);  // more than is buffered
  EXPECT_EQ(r.GetBufferedSize(), 8);        // a peek takes nothing
  EXPECT_EQ(r.Skip(6), 6);
  // 2 held at 6 and 7; 6 more wrap round: the oldest 4 lie in one piece, 5 do not.
  ASSERT_EQ(r.WriteBuffer(Bytes(6, 20).data(), 6), 6);
  ASSERT_NE(r.PeekContiguous(4), nullptr);
  EXPECT_EQ(r.PeekContiguous(4)[0], 6);
  EXPECT_EQ(r.PeekContiguous(4)[3], 21);
  EXPECT_EQ(r.PeekContiguous(5), nullptr);
  EXPECT_EQ(r.Skip(0), -1);
  EXPECT_EQ(r.Skip(11), -1);
  EXPECT_EQ(r.Skip(10), 8);  // what there is
  EXPECT_TRUE(r.IsEmpty());
  ASSERT_EQ(r.WriteBuffer(Bytes(3, 40).data(), 3), 3);
  std::vector<uint8_t> out(3);
  ASSERT_EQ(r.ReadBuffer(out.data(), 3), 3);
  EXPECT_EQ(out, Bytes(3, 40));
}

TEST(RingBufTest, EveryCallOnARingNeverCreatedFailsWithItsLogLine) {
  PX::CRingBuf r;
  uint8_t b[4] = {};
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(r.ReadBuffer(b, 4), -1);
  EXPECT_EQ(r.WriteBuffer(b, 4), -1);
  EXPECT_EQ(r.WriteBufferWithFlush(b, 4), -1);
  EXPECT_EQ(r.GetBufferedSize(), 0);
  EXPECT_EQ(r.Clear(), -1);
  for (const char* text : {"ReadBuffer m_ppbufInst == NULL", "WriteBuffer m_ppbufInst == NULL",
                           "WriteBufferWithFlush m_ppbufInst == NULL", "GetBufferedSize m_ppbufInst == NULL"})
    EXPECT_TRUE(log.Contains(text)) << text;
  EXPECT_EQ(r.Init(-1), -1);
  EXPECT_EQ(r.GetCapacity(), 0);
}

}  // namespace
