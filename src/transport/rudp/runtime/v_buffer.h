// v_buffer.h: growable byte buffer of the reliable-UDP layer. One owner; not thread-safe.
#pragma once

#include <cstdint>

class VBuffer {
 public:
  VBuffer() = default;
  VBuffer(const VBuffer& other);
  VBuffer& operator=(const VBuffer& other);
  ~VBuffer();

  // Copying the buffer's own data does nothing and returns false; a null src or n = 0 empties the
  // buffer and returns true; false also when the allocation fails (the buffer is then empty).
  bool CopyFrom(const uint8_t* src, uint32_t n);
  bool CopyFromTXBuffer(const VBuffer& other) { return CopyFrom(other.data_, other.size_); }
  // Grows by n keeping the old bytes; null when src is null, n = 0 or the allocation fails.
  uint8_t* Append(const uint8_t* src, uint32_t n);
  // 0 empties and returns null; otherwise keeps the leading bytes.
  uint8_t* Resize(uint32_t n);
  // Adopts a malloc block; attaching the current block returns false.
  bool Attach(uint8_t* p, uint32_t n);
  // Hands the block to the caller (who frees it with free) and leaves the buffer empty.
  uint8_t* Detach();
  int32_t Compare(const uint8_t* p, uint32_t n) const;
  bool GetAt(uint32_t i, uint8_t* b) const;
  bool SetAt(uint32_t i, uint8_t b);
  bool Empty();
  bool IsEmpty() const { return data_ == nullptr; }
  uint8_t* GetNativeBuf() const { return data_; }
  uint32_t GetSize() const { return size_; }
  bool SetAllocBase(uint32_t granule);
  void Swap(VBuffer& other);

 private:
  // Makes room for n bytes; returns the old block when it was replaced (the caller copies from it
  // and frees it), else null. On allocation failure the size becomes 0 and ok is false.
  uint8_t* AdjustBuffer(uint32_t n, bool& ok);

  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t granule_ = 1;
  uint32_t capacity_ = 0;
};
