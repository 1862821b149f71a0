// tea_frame.h: the TEA structure on two 16-bit halves with four 16-bit key words (32 cycles,
// delta 0x325F), enciphering a 4-byte frame in place. Threads: reentrant.
#pragma once

// `frame` holds the two halves, `key` the four key words, in host order.
void _4bytesEncryptAFrame(unsigned short* frame, const unsigned short* key);
void _4bytesDecryptAFrame(unsigned short* frame, const unsigned short* key);
