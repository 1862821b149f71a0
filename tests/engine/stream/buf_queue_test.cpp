/*
 * Checks the queues of reference-counted buffers, plain and thread-safe: what an empty queue
 * answers, who owns a reference at each step, and whether order survives the growth of the ring.
 * Queueing in adds a reference and queueing out passes it to the caller, so the tests release what
 * they take out. The growth test compares the queue with a std::deque, and the threaded tests
 * check order or the number of buffers left.
 */
#include <gtest/gtest.h>

#include <deque>
#include <thread>
#include <vector>

#include "engine/stream/buf_queue.h"

namespace {

using PX::CBufDeque;
using PX::CBufQueue;
using PX::CDatBuf;

// Buffers numbered through their key, released at the end of the test.
class Buffers {
 public:
  // Create leaves a buffer with one reference, which this object keeps until its destructor. A
  // buffer that also sits in a queue once therefore counts 2.
  explicit Buffers(int n) {
    for (int i = 0; i < n; ++i) {
      CDatBuf* buf = nullptr;
      EXPECT_EQ(CDatBuf::Create(&buf), 0);
      buf->SetKey(static_cast<uint32_t>(i));
      m_bufs.push_back(buf);
    }
  }
  ~Buffers() {
    for (CDatBuf* buf : m_bufs) buf->Release();
  }
  CDatBuf* operator[](int i) const { return m_bufs[static_cast<size_t>(i)]; }

 private:
  std::vector<CDatBuf*> m_bufs;
};

TEST(BufQueueTest, EmptyQueuesAnswerWithNullAndTheirOwnCodes) {
  CBufDeque q;
  // The pointer starts as a non-null dummy that is never dereferenced, so the null found
  // afterwards must have been written by the failing call.
  CDatBuf* out = reinterpret_cast<CDatBuf*>(1);
  EXPECT_EQ(q.Peek(&out), 1) << "Peek answers 1, not -1";
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<CDatBuf*>(1);
  EXPECT_EQ(q.PeekBack(&out), -1);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<CDatBuf*>(1);
  EXPECT_EQ(q.QueueOut(&out), -1);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<CDatBuf*>(1);
  EXPECT_EQ(q.QueueOutBack(&out), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(q.Peek(), nullptr);
  EXPECT_EQ(q.PeekBack(), nullptr);
  EXPECT_EQ(q.QueueIn(nullptr), -1);
  EXPECT_EQ(q.QueueInFront(nullptr), -1);
  EXPECT_TRUE(q.Empty());
}

TEST(BufQueueTest, TheQueueHoldsAReferenceUntilItHandsTheBufferOut) {
  Buffers bufs(2);
  CBufQueue q;
  ASSERT_EQ(q.QueueIn(bufs[0]), 0);
  EXPECT_EQ(bufs[0]->GetRefCount(), 2);
  CDatBuf* peeked = nullptr;
  ASSERT_EQ(q.Peek(&peeked), 0);
  EXPECT_EQ(peeked, bufs[0]);
  EXPECT_EQ(bufs[0]->GetRefCount(), 3) << "Peek adds a reference";
  peeked->Release();
  EXPECT_EQ(q.Peek(), bufs[0]);
  EXPECT_EQ(bufs[0]->GetRefCount(), 2) << "the plain Peek adds none";
  CDatBuf* out = nullptr;
  ASSERT_EQ(q.QueueOut(&out), 0);
  EXPECT_EQ(bufs[0]->GetRefCount(), 2) << "the caller received the queue's reference";
  out->Release();

  // The same buffer may be queued twice. Each entry holds its own reference, so the count is 1 + 2
  // = 3, and Clear gives both back.
  q.QueueIn(bufs[1]);
  q.QueueIn(bufs[1]);
  EXPECT_EQ(bufs[1]->GetRefCount(), 3);
  q.Clear();
  EXPECT_EQ(bufs[1]->GetRefCount(), 1);
  EXPECT_EQ(q.GetCount(), 0u);
}

// The ring doubles at the 65th buffer; order must survive the growth whether or not the used part
// of the ring had wrapped, and with buffers put in at the front as well.
TEST(BufQueueTest, GrowthKeepsTheOrderAlsoWhenTheRingHadWrapped) {
  constexpr int kTotal = 200;
  Buffers bufs(kTotal);
  struct Case {
    const char* name;
    int warmup;  // buffers queued and taken out first, so the head moves and the ring wraps
    bool mixFront;
  } cases[] = {{"fresh ring", 0, false},
               {"wrapped ring", 40, false},
               {"wrapped, front inserts", 40, true},
               {"fresh, front inserts", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBufDeque q;
    std::deque<CDatBuf*> model;
    // With a warm-up of 40 the head stands 40 places on, so of the next 64 buffers 24 fit before
    // the end of the ring and 40 wrap round to its start.
    for (int i = 0; i < c.warmup; ++i) {
      q.QueueIn(bufs[i]);
      CDatBuf* out = nullptr;
      ASSERT_EQ(q.QueueOut(&out), 0);
      out->Release();
    }
    // 130 buffers go past both 64 and 128, so a ring that doubles has to grow twice.
    for (int i = 0; i < 130; ++i) {
      CDatBuf* buf = bufs[i];
      // Buffers 1, 4, 7 and so on go to the front, in the queue and in the model alike.
      if (c.mixFront && i % 3 == 1) {
        ASSERT_EQ(q.QueueInFront(buf), 0);
        model.push_front(buf);
      } else {
        ASSERT_EQ(q.QueueIn(buf), 0);
        model.push_back(buf);
      }
      // After i = 63 the queue holds 64 buffers, the most it takes before the first growth.
      if (i == 63) {
        EXPECT_EQ(q.GetCount(), 64u);
      }
    }
    EXPECT_EQ(q.GetCount(), 130u);
    EXPECT_EQ(q.PeekBack(), model.back());
    // Take from both ends, as a deque would.
    bool fromBack = false;
    while (!model.empty()) {
      CDatBuf* out = nullptr;
      if (fromBack) {
        ASSERT_EQ(q.QueueOutBack(&out), 0);
        EXPECT_EQ(out, model.back());
        model.pop_back();
      } else {
        ASSERT_EQ(q.QueueOut(&out), 0);
        EXPECT_EQ(out, model.front());
        model.pop_front();
      }
      out->Release();
      // In the cases with front inserts this alternates front, back, front; in the others it stays
      // false and the queue is emptied from the front alone.
      fromBack = !fromBack && c.mixFront;
    }
    EXPECT_TRUE(q.Empty());
  }
}

TEST(SafeBufQueueTest, AProducerAndAConsumerOnTwoThreadsKeepEveryBufferInOrder) {
  constexpr int kCount = 5000;
  PX::CSafeBufDeque q;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) {
      CDatBuf* buf = nullptr;
      ASSERT_EQ(CDatBuf::Create(&buf), 0);
      buf->SetKey(static_cast<uint32_t>(i));
      q.QueueIn(buf);
      // The queue holds a reference of its own, so the producer gives up the one from Create at
      // once, even if the consumer has already taken the buffer.
      buf->Release();
    }
  });
  int next = 0;
  while (next < kCount) {
    CDatBuf* out = nullptr;
    // An empty queue is no error here: the consumer yields and tries again without moving next, so
    // a slow producer cannot upset the order check.
    if (q.QueueOut(&out) != 0) {
      std::this_thread::yield();
      continue;
    }
    EXPECT_EQ(out->GetKey(), static_cast<uint32_t>(next));
    ++next;
    out->Release();
  }
  producer.join();
  EXPECT_TRUE(q.Empty());
  CDatBuf* none = nullptr;
  EXPECT_EQ(q.Peek(&none), 1);
  EXPECT_EQ(q.PeekBack(&none), -1);
}

TEST(SafeBufQueueTest, FrontInsertsAndBackTakesFromManyThreadsLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kEach = 1000;
  PX::CSafeBufDeque q;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        CDatBuf* buf = nullptr;
        ASSERT_EQ(CDatBuf::Create(&buf), 0);
        if ((i + t) % 2) {
          q.QueueInFront(buf);
        } else {
          q.QueueIn(buf);
        }
        buf->Release();
        CDatBuf* out = nullptr;
        // Takes on rounds 0, 3, 6 up to 999. The buffer may be one that another thread put in, so
        // the test can check counts but not order.
        if (i % 3 == 0 && q.QueueOutBack(&out) == 0) out->Release();
      }
    });
  }
  for (auto& th : threads) th.join();
  const uint32_t left = q.GetCount();
  uint32_t drained = 0;
  CDatBuf* out = nullptr;
  while (q.QueueOut(&out) == 0) {
    out->Release();
    ++drained;
  }
  EXPECT_EQ(drained, left);
  // (1000 + 2) / 3 is 334 rounds that may take one, so at least 4 * 666 = 2664 buffers remain.
  // More can be left, since a take that finds the queue empty removes nothing.
  EXPECT_GE(left, static_cast<uint32_t>(kThreads * (kEach - (kEach + 2) / 3)))
      << "at most every third round took one";
}

}  // namespace
