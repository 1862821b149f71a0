// symmetry_crypt.h: two chaining modes over the 16-cycle TEA block with the library's own
// padding: a head byte carrying the pad count, pad and 2 random bytes, the plaintext, 7 zeros.
// Mode 1 is CBC with a zero initial value; mode 2 also XORs each cipher block with the previous
// block's input. Kept for the formats and peers that speak them; the zero check is their only
// integrity. Threads: reentrant; padding comes from the kernel's random source.
#pragma once

#include <cstddef>

// The ciphertext length of both modes: length + 10 rounded up to a multiple of 8; 0 for a
// negative length or one whose ciphertext would not fit in an int.
int yb_symmetry_encrypt2_len(int length);

// Enciphers `length` bytes with the 16-byte key into `out`, which must hold
// yb_symmetry_encrypt2_len(length) bytes; *outLength receives the bytes written (0 when the
// arguments are unusable: a null key, output or input with a positive length, or a length that
// yb_symmetry_encrypt2_len gives 0 for).
void yb_symmetry_encrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                         int* outLength);
void yb_symmetry_encrypt2(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                          int* outLength);

// Deciphers `length` bytes. On entry *outLength is the capacity of `out`, on success the plaintext
// length. False for an input shorter than 16 bytes or not a multiple of 8, a pad count that does
// not fit, a plaintext longer than the capacity, or non-zero trailing bytes (a wrong key or mode);
// the output may then hold part of the plaintext.
bool yb_symmetry_decrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                         int* outLength);
bool yb_symmetry_decrypt2(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                          int* outLength);

// Test seam: `fill` replaces the kernel random source of the head, pad and random bytes until it is
// set back to null, so that fixed vectors can be checked. Production code never sets it.
using SymmetryRandomSource = void (*)(unsigned char* out, size_t n);
void yb_symmetry_set_random_source_for_test(SymmetryRandomSource fill);
