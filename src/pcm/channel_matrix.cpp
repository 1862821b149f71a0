#include "pcm/channel_matrix.h"

namespace {

// Sizes use arithmetic shifts, written as divisions and products so negative sizes stay defined.
int HalfOf(int n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); }

int UpSrcSize(chmtx_context_t*, int n) { return HalfOf(n); }
int UpDstSize(chmtx_context_t*, int n) { return n * 2; }
int DownSrcSize(chmtx_context_t*, int n) { return n * 2; }
int DownDstSize(chmtx_context_t*, int n) { return HalfOf(n); }

bool Usable(const chmtx_context_t* ctx) { return ctx && ctx->mark == kPcmContextValid; }

}  // namespace

extern "C" {

int chmtx_init(chmtx_context_t* ctx, int inChannels, int outChannels, int inBits, int outBits) {
  if (!ctx) return -1;
  ctx->mark = kPcmContextValid;
  ctx->inChannels = inChannels;
  ctx->outChannels = outChannels;
  ctx->inBits = inBits;
  ctx->outBits = outBits;
  ctx->process = nullptr;
  ctx->toSrcSize = nullptr;
  ctx->toDstSize = nullptr;
  if (inBits != 16 || outBits != 16) return -1;
  if (inChannels == 1 && outChannels == 2) {
    ctx->process = dmix_1ch_to_2ch_16bits_c;
    ctx->toSrcSize = UpSrcSize;
    ctx->toDstSize = UpDstSize;
    return 0;
  }
  if (inChannels == 2 && outChannels == 1) {
    ctx->process = dmix_2ch_to_1ch_16bits_c;
    ctx->toSrcSize = DownSrcSize;
    ctx->toDstSize = DownDstSize;
    return 0;
  }
  return -1;
}

int chmtx_uninit(chmtx_context_t* ctx) {
  if (!Usable(ctx)) return -1;
  ctx->mark = kPcmContextReleased;
  ctx->process = nullptr;
  ctx->toSrcSize = nullptr;
  ctx->toDstSize = nullptr;
  return 0;
}

int chmtx_process(chmtx_context_t* ctx, const void* in, void* out, int inBytes) {
  if (!Usable(ctx) || !ctx->process) return -1;
  if (inBytes > 0 && (!in || !out)) return -1;
  return ctx->process(ctx, in, out, inBytes);
}

int chmtx_src_size(chmtx_context_t* ctx, int outBytes) {
  if (!Usable(ctx) || !ctx->toSrcSize) return -1;
  return ctx->toSrcSize(ctx, outBytes);
}

int chmtx_dst_size(chmtx_context_t* ctx, int inBytes) {
  if (!Usable(ctx) || !ctx->toDstSize) return -1;
  return ctx->toDstSize(ctx, inBytes);
}

int dmix_1ch_to_2ch_16bits_c(chmtx_context_t*, const void* in, void* out, int inBytes) {
  if (inBytes < 2) return 0;
  const int n = inBytes / 2;
  const int16_t* src = static_cast<const int16_t*>(in);
  int16_t* dst = static_cast<int16_t*>(out);
  for (int i = 0; i < n; ++i) {
    dst[2 * i] = src[i];
    dst[2 * i + 1] = src[i];
  }
  return n * 4;
}

int dmix_2ch_to_1ch_16bits_c(chmtx_context_t*, const void* in, void* out, int inBytes) {
  if (inBytes < 4) return 0;
  const int n = inBytes / 4;
  const int16_t* src = static_cast<const int16_t*>(in);
  int16_t* dst = static_cast<int16_t*>(out);
  for (int i = 0; i < n; ++i) {
    dst[i] = static_cast<int16_t>((static_cast<int32_t>(src[2 * i]) + src[2 * i + 1]) / 2);
  }
  return n * 2;
}

}  // extern "C"
