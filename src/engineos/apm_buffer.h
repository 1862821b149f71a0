// apm_buffer.h: a plain byte ring (the Apm family). Writes never overwrite unread bytes and reads
// never pass the writer; both wrap around the end of the data.
// Threads: no lock of its own; the owner serialises every call (the engine's byte ring does).
#pragma once

#include <cstdint>

struct ApmBuffer;

extern "C" {

// -1 for a null handle pointer, a negative size or an allocation failure; 0 with an empty ring.
int Apm_CreateBuffer(ApmBuffer** handle, int size);
// Positions 0, same lap, data zeroed; -1 for null.
int Apm_InitBuffer(ApmBuffer* handle);
// -1 for null; 0.
int Apm_FreeBuffer(ApmBuffer* handle);
// Up to n bytes, never past the other side; the count moved. -1 for a null handle or buffer, for n
// above the size, and for n below 1 (reading) or below 0 (writing).
int Apm_ReadBuffer(ApmBuffer* handle, void* dst, int n);
int Apm_WriteBuffer(ApmBuffer* handle, const void* src, int n);
// Skips up to n unread bytes; the count skipped. -1 for n below 1 or above the size.
int Apm_FlushBuffer(ApmBuffer* handle, int n);
// Moves the read position back by up to n bytes without passing the writer; the count moved.
// -1 for n below 1 or above the size.
int Apm_StuffBuffer(ApmBuffer* handle, int n);
// Unread bytes; 0 for null.
int Apm_get_buffer_size(ApmBuffer* handle);

}  // extern "C"
