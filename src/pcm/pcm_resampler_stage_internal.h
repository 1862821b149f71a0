// pcm_resampler_stage_internal.h: how the back ends hand out converted audio: never more than the
// caller's room, and what does not fit waits in an output stage for the next call. A conversion
// goes straight into the caller's block when nothing waits and the whole result fits; otherwise
// it runs piece by piece through the stage. Output that finds no room in the stage either is
// dropped and counted (the caller keeps asking for less than it feeds).
// Threads: as the back end that uses it.
#pragma once

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "engineos/pyxo_log.h"
#include "pcm/pcm_format_convert_buffer.h"

namespace kyz_pcm {

constexpr int kSampleBytes = 2;

// Moves whole frames (frameBytes each) from the front of stage into out, at most room bytes.
inline int DrainStage(CPCMFormatConvertBuffer& stage, int frameBytes, uint8_t* out, int room) {
  CPCMFormatConvertorBufferRead read(&stage);
  const int n = std::min(read.Len(), room) / frameBytes * frameBytes;
  if (n > 0) memcpy(out, read.Ptr(), static_cast<size_t>(n));
  read.SetCount(n);
  return n;
}

// Interleaves as many frames as both stages hold and room allows into out.
inline int DrainStages(CPCMFormatConvertBuffer& left, CPCMFormatConvertBuffer& right, uint8_t* out,
                       int room) {
  CPCMFormatConvertorBufferRead l(&left);
  CPCMFormatConvertorBufferRead r(&right);
  const int frames = std::min({room / (2 * kSampleBytes), l.Len() / kSampleBytes, r.Len() / kSampleBytes});
  if (frames <= 0) return 0;
  const int16_t* a = reinterpret_cast<const int16_t*>(l.Ptr());
  const int16_t* b = reinterpret_cast<const int16_t*>(r.Ptr());
  int16_t* o = reinterpret_cast<int16_t*>(out);
  for (int i = 0; i < frames; ++i) {
    o[2 * i] = a[i];
    o[2 * i + 1] = b[i];
  }
  l.SetCount(frames * kSampleBytes);
  r.SetCount(frames * kSampleBytes);
  return frames * 2 * kSampleBytes;
}

// Counts dropped input and logs on the 1st, 2nd, 4th, 8th ... drop, so a steady overflow cannot
// flood the log from the audio path.
class CStageDrops {
 public:
  void Add(const char* who, int frames) {
    ++m_nDrops;
    if ((m_nDrops & (m_nDrops - 1)) == 0) {
      PYXO_LOG(PYXO_LOG_ERROR,
               "[ERROR][%s] output room too small, %d input frames dropped (drop %" PRIu64 ")\n", who, frames,
               m_nDrops);
    }
  }
  uint64_t Count() const { return m_nDrops; }

 private:
  uint64_t m_nDrops = 0;
};

// Converts frames of interleaved input (channels samples each) into out, through stage as
// described above. convert(in, frames, out) answers the frames it wrote, bound(frames) the most it
// may write; piece is the largest number of input frames converted at once through the stage.
template <class Convert, class Bound>
int ConvertStaged(CPCMFormatConvertBuffer& stage, int channels, const int16_t* in, int frames, uint8_t* out,
                  int outBytes, int piece, Convert&& convert, Bound&& bound, CStageDrops& drops,
                  const char* who) {
  const int frameBytes = channels * kSampleBytes;
  int written = DrainStage(stage, frameBytes, out, outBytes);
  while (frames > 0) {
    if (stage.GetFill() == 0 && bound(frames) * frameBytes <= outBytes - written) {
      written += convert(in, frames, reinterpret_cast<int16_t*>(out + written)) * frameBytes;
      break;
    }
    int n = frames;
    if (bound(n) * frameBytes > stage.GetRoom()) n = std::min(frames, piece);
    if (bound(n) * frameBytes > stage.GetRoom()) {
      drops.Add(who, frames);
      break;
    }
    {
      CPCMFormatConvertorBufferWrite tail(&stage);
      if (!tail.Ptr()) break;
      tail.SetCount(convert(in, n, reinterpret_cast<int16_t*>(tail.Ptr())) * frameBytes);
    }
    in += n * channels;
    frames -= n;
    written += DrainStage(stage, frameBytes, out + written, outBytes - written);
  }
  return written;
}

// The stages of a two-channel conversion: the two sides of the input, and the two sides of the
// output that wait for room.
struct StereoStages {
  CPCMFormatConvertBuffer leftIn;
  CPCMFormatConvertBuffer rightIn;
  CPCMFormatConvertBuffer leftOut;
  CPCMFormatConvertBuffer rightOut;

  // Sizes and allocates all four; 0, or -1 when memory is short.
  int Create(int bytes) {
    int r = 0;
    for (CPCMFormatConvertBuffer* b : {&leftIn, &rightIn, &leftOut, &rightOut}) {
      b->Create(bytes);
      r |= b->DetectOutofBoundWrite();
    }
    return r;
  }
  void Reset() {
    for (CPCMFormatConvertBuffer* b : {&leftIn, &rightIn, &leftOut, &rightOut}) b->Reset();
  }
};

// Two-channel form of ConvertStaged: each piece is split into its sides, convert(side, in, frames,
// out) converts one side (0 left, 1 right) into that side's output stage, and the sides are
// interleaved back into out as room allows.
template <class Convert, class Bound>
int ConvertStagedStereo(StereoStages& s, const int16_t* in, int frames, uint8_t* out, int outBytes, int piece,
                        Convert&& convert, Bound&& bound, CStageDrops& drops, const char* who) {
  int written = DrainStages(s.leftOut, s.rightOut, out, outBytes);
  const int inCap = s.leftIn.GetSize() / kSampleBytes;
  while (frames > 0) {
    int n = frames;
    if (n > inCap || bound(n) * kSampleBytes > s.leftOut.GetRoom()) n = std::min({frames, piece, inCap});
    const int need = bound(n) * kSampleBytes;
    if (n < 1 || need > s.leftOut.GetRoom() || need > s.rightOut.GetRoom()) {
      drops.Add(who, frames);
      break;
    }
    s.leftIn.Reset();
    s.rightIn.Reset();
    int16_t* l = reinterpret_cast<int16_t*>(s.leftIn.GetBuffer());
    int16_t* r = reinterpret_cast<int16_t*>(s.rightIn.GetBuffer());
    if (!l || !r) break;
    for (int i = 0; i < n; ++i) {
      l[i] = in[2 * i];
      r[i] = in[2 * i + 1];
    }
    s.leftIn.UnlockWrite(nullptr, 0, n * kSampleBytes);
    s.rightIn.UnlockWrite(nullptr, 0, n * kSampleBytes);
    int side = 0;
    for (CPCMFormatConvertBuffer* o : {&s.leftOut, &s.rightOut}) {
      CPCMFormatConvertorBufferWrite tail(o);
      if (tail.Ptr())
        tail.SetCount(convert(side, side == 0 ? l : r, n, reinterpret_cast<int16_t*>(tail.Ptr())) *
                      kSampleBytes);
      ++side;
    }
    in += 2 * n;
    frames -= n;
    written += DrainStages(s.leftOut, s.rightOut, out + written, outBytes - written);
  }
  return written;
}

// 10 ms of input, the piece the resamplers are exact for.
inline int PieceFrames(int inRate) { return std::max(1, inRate / 100); }

// channels x rate x ms x 2 / 1000 bytes.
inline int CalcBufferSize(int channels, int rate, int ms) {
  return static_cast<int>(static_cast<int64_t>(channels) * rate * ms * 2 / 1000);
}

// min(inBytes, outBytes) bytes copied; the count.
inline int CopyBlock(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  const int n = std::max(0, std::min(inBytes, outBytes));
  if (n > 0) memmove(out, in, static_cast<size_t>(n));
  return n;
}

}  // namespace kyz_pcm
