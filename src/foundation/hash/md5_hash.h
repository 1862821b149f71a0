// md5_hash.h: MD5 digests (OpenSSL's) of byte buffers, and the 64-bit id hash taken from them.
// Threads: reentrant.
#pragma once

#include <cstdint>

constexpr int kMd5DigestBytes = 16;

// Writes the 16-byte MD5 digest of `length` bytes at `buffer` to `out`. A null buffer hashes as empty.
void Md5HashBuffer(unsigned char* out, const void* buffer, unsigned long length);

// The first 8 bytes of the MD5 digest read as a big-endian number.
uint64_t md5_hash(const void* buffer, unsigned long length);
