// The retransmission path of a receive channel on its own: any bytes as a received packet (and the
// same bytes as the payload of a type-14 answer) reach the retransmission object with requests on.
// An answer that is taken apart must leave an audio packet within the bytes received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engineos/pyxo_log.h"
#include "packet/arq/arq_notify.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/format/pyxo_fmt_enc.h"

namespace {

int NoRequest(unsigned*, unsigned*, unsigned*, unsigned*, void*, void*) { return 0; }

class NullSink : public PX::CFECDecSink {
 public:
  int SendPacket(PX::CDatBuf*) override { return 0; }
  int AllocOutputBuffer(PX::CDatBuf**) override { return -1; }
  int SendRR(PX::RRData_s*) override { return 0; }
  int NotifyRRStat(unsigned, void*) override { return 0; }
  int SyncDecoderRRState(PX::StatSyncData_t*) override { return 0; }
  int NotifyBwEstimatorState(unsigned, void*, void*) override { return 0; }
};

void Feed(PX::ARQNotify& arq, const uint8_t* bytes, size_t size, uint32_t udt) {
  PX::CDatBuf* buf = nullptr;
  PX::CDatBlk* blk = nullptr;
  if (PX::CDatBuf::Create(&buf) != 0) return;
  if (PX::CDatBlk::Create(&blk, size ? static_cast<int>(size) : 1) != 0) {
    buf->Release();
    return;
  }
  if (size) memcpy(blk->GetData(), bytes, size);
  buf->SetBlk(blk, 0, static_cast<int>(size));
  blk->Release();
  buf->SetUdtSeq(udt);
  buf->SetTS2(udt * 20u);
  pyxo_fmt_info_t before;
  const bool answer = pyxo_fmt_decode(bytes, static_cast<int>(size), &before) == 0 && before.type == 14;
  const int r = arq.OnRecvData(buf, 0);
  if (answer && r == 0 && buf->GetLen() != static_cast<int>(size)) {
    uint8_t* data = nullptr;
    int len = 0;
    buf->GetBuf(&data, &len);
    pyxo_fmt_info_t inner;
    if (len > static_cast<int>(size) || pyxo_fmt_decode(data, len, &inner) != 0 ||
        pyxo_fmt_is_audio(&inner) != 1)
      abort();
  }
  buf->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (PyxoLogSetLevel(-1), true);
  (void)quiet;
  if (size > 0x8000) return 0;
  NullSink sink;
  int context = 0;
  PX::ARQNotify arq;
  arq.SetSink(&sink);
  arq.RegisterARQFunc(&NoRequest, &context);
  arq.EnableArq(true);
  Feed(arq, data, size, 1);
  pyxo_fmt_param_t param;
  memset(&param, 0, sizeof param);
  param.size = sizeof param;
  param.type = 14;
  param.flags = 0x0E;
  std::vector<uint8_t> out(size + 32);
  pyxo_fmt_enc_t st;
  int len = 0;
  pyxo_fmt_enc_begin_v3(&param, out.data(), static_cast<int>(out.size()), &st);
  pyxo_fmt_enc_payload_v3(&st, data, static_cast<int>(size));
  if (pyxo_fmt_enc_end_v3(&st, &len) == 0) Feed(arq, out.data(), static_cast<size_t>(len), 2);
  return 0;
}
