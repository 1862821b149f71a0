// room_engine_fixture.h: what the session's room tests with member A's real engine share: the
// loopback room server (member lists and media relay), members A and B, B's echo, and A's engine on
// the virtual device (holder, bridge, media and audio sinks, the audio logic in A's session). A's
// receive path is the session's: audio into the bridge with the engine's output word, its stamp to
// the audio logic; B counts what it hears of A and sends it back. An engine a failed test left
// standing is stopped and released at the end of the test.
// Threads: the hooks run on the room's network task; the rest on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "session/audiologic/dwk_audio_logic.h"
#include "session/bridge/multi_media_engine.h"
#include "session/support/holder_fixture.h"
#include "session/support/room_media_sinks.h"
#include "session/support/room_member.h"
#include "session/support/speech_loop.h"
#include "tools/testservice/room/room_members.h"
#include "tools/testservice/room/room_server.h"

namespace kyz_test {

class RoomEngineTest : public ::testing::Test {
 protected:
  RoomEngineTest(uint64_t tinyA, uint64_t tinyB);
  void SetUp() override;
  void TearDown() override;
  // The server's peer of `tiny`: the last that named it.
  int PeerOf(uint64_t tiny);

  // A's engine, its sinks and audio logic, and both members' receive hooks (fatal failures).
  void CreateEngine();
  // A enters with the audio logic's limits in its ability option, then B, whose echo starts; the
  // server's quality push (Opus at 48 kHz, 20 ms packets, receiver reports and retransmission on,
  // no echo canceller) reaches A's audio logic.
  void EnterAndPush();
  // The devices and streams on, the engine started, A's tasks flushed.
  void StartEngine();
  // The engine stopped, A's tasks flushed.
  void StopEngine();
  // The hooks and sinks let go, the audio logic destroyed, the bridge and holder released.
  void ReleaseEngine();

  const uint64_t tinyA;
  const uint64_t tinyB;
  ContextRecorder context;
  nskyz::testservice::RoomServer server;
  nskyz::testservice::RoomMembers members{server};
  std::unique_ptr<RoomMember> a;
  std::unique_ptr<RoomMember> b;
  RoomEcho echo;

  HolderPtr holder;
  nskyz::av::IMultiMediaEngine* bridge = nullptr;
  AVScopePtr<SessionMediaSink> mediaSink;
  AVScopePtr<QuietAudioSink> audioSink;
  CDWKAudioLogic* logic = nullptr;
  std::atomic<int> fromA{0};  // audio packets B heard from A
  std::atomic<int> fromB{0};  // audio packets from B that A's bridge took

 private:
  bool m_started = false;
};

}  // namespace kyz_test
