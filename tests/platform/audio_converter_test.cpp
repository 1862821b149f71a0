/*
 * Checks the conversion between float32 and int16 samples through the AudioConverter calls, and
 * the format pairs that AudioConverterNew turns away. The first test makes one converter for each
 * direction, feeds the output of one into the other, and ends by using a disposed handle. Byte
 * counts are in-out: the caller passes the room it has and reads back what was written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/audio/audio_platform.h"
#include "platform/support/audio_test_unit.h"

namespace {

using kyz_test::PcmFormat;

TEST(AudioConverterTest, FloatToInt16RoundsAndClampsAndBackIsExact) {
  const auto f32 = PcmFormat(1, true);
  const auto i16 = PcmFormat(1, false);
  AudioConverterRef toInt = nullptr;
  AudioConverterRef toFloat = nullptr;
  ASSERT_EQ(AudioConverterNew(&f32, &i16, &toInt), 0);
  ASSERT_EQ(AudioConverterNew(&i16, &f32, &toFloat), 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> in = {0.0f,  0.5f,         -0.5f,        1.0f, -1.0f,           2.0f,
                                 -2.0f, 1.0f / 65536, 3.0f / 65536, nan,  32766.6f / 32768};
  // Samples scale by 32768 and ties go to the even integer: 1/65536 becomes 0.5 and gives 0,
  // 3/65536 becomes 1.5 and gives 2. 1.0 would be 32768 and clamps to 32767, while -1.0 fits
  // exactly. NaN gives 0.
  const std::vector<int16_t> want = {0, 16384, -16384, 32767, -32768, 32767, -32768, 0, 2, 0, 32767};
  std::vector<int16_t> out(in.size());
  uint32_t outBytes = static_cast<uint32_t>(out.size() * 2);
  ASSERT_EQ(AudioConverterConvertBuffer(toInt, static_cast<uint32_t>(in.size() * 4), in.data(), &outBytes,
                                        out.data()),
            0);
  EXPECT_EQ(outBytes, in.size() * 2);
  EXPECT_EQ(out, want);

  std::vector<int16_t> all(65536);
  for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
  std::vector<float> floats(all.size());
  uint32_t floatBytes = static_cast<uint32_t>(floats.size() * 4);
  ASSERT_EQ(AudioConverterConvertBuffer(toFloat, 65536 * 2, all.data(), &floatBytes, floats.data()), 0);
  EXPECT_EQ(floats[0], -1.0f);
  // Index i holds the sample i - 32768, so this one is 16384, and 16384 / 32768 = 0.5.
  EXPECT_EQ(floats[32768 + 16384], 0.5f);
  std::vector<int16_t> back(all.size());
  uint32_t backBytes = 65536 * 2;
  ASSERT_EQ(AudioConverterConvertBuffer(toInt, floatBytes, floats.data(), &backBytes, back.data()), 0);
  EXPECT_EQ(back, all) << "int16 -> float -> int16 is lossless";

  // 8 input bytes are two floats, which need 4 bytes as int16, so room for 2 is refused.
  uint32_t tooSmall = 2;
  EXPECT_EQ(AudioConverterConvertBuffer(toInt, 8, in.data(), &tooSmall, out.data()),
            kAudioStatusBadParameter);
  EXPECT_EQ(AudioConverterDispose(toInt), 0);
  EXPECT_EQ(AudioConverterDispose(toInt), kAudioStatusBadHandle);
  outBytes = 4;
  EXPECT_EQ(AudioConverterConvertBuffer(toInt, 4, in.data(), &outBytes, out.data()), kAudioStatusBadHandle);
  AudioConverterDispose(toFloat);
}

TEST(AudioConverterTest, RefusesFormatsItDoesNotServe) {
  auto f32 = PcmFormat(1, true);
  auto i16stereo = PcmFormat(2, false);
  AudioConverterRef c = nullptr;
  EXPECT_EQ(AudioConverterNew(&f32, &i16stereo, &c), kAudioStatusUnsupportedFormat);
  auto i16at16k = PcmFormat(1, false, 16000);
  EXPECT_EQ(AudioConverterNew(&f32, &i16at16k, &c), kAudioStatusUnsupportedFormat);
  auto odd = PcmFormat(1, false);
  odd.formatId = AudioFourCC("aac ");
  EXPECT_EQ(AudioConverterNew(&f32, &odd, &c), kAudioStatusUnsupportedFormat);
  // None of the refusals above wrote a handle.
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(AudioConverterNew(nullptr, &odd, &c), kAudioStatusBadParameter);
}

}  // namespace
