#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/support/voice_rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using nskyz::av::PTTInterruptionHandler;

TEST(PTTInterruptionHandlerTest, PausesOnTheFirstUseAndResumesAfterTheLast) {
  PTTInterruptionHandler handler;
  ptt_test::CountingMediaEngine engine;
  int stops = 0;
  handler.SetStopPlayback([&] { ++stops; });
  handler.SetMediaEngine(&engine);

  handler.PausePYXO();  // a playback
  EXPECT_EQ(1, engine.pauses);
  handler.PauseAudio();  // a recording started while it plays: no second pause, the playback stops
  EXPECT_EQ(1, engine.pauses);
  EXPECT_EQ(1, stops);
  EXPECT_EQ(2, handler.PauseCount());
  handler.ResumeAudio();
  EXPECT_EQ(0, engine.resumes);
  handler.ResumeAudio();
  EXPECT_EQ(1, engine.resumes);
  EXPECT_EQ(0, handler.PauseCount());
}

TEST(PTTInterruptionHandlerTest, ExtraResumesStayAtZeroAndReachTheEngineEachTime) {
  PTTInterruptionHandler handler;
  ptt_test::CountingMediaEngine engine;
  handler.SetMediaEngine(&engine);
  handler.ResumeAudio();
  handler.ResumeAudio();
  EXPECT_EQ(0, handler.PauseCount());
  EXPECT_EQ(2, engine.resumes);
  handler.PausePYXO();
  EXPECT_EQ(1, engine.pauses);
  EXPECT_EQ(1, handler.PauseCount());
}

TEST(PTTInterruptionHandlerTest, WithoutAnEngineOnlyTheCountMoves) {
  PTTInterruptionHandler handler;
  ptt_test::CountingMediaEngine engine;
  handler.PauseAudio();  // no stop set: nothing to stop
  EXPECT_EQ(1, handler.PauseCount());
  handler.SetMediaEngine(&engine);  // registered while in use: not paused now
  EXPECT_EQ(0, engine.pauses);
  handler.ResumeAudio();
  EXPECT_EQ(1, engine.resumes);
  handler.SetMediaEngine(nullptr);
  handler.PausePYXO();
  handler.ResumeAudio();
  EXPECT_EQ(0, engine.pauses);
  EXPECT_EQ(1, engine.resumes);
}

TEST(PTTInterruptionHandlerTest, PausesAndResumesFromManyThreadsBalance) {
  PTTInterruptionHandler handler;
  ptt_test::CountingMediaEngine engine;
  handler.SetMediaEngine(&engine);
  handler.PausePYXO();  // held across the run, so the engine never resumes in between
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        handler.PauseAudio();
        handler.ResumeAudio();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(1, handler.PauseCount());
  EXPECT_EQ(1, engine.pauses);
  EXPECT_EQ(0, engine.resumes);
}

TEST(PTTInterruptionHandlerTest, TheProcessHasOneHandler) {
  EXPECT_NE(nullptr, PTTInterruptionHandler::getInstance());
  EXPECT_EQ(PTTInterruptionHandler::getInstance(), PTTInterruptionHandler::getInstance());
}

}  // namespace
