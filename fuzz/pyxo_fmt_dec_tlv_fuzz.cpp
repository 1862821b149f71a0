// Feeds arbitrary bytes to the receiver-report reader, as a bare TLV payload and as the payload of a
// packet the packet reader accepted; then writes the report it read back out and reads it again,
// which must give the same fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engineos/pyxo_log.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/format/pyxo_fmt_enc.h"

namespace {

void RoundTrip(const pyxo_fmt_rr_t& rr) {
  RReport_t report;
  memset(&report, 0, sizeof report);
  report.dwSourceFirst = rr.source_first;
  report.dwSourceSecond = rr.source_second;
  report.dwJitterMs = rr.jitter;
  report.dwWord4 = rr.value_2006;
  report.dwCumLoss = rr.cum_loss;
  report.dwLossRate = rr.loss_rate;
  report.dwLossBurst = rr.loss_burst;
  pyxo_fmt_param_t p;
  memset(&p, 0, sizeof p);
  p.size = sizeof p;
  p.flags = 0x0D;
  p.type = FMT_TYPE_RR;
  uint8_t out[64];
  pyxo_fmt_enc_t st;
  if (pyxo_fmt_enc_begin_v3(&p, out, sizeof out, &st) != 0) __builtin_trap();
  if (pyxo_fmt_encodereport_payload(&st, &report) != 0) __builtin_trap();
  int n = 0;
  if (pyxo_fmt_enc_end_v3(&st, &n) != 0 || n != 46) __builtin_trap();
  pyxo_fmt_info_t info;
  if (pyxo_fmt_decode(out, n, &info) != 0) __builtin_trap();
  pyxo_fmt_rr_t back;
  if (pyxo_fmt_dec_tlv(info.payload, info.payload_left, &back) != 0) __builtin_trap();
  if (back.source_first != rr.source_first || back.source_second != rr.source_second ||
      back.jitter != rr.jitter || back.value_2006 != rr.value_2006 || back.cum_loss != rr.cum_loss ||
      back.loss_rate != rr.loss_rate || back.loss_burst != rr.loss_burst)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (PyxoLogSetLevel(-1), true);
  (void)quiet;
  const std::vector<uint8_t> bytes(data, data + size);
  pyxo_fmt_rr_t rr;
  if (pyxo_fmt_dec_tlv(bytes.data(), static_cast<int>(bytes.size()), &rr) == 0) RoundTrip(rr);
  pyxo_fmt_info_t info;
  if (pyxo_fmt_decode(bytes.data(), static_cast<int>(bytes.size()), &info) == 0 && info.payload) {
    pyxo_fmt_dec_tlv(info.payload, info.payload_left, &rr);
  }
  return 0;
}
