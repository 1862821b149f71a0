#include "foundation/obj/av_object.h"

AVObject::AVObject() : m_weakRef(new AVWeakRef()) {}

AVObject::~AVObject() {
  m_weakRef->Release();
  m_weakRef = nullptr;
}

int32_t AVObject::AddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t AVObject::Release() {
  if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return 0;
  // A weak upgrade either finished before this point or now fails.
  m_weakRef->MarkDead();
  DeleteObject();
  return 1;
}

void AVObject::DeleteObject() { delete this; }
