// The channel matrix and the staging buffer: the rounding of the down-mix, the size arithmetic,
// refusals on contexts that are not initialised, and the buffer's lock/unlock bookkeeping.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "pcm/channel_matrix.h"
#include "pcm/pcm_format_convert_buffer.h"

namespace {

// The cases tell truncation from flooring: 100 + -101 = -1 halves to 0, where flooring gives -1,
// and -3 + 0 gives -1 rather than -2. The full-scale pairs need a sum wider than 16 bits: 32767 +
// 32767 = 65534, which halves back to 32767.
TEST(ChannelMatrix, StereoToMonoTruncatesTheMeanTowardZero) {
  chmtx_context_t ctx;
  ASSERT_EQ(chmtx_init(&ctx, 2, 1, 16, 16), 0);
  const struct {
    int16_t l, r, mono;
  } cases[] = {{100, -101, 0},           {-3, 0, -1},        {3, 4, 3},   {32767, 32767, 32767},
               {-32768, -32768, -32768}, {32767, -32768, 0}, {-1, -2, -1}};
  for (const auto& c : cases) {
    const int16_t in[2] = {c.l, c.r};
    // The start value is no case's expected result, so an output left unwritten fails the check.
    int16_t out = 12345;
    // Sizes are in bytes: one stereo frame of 4 bytes gives one mono sample of 2.
    EXPECT_EQ(chmtx_process(&ctx, in, &out, 4), 2);
    EXPECT_EQ(out, c.mono) << c.l << " " << c.r;
  }
  EXPECT_EQ(chmtx_uninit(&ctx), 0);
  EXPECT_EQ(ctx.mark, kPcmContextReleased);
}

TEST(ChannelMatrix, MonoToStereoDuplicatesAndSizesFollowTheRatio) {
  chmtx_context_t up, down;
  ASSERT_EQ(chmtx_init(&up, 1, 2, 16, 16), 0);
  ASSERT_EQ(chmtx_init(&down, 2, 1, 16, 16), 0);
  std::vector<int16_t> mono(320);
  // The ramp from -160 to 159 gives each sample its own value, so a shifted or swapped sample
  // shows up.
  std::iota(mono.begin(), mono.end(), -160);
  std::vector<int16_t> stereo(640, 0);
  EXPECT_EQ(chmtx_process(&up, mono.data(), stereo.data(), 640), 1280);
  for (size_t i = 0; i < mono.size(); ++i) {
    ASSERT_EQ(stereo[2 * i], mono[i]);
    ASSERT_EQ(stereo[2 * i + 1], mono[i]);
  }
  // Back down: (x + x) / 2 = x.
  std::vector<int16_t> back(320, 0);
  EXPECT_EQ(chmtx_process(&down, stereo.data(), back.data(), 1280), 640);
  EXPECT_EQ(back, mono);
  // chmtx_src_size answers how many input bytes yield the given output, chmtx_dst_size how many
  // output bytes the given input yields. For mono to stereo, 1000 bytes of output need 500, and
  // 1000 bytes of input make 2000.
  EXPECT_EQ(chmtx_src_size(&up, 1000), 500);
  EXPECT_EQ(chmtx_dst_size(&up, 1000), 2000);
  EXPECT_EQ(chmtx_src_size(&down, 1000), 2000);
  EXPECT_EQ(chmtx_dst_size(&down, 1000), 500);
  // Blocks below one input frame produce nothing; partial frames are left out.
  EXPECT_EQ(chmtx_process(&up, mono.data(), stereo.data(), 1), 0);
  EXPECT_EQ(chmtx_process(&down, stereo.data(), back.data(), 3), 0);
  // Seven bytes hold one whole 4-byte stereo frame; the other three are ignored, so one mono
  // sample comes out.
  EXPECT_EQ(chmtx_process(&down, stereo.data(), back.data(), 7), 2);
}

TEST(ChannelMatrix, RefusesWhatItCannotConvert) {
  chmtx_context_t ctx;
  const int16_t in[4] = {1, 2, 3, 4};
  int16_t out[8];
  EXPECT_EQ(chmtx_init(nullptr, 1, 2, 16, 16), -1);
  for (const auto& p :
       {std::vector<int>{2, 2, 16, 16}, {1, 1, 16, 16}, {1, 6, 16, 16}, {1, 2, 8, 16}, {2, 1, 16, 24}}) {
    // The refused set-ups are equal channel counts, six channels, and a sample width other than 16
    // bits on one side.
    EXPECT_EQ(chmtx_init(&ctx, p[0], p[1], p[2], p[3]), -1) << p[0] << p[1] << p[2] << p[3];
    // A refused init still leaves the mark at kPcmContextValid, so the mark alone does not tell
    // whether a context can convert; the calls below must refuse it all the same.
    EXPECT_EQ(ctx.mark, kPcmContextValid);
    EXPECT_EQ(chmtx_process(&ctx, in, out, 8), -1);
    EXPECT_EQ(chmtx_src_size(&ctx, 8), -1);
    EXPECT_EQ(chmtx_dst_size(&ctx, 8), -1);
  }
  // Released, never set, null.
  ASSERT_EQ(chmtx_init(&ctx, 1, 2, 16, 16), 0);
  ASSERT_EQ(chmtx_uninit(&ctx), 0);
  EXPECT_EQ(chmtx_uninit(&ctx), -1);
  EXPECT_EQ(chmtx_process(&ctx, in, out, 8), -1);
  chmtx_context_t unset = {};
  EXPECT_EQ(chmtx_process(&unset, in, out, 8), -1);
  EXPECT_EQ(chmtx_process(nullptr, in, out, 8), -1);
  // A released context can be initialised again, so the refusal that follows comes from the null
  // input and not from the context's state.
  ASSERT_EQ(chmtx_init(&ctx, 1, 2, 16, 16), 0);
  EXPECT_EQ(chmtx_process(&ctx, nullptr, out, 8), -1);
}

TEST(FormatConvertBuffer, UnlockReadMovesTheRestToTheFront) {
  CPCMFormatConvertBuffer b;
  ASSERT_EQ(b.Create(400), 0);
  uint8_t* p = nullptr;
  int room = 0;
  ASSERT_EQ(b.LockWrite(&p, &room), 0);
  EXPECT_EQ(room, 400);
  // The pattern wraps at 256, so byte 299 holds 43; the check after the partial read applies the
  // same cast to i + 100.
  for (int i = 0; i < 300; ++i) p[i] = static_cast<uint8_t>(i);
  b.UnlockWrite(p, room, 300);
  int len = 0;
  ASSERT_EQ(b.LockRead(&p, &len), 0);
  EXPECT_EQ(len, 300);
  b.UnlockRead(p, len, 100);
  // Consuming 100 of the 300 bytes leaves 200, and the next lock starts at what was byte 100.
  ASSERT_EQ(b.LockRead(&p, &len), 0);
  ASSERT_EQ(len, 200);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(i + 100)) << i;
  // A write past the room is held to it; consuming more than is there empties it.
  ASSERT_EQ(b.LockWrite(&p, &room), 0);
  // Only the 200 unread bytes take up space, so 400 - 200 are free again.
  EXPECT_EQ(room, 200);
  b.UnlockWrite(p, room, 5000);
  EXPECT_EQ(b.GetFill(), 400);
  // The fill follows the count alone: the pointer and length passed here are null and 0. A
  // negative count consumes nothing.
  b.UnlockRead(nullptr, 0, -4);
  EXPECT_EQ(b.GetFill(), 400);
  b.UnlockRead(nullptr, 0, 401);
  EXPECT_EQ(b.GetFill(), 0);
}

// The inner scopes matter: each fill is read after the guard is destroyed, when its count has
// reached the buffer. Writing 10 bytes and consuming 4 leaves 6.
TEST(FormatConvertBuffer, GuardsCommitTheirCounts) {
  CPCMFormatConvertBuffer b;
  b.Create(64);
  {
    CPCMFormatConvertorBufferWrite w(&b);
    ASSERT_NE(w.Ptr(), nullptr);
    EXPECT_EQ(w.Len(), 64);
    memset(w.Ptr(), 7, 10);
    w.SetCount(10);
  }
  EXPECT_EQ(b.GetFill(), 10);
  {
    CPCMFormatConvertorBufferRead r(&b);
    EXPECT_EQ(r.Len(), 10);
    EXPECT_EQ(r.Ptr()[9], 7);
    r.SetCount(4);
  }
  EXPECT_EQ(b.GetFill(), 6);
  // Create drops the storage and the content; a buffer of size 0 locks nothing.
  b.Create(0);
  // The pointer and room start out non-null and non-zero so that the checks show the failed lock
  // clearing both; the pointer is never dereferenced.
  uint8_t* p = reinterpret_cast<uint8_t*>(&b);
  int room = 5;
  EXPECT_EQ(b.LockWrite(&p, &room), -1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(room, 0);
}

}  // namespace
