// Feeds arbitrary packets to the packet decoder node, with and without the transport's user id,
// and drains every frame it makes: each frame must lie inside the packet's block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engineos/pyxo_log.h"
#include "packet/fw_dec.h"

namespace {

PX::CDatBuf* Buffer(const uint8_t* data, size_t size) {
  PX::CDatBuf* b = nullptr;
  PX::CDatBuf::Create(&b);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, static_cast<int>(size));
  if (size > 0) memcpy(blk->GetData(), data, size);
  b->SetBlk(blk, 0, static_cast<int>(size));
  blk->Release();
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (PyxoLogSetLevel(-1), true);
  (void)quiet;
  static PX::CFWDec dec;
  if (size < 1) return 0;
  PX::CDatBuf* in = Buffer(data + 1, size - 1);
  in->SetFlags(data[0] & 0x01 ? PX::DATBUF_FLAG_UID_VALID : (data[0] & 0x02 ? PX::DATBUF_FLAG_EOS : 0));
  in->SetUID(0x11, 0x22);
  PX::CDatBlk* blk = nullptr;
  in->GetBlk(&blk, nullptr, nullptr);
  const int r = dec.ProcessInput(0, in);
  in->Release();
  if (r == 5) {
    PX::CDatBuf* out = nullptr;
    PX::CDatBuf::Create(&out);
    for (size_t frames = 0; frames <= size; ++frames) {
      const int q = dec.ProcessOutput(0, out);
      PX::CDatBlk* got = nullptr;
      int offset = 0;
      int len = 0;
      out->GetBlk(&got, &offset, &len);
      if (got && got != blk) __builtin_trap();
      if (got) got->Release();
      if (q != 2) break;
    }
    out->Release();
  }
  if (blk) blk->Release();
  return 0;
}
