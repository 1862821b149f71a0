/*
 * Recycles outgoing packets: Take hands one out with a shared pointer to its pool, and the last
 * release sends it back through GiveBack, block included, so that later packets reuse the memory.
 */
#include "transport/rudp/runtime/udt_raw_data.h"

#include <new>

UDTRecvRawData::UDTRecvRawData(nskyz::av::tag_st_obj* record) : record_(record) {
  if (record_) record_->AddRef();
}

UDTRecvRawData::~UDTRecvRawData() {
  if (record_) record_->Release();
}

uint8_t* UDTPooledSendData::Resize(uint32_t size) {
  if (bytes_.size() < size) bytes_.resize(size);
  size_ = size;
  return bytes_.data();
}

void UDTPooledSendData::OnLastRelease() {
  // Moving the pointer out leaves the pooled packet without a reference to its own pool, which
  // would be a cycle, and the local copy keeps the pool alive until GiveBack has returned.
  std::shared_ptr<UDTSendRawDataPool> pool = std::move(pool_);
  if (pool) {
    pool->GiveBack(this);  // may end the pool (and this packet) when it was the pool's last holder
  } else {
    delete this;
  }
}

UDTSendRawDataPool::~UDTSendRawDataPool() {
  for (UDTPooledSendData* p : free_) delete p;
}

UDTPooledSendData* UDTSendRawDataPool::Take() {
  UDTPooledSendData* p = nullptr;
  {
    nskyz::av::CXPLockGuard g(lock_);
    if (!free_.empty()) {
      p = free_.back();
      free_.pop_back();
    }
  }
  if (p == nullptr) {
    p = new UDTPooledSendData();
  } else {
    p->ResetRefCount();
  }
  p->size_ = 0;
  p->pool_ = shared_from_this();
  return p;
}

void UDTSendRawDataPool::Reserve(size_t count, uint32_t bytes) {
  nskyz::av::CXPLockGuard g(lock_);
  // With the full capacity set aside here, push_back in GiveBack does not reallocate under the
  // lock.
  free_.reserve(kMaxFree);
  while (free_.size() < count && free_.size() < kMaxFree) {
    auto* p = new (std::nothrow) UDTPooledSendData();
    if (p == nullptr) return;
    p->bytes_.resize(bytes);
    free_.push_back(p);
  }
}

void UDTSendRawDataPool::GiveBack(UDTPooledSendData* p) {
  {
    nskyz::av::CXPLockGuard g(lock_);
    if (free_.size() < kMaxFree) {
      free_.push_back(p);
      return;
    }
  }
  delete p;
}
