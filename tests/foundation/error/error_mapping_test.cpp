/*
 * Checks how ErrorBase turns the codes of several sources into one set of results. The enum type
 * of the argument picks the mapping, so each raw number is cast to its source type first, and one
 * number can mean different things: 0 is success for an application pair code but gives 10001 for
 * a room pair code. The variants that take a string also write a readable text on failure and
 * leave it alone on success. The fixture holds one reference to the shared object for the length
 * of each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/error/error_base.h"
#include "foundation/result/av_result_codes.h"

namespace {

using nskyz::av::AppMultiCsReturnCode;
using nskyz::av::AppPairCsReturnCode;
using nskyz::av::AV_ERR_SERVER_FAIL;
using nskyz::av::AV_ERR_TIMEOUT;
using nskyz::av::CallbackResult;
using nskyz::av::ErrorBase;
using nskyz::av::InterMuLtiCsReturnCode;
using nskyz::av::InterPairCsReturnCode;
using nskyz::av::ROVKTReturnCode;

// One line of a mapping table: the raw code of the source and the result expected for it.
struct Row {
  int32_t source;
  int32_t result;
};

const std::string kTimeoutText = "waiting timeout, please check your network";

class ErrorMapping : public ::testing::Test {
 protected:
  // GetInstance hands out a counted reference, so each successful call needs its own Release.
  void SetUp() override { ASSERT_TRUE(ErrorBase::GetInstance(&m_errors)); }
  void TearDown() override { m_errors->Release(); }
  ErrorBase* m_errors = nullptr;
};

TEST_F(ErrorMapping, SingletonOfSlotNineIsOneObject) {
  ErrorBase* again = nullptr;
  ASSERT_TRUE(ErrorBase::GetInstance(&again));
  EXPECT_EQ(again, m_errors);
  // Gives back the second reference only; the fixture's own stays valid until TearDown.
  again->Release();
}

TEST_F(ErrorMapping, DomainTableNumbersTheSourcesInOrder) {
  // The position in this array is the expected domain number, so the order matters.
  const char* names[] = {"CsError",          "SdkError",        "AppPairCsError",
                         "InterPairCsError", "AppMultiCsError", "InterMultiCsError"};
  for (int32_t i = 0; i < 6; ++i) {
    int32_t n = -1;
    ASSERT_TRUE(m_errors->GetDomainNumber(names[i], &n)) << names[i];
    EXPECT_EQ(n, i);
  }
  int32_t n = -1;
  EXPECT_FALSE(m_errors->GetDomainNumber("End", &n));
}

TEST_F(ErrorMapping, DomainAndCodeCombineWithTheCodesMagnitude) {
  // The domain fills the upper 16 bits and the code's absolute value the lower ones: 4 << 16 is
  // 0x40000, and 27 is 0x1B, which together make 0x4001B. The casts to short select this
  // two-number overload.
  EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<short>(4), static_cast<short>(-27)), 0x4001B);
  EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<short>(0), static_cast<short>(27)), 27);
  EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<short>(1), static_cast<short>(0)), 0x10000);
}

TEST_F(ErrorMapping, TableACallbackResults) {
  for (const Row& r :
       {Row{-2, 1005}, Row{-1, 10001}, Row{0, 0}, Row{1, 10001}, Row{-3, 10001}, Row{999, 10001}}) {
    EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<CallbackResult>(r.source)), r.result) << r.source;
  }
}

TEST_F(ErrorMapping, TableBApplicationServerPairCodes) {
  EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<AppPairCsReturnCode>(0)), 0);
  EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<AppPairCsReturnCode>(2)), AV_ERR_TIMEOUT);
  // Of the codes tried here, 2 alone means a timeout; its neighbours and the negative codes share
  // one general failure.
  for (int32_t c : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1, -2}) {
    EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<AppPairCsReturnCode>(c)), AV_ERR_SERVER_FAIL) << c;
  }
}

TEST_F(ErrorMapping, TableCRoomServerPairCodes) {
  // Success is 0x10001 in this source, and a plain 0 counts as a failure. The upper half matters
  // too: 2 is not the timeout that it is for an application pair code.
  for (const Row& r :
       {Row{0x10001, 0}, Row{0x10003, 1005}, Row{0, 10001}, Row{0x10002, 10001}, Row{2, 10001}}) {
    EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<InterPairCsReturnCode>(r.source)), r.result) << r.source;
  }
}

TEST_F(ErrorMapping, TableDApplicationServerMultiCodes) {
  // The sign counts in this table: 27 gives 7006 while -27 falls to the default of 7004, unlike
  // the composed codes above, which use the magnitude.
  const Row rows[] = {{0, 0},     {27, 7006}, {28, 7006}, {33, 7006}, {34, 7006}, {79, 1004}, {80, 7006},
                      {88, 7005}, {89, 7012}, {90, 7004}, {1, 7004},  {29, 7004}, {-1, 7004}, {-27, 7004}};
  for (const Row& r : rows) {
    EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<AppMultiCsReturnCode>(r.source)), r.result) << r.source;
  }
}

TEST_F(ErrorMapping, TableEGivesTimeoutForThirtyThreeAndComposedTextOtherwise) {
  std::string out = "untouched";
  EXPECT_EQ(m_errors->ToAVErrorwithStrImpl(static_cast<AppMultiCsReturnCode>(0), "0x14a", "ok", out), 0);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(m_errors->ToAVErrorwithStrImpl(static_cast<AppMultiCsReturnCode>(33), "0x14a", "late", out),
            1005);
  EXPECT_EQ(out, kTimeoutText);
  // The plain mapping gives 79, 80, 88 and 89 results of their own, but this variant returns 10001
  // for them, so the source code survives only in the text.
  for (int32_t c : {79, 80, 88, 89, 27, -5}) {
    EXPECT_EQ(m_errors->ToAVErrorwithStrImpl(static_cast<AppMultiCsReturnCode>(c), "0x14a", "no room", out),
              10001)
        << c;
    EXPECT_EQ(out, "server response error error = " + std::to_string(c) + " cmd = 0x14a message = no room");
  }
}

TEST_F(ErrorMapping, TableFRoomServerMultiCodes) {
  // Both 0 and -1 are success. The known failures run from -2 to -20, plus -100 and -101; the
  // codes just outside, such as -21, -99 and -102, fall back to 10001.
  const Row rows[] = {{0, 0},       {-1, 0},      {-2, 10007},   {-3, 10008},   {-4, 10009},   {-5, 10010},
                      {-6, 10011},  {-7, 10012},  {-8, 1005},    {-9, 10013},   {-10, 10014},  {-11, 10015},
                      {-12, 10016}, {-13, 10017}, {-14, 10003},  {-15, 10018},  {-16, 10019},  {-17, 10020},
                      {-18, 10021}, {-19, 10022}, {-20, 10023},  {-100, 10024}, {-101, 10025}, {-21, 10001},
                      {1, 10001},   {-99, 10001}, {-102, 10001}, {100, 10001}};
  for (const Row& r : rows) {
    EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<InterMuLtiCsReturnCode>(r.source)), r.result) << r.source;
  }
}

TEST_F(ErrorMapping, TableGLeavesSuccessAloneAndTextsEveryFailure) {
  for (int32_t c : {0, -1}) {
    std::string out = "untouched";
    EXPECT_EQ(m_errors->ToAVErrorwithStrImpl(static_cast<InterMuLtiCsReturnCode>(c), "enter", "m", out), 0);
    EXPECT_EQ(out, "untouched");
  }
  std::string out;
  EXPECT_EQ(m_errors->ToAVErrorwithStrImpl(static_cast<InterMuLtiCsReturnCode>(-8), "enter", "m", out),
            AV_ERR_TIMEOUT);
  EXPECT_EQ(out, kTimeoutText);
  // Besides the timeout, -14 keeps its specific result here. Codes such as -2 and -9, which the
  // plain mapping sends to 10007 and 10013, become 10001 in the loop below.
  EXPECT_EQ(m_errors->ToAVErrorwithStrImpl(static_cast<InterMuLtiCsReturnCode>(-14), "enter", "full", out),
            10003);
  EXPECT_EQ(out, "server response error error = -14 cmd = enter message = full");
  for (int32_t c : {-2, -9, -100, -21, 5}) {
    EXPECT_EQ(m_errors->ToAVErrorwithStrImpl(static_cast<InterMuLtiCsReturnCode>(c), "enter", "x", out),
              10001)
        << c;
    EXPECT_EQ(out, "server response error error = " + std::to_string(c) + " cmd = enter message = x");
  }
}

TEST_F(ErrorMapping, MessagingSdkCodesAndTheirText) {
  EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<ROVKTReturnCode>(6012)), 7000);
  EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<ROVKTReturnCode>(0)), 6999);
  EXPECT_EQ(m_errors->ToAVErrorImpl(static_cast<ROVKTReturnCode>(6013)), 6999);
  std::string out;
  // The same code 6012 that maps to 7000 without a text gives 6999 in the variant that writes one.
  EXPECT_EQ(m_errors->ToAVErrorwithStrImpl(static_cast<ROVKTReturnCode>(6012), "denied", out), 6999);
  EXPECT_EQ(out, "rovkt return failed error = 6012 message = denied");
}

TEST_F(ErrorMapping, InternalCodesAreZeroOrMinusOne) {
  EXPECT_EQ(m_errors->ToInternalErrorImpl(0), 0);
  EXPECT_EQ(m_errors->ToInternalErrorImpl(1), -1);
  EXPECT_EQ(m_errors->ToInternalErrorImpl(-7), -1);
}

}  // namespace
