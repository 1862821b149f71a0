// The data observer under the threads that use it at once: the tick serving the queued sources, a
// capture-and-send thread and a render-and-decode thread running the frame paths, and a host
// thread registering and removing callbacks, changing volumes, formats and switches, and playing
// effects. It must stay consistent (and ThreadSanitizer quiet).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/support/observer_harness.h"
#include "support/command_output.h"
#include "support/sox_wav.h"

namespace {

using kyz_test::Bytes;
using kyz_test::Constant;
using kyz_test::Fmt;
using kyz_test::ObserverHarness;
using kyz_test::Usr;

std::atomic<int> g_calls{0};

// Callbacks safe on any thread: they count, and the pulling ones deliver a frame of the source's
// format.
template <int N>
int Fill(int, char* buf, int* len, Fmt*, Usr*) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  memset(buf, N, static_cast<size_t>(*len > 3840 ? 3840 : *len));
  return 0;
}

template <int N>
int Look(int, char* buf, int* len, Fmt*, Usr*) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  return *len > 0 && buf[0] == 0x7F && N < 0 ? 1 : 0;
}

TEST(ObserverThreadsTest, TickNodesAndHostRunTogether) {
  ObserverHarness h;
  const std::string wav = kyz_test::TempPath("threads.wav");
  ASSERT_TRUE(kyz_test::MakeWav(wav, std::vector<int16_t>(1600, 3000), 16000, 1));
  h.obs->m_bServe.store(true);
  h.obs->OnSystemPlayStarted();
  ASSERT_EQ(h.obs->enable(PX::eLoopback, true), 0);
  std::atomic<bool> done{false};

  // The clock: a tick due every pass.
  std::thread clock([&] {
    while (!done.load()) {
      h.clock.AdvanceMs(20);
      h.obs->Activate();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });

  constexpr int kFrames = 1500;
  constexpr int kTicks = 10;
  constexpr int kCalls = 1000;
  // The frame threads go on past kFrames until the tick and the host's callbacks ran often enough,
  // however long that takes: on a loaded machine the clock and host threads may get few turns while
  // the frames run.
  auto more = [&](int i) {
    return i < kFrames || h.obs->m_nTicks.load() <= kTicks || g_calls.load() <= kCalls;
  };
  const Fmt stereo48{48000, 2, 16};
  const Fmt mono16{16000, 1, 16};
  std::thread capture([&] {
    std::vector<int16_t> frame = Constant(1920, 500);
    std::vector<int16_t> out(1920);
    for (int i = 0; more(i); ++i) {
      h.obs->WriteData(PX::eMic, Bytes(frame), 640, &mono16);
      h.obs->ReadData(PX::eMixToSend, Bytes(out), 3840, &stereo48);
      h.obs->UserDefinedVoiceDispose(PX::eSyncMixtosend, Bytes(frame), 1920, &stereo48);
      h.obs->UserDefinedVoiceDispose(PX::eVoiceDispose, Bytes(frame), 640, &mono16);
      h.obs->WriteDataBySamplesWithoutresample(PX::eLoopback, Bytes(frame), 320, &mono16);
      h.obs->ExternalFillCapBuffer(reinterpret_cast<char*>(frame.data()), 1000, 48000, 2, 16);
      if (i % 100 == 0) h.obs->PullDataExternal(PX::eMixToSend);
    }
  });
  std::thread render([&] {
    std::vector<int16_t> frame = Constant(1920, -700);
    std::vector<int16_t> out(1920);
    for (int i = 0; more(i); ++i) {
      h.obs->WriteData(PX::ePlay, Bytes(frame), 3840, &stereo48);
      h.obs->ReadData(PX::eMixToPlay, Bytes(out), 640, &mono16);
      // 25 users in turn: entries are taken over all the time.
      h.obs->WriteDataWithUin(PX::eNetStream, Bytes(frame), 640, &mono16, 0, static_cast<uint32_t>(i % 25));
      h.obs->UserDefinedVoiceDispose(PX::eSrcSyncMixtoPlay, Bytes(frame), 3840, &stereo48);
      h.obs->ReadDataBySamplesWithoutresample(PX::eLoopback, Bytes(out), 320, &mono16);
      if (i % 3 == 0)
        h.obs->WriteRawStreamData(PX::eSrcAACRawStraem, Bytes(frame), 100, static_cast<uint32_t>(i));
    }
  });
  std::thread host([&] {
    const Fmt formats[2] = {{48000, 2, 16}, {16000, 1, 16}};
    for (int round = 0; !done.load(); ++round) {
      h.obs->reg(PX::eMic, &Look<0>, nullptr, 0);
      h.obs->reg(PX::eMixToSend, &Fill<1>, nullptr, 20);
      h.obs->reg(PX::eMixToSend, &Fill<2>, nullptr, 0);
      h.obs->reg(PX::eMixToPlay, &Fill<3>, nullptr, 1.5f, 0);
      h.obs->reg(PX::ePlay, &Look<1>, nullptr, 0);
      h.obs->reg(PX::eNetStream, &Fill<4>, nullptr, 0);
      h.obs->reg(PX::eSyncMixtosend, &Fill<5>, nullptr, 40);
      h.obs->reg(PX::eSrcSyncMixtoPlay, &Fill<6>, nullptr, 0);
      h.obs->reg(PX::eVoiceDispose, &Look<2>, nullptr, 0);
      h.obs->reg(PX::eSrcAACRawStraem, &Look<3>, nullptr, 0);
      h.obs->SetVolume(PX::eMixToSend, &Fill<2>, 0.5f + 0.1f * static_cast<float>(round % 5));
      Fmt f = formats[round % 2];
      h.obs->SetOutputFormat(PX::eMic, &f);
      h.obs->SetOutputFormat(PX::eMixToPlay, &f);
      h.obs->mute(PX::ePlay, round % 2 == 0);
      h.obs->SetMicVolumeDB(80 + round % 40);
      if (round % 20 == 0) {
        h.obs->playEffect(1, wav.c_str(), true, 1.0, 0.0, 1.0);
        h.obs->enableEffectSrc(1, 0, 1);
      }
      if (round % 20 == 10) h.obs->stopEffect(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      h.obs->unreg(PX::eMixToSend, &Fill<1>, 60);
      h.obs->unreg(PX::eSyncMixtosend, &Fill<5>, 40);
      h.obs->unreg(PX::eMic, &Look<0>, 0);
      h.obs->unreg(PX::eNetStream, &Fill<4>, 0);
      if (round % 3 == 0) h.obs->unreg_all(PX::eMixToPlay);
      if (round % 4 == 0) h.obs->enable(PX::eNetStream, round % 8 == 0);
      h.obs->GetTips(PX::eMixToSend);
      h.obs->GetTips();
      h.obs->IsNeedSendPacket();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    h.obs->stopAllEffects();
  });
  capture.join();
  render.join();
  done.store(true);
  host.join();
  clock.join();
  EXPECT_GT(h.obs->m_nTicks.load(), kTicks);
  EXPECT_GT(g_calls.load(), kCalls);
  ASSERT_EQ(h.obs->Stop(), 0);
  unlink(wav.c_str());
}

}  // namespace
