// Delay lines, the sample FIFOs in their two uses, and the channel helpers.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "dsp/buffer/channel_convert.h"
#include "dsp/buffer/delay_line.h"
#include "dsp/buffer/sample_fifo.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

// Element k holds from + k, so a sample's value tells its place in the stream. With the default
// start of 1, out[199] == 200 means the 200th sample came out in order.
std::vector<int16_t> Ramp(int n, int from = 1) {
  std::vector<int16_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<int16_t>(from + i);
  return v;
}

// Gives a queue whose storage and positions start at zero. The plain calls track their fill in
// count while the _loop calls use read and write, so a test that sticks to one family needs no
// other setup.
std::unique_ptr<KYZ_Buf_memory> Fifo() {
  auto f = std::make_unique<KYZ_Buf_memory>();
  *f = KYZ_Buf_memory{};
  return f;
}

}  // namespace

TEST(DelayLine, InterleavedStereoShiftsByTenFrames) {
  KYZ_DelayInt_memory line{};
  line.channels = 2;
  line.delaySamples = 10;
  // Calcu turns frames into interleaved values, 2 channels * 10 frames = 20, and Run works from
  // that product. It therefore has to follow any change to channels or delaySamples.
  KYZ_DelayIntCalcu_API(&line);
  KYZ_DelayIntReset_API(&line);
  EXPECT_EQ(line.delay, 20);
  std::vector<int32_t> in(64), out(64);
  std::iota(in.begin(), in.end(), 1);
  // The length counts interleaved values, so 64 is 32 stereo frames. The first 20 outputs come
  // from the cleared history.
  KYZ_DelayIntRun_API(&line, in.data(), 64, out.data());
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], i < 20 ? 0 : in[i - 20]) << i;
  // In place, with blocks shorter than the delay.
  std::vector<int32_t> block(6);
  // The line still holds the last 20 inputs, in[44] to in[63], and they must come out before
  // anything new. Input and output share one buffer here, so a sample has to be saved before its
  // slot is overwritten.
  for (int b = 0; b < 5; ++b) {
    for (int i = 0; i < 6; ++i) block[i] = 100 + 6 * b + i;
    KYZ_DelayIntRun_API(&line, block.data(), 6, block.data());
    for (int i = 0; i < 6; ++i) {
      const int t = 6 * b + i;  // position in the new stream
      // At t = 19 the last old value, in[63], leaves the line. At t = 20, which is b = 3 and i =
      // 2, the first new value, 100, appears.
      const int32_t want = t < 20 ? in[44 + t] : 100 + t - 20;
      EXPECT_EQ(block[i], want) << t;
    }
  }
}

TEST(DelayLine, TimeConfigurationAndClampingToTheHistory) {
  auto line = std::make_unique<KYZ_Delay_memory>();
  *line = KYZ_Delay_memory{};
  line->channels = 1;
  line->delayMs = 10.0f;
  line->sampleRate = 16000;
  // This variant starts from milliseconds: 10 ms at 16000 Hz is 160 samples, times one channel.
  KYZ_DelayCalcu_API_timein(line.get());
  EXPECT_EQ(line->delay, 160);
  line->channels = 2;
  // 2 * 6000 asks for 12000 values, which Calcu cuts to the history length.
  line->delaySamples = 6000;
  KYZ_DelayCalcu_API(line.get());
  EXPECT_EQ(line->delay, kDelayHistory);
  // A delay written directly beyond the history is clamped at run time.
  KYZ_DelayReset_API(line.get());
  line->delay = 50000;
  const auto in = Ramp(kDelayHistory + 10);
  std::vector<int16_t> out(in.size());
  KYZ_DelayRun_API(line.get(), in.data(), static_cast<int>(in.size()), out.data());
  // The delay in effect is exactly kDelayHistory: the last slot before it is still silence, and
  // three places after the first input comes in[3].
  EXPECT_EQ(out[kDelayHistory - 1], 0);
  EXPECT_EQ(out[kDelayHistory + 3], in[3]);
  KYZ_DelayInt_memory small{};
  small.channels = 2;
  // 2 * 25 = 50 values is likewise cut to what the integer line can hold.
  small.delaySamples = 25;
  KYZ_DelayIntCalcu_API(&small);
  EXPECT_EQ(small.delay, kDelayIntHistory);
  // A zero delay has to act as a plain copy.
  small.delay = 0;
  std::vector<int32_t> x{1, 2, 3}, y(3);
  KYZ_DelayIntRun_API(&small, x.data(), 3, y.data());
  EXPECT_EQ(y, x);
}

TEST(SampleFifo, LinearQueue) {
  auto f = Fifo();
  const auto in = Ramp(300);
  KYZ_putinAPI(f.get(), in.data(), 300);
  EXPECT_EQ(f->count, 300);
  std::vector<int16_t> out(200, 9);
  // The return value is the number of samples that were missing, so 0 means the request was met in
  // full.
  EXPECT_EQ(KYZ_putoutAPI(f.get(), out.data(), 200), 0);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[199], 200);
  EXPECT_EQ(f->count, 100);
  EXPECT_EQ(f->data[0], 201);  // the rest moved to the front
  // Fewer queued than asked: ForReframe takes nothing, ForReframe_0 gives zeros and keeps them.
  std::vector<int16_t> keep(200, 9);
  // Here 0 means that no block was delivered, unlike the shortfall returned by KYZ_putoutAPI. The
  // 9 shows that the caller's buffer was not written.
  EXPECT_EQ(KYZ_putoutAPI_ForReframe(f.get(), keep.data(), 200), 0);
  EXPECT_EQ(keep[0], 9);
  EXPECT_EQ(KYZ_putoutAPI_ForReframe_0(f.get(), keep.data(), 200), 0);
  EXPECT_EQ(keep[0], 0);
  EXPECT_EQ(f->count, 100);
  // Only 100 samples are queued for a request of 150. They are all handed out, out[100] onwards is
  // filled with zeros, and the 50 missing ones are reported.
  EXPECT_EQ(KYZ_putoutAPI(f.get(), out.data(), 150), 50);
  EXPECT_EQ(out[99], 300);
  EXPECT_EQ(out[100], 0);
  EXPECT_EQ(f->count, 0);
  const float normal[4] = {-2.0f, 0.5f, 1.0f, -0.25f};
  // Floats are scaled by 32768 and clamped to 16 bits: 0.5 gives 16384, 1.0 would give 32768 and
  // stops at 32767, and -2.0 stops at -32768.
  KYZ_putin_iNormalizeAPI(f.get(), normal, 4);
  EXPECT_EQ(f->data[0], -32768);
  EXPECT_EQ(f->data[1], 16384);
  EXPECT_EQ(f->data[2], 32767);
  EXPECT_EQ(f->data[3], -8192);
  // Drops three samples without handing them out, so the fourth, -8192, moves to the front.
  KYZ_putoutAPI_onlymove(f.get(), 3);
  EXPECT_EQ(f->count, 1);
  EXPECT_EQ(f->data[0], -8192);
}

TEST(SampleFifo, LinearQueueDropsWhatDoesNotFitAndDelaysByWhatIsQueued) {
  auto f = Fifo();
  std::vector<int16_t> zeros(160, 0);
  // The silence queued beforehand is the delay. Each run takes out as many samples as it puts in,
  // so 160 stay queued and the tone arrives 160 samples late.
  KYZ_putinAPI(f.get(), zeros.data(), 160);
  const auto tone = Tone(480, 440, 16000, 8000);
  std::vector<int16_t> out(480);
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(KYZ_BufDelayRun_API(f.get(), tone.data() + 160 * b, 160, out.data() + 160 * b), 0);
  }
  for (int i = 0; i < 480; ++i) ASSERT_EQ(out[i], i < 160 ? 0 : tone[i - 160]) << i;

  std::vector<int16_t> big(kBufSamples + 5, 1);
  // The 160 samples left by the delay runs already take up room, so fewer than kBufSamples of
  // these fit. The count stops at the capacity.
  KYZ_putinAPI(f.get(), big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(f->count, kBufSamples);
}

TEST(SampleFifo, RingHoldsOneLessThanItsStorage) {
  auto f = Fifo();
  std::vector<int16_t> big(kBufSamples + 10);
  // The modulo keeps the values inside int16_t however large the queue is.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<int16_t>(i % 30000);
  KYZ_putinAPI_loop(f.get(), big.data(), static_cast<int>(big.size()));
  // Equal read and write positions mean an empty ring, so one slot has to stay free to tell full
  // from empty.
  EXPECT_EQ(KYZ_queuehave_API(f.get()), kBufSamples - 1);
  const int16_t more[1] = {7};
  // A full ring turns the new sample away and does not overwrite the oldest. That is why big[0] is
  // still first out below.
  KYZ_putinAPI_loop(f.get(), more, 1);
  EXPECT_EQ(KYZ_queuehave_API(f.get()), kBufSamples - 1);
  std::vector<int16_t> out(5);
  EXPECT_EQ(KYZ_putoutAPI_loop(f.get(), out.data(), 5), 0);
  EXPECT_EQ(out[0], big[0]);
  EXPECT_EQ(out[4], big[4]);
  // Only kBufSamples - 6 samples are left, so this asks to drop more than there are. The ring must
  // end up empty, without read passing write.
  KYZ_putoutAPI_onlymove_loop(f.get(), kBufSamples);
  EXPECT_EQ(KYZ_queuehave_API(f.get()), 0);
  out.assign(5, 3);
  // An empty ring reports all five as missing and still overwrites the 3s with zeros.
  EXPECT_EQ(KYZ_putoutAPI_loop(f.get(), out.data(), 5), 5);
  EXPECT_EQ(out[2], 0);
}

TEST(SampleFifo, RingReframingAcrossTheWrap) {
  auto f = Fifo();
  f->read = f->write = kBufSamples - 3;  // the queue wraps right away
  const auto in = Ramp(10);
  // Three samples fill the last slots and seven continue from slot 0, leaving write at 7.
  KYZ_putinAPI_loop(f.get(), in.data(), 10);
  std::vector<int16_t> out(8, 9);
  EXPECT_EQ(KYZ_putoutAPI_ForReframe_loop(f.get(), out.data(), 11), 0);
  EXPECT_EQ(out[0], 9);
  // Returns 1 for a whole block. Samples 9 and 10 remain, too few for the next request, which
  // yields zeros and leaves them queued.
  EXPECT_EQ(KYZ_putoutAPI_ForReframe_0_loop(f.get(), out.data(), 8), 1);
  EXPECT_EQ(out, std::vector<int16_t>(in.begin(), in.begin() + 8));
  EXPECT_EQ(KYZ_putoutAPI_ForReframe_0_loop(f.get(), out.data(), 8), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(KYZ_queuehave_API(f.get()), 2);
  // Only the first channel of interleaved stereo, and float input.
  const int16_t stereo[6] = {1, -1, 2, -2, 3, -3};
  // The length counts interleaved values: six go in and the three left ones, 1, 2 and 3, are
  // stored behind 9 and 10.
  KYZ_putinAPI_loop_onlychannelLin(f.get(), stereo, 6);
  const float normal[1] = {0.5f};
  KYZ_putin_iNormalizeAPI_loop(f.get(), normal, 1);
  out.assign(6, 0);
  KYZ_putoutAPI_loop(f.get(), out.data(), 6);
  EXPECT_EQ(out, (std::vector<int16_t>{9, 10, 1, 2, 3, 16384}));
  // A ring delay by what is queued.
  const int16_t pre[3] = {0, 0, 0};
  // The six samples read above emptied the ring, so these three zeros alone set the delay.
  KYZ_putinAPI_loop(f.get(), pre, 3);
  std::vector<int16_t> d(4);
  EXPECT_EQ(KYZ_BufDelayRun_API_loop(f.get(), in.data(), 4, d.data()), 0);
  EXPECT_EQ(d, (std::vector<int16_t>{0, 0, 0, 1}));
}

TEST(SampleFifo, RelocationAndInsertion) {
  auto f = Fifo();
  // The six samples will sit in slots 2 to 7, with write at 8.
  f->read = f->write = 2;
  const auto in = Ramp(6);
  KYZ_putinAPI_loop(f.get(), in.data(), 6);
  // Shifts the stored samples together with their positions: 2 - 5 = -3 wraps to kBufSamples - 3.
  // Moving back by 5 restores the start, and the order is checked at the end of the test.
  ASSERT_EQ(KYZ_fastmoveAPI_loop(f.get(), -5), 0);
  EXPECT_EQ(f->read, kBufSamples - 3);
  ASSERT_EQ(KYZ_fastmoveAPI_loop(f.get(), 5), 0);
  EXPECT_EQ(f->read, 2);
  // Six samples leave kBufSamples - 6 slots unused, and a shift that large is refused in both
  // directions.
  EXPECT_EQ(KYZ_fastmoveAPI_loop(f.get(), kBufSamples - 6), -1);
  EXPECT_EQ(KYZ_fastmoveAPI_loop(f.get(), -(kBufSamples - 6)), -1);
  // The inserted samples are not zero: the ones in front are -440 and the one behind is -40, as
  // the expected list below shows.
  ASSERT_EQ(KYZ_insert0frontAPI_loop(f.get(), 2), 0);
  ASSERT_EQ(KYZ_insert0behindAPI_loop(f.get(), 1), 0);
  // More samples than there is room for, or a negative count, is refused and leaves the queue as
  // it was: 6 + 2 + 1 = 9 samples.
  EXPECT_EQ(KYZ_insert0behindAPI_loop(f.get(), kBufSamples), -1);
  EXPECT_EQ(KYZ_insert0frontAPI_loop(f.get(), -1), -1);
  auto copy = Fifo();
  EXPECT_EQ(KYZ_copyAPI_loop(copy.get(), f.get()), 0);
  std::vector<int16_t> out(9);
  // Draining the copy must leave the source untouched, which still reports 9 at the end.
  KYZ_putoutAPI_loop(copy.get(), out.data(), 9);
  EXPECT_EQ(out, (std::vector<int16_t>{-440, -440, 1, 2, 3, 4, 5, 6, -40}));
  EXPECT_EQ(KYZ_queuehave_API(f.get()), 9);
}

TEST(ThirtyTwoBitFifo, LinearAndRing) {
  KYZ_Buf_32uint_memory f{};
  std::vector<uint32_t> in(1030);
  std::iota(in.begin(), in.end(), 1u);
  // The linear form can fill all 1024 slots, and the last six values are dropped.
  KYZ_putin_32uint_API(&f, in.data(), 1030);
  EXPECT_EQ(f.count, 1024);
  KYZ_putout_32uint_API_nottooutput(&f, 1000);
  EXPECT_EQ(f.count, 24);
  EXPECT_EQ(f.data[0], 1001u);
  KYZ_putin_32uint_API_loop(&f, in.data(), 1030);
  // The ring form stops at 1023, one slot short. Adding 1024 before the modulo keeps the
  // difference from going negative once write has wrapped below read.
  EXPECT_EQ((f.write - f.read + 1024) % 1024, 1023);
  KYZ_putout_32uint_API_nottooutput_loop(&f, 1000);
  EXPECT_EQ((f.write - f.read + 1024) % 1024, 23);
  KYZ_Buf_32uint_resetAPI(&f);
  EXPECT_EQ(f.data[5], 0u);
}

TEST(ChannelHelpers, InterleaveSplitMerge) {
  const int16_t left[3] = {1, 2, 3};
  const int16_t right[3] = {-1, -2, -3};
  int16_t inter[6];
  KYZ_ChanelConvert(2, 1, 3, left, right, inter, nullptr);
  EXPECT_EQ(std::vector<int16_t>(inter, inter + 6), (std::vector<int16_t>{1, -1, 2, -2, 3, -3}));
  int16_t a[3] = {}, b[3] = {7, 7, 7};
  // Here 5 is the total of interleaved values, which gives three left samples but only two right
  // ones. The missing right sample is written as 0, replacing the 7.
  KYZ_ChanelConvert(1, 2, 5, inter, nullptr, a, b);
  EXPECT_EQ(std::vector<int16_t>(a, a + 3), (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<int16_t>(b, b + 3), (std::vector<int16_t>{-1, -2, 0}));
  const float fl[2] = {0.5f, 0.25f}, fr[2] = {-0.5f, -0.25f};
  float fi[4];
  KYZ_ChanelConvert_f(1, 1, 2, fl, fr, fi, nullptr);
  EXPECT_EQ(fi[3], -0.25f);

  const auto seven = Ramp(7);
  int16_t c0[4] = {9, 9, 9, 9}, c1[4] = {9, 9, 9, 9};
  int16_t* outs[2] = {c0, c1};
  // Seven values make three whole stereo frames. The seventh is ignored and the fourth slot of
  // each output keeps its 9.
  KYZ_ChannelSplit(seven.data(), 7, outs, 2);
  EXPECT_EQ(std::vector<int16_t>(c0, c0 + 4), (std::vector<int16_t>{1, 3, 5, 9}));
  EXPECT_EQ(std::vector<int16_t>(c1, c1 + 4), (std::vector<int16_t>{2, 4, 6, 9}));
  const int16_t* ins[2] = {c0, c1};
  int16_t merged[6];
  // The length is frames per channel, so 3 produces six values.
  KYZ_ChannelMerge(merged, 3, ins, 2);
  EXPECT_EQ(std::vector<int16_t>(merged, merged + 6), std::vector<int16_t>(seven.begin(), seven.begin() + 6));
  // With zero channels there is no frame size to divide by, and the call just has to return.
  KYZ_ChannelSplit(seven.data(), 7, outs, 0);
}
