/* A C99 host of the ticket header, compiled as strict C: makes a ticket with a length query first,
 * then reads it back. kyz_ticket_c_host_run gives 0 when every step gave what the header promises. */
#include <stdio.h>
#include <string.h>

#include "kyz/kyz_auth_buffer.h"

int kyz_ticket_c_host_run(void);

int kyz_ticket_c_host_run(void) {
  static const char key[] = "0123456789abcdef";
  unsigned char ticket[64];
  unsigned char plain[64];
  int plainLength = (int)sizeof plain;
  const unsigned length = DIRUDE_AuthBuffer_GenAuthBuffer(1400000001u, "12345", "0123456789", key, NULL, 0);
  if (length != 56u) {
    fprintf(stderr, "length query gave %u\n", length);
    return 1;
  }
  memset(ticket, 0xEE, sizeof ticket);
  if (DIRUDE_AuthBuffer_GenAuthBuffer(1400000001u, "12345", "0123456789", key, ticket, length + 1u) !=
          length ||
      ticket[length] != 0) {
    fprintf(stderr, "ticket not copied\n");
    return 1;
  }
  if (symmetry_decrypt(ticket, (int)length, (const unsigned char*)key, plain, &plainLength) != 1 ||
      plainLength != 40 || plain[0] != 1 || plain[2] != 10 || memcmp(plain + 3, "0123456789", 10) != 0) {
    fprintf(stderr, "ticket does not read back\n");
    return 1;
  }
  return 0;
}
