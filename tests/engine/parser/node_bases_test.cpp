#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/parser/push_src_parser_base.h"
#include "engine/parser/rnd_base.h"
#include "engine/parser/xform_parser_base.h"
#include "engine/support/toy_nodes.h"
#include "foundation/result/av_result_codes.h"
#include "support/engine_log_capture.h"

namespace {

using PX::CXFormParserBase;
using X = PX::CXFormParserBase;
constexpr int kBadPin = PX::kFWErrInvalidArgument;

class Source : public PX::CPushSrcParserBase {
 public:
  Source() : CPushSrcParserBase("src") {}
  int GetOutputType(int, int, PX::CParStrmType**) override { return 3; }
  int SetOutputType(int, PX::CParStrmType*) override { return 0; }
  int GetOutputBufReq(int, PX::ParBufReq_t*) override { return 0; }
};

class Render : public PX::CRndBase {
 public:
  Render() : CRndBase("rnd") {}
  int GetInputType(int, int, PX::CParStrmType**) override { return 3; }
  int SetInputType(int, PX::CParStrmType*) override { return 0; }
  int ProcessInput(int, PX::CDatBuf*) override { return 0; }
  int GetInputBufReq(int, PX::ParBufReq_t*) override { return 0; }
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }
};

TEST(NodeBasesTest, SourcesAndRendersAnswerTheirFixedValues) {
  Source src;
  Render rnd;
  int n = -1;
  EXPECT_EQ(src.GetParserFlags(), 9);
  src.GetInputCount(&n);
  EXPECT_EQ(n, 0);
  src.GetOutputCount(&n);
  EXPECT_EQ(n, 1);
  PX::CParStrmType* type = nullptr;
  PX::CParStrmId id;
  PX::ParBufReq_t req{};
  EXPECT_EQ(src.GetInputType(0, 0, &type), -1);
  EXPECT_EQ(src.SetInputType(0, nullptr), -1);
  EXPECT_EQ(src.ProcessInput(0, nullptr), -1);
  EXPECT_EQ(src.ProcessOutput(0, nullptr), -1);
  EXPECT_EQ(src.GetInputStrmId(0, &id), -1);
  EXPECT_EQ(src.SetInputStrmId(0, &id), -1);
  EXPECT_EQ(src.GetInputBufReq(0, &req), -1);
  EXPECT_EQ(src.StartParser(), 0);
  EXPECT_EQ(src.StopParser(), 0);

  EXPECT_EQ(rnd.GetParserFlags(), 2);
  rnd.GetInputCount(&n);
  EXPECT_EQ(n, 1);
  rnd.GetOutputCount(&n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(rnd.GetOutputType(0, 0, &type), -1);
  EXPECT_EQ(rnd.SetOutputType(0, nullptr), -1);
  EXPECT_EQ(rnd.ProcessOutput(0, nullptr), -1);
  EXPECT_EQ(rnd.GetOutputStrmId(0, &id), -1);
  EXPECT_EQ(rnd.GetOutputBufReq(0, &req), -1);
  int64_t t = 0;
  EXPECT_EQ(rnd.GetClockTime(&t, nullptr), -1) << "not a clock";

  // The plain base: push only, no stream ids, every start step 0, a notification goes nowhere.
  int mode = 0;
  EXPECT_EQ(rnd.GetInputStreamMode(0, 0, &mode), 0);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(rnd.GetInputStreamMode(0, 1, &mode), 3);
  EXPECT_EQ(rnd.SetInputStreamMode(0, 1), 0);
  EXPECT_EQ(rnd.SetInputStreamMode(0, 2), -1);
  EXPECT_EQ(rnd.GetInputStrmId(0, &id), -1);
  EXPECT_EQ(rnd.SetInputStrmId(0, &id), 0);
  EXPECT_EQ(rnd.BeforeStartParser() | rnd.AfterStartParser() | rnd.BeforeStopParser() | rnd.AfterStopParser(),
            0);
  EXPECT_EQ(rnd.HandleDownstreamNotify(0, 1, 0, 0), -1) << "no vertex";
  EXPECT_EQ(src.HandleDownstreamNotify(0, 1, 0, 0), 0) << "no inputs";
  EXPECT_STREQ(rnd.GetParserName(), "rnd");
  PX::CDatBuf* buf = reinterpret_cast<PX::CDatBuf*>(1);
  EXPECT_EQ(rnd.GetInputBuffer(0, &buf), -1);
  EXPECT_EQ(buf, nullptr);
}

TEST(NodeBasesTest, TransformsCheckPinsAndPointers) {
  kyz_test::ToyGain gain("gain", 1.0f);
  PX::CParStrmType* type = nullptr;
  int mode = 0;
  PX::CParStrmId id(7, 9);
  PX::ParBufReq_t req{};
  EXPECT_EQ(gain.GetInputType(1, 0, &type), kBadPin);
  EXPECT_EQ(gain.GetOutputType(0, 0, nullptr), kBadPin);
  EXPECT_EQ(gain.SetInputType(1, nullptr), kBadPin);
  EXPECT_EQ(gain.GetInputStreamMode(1, 0, &mode), kBadPin);
  EXPECT_EQ(gain.GetInputStreamMode(0, 0, nullptr), PX::kFWErrNullPointer);
  EXPECT_EQ(gain.GetOutputStreamMode(0, 2, &mode), 3);
  EXPECT_EQ(gain.SetInputStreamMode(4, 2), 0) << "the mode setters take any pin";
  EXPECT_EQ(gain.SetOutputStreamMode(4, 1), -1) << "the input side already pulls";
  EXPECT_EQ(gain.SetOutputStreamMode(4, 2), 0);
  EXPECT_EQ(gain.SetOutputStreamMode(4, 0), 0) << "clearing always works";
  EXPECT_EQ(gain.SetInputStrmId(1, &id), kBadPin);
  EXPECT_EQ(gain.SetInputStrmId(0, nullptr), kBadPin);
  ASSERT_EQ(gain.SetInputStrmId(0, &id), 0);
  PX::CParStrmId back;
  EXPECT_FALSE(back.IsSet());
  ASSERT_EQ(gain.GetInputStrmId(0, &back), 0);
  EXPECT_TRUE(back == id);
  ASSERT_EQ(gain.GetOutputStrmId(0, &back), 0);
  EXPECT_FALSE(back.IsSet()) << "the output side's id is still unset";

  EXPECT_EQ(gain.GetInputBufReq(0, &req), 0);
  EXPECT_EQ(req.nCount, 1);
  EXPECT_EQ(req.nSize, 1024) << "not PCM yet";
  EXPECT_EQ(gain.GetInputBufReq(1, &req), kBadPin);
  EXPECT_EQ(gain.GetOutputBufReq(0, nullptr), kBadPin);
  auto pcm = kyz_test::PcmType(44100, 2);
  ASSERT_EQ(gain.SetInputType(0, pcm.get()), 0);
  gain.GetInputBufReq(0, &req);
  EXPECT_EQ(req.nSize, 3528) << "one 20 ms frame of 44.1 kHz stereo";
  PX::CParStrmType* opus = nullptr;
  PX::CParStrmType::CreateAudio(&opus, PX::TYPE_OPUS, 48000, 1, 16, 200000, 0);
  EXPECT_EQ(gain.SetInputType(0, opus), -1) << "the node's check refuses it";
  EXPECT_EQ(gain.CurrentInType()->GetSampleRate(), 44100) << "and the current type stays";
  opus->Release();
  EXPECT_EQ(gain.SetInputType(0, nullptr), 0);
  EXPECT_FALSE(gain.CurrentInType()->IsPCM());
}

TEST(BasicOperatorsTest, SixteenBitOperatorsSaturateAndFlagTheClips) {
  struct Case {
    const char* name;
    int got;
    int want;
    bool flagRight;  // the overflow flag is set exactly when the operator clipped
  };
  auto run = [](const char* name, auto op, int want, bool clips) {
    X::clearOverflow();
    const int got = op();
    return Case{name, got, want, (X::isOverflow() == 1) == clips};
  };
  const Case cases[] = {
      run(
          "saturate hi", [] { return X::saturate(40000); }, 32767, true),
      run(
          "saturate lo", [] { return X::saturate(-40000); }, -32768, true),
      run(
          "add", [] { return X::add(100, 200); }, 300, false),
      run(
          "add clip", [] { return X::add(32767, 1); }, 32767, true),
      run(
          "sub clip", [] { return X::sub(-32768, 1); }, -32768, true),
      run(
          "abs_s min", [] { return X::abs_s(-32768); }, 32767, true),
      run(
          "abs_s", [] { return X::abs_s(-5); }, 5, false),
      run(
          "negate min", [] { return X::negate(-32768); }, 32767, true),
      run(
          "mult", [] { return X::mult(16384, 16384); }, 8192, false),
      run(
          "mult neg", [] { return X::mult(-16384, 16384); }, -8192, false),
      run(
          "mult min", [] { return X::mult(-32768, -32768); }, 32767, true),
      run(
          "mult_r", [] { return X::mult_r(16384, 1); }, 1, false),
      run(
          "mult truncates", [] { return X::mult(16384, 1); }, 0, false),
      run(
          "mac_r", [] { return X::mac_r(0, 16384, 16384); }, 8192, false),
      run(
          "round32", [] { return X::round32(0x00018000); }, 2, false),
      run(
          "round32 clip", [] { return X::round32(0x7FFFFFFF); }, 32767, true),
      run(
          "shl", [] { return X::shl(1, 14); }, 16384, false),
      run(
          "shl 15", [] { return X::shl(1, 15); }, 32767, true),
      run(
          "shl neg 15", [] { return X::shl(-1, 15); }, -32768, true),
      run(
          "shl overflow", [] { return X::shl(0x4000, 1); }, 32767, true),
      run(
          "shl right", [] { return X::shl(8, -2); }, 2, false),
      run(
          "shr sign", [] { return X::shr(-1, 20); }, -1, false),
      run(
          "shr all", [] { return X::shr(32767, 15); }, 0, false),
      run(
          "shr left", [] { return X::shr(1, -3); }, 8, false),
      run(
          "shift_r rounds", [] { return X::shift_r(5, -1); }, 3, false),
      run(
          "shift_r even", [] { return X::shift_r(4, -1); }, 2, false),
      run(
          "shift_r negative", [] { return X::shift_r(-5, -1); }, -2, false),
      run(
          "shift_r left", [] { return X::shift_r(3, 2); }, 12, false),
      run(
          "shift_r far", [] { return X::shift_r(3, -16); }, 0, false),
      run(
          "norm_s 0", [] { return X::norm_s(0); }, 0, false),
      run(
          "norm_s 1", [] { return X::norm_s(1); }, 14, false),
      run(
          "norm_s -1", [] { return X::norm_s(-1); }, 15, false),
      run(
          "norm_s -16384", [] { return X::norm_s(-16384); }, 1, false),
      run(
          "norm_s min", [] { return X::norm_s(-32768); }, 0, false),
      run(
          "divide_s half", [] { return X::divide_s(1, 2); }, 16384, false),
      run(
          "divide_s", [] { return X::divide_s(3, 4); }, 24576, false),
      run(
          "divide_s equal", [] { return X::divide_s(2, 2); }, 32767, true),
      run(
          "divide_s above", [] { return X::divide_s(3, 2); }, 0, false),
      run(
          "divide_s negative", [] { return X::divide_s(-1, 2); }, 0, false),
      run(
          "extract_h", [] { return X::extract_h(0x12345678); }, 0x1234, false),
      run(
          "extract_l", [] { return X::extract_l(0x12345678); }, 0x5678, false),
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.name;
    EXPECT_TRUE(c.flagRight) << c.name << ": the overflow flag";
  }
}

TEST(BasicOperatorsTest, ThirtyTwoBitOperatorsSaturateInDoublePrecision) {
  constexpr int32_t kMax = 0x7FFFFFFF;
  constexpr int32_t kMin = PX::kFWErrOutOfMemory;
  struct Case {
    const char* name;
    int64_t got;
    int64_t want;
  } cases[] = {
      {"L_mult", X::L_mult(16384, 16384), 0x20000000},
      {"L_mult min", X::L_mult(-32768, -32768), kMax},
      {"L_mac clip", X::L_mac(kMax - 10, 100, 100), kMax},
      {"L_add clip", X::L_add(kMax, 1), kMax},
      {"L_sub clip", X::L_sub(kMin, 1), kMin},
      {"L_add", X::L_add(-5, 7), 2},
      {"L_abs min", X::L_abs(kMin), kMax},
      {"L_negate", X::L_negate(-9), 9},
      {"L_shl", X::L_shl(1, 30), 0x40000000},
      {"L_shl 31", X::L_shl(1, 31), kMax},
      {"L_shl overflow", X::L_shl(0x40000000, 1), kMax},
      {"L_shl neg", X::L_shl(-0x40000001, 1), kMin},
      {"L_shr", X::L_shr(-8, 2), -2},
      {"L_shr all", X::L_shr(-1, 40), -1},
      {"L_shift_r", X::L_shift_r(5, -1), 3},
      {"norm_l 1", X::norm_l(1), 30},
      {"norm_l top", X::norm_l(0x40000000), 0},
      {"norm_l -1", X::norm_l(-1), 31},
      {"norm_l min", X::norm_l(kMin), 0},
      {"L_deposit_h", X::L_deposit_h(-1), -65536},
      {"L_deposit_l", X::L_deposit_l(-1), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

  // The fractional products and the division are approximations of their Q31 values.
  const double q31 = 2147483648.0;
  EXPECT_NEAR(X::L_mpy_ll(0x40000000, 0x40000000) / q31, 0.25, 1e-8);
  EXPECT_NEAR(X::L_mpy_ll(-0x40000000, 0x60000000) / q31, -0.375, 1e-8);
  EXPECT_NEAR(X::L_mpy_ls(0x40000000, 0x4000) / q31, 0.25, 1e-6);
  EXPECT_NEAR(X::L_divide(0x20000000, 0x40000000) / q31, 0.5, 1e-3);
  EXPECT_NEAR(X::L_divide(0x30000000, 0x60000000) / q31, 0.5, 1e-3);
  EXPECT_NEAR(X::L_divide(0x10000000, 0x70000000) / q31, 1.0 / 7, 1e-3);
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(X::L_divide(2, 1), 0);
  EXPECT_EQ(X::L_divide(-1, 4), 0);
  EXPECT_EQ(log.Matching("ERROR: Invalid input into L_divide!").size(), 2u);
}

TEST(BasicOperatorsTest, TheOverflowFlagCanBeSavedAndRestored) {
  X::clearOverflow();
  EXPECT_EQ(X::setOverflow(), 0) << "returns the old value";
  EXPECT_EQ(X::isOverflow(), 1);
  EXPECT_EQ(X::clearOverflow(), 1);  // saves 1
  EXPECT_EQ(X::isOverflow(), 0);
  EXPECT_EQ(X::popOverflow(), 0) << "returns the current value";
  EXPECT_EQ(X::isOverflow(), 1) << "and restores the saved one";
  X::clearOverflow();
}

}  // namespace
