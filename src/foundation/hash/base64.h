// base64.h: standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
// Threads: reentrant.
#pragma once

// Encodes `length` bytes into `out` followed by a zero byte. On entry *capacity is the room in
// `out`; it must hold 4 * ceil(length / 3) characters plus the zero. Returns 0 and sets *capacity
// to the text length, or -1 (nothing written) when capacity is null or too small, or when the
// input is null with a positive length or the length is negative.
int YB_base64_encode(const unsigned char* in, int length, char* out, int* capacity);

// Decodes up to `length` characters of `in` (stopping early at a zero byte or at "="). A space is
// read as "+", other characters outside the alphabet are skipped; "=" is accepted only after at
// least two characters of a group. On entry *capacity is the room in `out` and must be greater
// than `length`. Returns 0 with the bytes and a zero behind them written and *capacity set to the
// byte count, or -1.
int YB_base64_decode(const char* in, int length, unsigned char* out, int* capacity);
