// Compiles against the libraries' include paths as a host sees them.
#include "foundation/sys/xp_time.h"
#include "protocol/base/message_lite.h"
#include "transport/binary/bi_buffer.h"

int main() {
  nskyz::av::CBIBuffer buffer;
  return static_cast<int>(buffer.GetSize() + (xp_gettickcount() == 0 ? 1 : 0));
}
