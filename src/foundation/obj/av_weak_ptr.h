// av_weak_ptr.h: the weak pointer over AVObject-derived classes.
// Threads: one pointer value belongs to one thread at a time; upgrading races safely with the last
// Release on another thread (the weak block's lock decides which side wins).
#pragma once

#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"

template <class T>
class AVWeakPtr {
 public:
  AVWeakPtr() = default;
  // Adopts one reference on the block that the caller took.
  AVWeakPtr(T* obj, AVWeakRef* block) : m_obj(obj), m_block(block) {
    if (!obj || !block) {
      if (block) block->Release();
      m_obj = nullptr;
      m_block = nullptr;
    }
  }
  AVWeakPtr(const AVWeakPtr& other) { CopyFrom(other); }
  AVWeakPtr(AVWeakPtr&& other) noexcept : m_obj(other.m_obj), m_block(other.m_block) {
    other.m_obj = nullptr;
    other.m_block = nullptr;
  }
  ~AVWeakPtr() { Clear(); }

  AVWeakPtr& operator=(const AVWeakPtr& other) {
    if (m_obj == other.m_obj && m_block == other.m_block) return *this;
    Clear();
    CopyFrom(other);
    return *this;
  }
  AVWeakPtr& operator=(AVWeakPtr&& other) noexcept {
    if (this != &other) {
      Clear();
      m_obj = other.m_obj;
      m_block = other.m_block;
      other.m_obj = nullptr;
      other.m_block = nullptr;
    }
    return *this;
  }

  // True with `out` holding the object while it lives; false leaves `out` unchanged.
  bool GetScopePtr(AVScopePtr<T>& out) const {
    T* p = nullptr;
    if (!Upgrade(&p)) return false;
    out.Attach(p);
    return true;
  }
  // As GetScopePtr, with one reference in `out` that the caller owns.
  bool GetPtr(T*& out) const { return Upgrade(&out); }

  bool IsEmpty() const { return m_block == nullptr; }
  void reset() { Clear(); }

 private:
  bool Upgrade(T** out) const {
    if (!m_block) return false;
    if (!m_block->TryAccess()) return false;
    if (m_obj->AddRef() < 2) {
      // The count already reached 0; its releasing thread has not cleared the flag yet.
      m_block->MarkDeadLocked();
      m_block->Unlock();
      return false;
    }
    *out = m_obj;
    m_block->Unlock();
    return true;
  }
  void CopyFrom(const AVWeakPtr& other) {
    if (!other.m_block) return;
    other.m_block->AddRef();
    m_obj = other.m_obj;
    m_block = other.m_block;
  }
  void Clear() {
    AVWeakRef* block = m_block;
    m_obj = nullptr;
    m_block = nullptr;
    if (block) block->Release();
  }

  T* m_obj = nullptr;
  AVWeakRef* m_block = nullptr;
};

template <class T>
AVWeakPtr<T> AVObject::GetWeakPtr() {
  T* typed = dynamic_cast<T*>(this);
  if (!typed) return AVWeakPtr<T>();
  m_weakRef->AddRef();
  return AVWeakPtr<T>(typed, m_weakRef);
}
