/*
 * Checks how pooled buffers and data blocks travel between callers, a free list and destruction. A
 * pool and the blocks it has made share one state object, which keeps the free list and its cap.
 * The pool holds one reference to that state and so does every block, taken or free, so the state
 * outlives the pool while a block is still out. Destruction is observed through the shared
 * instance counter CRefObj::m_nInstCnt, read as a difference so that unrelated live objects don't
 * matter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/stream/dat_blk.h"
#include "engine/stream/dat_buf.h"
#include "engine/stream/ref_blk_alloc.h"

namespace {

using PX::CDatBlk;
using PX::CDatBlkAlloc;
using PX::CDatBuf;
using PX::CDatBufAlloc;
using PX::CRefBlk;
using PX::CRefObj;
using PX::CRefPtr;

// A pool object made the way the graph makes them: with one reference held by the test.
template <class Pool>
CRefPtr<Pool> NewPool() {
  CRefPtr<Pool> pool(new Pool());
  return pool;
}

TEST(RefObjTest, CountsStartAtZeroAndTheLastReleaseDestroys) {
  const int32_t before = CRefObj::m_nInstCnt.load();
  CRefObj* obj = new CRefObj();
  // A new object belongs to nobody yet, so the first AddRef returns 1, and one Release for each
  // AddRef brings it back to 0.
  EXPECT_EQ(obj->GetRefCount(), 0);
  EXPECT_EQ(obj->AddRef(), 1);
  EXPECT_EQ(obj->AddRef(), 2);
  EXPECT_EQ(CRefObj::m_nInstCnt.load(), before + 1);
  EXPECT_EQ(obj->Release(), 1);
  EXPECT_EQ(obj->Release(), 0);
  EXPECT_EQ(CRefObj::m_nInstCnt.load(), before) << "the final release destroyed the object";
}

TEST(RefPoolTest, InitTwoHandsOutItsBuffersFirstThenMakesOne) {
  auto pool = NewPool<CDatBufAlloc>();
  pool->Init(2);
  PX::CRefBlkAllocRef* state = pool->GetRef();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetFreeCount(), 2);

  CDatBuf* a = nullptr;
  CDatBuf* b = nullptr;
  CDatBuf* c = nullptr;
  ASSERT_EQ(pool->GetBuf(&a), 0);
  ASSERT_EQ(pool->GetBuf(&b), 0);
  EXPECT_EQ(state->GetFreeCount(), 0) << "the two pre-made buffers came first";
  ASSERT_EQ(pool->GetBuf(&c), 0) << "a third is made on demand";
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(c->GetAlloc(), state);

  // Released buffers go back to the free list (instead of being destroyed), so the pool stays warm.
  a->Release();
  b->Release();
  c->Release();
  // The buffer made on demand joins the two pre-made ones, so the list can grow past the number
  // given to Init.
  EXPECT_EQ(state->GetFreeCount(), 3);
  CDatBuf* again = nullptr;
  ASSERT_EQ(pool->GetBuf(&again), 0);
  EXPECT_EQ(again, c) << "the most recently freed buffer is handed out first";
  again->Release();

  EXPECT_EQ(pool->GetBuf(nullptr), -1);
}

TEST(RefPoolTest, TheFreeListKeepsAtMostItsCapAndDestroysTheRest) {
  auto pool = NewPool<CDatBlkAlloc>();
  pool->Init(64, 1);
  PX::CRefBlkAllocRef* state = pool->GetRef();
  state->SetFreeCap(2);
  std::vector<CDatBlk*> held(5, nullptr);
  for (CDatBlk*& blk : held) ASSERT_EQ(pool->GetBlk(&blk), 0);
  // Read while all five blocks are out, so the later difference counts just the blocks destroyed
  // on release: 5 released less 2 kept is 3.
  const int32_t alive = CRefObj::m_nInstCnt.load();
  for (CDatBlk* blk : held) blk->Release();
  EXPECT_EQ(state->GetFreeCount(), 2);
  EXPECT_EQ(CRefObj::m_nInstCnt.load(), alive - 3) << "blocks past the cap were destroyed";
}

TEST(RefPoolTest, ReleaseAfterThePoolIsGoneDestroysTheBufferAndLastlyTheState) {
  const int32_t before = CRefObj::m_nInstCnt.load();
  CDatBuf* a = nullptr;
  CDatBuf* b = nullptr;
  {
    auto pool = NewPool<CDatBufAlloc>();
    pool->Init(2);
    ASSERT_EQ(pool->GetBuf(&a), 0);
    ASSERT_EQ(pool->GetBuf(&b), 0);
  }
  // The pool object went; its state lives on in the two buffers.
  PX::CRefBlkAllocRef* state = a->GetAlloc();
  ASSERT_NE(state, nullptr);
  // One reference for each buffer still out; the pool's own went when the scope closed.
  EXPECT_EQ(state->GetRefCount(), 2);
  CDatBuf* more = nullptr;
  EXPECT_EQ(state->GetBlk(reinterpret_cast<CRefBlk**>(&more)), -1) << "a quit pool makes no new blocks";
  a->Release();
  EXPECT_EQ(state->GetRefCount(), 1);
  EXPECT_EQ(state->GetFreeCount(), 0) << "nothing goes back to a quit pool";
  // The last buffer takes the state with it, so state must not be used after this call and only
  // the instance counter is read.
  b->Release();
  EXPECT_EQ(CRefObj::m_nInstCnt.load(), before) << "buffers, pool and state are all gone";
}

TEST(RefPoolTest, ARecycledBufferHasItsKeyResetButKeepsItsFrameNumbers) {
  auto pool = NewPool<CDatBufAlloc>();
  // With a single buffer in the pool, the next GetBuf has to return the same object, which is what
  // makes the recycling visible.
  pool->Init(1);
  CDatBuf* buf = nullptr;
  ASSERT_EQ(pool->GetBuf(&buf), 0);
  CDatBlk* blk = nullptr;
  ASSERT_EQ(CDatBlk::Create(&blk, 32), 0);
  buf->SetBlk(blk, 0, 32);
  // Gives up the reference that Create handed to the test.
  blk->Release();
  buf->SetKey(77);
  buf->SetFramenum(5, 321);
  buf->Release();

  CDatBuf* again = nullptr;
  ASSERT_EQ(pool->GetBuf(&again), 0);
  ASSERT_EQ(again, buf);
  EXPECT_EQ(again->GetKey(), 0xFFFFFFFFu);
  // Starts as a non-null marker, so the null check proves that GetBlk wrote the pointer.
  CDatBlk* none = reinterpret_cast<CDatBlk*>(1);
  again->GetBlk(&none, nullptr, nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(again->GetMaxFramenum(), 5);
  EXPECT_EQ(again->GetPacketSeqNum(), 321);
  again->Release();
}

TEST(RefPoolTest, DataBlocksHaveTheirPoolsSizeAndInitWithAFlagIsRefused) {
  auto pool = NewPool<CDatBlkAlloc>();
  EXPECT_EQ(pool->Init(3840, true), -1);
  // The refused call above does not spoil the pool; a proper Init still works after it.
  EXPECT_EQ(pool->Init(3840, 2), 0);
  CDatBlk* blk = nullptr;
  ASSERT_EQ(pool->GetBlk(&blk), 0);
  uint8_t* data = nullptr;
  int size = 0;
  blk->GetBuf(&data, &size);
  EXPECT_EQ(size, 3840);
  ASSERT_NE(data, nullptr);
  data[3839] = 1;  // the whole block is ours to write
  blk->Release();

  CDatBlk* unpooled = nullptr;
  EXPECT_EQ(CDatBlk::Create(&unpooled, -1), -1);
  // Zero is a valid length, unlike a negative one, and a block made directly by Create has no pool
  // behind it.
  EXPECT_EQ(CDatBlk::Create(&unpooled, 0), 0);
  EXPECT_EQ(unpooled->GetLen(), 0);
  EXPECT_EQ(unpooled->GetAlloc(), nullptr);
  unpooled->Release();
}

// Several threads take buffers from one pool and release them, also on other threads.
TEST(RefPoolTest, ConcurrentTakesAndReleasesKeepEveryBufferAccountedFor) {
  auto pool = NewPool<CDatBufAlloc>();
  pool->Init(4);
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::atomic<CDatBuf*> handoff[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run; the rest can be
    // captured by reference, as all threads are joined before those locals go.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        CDatBuf* buf = nullptr;
        if (pool->GetBuf(&buf) != 0) continue;
        buf->SetKey(static_cast<uint32_t>(t));
        // Hand the buffer to the next thread's slot; release whatever was waiting there.
        CDatBuf* previous = handoff[(t + 1) % kThreads].exchange(buf);
        if (previous) previous->Release();
      }
    });
  }
  for (auto& th : threads) th.join();
  // Up to one buffer is still parked in each slot. Left there, each would hold a reference to the
  // state and the count below would not add up.
  for (auto& slot : handoff) {
    if (CDatBuf* buf = slot.exchange(nullptr)) buf->Release();
  }
  PX::CRefBlkAllocRef* state = pool->GetRef();
  EXPECT_LE(state->GetFreeCount(), state->GetFreeCap());
  EXPECT_EQ(state->GetRefCount(), 1 + state->GetFreeCount())
      << "only the pool and free buffers hold the state";
}

}  // namespace
