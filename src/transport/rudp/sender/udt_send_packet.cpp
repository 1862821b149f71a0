/*
 * Recycles packet records: a record's last release reaches GiveBack, which empties it onto a
 * locked free list, and Take reuses the newest one or allocates when the list is empty.
 */
#include "transport/rudp/sender/udt_send_packet.h"

void tagUDTSendPacket::OnLastRelease() {
  if (pool_ != nullptr) {
    pool_->GiveBack(this);
  } else {
    delete this;
  }
}

UDTSendPacketPool::~UDTSendPacketPool() {
  for (tagUDTSendPacket* p : free_) {
    p->pool_ = nullptr;
    delete p;
  }
}

void UDTSendPacketPool::Reserve(size_t count) {
  nskyz::av::CXPLockGuard g(lock_);
  free_.reserve(kMaxFree);
  while (free_.size() < count && free_.size() < kMaxFree) {
    auto* p = new tagUDTSendPacket;
    p->pool_ = this;
    free_.push_back(p);
  }
}

UDTSendPacketPtr UDTSendPacketPool::Take() {
  tagUDTSendPacket* p = nullptr;
  {
    nskyz::av::CXPLockGuard g(lock_);
    if (!free_.empty()) {
      p = free_.back();
      free_.pop_back();
    }
  }
  if (p == nullptr) {
    p = new tagUDTSendPacket;
    p->pool_ = this;
  } else {
    // The last release left the count at 0; without this the new owner's release would wrap it and
    // the record would never return.
    p->ResetRefCount();
  }
  return UDTSendPacketPtr(p);
}

void UDTSendPacketPool::GiveBack(tagUDTSendPacket* p) {
  // Saved before p joins the free list, where another thread may take and refill it at once.
  IUDTRawData* data = p->data;
  p->data = nullptr;
  p->seq = 0;
  p->firstSendTick = 0;
  p->lastSendTick = 0;
  p->resendCount = 0;
  p->createTick = 0;
  p->subType = 0;
  p->doubleSendCount = 0;
  p->resent = 0;
  bool kept = false;
  {
    nskyz::av::CXPLockGuard g(lock_);
    if (free_.size() < kMaxFree) {
      free_.push_back(p);
      kept = true;
    }
  }
  if (data != nullptr) data->Release();
  if (!kept) {
    p->pool_ = nullptr;
    delete p;
  }
}
