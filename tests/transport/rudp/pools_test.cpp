// The pools the reliable-UDP path reuses its per-packet memory from: a record or block given back
// comes out again in its initial state, what it held is released once, and a pool may end before or
// after the packets taken from it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "support/udt_fakes.h"
#include "transport/rudp/runtime/node_pool.h"
#include "transport/rudp/runtime/udt_raw_data.h"
#include "transport/rudp/sender/udt_send_packet.h"

namespace {

// Counts its releases; never deleted while the test looks.
class CountedData : public IUDTRawData {
 public:
  uint32_t Release() override {
    ++releases;
    return IUDTRawData::Release();
  }
  int releases = 0;
};

TEST(UDTSendPacketPool, AGivenBackRecordComesOutAgainEmptyAndReleasesWhatItHeldOnce) {
  UDTSendPacketPool pool;
  auto* data = new CountedData();  // the creator's reference is the test's
  tagUDTSendPacket* first = nullptr;
  {
    UDTSendPacketPtr p = pool.Take();
    first = p.get();
    p->seq = 9;
    p->firstSendTick = 1;
    p->lastSendTick = 2;
    p->resendCount = 3;
    p->createTick = 4;
    p->subType = 2;
    p->doubleSendCount = 1;
    p->resent = 1;
    data->AddRef();
    p->data = data;
    UDTSendPacketPtr copy = p;  // a second holder: only the last release gives it back
  }
  EXPECT_EQ(1, data->releases);
  UDTSendPacketPtr again = pool.Take();
  EXPECT_EQ(first, again.get());
  EXPECT_EQ(0u, again->seq);
  EXPECT_EQ(0u, again->firstSendTick);
  EXPECT_EQ(0u, again->lastSendTick);
  EXPECT_EQ(0u, again->resendCount);
  EXPECT_EQ(0u, again->createTick);
  EXPECT_EQ(0, again->subType);
  EXPECT_EQ(0, again->doubleSendCount);
  EXPECT_EQ(0, again->resent);
  EXPECT_EQ(nullptr, again->data);
  // One reference, the taker's: one more AddRef/Release pair leaves it alive.
  again->AddRef();
  EXPECT_EQ(0u, again->Release());
  data->Release();
}

TEST(UDTSendRawDataPool, ABlockKeepsItsRoomAndThePoolEndsWithItsLastPacket) {
  auto pool = std::make_shared<UDTSendRawDataPool>();
  UDTPooledSendData* p = pool->Take();
  memset(p->Resize(1000), 0x11, 1000);
  EXPECT_EQ(1000u, p->GetSize());
  const uint8_t* block = p->GetNativeBuf();
  p->Release();
  UDTPooledSendData* q = pool->Take();
  EXPECT_EQ(p, q);
  EXPECT_EQ(0u, q->GetSize());
  EXPECT_EQ(nullptr, q->GetNativeBuf());
  EXPECT_EQ(block, q->Resize(200));  // no new block for a smaller packet
  // The owner lets the pool go while a packet is out: the packet's release ends both (ASan sees a
  // fault here).
  std::weak_ptr<UDTSendRawDataPool> seen = pool;
  pool.reset();
  EXPECT_FALSE(seen.expired());
  q->Release();
  EXPECT_TRUE(seen.expired());
}

TEST(NodePool, AMapReusesItsErasedNodes) {
  udtns::NodePool nodes;
  using Map = std::map<uint32_t, uint64_t, std::less<uint32_t>,
                       udtns::NodePoolAllocator<std::pair<const uint32_t, uint64_t>>>;
  Map m{Map::allocator_type(&nodes)};
  for (uint32_t i = 0; i < 100; ++i) m[i] = i;
  EXPECT_EQ(0u, nodes.FreeCount());
  for (uint32_t i = 0; i < 60; ++i) m.erase(i);
  EXPECT_EQ(60u, nodes.FreeCount());
  for (uint32_t i = 100; i < 140; ++i) m[i] = i;
  EXPECT_EQ(20u, nodes.FreeCount());
  EXPECT_EQ(80u, m.size());
  EXPECT_EQ(139u, m.rbegin()->second);
}

}  // namespace
