/*
 * Takes the voice-message proxy through a whole life: requests refused before start, arguments
 * checked while it runs, identity and gains reset by a stop and a new start. Proxy and manager are
 * singletons, so the steps depend on their order and each builds on the state left by the ones
 * before. The ticket goes in through the proxy and is read back from PTTManager, which checks the
 * two together.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "foundation/result/av_result_codes.h"
#include "support/sched_test_support.h"
#include "voicemsg/av_ptt_proxy.h"
#include "voicemsgmanager/ptt_manager.h"
#include "voicemsgmanager/ptt_url.h"

namespace {

using nskyz::av::AV_ERR_CONTEXT_NOT_START;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
using nskyz::av::AV_ERR_VOICE_PLAY_NOT_START;
using nskyz::av::AV_ERR_VOICE_RECORD_NOT_START;
using nskyz::av::AVPTTProxy;

TEST(PTTProxy, RequestsAnswer1101UntilStartedAndStopClearsTheIdentity) {
  kyz_test::InitSchedTestProcess();
  AVPTTProxy* ptt = AVPTTProxy::GetInstance();
  // An earlier test in the same process may have left the proxy started.
  ptt->stop();
  EXPECT_EQ(ptt->StopRecording(), AV_ERR_CONTEXT_NOT_START);
  EXPECT_EQ(ptt->CancelRecording(), AV_ERR_CONTEXT_NOT_START);
  EXPECT_EQ(ptt->StopPlayFile(), AV_ERR_CONTEXT_NOT_START);
  EXPECT_EQ(ptt->SetMaxMessageLength(5000), AV_ERR_CONTEXT_NOT_START);
  EXPECT_EQ(ptt->SetRecordingGain(50), AV_ERR_CONTEXT_NOT_START);
  // The getter has no way to return an error code, so 0 stands for a proxy that is not started; a
  // fresh start gives 100.
  EXPECT_EQ(ptt->GetRecordingGain(), 0);

  ptt->start();
  EXPECT_EQ(ptt->StopRecording(), AV_ERR_VOICE_RECORD_NOT_START) << "nothing records";
  EXPECT_EQ(ptt->StopPlayFile(), AV_ERR_VOICE_PLAY_NOT_START) << "nothing plays";
  // Both ends of 1000 to 180000 are allowed. The refused 180001 comes last, so the 180000 read
  // below shows that a refusal leaves the value alone.
  for (const auto& [ms, code] :
       std::vector<std::pair<int, int>>{{999, 1004}, {1000, 0}, {180000, 0}, {180001, 1004}}) {
    EXPECT_EQ(ptt->SetMaxMessageLength(ms), code) << ms;
  }
  EXPECT_EQ(ptt->MaxMessageLengthMs(), 180000);
  EXPECT_EQ(ptt->SetAppInfo(nullptr, "u"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ptt->SetAppInfo("1400", "u"), 0);
  // A ticket is up to 765 bytes, the most a request URL carries (1,020 Base64 characters); nothing
  // longer is read or kept, and an empty one clears the ticket.
  const std::string ticket(766, 't');  // "ttt" is "dHR0": no character the URL escapes
  // The buffer really holds 766 bytes, so that length is refused for the limit alone. With 1 << 30
  // a copy made before the length check would run far past the buffer.
  const std::pair<int, int> tickets[] = {{-1, 1004},      {INT_MIN, 1004}, {766, 1004}, {767, 1004},
                                         {1 << 30, 1004}, {1, 0},          {512, 0},    {765, 0}};
  for (const auto& [length, code] : tickets)
    EXPECT_EQ(ptt->ApplyAuthBuffer(ticket.c_str(), length), code) << length;
  EXPECT_EQ(ptt->AuthBufferLength(), 765u) << "the refusals kept the last ticket";
  // Base64 turns 3 bytes into 4 characters: 765 / 3 * 4 = 1020, with no padding.
  const std::string value =
      nskyz::av::PTTAuthValue(nskyz::av::PTTManager::GetInstance()->AppInfo().authBuffer);
  EXPECT_EQ(value.size(), 1020u) << "the whole ticket reaches the request URLs";
  EXPECT_EQ(value.substr(0, 8), "dHR0dHR0");
  EXPECT_EQ(ptt->ApplyAuthBuffer("", 0), 0);
  EXPECT_EQ(ptt->AuthBufferLength(), 0u);
  EXPECT_TRUE(nskyz::av::PTTManager::GetInstance()->AppInfo().authBuffer.empty()) << "cleared";
  EXPECT_EQ(ptt->ApplyAuthBuffer(nullptr, 3), AV_ERR_INVALID_ARGUMENT);
  // A null pointer is refused even with length 0; clearing takes an empty string.
  EXPECT_EQ(ptt->ApplyAuthBuffer(nullptr, 0), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ptt->ApplyAuthBuffer("abc", 3), 0);
  EXPECT_EQ(ptt->SetPTTSourceLanguage(nullptr), -1);
  EXPECT_EQ(ptt->SetRecordingGain(50), 0);
  EXPECT_EQ(ptt->GetRecordingGain(), 50);
  int offMain = 0;
  // The join comes before offMain is read, so the two threads never touch it at once.
  std::thread([&] { offMain = ptt->SetPlayingGain(10); }).join();
  EXPECT_EQ(offMain, AV_ERR_NOT_ON_MAIN_THREAD);

  ptt->stop();
  EXPECT_FALSE(ptt->IsStarted());
  EXPECT_EQ(ptt->AppId(), "");
  EXPECT_EQ(ptt->OpenId(), "");
  EXPECT_EQ(ptt->AuthBufferLength(), 0u);
  ptt->start();
  EXPECT_EQ(ptt->GetRecordingGain(), 100) << "the gains come back to 100";
  ptt->stop();
}

}  // namespace
