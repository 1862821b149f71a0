// spl_ring_buffer.h: a ring of fixed-size elements for the echo canceller's frame buffers. A read
// hands out a pointer into the ring when the elements lie in one piece and copies them into the
// caller's buffer when they wrap; the read position can move back over elements already read.
// Counts are in elements. Threads: one user at a time; no locks.
#pragma once

#include <cstddef>

extern "C" {

struct PyxoRingBuffer {
  size_t readPos;
  size_t writePos;
  size_t elementCount;  // capacity
  size_t elementSize;   // bytes
  int wrap;             // 0: same wrap; 1: the write position has wrapped past the read position
  char* data;           // elementCount * elementSize bytes
};

// Allocates a ring of count elements of size bytes (call PyxoWebRtc_InitBuffer before use); 0, or -1
// for a null handle pointer, a zero count or size, or no memory (*handle is then null).
int PyxoWebRtc_CreateBuffer(PyxoRingBuffer** handle, size_t count, size_t size);
// Empties the ring and zeroes its data; -1 for null.
int PyxoWebRtc_InitBuffer(PyxoRingBuffer* handle);
// Frees data and record; -1 for null.
int PyxoWebRtc_FreeBuffer(PyxoRingBuffer* handle);
// Reads min(n, readable) elements: *dataPtr points into the ring when they lie in one piece, else
// both pieces are copied to `copy` (room for n elements) and *dataPtr points there. With a null
// dataPtr the elements are always copied. Returns the count read; 0 for a null handle or copy.
size_t PyxoWebRtc_ReadBuffer(PyxoRingBuffer* handle, void** dataPtr, void* copy, size_t n);
// Moves the read position by n, clamped to the readable count forward and to the free count back
// (a negative n re-reads older data). Returns the move applied; 0 for null.
int PyxoWebRtc_MoveReadPtr(PyxoRingBuffer* handle, int n);
// Writes min(n, free) elements; returns the count written (0 for null arguments).
size_t PyxoWebRtc_WriteBuffer(PyxoRingBuffer* handle, const void* data, size_t n);
size_t PyxoWebRtc_available_read(const PyxoRingBuffer* handle);
size_t PyxoWebRtc_available_write(const PyxoRingBuffer* handle);

}  // extern "C"
