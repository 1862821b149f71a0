/*
 * Implements a fixed-size byte ring with a read position, a write position and a lap flag. Equal
 * positions mean empty when the flag is 0 and full when it is 1, so the whole size is usable.
 * Reads, writes and skips first limit their count by Readable, copy in at most two pieces, then
 * move a position through AdvanceRead or AdvanceWrite, which keep the flag right.
 */
#include "engineos/apm_buffer.h"

#include <cstring>
#include <new>

struct ApmBuffer {
  int32_t read;
  int32_t write;
  int32_t size;
  int32_t wrapped;  // 1 when the writer is one lap ahead of the reader
  unsigned char* data;
};

namespace {

// With size 10, read 7, write 3 and the flag set, 10 - 7 + 3 gives 6 unread bytes.
int Readable(const ApmBuffer* b) { return b->wrapped ? b->size - b->read + b->write : b->write - b->read; }

// A reader that reaches the end starts the writer's lap; a writer that reaches it starts a new one.
void AdvanceRead(ApmBuffer* b, int count) {
  b->read += count;
  if (b->read >= b->size && count > 0) {
    b->read -= b->size;
    b->wrapped = 0;
  }
}

void AdvanceWrite(ApmBuffer* b, int count) {
  b->write += count;
  // In a ring of size 0 the position test holds even for a move of 0 bytes; the count test stops
  // such a move from setting the flag.
  if (b->write >= b->size && count > 0) {
    b->write -= b->size;
    b->wrapped = 1;
  }
}

}  // namespace

int Apm_CreateBuffer(ApmBuffer** handle, int size) {
  if (handle == nullptr || size < 0) return -1;
  ApmBuffer* b = new (std::nothrow) ApmBuffer{0, 0, size, 0, nullptr};
  if (b == nullptr) return -1;
  b->data = new (std::nothrow) unsigned char[size > 0 ? size : 1]();
  if (b->data == nullptr) {
    delete b;
    return -1;
  }
  *handle = b;
  return 0;
}

int Apm_InitBuffer(ApmBuffer* b) {
  if (b == nullptr) return -1;
  b->read = b->write = b->wrapped = 0;
  memset(b->data, 0, static_cast<size_t>(b->size));
  return 0;
}

int Apm_FreeBuffer(ApmBuffer* b) {
  if (b == nullptr) return -1;
  delete[] b->data;
  delete b;
  return 0;
}

int Apm_ReadBuffer(ApmBuffer* b, void* dst, int n) {
  if (b == nullptr || dst == nullptr || n < 1 || n > b->size) return -1;
  const int count = n < Readable(b) ? n : Readable(b);
  unsigned char* out = static_cast<unsigned char*>(dst);
  // The piece up to the end of the data goes first: size 10, read 7 and count 6 copy 3 bytes from
  // offset 7, then 3 from offset 0.
  const int first = count < b->size - b->read ? count : b->size - b->read;
  memcpy(out, b->data + b->read, static_cast<size_t>(first));
  memcpy(out + first, b->data, static_cast<size_t>(count - first));
  AdvanceRead(b, count);
  return count;
}

int Apm_WriteBuffer(ApmBuffer* b, const void* src, int n) {
  if (b == nullptr || (src == nullptr && n > 0) || n < 0 || n > b->size) return -1;
  const int room = b->size - Readable(b);
  const int count = n < room ? n : room;
  const unsigned char* in = static_cast<const unsigned char*>(src);
  const int first = count < b->size - b->write ? count : b->size - b->write;
  memcpy(b->data + b->write, in, static_cast<size_t>(first));
  memcpy(b->data, in + first, static_cast<size_t>(count - first));
  AdvanceWrite(b, count);
  return count;
}

int Apm_FlushBuffer(ApmBuffer* b, int n) {
  if (b == nullptr || n < 1 || n > b->size) return -1;
  const int count = n < Readable(b) ? n : Readable(b);
  AdvanceRead(b, count);
  return count;
}

int Apm_StuffBuffer(ApmBuffer* b, int n) {
  if (b == nullptr || n < 1 || n > b->size) return -1;
  const int room = b->size - Readable(b);
  const int count = n < room ? n : room;
  // Nothing is copied: the bytes that become readable again are whatever the ring still holds
  // there. With size 10, read 2, write 4 and count 5, read becomes -3, then 7, and the set flag
  // makes 7 bytes readable.
  b->read -= count;
  if (b->read < 0) {
    b->read += b->size;
    b->wrapped = 1;
  }
  return count;
}

int Apm_get_buffer_size(ApmBuffer* b) { return b ? Readable(b) : 0; }
