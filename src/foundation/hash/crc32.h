// crc32.h: CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320) over byte buffers.
// Threads: reentrant; the table is a compile-time constant.
#pragma once

#include <cstdint>

// Pass 0 to start and the previous result to continue over the next piece. A null buffer or a
// length below 1 returns `crc` unchanged.
uint32_t CRC32(uint32_t crc, const unsigned char* buffer, int length);
