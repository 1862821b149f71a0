/* kyz_auth_buffer.h: the room ticket (auth buffer) generator and the cipher functions of its format.
 *
 * Tickets belong on the game's own server: it holds the app key, issues each ticket with a short
 * expiry and only the rights the user needs, and hands the ticket to the client. The client-side
 * generator here needs the app key inside the client, and anyone holding that key can make tickets
 * for any room and user; its tickets also carry every right and a far expiry. Use it for
 * development and tests only, never ship the app key in a game.
 *
 * The ticket's plain text (big-endian): 1 (1 byte), the open id's length (2 bytes) and bytes, the
 * app id, 0, the expiry time 2100000000, the auth bits 0xFFFFFFFF, 0 (4 bytes each), the room id's
 * length (2 bytes) and bytes; each id is cut to its first 127 bytes. It is enciphered with
 * symmetry_encrypt: TEA with 16 steps, in cipher-block chaining with a zero initial vector, over a
 * frame of a head byte carrying the pad count, the pad and two random bytes, the plain text and
 * seven zero bytes.
 *
 * Threads: every function is reentrant and may be called from any thread. C99. */
#ifndef KYZ_AUTH_BUFFER_H
#define KYZ_AUTH_BUFFER_H

#include "kyz/kyz_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the ticket for `appId`, `roomId` (null is taken as the empty text), `openId` and the
 * 16-character app `key`, and returns the cipher text's length in bytes (at most 296), or 0 when
 * openId or key is null or key is not exactly 16 bytes long. The ticket is copied to `buffer` only
 * when buffer is not null and bufferLength is greater than that length; the bytes after it up to
 * bufferLength are then set to zero. Otherwise nothing is written, so a first call with a null
 * buffer tells the length. Each call draws new random bytes: two tickets of the same arguments
 * differ, yet both decipher to the same plain text. */
KYZ_EXPORT unsigned DIRUDE_AuthBuffer_GenAuthBuffer(unsigned appId, const char* roomId, const char* openId,
                                                    const char* key, unsigned char* buffer,
                                                    unsigned bufferLength);

/* One 8-byte block with a 16-byte key: out = TEA(in) with 16 steps, big-endian words. out may be in. */
KYZ_EXPORT void YB_TeaEncryptECB_1(const unsigned char in[8], const unsigned char key[16],
                                   unsigned char out[8]);
/* The inverse of YB_TeaEncryptECB_1. */
KYZ_EXPORT void YB_TeaDecryptECB_1(const unsigned char in[8], const unsigned char key[16],
                                   unsigned char out[8]);

/* Enciphers inLength bytes into out, which must hold inLength + 17 bytes, and stores the cipher
 * text's length (inLength + 10 rounded up to a multiple of 8) in *outLength; 0 there when the
 * arguments are unusable (null key or output, a negative length, a null input with a positive
 * length). */
KYZ_EXPORT void symmetry_encrypt(const unsigned char* in, int inLength, const unsigned char key[16],
                                 unsigned char* out, int* outLength);
/* Deciphers inLength bytes. On entry *outLength is the capacity of out, on success the plain
 * text's length. Returns 1 and the plain text, or 0 for a cipher text shorter than 16 bytes or not
 * a multiple of 8, a plain text longer than the capacity, or a frame that does not check out (a
 * wrong key or a changed byte); out may then hold part of the plain text. */
KYZ_EXPORT int symmetry_decrypt(const unsigned char* in, int inLength, const unsigned char key[16],
                                unsigned char* out, int* outLength);

#ifdef __cplusplus
}
#endif

#endif /* KYZ_AUTH_BUFFER_H */
