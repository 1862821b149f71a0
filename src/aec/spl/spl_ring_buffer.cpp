/*
 * Keeps elements in one allocated block with a read position, a write position and a wrap flag
 * that tells a full ring from an empty one when the two positions meet. Writes copy data in at the
 * write position; reads take it out and advance through PyxoWebRtc_MoveReadPtr, and the two
 * available counts limit both. A pointer handed out by a read lies inside the block, so a later
 * write may overwrite what it points to.
 */
#include "aec/spl/spl_ring_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSameWrap = 0;
constexpr int kDiffWrap = 1;

}  // namespace

extern "C" {

int PyxoWebRtc_CreateBuffer(PyxoRingBuffer** handle, size_t count, size_t size) {
  if (!handle) return -1;
  *handle = nullptr;
  // Dividing keeps count * size within INT32_MAX, so the product cannot overflow here or in
  // PyxoWebRtc_InitBuffer, and positions fit the int arithmetic of PyxoWebRtc_MoveReadPtr.
  if (count == 0 || size == 0 || count > INT32_MAX / size) return -1;
  auto* ring = static_cast<PyxoRingBuffer*>(std::calloc(1, sizeof(PyxoRingBuffer)));
  if (!ring) return -1;
  ring->data = static_cast<char*>(std::calloc(count, size));
  if (!ring->data) {
    std::free(ring);
    return -1;
  }
  ring->elementCount = count;
  ring->elementSize = size;
  *handle = ring;
  return 0;
}

int PyxoWebRtc_InitBuffer(PyxoRingBuffer* handle) {
  if (!handle) return -1;
  handle->readPos = 0;
  handle->writePos = 0;
  handle->wrap = kSameWrap;
  std::memset(handle->data, 0, handle->elementCount * handle->elementSize);
  return 0;
}

int PyxoWebRtc_FreeBuffer(PyxoRingBuffer* handle) {
  if (!handle) return -1;
  std::free(handle->data);
  std::free(handle);
  return 0;
}

size_t PyxoWebRtc_available_read(const PyxoRingBuffer* handle) {
  if (!handle) return 0;
  // With equal positions the flag decides: in a ring of 8 with both at 3 this gives 0, while the
  // wrapped case gives 8 - 3 + 3 = 8.
  if (handle->wrap == kSameWrap) return handle->writePos - handle->readPos;
  return handle->elementCount - handle->readPos + handle->writePos;
}

size_t PyxoWebRtc_available_write(const PyxoRingBuffer* handle) {
  if (!handle) return 0;
  return handle->elementCount - PyxoWebRtc_available_read(handle);
}

size_t PyxoWebRtc_ReadBuffer(PyxoRingBuffer* handle, void** dataPtr, void* copy, size_t n) {
  if (!handle || !copy) return 0;
  const size_t readable = PyxoWebRtc_available_read(handle);
  const size_t count = readable < n ? readable : n;
  const size_t size = handle->elementSize;
  // The read position may stand at the very end (the write side wraps lazily).
  const size_t margin = handle->elementCount - handle->readPos;
  char* first = handle->data + handle->readPos * size;
  void* result = first;
  // In a ring of 8 with the read position at 6, reading 5 elements copies 2 from the end and 3
  // from the start.
  if (count > margin) {
    std::memcpy(copy, first, margin * size);
    std::memcpy(static_cast<char*>(copy) + margin * size, handle->data, (count - margin) * size);
    result = copy;
  } else if (!dataPtr) {
    std::memcpy(copy, first, count * size);
  }
  if (dataPtr) *dataPtr = result;
  PyxoWebRtc_MoveReadPtr(handle, static_cast<int>(count));
  return count;
}

int PyxoWebRtc_MoveReadPtr(PyxoRingBuffer* handle, int n) {
  if (!handle) return 0;
  const int freeCount = static_cast<int>(PyxoWebRtc_available_write(handle));
  const int readable = static_cast<int>(PyxoWebRtc_available_read(handle));
  if (n > readable) n = readable;
  if (n < -freeCount) n = -freeCount;
  int pos = static_cast<int>(handle->readPos) + n;
  const int capacity = static_cast<int>(handle->elementCount);
  // The test is strict, so a position equal to the capacity stays there. In a ring of 8, 6 + 5 =
  // 11 becomes 3 and both positions share a wrap again; moving back, 2 - 5 = -3 becomes 5 and the
  // readable span crosses the end.
  if (pos > capacity) {
    pos -= capacity;
    handle->wrap = kSameWrap;
  }
  if (pos < 0) {
    pos += capacity;
    handle->wrap = kDiffWrap;
  }
  handle->readPos = static_cast<size_t>(pos);
  return n;
}

size_t PyxoWebRtc_WriteBuffer(PyxoRingBuffer* handle, const void* data, size_t n) {
  if (!handle || !data) return 0;
  const size_t freeCount = PyxoWebRtc_available_write(handle);
  const size_t count = freeCount < n ? freeCount : n;
  const size_t size = handle->elementSize;
  const size_t margin = handle->elementCount - handle->writePos;
  size_t rest = count;
  const char* src = static_cast<const char*>(data);
  // In a ring of 8 with the write position at 6, 5 elements go in as 2 at the end and 3 at the
  // start. Exactly 2 would leave the position at 8 until the next write.
  if (count > margin) {
    std::memcpy(handle->data + handle->writePos * size, src, margin * size);
    handle->writePos = 0;
    rest -= margin;
    handle->wrap = kDiffWrap;
  }
  std::memcpy(handle->data + handle->writePos * size, src + (count - rest) * size, rest * size);
  handle->writePos += rest;
  return count;
}

}  // extern "C"
