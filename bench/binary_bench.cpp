// Packing and unpacking a typical room request (header, 64-byte signature, 32-byte body) with
// CBIPack beside the same layout written by hand with memcpy and htonl.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "transport/binary/bi_buffer.h"
#include "transport/binary/bi_pack.h"

using namespace nskyz::av;

namespace {

// The fields add up to 123 bytes on the wire, the value in total: 1 start byte, 24 bytes of
// integers, 1 length byte, 64 of sig, 32 of body and 1 end byte.
struct Request {
  uint16_t total = 123;
  uint32_t seq = 0x01020304;
  uint16_t subCmd = 0x0109;
  uint64_t tinyId = 0x1122334455667788ull;
  uint32_t roomId = 777;
  uint32_t location = 5;
  unsigned char sig[64] = {1};
  unsigned char body[32] = {2};
};

// Swaps the two 32-bit halves and the bytes within each. On a little-endian host
// 0x1122334455667788 becomes 0x8877665544332211, which lies in memory as 11 22 ... 88. Applying it
// twice gives the input back, so the unpacking side uses it too.
uint64_t Htonll(uint64_t v) {
  return (static_cast<uint64_t>(htonl(static_cast<uint32_t>(v))) << 32) | htonl(v >> 32);
}

// Writes without a bounds check, so out needs room for 123 bytes; both callers give 512. The
// integers go through memcpy because they land on unaligned offsets, seq at byte 3 for instance.
size_t HandPack(const Request& r, unsigned char* out) {
  unsigned char* p = out;
  *p++ = 0x02;
  uint16_t s = htons(r.total);
  memcpy(p, &s, 2), p += 2;
  uint32_t w = htonl(r.seq);
  memcpy(p, &w, 4), p += 4;
  s = htons(r.subCmd);
  memcpy(p, &s, 2), p += 2;
  uint64_t q = Htonll(r.tinyId);
  memcpy(p, &q, 8), p += 8;
  w = htonl(r.roomId);
  memcpy(p, &w, 4), p += 4;
  w = htonl(r.location);
  memcpy(p, &w, 4), p += 4;
  *p++ = sizeof r.sig;
  memcpy(p, r.sig, sizeof r.sig), p += sizeof r.sig;
  memcpy(p, r.body, sizeof r.body), p += sizeof r.body;
  *p++ = 0x03;
  return static_cast<size_t>(p - out);
}

// The calls must keep HandPack's field order, since the two sides are compared on the same layout.
void OursPack(const Request& r, CBIBuffer& out) {
  CBIPack p;
  p.Adduint8(0x02);
  p.Adduint16(r.total, 1);
  p.Adduint32(r.seq, 1);
  p.Adduint16(r.subCmd, 1);
  p.Adduint64(r.tinyId, 1);
  p.Adduint32(r.roomId, 1);
  p.Adduint32(r.location, 1);
  p.Adduint8(sizeof r.sig);
  p.AddBuf(r.sig, sizeof r.sig);
  p.AddBuf(r.body, sizeof r.body);
  p.Adduint8(0x03);
  p.GetBufferOut(out);
}

void Ours_PackCommand(benchmark::State& state) {
  Request r;
  for (auto _ : state) {
    // Declared inside the loop, so that each iteration also pays for making and releasing the
    // output, as the anchor does with malloc and free.
    CBIBuffer out;
    OursPack(r, out);
    benchmark::DoNotOptimize(out.GetNativeBuf());
  }
}
BENCHMARK(Ours_PackCommand);

// The anchor also allocates its output, as a codec hands the packed block on.
void Anchor_PackCommand(benchmark::State& state) {
  Request r;
  for (auto _ : state) {
    unsigned char* out = static_cast<unsigned char*>(malloc(512));
    benchmark::DoNotOptimize(HandPack(r, out));
    free(out);
  }
}
BENCHMARK(Anchor_PackCommand);

void Ours_UnpackCommand(benchmark::State& state) {
  Request r, got;
  CBIBuffer wire;
  OursPack(r, wire);
  for (auto _ : state) {
    // A new reader per iteration starts again at the first byte of wire, which is packed once
    // outside the timing.
    CBIPack p;
    p.SetBufferIn(wire, 1);
    uint8_t b, sigLen;
    unsigned char* sig;
    p.Getuint8(&b, 1);
    p.Getuint16(&got.total, 1, 1);
    p.Getuint32(&got.seq, 1, 1);
    p.Getuint16(&got.subCmd, 1, 1);
    p.Getuint64(&got.tinyId, 1, 1);
    p.Getuint32(&got.roomId, 1, 1);
    p.Getuint32(&got.location, 1, 1);
    p.Getuint8(&sigLen, 1);
    // sigLen has to be read first, as it sets how far this call advances.
    p.GetBuf(&sig, sigLen, 1);
    p.GetBuf(got.body, sizeof got.body, 1);
    p.Getuint8(&b, 1);
    benchmark::DoNotOptimize(sig);
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(Ours_UnpackCommand);

void Anchor_UnpackCommand(benchmark::State& state) {
  Request r, got;
  unsigned char wire[512];
  size_t n = HandPack(r, wire);
  for (auto _ : state) {
    // Each packet's length is known only when it arrives; without this the compiler would fold the
    // anchor's length checks away (and hoist them out of the loop), which no real decoder gets to do.
    benchmark::DoNotOptimize(n);
    const unsigned char* p = wire;
    const unsigned char* end = wire + n;
    // 26 bytes run from the start byte through the signature length, so the reads up to sigLen
    // need no further check.
    if (end - p < 26) continue;
    ++p;
    uint16_t s;
    uint32_t w;
    uint64_t q;
    memcpy(&s, p, 2), got.total = ntohs(s), p += 2;
    memcpy(&w, p, 4), got.seq = ntohl(w), p += 4;
    memcpy(&s, p, 2), got.subCmd = ntohs(s), p += 2;
    memcpy(&q, p, 8), got.tinyId = Htonll(q), p += 8;
    memcpy(&w, p, 4), got.roomId = ntohl(w), p += 4;
    memcpy(&w, p, 4), got.location = ntohl(w), p += 4;
    uint8_t sigLen = *p++;
    // With 26 of 123 bytes consumed, 97 remain, exactly 64 + 32 + 1. The cast keeps the comparison
    // signed.
    if (end - p < sigLen + static_cast<long>(sizeof got.body) + 1) continue;
    // Points into wire rather than copying; only the body is copied out.
    const unsigned char* sig = p;
    p += sigLen;
    memcpy(got.body, p, sizeof got.body);
    benchmark::DoNotOptimize(sig);
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(Anchor_UnpackCommand);

}  // namespace

BENCHMARK_MAIN();
