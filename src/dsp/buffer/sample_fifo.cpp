/*
 * Queues samples in a fixed array in two separate ways that share one record. The linear calls
 * keep the queue at the start of the array and track it with count, while the ring calls track it
 * with read and write. Neither kind updates the other's fields, so a queue filled one way has to
 * be emptied the same way. The exported functions are thin wrappers over templates that serve both
 * the 16-bit and the 32-bit record. Stored counts and positions are brought into range before they
 * index the array.
 */
#include "dsp/buffer/sample_fifo.h"

#include <algorithm>
#include <cstring>

#include "dsp/sample_convert.h"

namespace {

constexpr int16_t kFrontFill = -440;
constexpr int16_t kBehindFill = -40;

template <class Fifo>
constexpr int Capacity() {
  return static_cast<int>(sizeof(Fifo::data) / sizeof(Fifo::data[0]));
}

template <class Fifo>
int Count(const Fifo* f) {
  return std::clamp<int>(f->count, 0, Capacity<Fifo>());
}

template <class Fifo>
int Wrap(int64_t position) {
  const int cap = Capacity<Fifo>();
  // The % operator keeps the sign of its left operand, so a negative remainder needs one capacity
  // added: -1 in the 16-bit ring gives 105599.
  const int64_t r = position % cap;
  return static_cast<int>(r < 0 ? r + cap : r);
}

// Linear append of what fits; convert maps one input to one stored value.
template <class Fifo, class In, class Convert>
void LinearPut(Fifo* f, const In* in, int n, Convert convert) {
  const int count = Count(f);
  // A negative n takes nothing. With 105590 samples queued and n = 20, the first 10 are stored and
  // the rest are dropped.
  const int take = std::clamp(n, 0, Capacity<Fifo>() - count);
  for (int i = 0; i < take; ++i) f->data[count + i] = convert(in[i]);
  f->count = count + take;
}

// Removes n from the front; the rest moves to the start of the storage.
template <class Fifo>
void LinearRemove(Fifo* f, int n) {
  const int count = Count(f);
  const int removed = std::clamp(n, 0, count);
  // Source and destination overlap whenever less than half is removed, hence memmove. The cost
  // grows with what remains queued, not with n.
  std::memmove(f->data, f->data + removed, sizeof(f->data[0]) * (count - removed));
  f->count = count - removed;
}

template <class Fifo>
int Queued(const Fifo* f) {
  // The difference is negative once write has passed the end of the array and read has not: write
  // 5 and read 105590 give -105585, which wraps to 15 queued.
  return Wrap<Fifo>(static_cast<int64_t>(Wrap<Fifo>(f->write)) - Wrap<Fifo>(f->read));
}

// Ring put, sample by sample, until the ring is full; `stride` picks every stride-th input.
template <class Fifo, class In, class Convert>
void RingPut(Fifo* f, const In* in, int n, int stride, Convert convert) {
  int write = Wrap<Fifo>(f->write);
  const int read = Wrap<Fifo>(f->read);
  for (int i = 0; i < n; i += stride) {
    const int next = write + 1 == Capacity<Fifo>() ? 0 : write + 1;
    // One slot stays free, because read equal to write already means empty; filling it would make
    // a full ring look empty.
    if (next == read) break;
    write = next;
    f->data[write] = convert(in[i]);
  }
  f->write = write;
  f->read = read;
}

template <class Fifo>
void RingDiscard(Fifo* f, int n) {
  // Limiting the drop to what is queued keeps read from passing write, which would turn discarded
  // slots into queued ones.
  const int drop = std::clamp(n, 0, Queued(f));
  f->read = Wrap<Fifo>(static_cast<int64_t>(Wrap<Fifo>(f->read)) + drop);
  f->write = Wrap<Fifo>(f->write);
}

int RingTake(KYZ_Buf_memory* f, int16_t* out, int n) {
  const int have = Queued(f);
  const int take = std::clamp(n, 0, have);
  int read = Wrap<KYZ_Buf_memory>(f->read);
  for (int i = 0; i < take; ++i) {
    // read names the sample taken last, so it advances before the access.
    read = read + 1 == kBufSamples ? 0 : read + 1;
    out[i] = f->data[read];
  }
  // A short queue is padded with silence: n = 480 with 300 queued copies 300, writes 180 zeros and
  // returns 180.
  for (int i = take; i < n; ++i) out[i] = 0;
  f->read = read;
  return n > take ? n - take : 0;
}

int16_t Same(int16_t v) { return v; }
int16_t Normalized(float v) { return kyz_dsp::FromNormalized(v); }
uint32_t Same32(uint32_t v) { return v; }

}  // namespace

extern "C" {

void KYZ_BufresetAPI(KYZ_Buf_memory* buf) { std::memset(buf->data, 0, sizeof buf->data); }

void KYZ_putinAPI(KYZ_Buf_memory* buf, const int16_t* in, int n) { LinearPut(buf, in, n, Same); }

void KYZ_putin_iNormalizeAPI(KYZ_Buf_memory* buf, const float* in, int n) {
  LinearPut(buf, in, n, Normalized);
}

int KYZ_putoutAPI(KYZ_Buf_memory* buf, int16_t* out, int n) {
  if (n <= 0) return 0;
  const int count = Count(buf);
  const int copied = std::min(n, count);
  std::memcpy(out, buf->data, sizeof(int16_t) * copied);
  std::fill(out + copied, out + n, int16_t{0});
  // Passing n rather than copied is enough, since the removal is limited to the queued count.
  LinearRemove(buf, n);
  return n - copied;
}

void KYZ_putoutAPI_onlymove(KYZ_Buf_memory* buf, int n) { LinearRemove(buf, n); }

int KYZ_putoutAPI_ForReframe(KYZ_Buf_memory* buf, int16_t* out, int n) {
  // All or nothing: a queue shorter than n is left as it is, so samples gather until a whole frame
  // is there. n = 0 succeeds and takes nothing.
  if (n < 0 || Count(buf) < n) return 0;
  KYZ_putoutAPI(buf, out, n);
  return 1;
}

int KYZ_putoutAPI_ForReframe_0(KYZ_Buf_memory* buf, int16_t* out, int n) {
  if (KYZ_putoutAPI_ForReframe(buf, out, n)) return 1;
  if (n > 0) std::fill(out, out + n, int16_t{0});
  return 0;
}

int KYZ_BufDelayRun_API(KYZ_Buf_memory* buf, const int16_t* in, int n, int16_t* out) {
  // The put comes first, so samples already queued set the delay: with 100 queued, out starts with
  // those 100 and then the first n - 100 of in. The input is stored before out is written, so both
  // may be the same array.
  KYZ_putinAPI(buf, in, n);
  return KYZ_putoutAPI(buf, out, n);
}

void KYZ_putinAPI_loop(KYZ_Buf_memory* buf, const int16_t* in, int n) { RingPut(buf, in, n, 1, Same); }

void KYZ_putinAPI_loop_onlychannelLin(KYZ_Buf_memory* buf, const int16_t* in, int n) {
  // n counts the interleaved inputs, not the stored samples: n = 960 stores up to 480.
  RingPut(buf, in, n, 2, Same);
}

void KYZ_putin_iNormalizeAPI_loop(KYZ_Buf_memory* buf, const float* in, int n) {
  RingPut(buf, in, n, 1, Normalized);
}

int KYZ_putoutAPI_loop(KYZ_Buf_memory* buf, int16_t* out, int n) { return RingTake(buf, out, n); }

void KYZ_putoutAPI_onlymove_loop(KYZ_Buf_memory* buf, int n) { RingDiscard(buf, n); }

int KYZ_putoutAPI_ForReframe_loop(KYZ_Buf_memory* buf, int16_t* out, int n) {
  if (n < 0 || Queued(buf) < n) return 0;
  RingTake(buf, out, n);
  return 1;
}

int KYZ_putoutAPI_ForReframe_0_loop(KYZ_Buf_memory* buf, int16_t* out, int n) {
  if (KYZ_putoutAPI_ForReframe_loop(buf, out, n)) return 1;
  if (n > 0) std::fill(out, out + n, int16_t{0});
  return 0;
}

int KYZ_BufDelayRun_API_loop(KYZ_Buf_memory* buf, const int16_t* in, int n, int16_t* out) {
  KYZ_putinAPI_loop(buf, in, n);
  return RingTake(buf, out, n);
}

int KYZ_queuehave_API(const KYZ_Buf_memory* buf) { return Queued(buf); }

int KYZ_fastmoveAPI_loop(KYZ_Buf_memory* buf, int k) {
  const int queued = Queued(buf);
  // Widening to 64 bits keeps the negation of the smallest int from overflowing. The limit also
  // keeps the old and new places of the queue from meeting around the ring.
  if (static_cast<int64_t>(queued) + (k < 0 ? -static_cast<int64_t>(k) : k) >= kBufSamples - 1) return -1;
  const int read = Wrap<KYZ_Buf_memory>(buf->read);
  if (k > 0) {
    // Moving up starts with the newest sample, so no source is overwritten before it is copied:
    // read 10, three queued and k = 2 copy 13 to 15, 12 to 14, then 11 to 13.
    for (int i = queued; i >= 1; --i) {
      buf->data[Wrap<KYZ_Buf_memory>(int64_t{read} + i + k)] =
          buf->data[Wrap<KYZ_Buf_memory>(int64_t{read} + i)];
    }
  } else if (k < 0) {
    // Moving down needs the opposite order, oldest first, for the same reason.
    for (int i = 1; i <= queued; ++i) {
      buf->data[Wrap<KYZ_Buf_memory>(int64_t{read} + i + k)] =
          buf->data[Wrap<KYZ_Buf_memory>(int64_t{read} + i)];
    }
  }
  buf->read = Wrap<KYZ_Buf_memory>(int64_t{read} + k);
  buf->write = Wrap<KYZ_Buf_memory>(int64_t{Wrap<KYZ_Buf_memory>(buf->write)} + k);
  return 0;
}

int KYZ_insert0frontAPI_loop(KYZ_Buf_memory* buf, int k) {
  if (k < 0 || static_cast<int64_t>(Queued(buf)) + k >= kBufSamples - 1) return -1;
  int read = Wrap<KYZ_Buf_memory>(buf->read);
  for (int i = 0; i < k; ++i) {
    // Slot read lies just before the oldest queued sample, so it is filled before stepping back:
    // read 0 and k = 2 fill slots 0 and 105599 and leave read at 105598.
    buf->data[read] = kFrontFill;
    read = read == 0 ? kBufSamples - 1 : read - 1;
  }
  buf->read = read;
  return 0;
}

int KYZ_insert0behindAPI_loop(KYZ_Buf_memory* buf, int k) {
  if (k < 0 || static_cast<int64_t>(Queued(buf)) + k >= kBufSamples - 1) return -1;
  int write = Wrap<KYZ_Buf_memory>(buf->write);
  for (int i = 0; i < k; ++i) {
    // write names the newest sample, so the step comes before the store here.
    write = write + 1 == kBufSamples ? 0 : write + 1;
    buf->data[write] = kBehindFill;
  }
  buf->write = write;
  return 0;
}

int KYZ_copyAPI_loop(KYZ_Buf_memory* dst, const KYZ_Buf_memory* src) {
  const int read = Wrap<KYZ_Buf_memory>(src->read);
  const int queued = Queued(src);
  // Samples keep their slot numbers, so the positions can be taken over unchanged. Slots outside
  // the queue and dst's count keep their old contents.
  for (int i = 1; i <= queued; ++i) {
    const int p = Wrap<KYZ_Buf_memory>(int64_t{read} + i);
    dst->data[p] = src->data[p];
  }
  dst->read = read;
  dst->write = Wrap<KYZ_Buf_memory>(src->write);
  return 0;
}

void KYZ_Buf_32uint_resetAPI(KYZ_Buf_32uint_memory* buf) { std::memset(buf->data, 0, sizeof buf->data); }

void KYZ_putin_32uint_API(KYZ_Buf_32uint_memory* buf, const uint32_t* in, int n) {
  LinearPut(buf, in, n, Same32);
}

void KYZ_putin_32uint_API_loop(KYZ_Buf_32uint_memory* buf, const uint32_t* in, int n) {
  RingPut(buf, in, n, 1, Same32);
}

void KYZ_putout_32uint_API_nottooutput(KYZ_Buf_32uint_memory* buf, int n) { LinearRemove(buf, n); }

void KYZ_putout_32uint_API_nottooutput_loop(KYZ_Buf_32uint_memory* buf, int n) { RingDiscard(buf, n); }

}  // extern "C"
