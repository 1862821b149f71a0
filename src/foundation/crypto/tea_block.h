// tea_block.h: the TEA block cipher reduced to 16 cycles, on one 8-byte block.
// Blocks and keys are read as big-endian 32-bit words. Threads: reentrant.
#pragma once

constexpr int kTeaBlockBytes = 8;
constexpr int kTeaKeyBytes = 16;

// Enciphers the 8 bytes at `in` with the 16-byte `key` into `out` (which may be `in`).
void TeaEncryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out);
// Deciphers one block; the inverse of TeaEncryptECB.
void TeaDecryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out);
