// Drives the FEC group receiver and the coding engine through the FEC decoder's recovery round with
// a stream of packets made from the input: raw bytes as audio or FEC packets, or audio packets and
// FEC blocks assembled from input fields (so that groups, wraps and inconsistent headers are
// reached). Every rebuilt packet is copied into a buffer of exactly the group length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engineos/pyxo_log.h"
#include "packet/fec/rs_data_group_receive.h"
#include "packet/fec/rs_data_group_send.h"
#include "packet/fec/rs_decoder.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/format/pyxo_fmt_enc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds packets made from the input to one group receiver and one decoder that live for the whole
// run, so that groups can build up across packets. Round stores each audio packet; for a FEC
// packet it also checks the group, gathers the packets received into the recovery matrix, decodes
// and copies out the lost ones. The reader gives 0 or a shorter piece at the end of the input,
// which ends the outer loop.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t U8() { return n ? (--n, *p++) : 0; }
  uint16_t U16() { return static_cast<uint16_t>((U8() << 8) | U8()); }
  Bytes Take(size_t k) {
    k = k < n ? k : n;
    Bytes b(p, p + k);
    p += k;
    n -= k;
    return b;
  }
};

// The length is known only after the end call; cutting the vector to it lets Buffer allocate a
// block with nothing spare behind the packet.
Bytes Packet(uint8_t type, uint16_t seq, const Bytes& frame) {
  pyxo_fmt_param_t param;
  memset(&param, 0, sizeof param);
  param.size = sizeof param;
  param.type = type;
  param.flags = 0x0E;
  param.seq = seq;
  Bytes out(frame.size() + 32);
  pyxo_fmt_enc_t st;
  int len = 0;
  pyxo_fmt_enc_begin_v3(&param, out.data(), static_cast<int>(out.size()), &st);
  pyxo_fmt_enc_payload_v3(&st, frame.data(), static_cast<int>(frame.size()));
  pyxo_fmt_enc_end_v3(&st, &len);
  out.resize(static_cast<size_t>(len));
  return out;
}

// The caller must release the result. The local block reference is dropped once the buffer has the
// block.
PX::CDatBuf* Buffer(const Bytes& bytes) {
  PX::CDatBuf* b = nullptr;
  PX::CDatBuf::Create(&b);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, static_cast<int>(bytes.size()));
  if (!bytes.empty()) memcpy(blk->GetData(), bytes.data(), bytes.size());
  b->SetBlk(blk, 0, static_cast<int>(bytes.size()));
  blk->Release();
  return b;
}

void Round(PX::CRSDataGroupReceive& rx, PX::CRSDecoder& dec, const Bytes& packet) {
  pyxo_fmt_info_t info;
  if (pyxo_fmt_decode(packet.data(), static_cast<int>(packet.size()), &info) != 0) return;
  PX::CDatBuf* buf = Buffer(packet);
  if (info.type != 2) {
    rx.lRecv(buf, 1);
    buf->Release();
    return;
  }
  const uint8_t* block = nullptr;
  int blockLen = 0;
  PX::FECHeader h;
  // The order matters: pyxo_fmt_payload sets block and blockLen before the header is decoded from
  // them, and the receiver is offered the packet only if that header is usable. Past the kept
  // test, h is therefore filled.
  const bool kept = pyxo_fmt_payload(&info, &block, &blockLen) == 0 && blockLen > PX::kFECBlockHeaderBytes &&
                    PX::CRSDataGroupReceive::vFmtDecodeHeader(block, blockLen, &h) && rx.lRecv(buf, 0) == 0;
  buf->Release();
  if (!kept) return;
  const int r = rx.enMonitorGroup(&h);
  // Runs before the early returns, so groups that are not ready or have failed are reported too,
  // with 0 as the first argument.
  rx.lCalRSRecoveryRate(r == 0, &h, 0, 0);
  // The group is not updated here, so later packets can still complete it.
  if (r == PX::RS_ERR_NOT_YET) return;
  if (r != 0) {
    if (r == PX::RS_ERR_BAD_HEADER) rx.vUpdateGroup(0);
    rx.vUpdateGroup(1);
    return;
  }
  rx.SnListReset();
  int s = 0;
  int f = 0;
  rx.vGetRecPktNum(&s, &f);
  uint8_t copy[PX::kRSBlockBytes];
  // Speech packets take the first s indexes and FEC packets the next f: with s = 3 and f = 2,
  // index 3 is the first FEC one. If either count is above 10, nothing is gathered.
  for (int i = 0; i < s + f && s <= 10 && f <= 10; ++i) {
    // Cleared for each packet, so that a shorter one is not followed by bytes of the one before.
    memset(copy, 0, sizeof copy);
    const signed char speech = i < s ? 1 : 0;
    rx.vRSGetPacket(static_cast<unsigned short>(i), copy, h.usLen, speech);
    if (rx.AssembleRecoveryMatrix(copy, h.usLen, speech) != 0) {
      rx.vUpdateGroup(1);
      return;
    }
  }
  // Decoding starts only after the validation check has passed, and packets are rebuilt only after
  // decoding has succeeded.
  if (rx.RSValidationCheck(&h) == 0 &&
      dec.enRSDecodeProcess(&h, rx.GetDecodeHeaders(), rx.GetDecodeBlocks()) == 0) {
    const int lost = rx.GetList().CalcLossPktNum(h.ucN);
    auto recovered = reinterpret_cast<uint8_t(*)[PX::kRSBlockBytes]>(dec.GetRecoverBuff());
    for (int k = 0; k < lost; ++k) {
      Bytes out(h.usLen);
      rx.RSGetRecoveryPkt(h.ucN, out.data(), &h, recovered, k);
    }
    rx.resetPayloadBuff();
  }
  if (rx.GetSnEdgeStatus()) {
    rx.vUpdateGroup(0);
    rx.ResetEdgeStatus();
  }
  rx.vUpdateGroup(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (PyxoLogSetLevel(-1), true);
  (void)quiet;
  PX::CRSDataGroupReceive rx;
  PX::CRSDecoder dec;
  Reader in{data, size};
  while (in.n > 0) {
    const uint8_t kind = in.U8();
    switch (kind & 3) {
      case 0:
      case 1: {
        const Bytes raw = in.Take(in.U16() & 0x7FF);
        Round(rx, dec, (kind & 1) ? Packet(2, 0, raw) : raw);
        break;
      }
      case 2: {
        // Read in its own statement because the order in which function arguments are evaluated is
        // not fixed.
        const uint16_t seq = in.U16();
        Round(rx, dec, Packet(0, seq, in.Take(in.U8())));
        break;
      }
      default: {
        // Braces evaluate left to right, so the fields take the input in declaration order. The
        // length stays below 1100, which bounds the block.
        PX::FECHeader h{static_cast<uint16_t>(in.U16() % 1100), in.U8(), in.U8(), in.U8(), in.U16(), 1};
        Bytes block(static_cast<size_t>(h.usLen) + PX::kFECBlockOverhead);
        const Bytes parity = in.Take(h.usLen);
        // The input may end before usLen bytes; the zeros fill the rest, so the encoder gets a
        // payload of full length.
        Bytes payload(h.usLen, 0);
        if (!parity.empty()) memcpy(payload.data(), parity.data(), parity.size());
        PX::CRSDataGroupSend::vFmtEncodeHeader(h, h.usLen, block.data(), payload.data());
        // Removes at most 255 bytes and no more than the block has, so the size cannot wrap below
        // zero; the header still announces the full length.
        if (kind & 4) block.resize(block.size() - (in.U8() % (block.size() + 1)));  // cut short
        Round(rx, dec, Packet(2, in.U16(), block));
        break;
      }
    }
  }
  return 0;
}
