/*
 * Runs a real engine for member A against a loopback room server while B echoes what it hears.
 * CreateEngine has to come first, because entering, starting and stopping all dereference the
 * bridge or the audio logic it makes. Engine packets leave through mediaSink and A's proxy, and
 * the echoed ones come back through A's stream hook into the bridge.
 */
#include "session/support/room_engine_fixture.h"

#include <cstring>
#include <string>

#include "foundation/str/strutf16.h"
#include "session/holder/pyxo_engine_entries.h"
#include "signalling/framing/stream_packet.h"
#include "signalling/records/audio_control.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_quality_push.h"

namespace kyz_test {

namespace {
constexpr uint8_t kAudio = 1;
}  // namespace

RoomEngineTest::RoomEngineTest(uint64_t tinyA, uint64_t tinyB)
    : tinyA(tinyA),
      tinyB(tinyB),
      a(std::make_unique<RoomMember>(tinyA)),
      b(std::make_unique<RoomMember>(tinyB)) {}

void RoomEngineTest::SetUp() {
  server.SetDefaultScript(nskyz::testservice::RoomServer::AnswerGeneric());
  members.Install(nskyz::testservice::MinimalEnterAnswer());
  // Scripts, member answers and the relay are installed before Start, so the first connection
  // already finds them.
  nskyz::testservice::ServeRoomMedia(server, 1);
  ASSERT_TRUE(server.Start());
}

void RoomEngineTest::TearDown() {
  // A test that failed half-way leaves no engine running into the next one.
  if (m_started) StopEngine();
  // One of the three is enough, since a fatal assertion in CreateEngine can leave only the holder
  // behind. This must precede a.reset(), because ReleaseEngine uses both members.
  if (logic || bridge || holder) ReleaseEngine();
  // The echo was started with B's proxy, so it stops before B goes.
  echo.Stop();
  a.reset();
  b.reset();
  server.Stop();  // its scripts use the member lists
}

// Scans the whole list and lets later matches overwrite earlier ones; 0 means no received packet
// carried the id.
int RoomEngineTest::PeerOf(uint64_t tiny) {
  int peer = 0;
  for (const nskyz::testservice::RoomPacket& p : server.Received()) {
    if (p.tinyId == tiny) peer = p.peer;
  }
  return peer;
}

void RoomEngineTest::CreateEngine() {
  holder = MakeHolder(nskyz::av::RealPyxoEngineEntries());
  holder->AsynInitPyxo();
  DrainHolder(holder.get());
  ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  nskyz::av::CreateMultiMediaEngine(nskyz::av::xp::strutf16(), &bridge, 0, 0, 0, 0, holder.get());
  ASSERT_NE(nullptr, bridge);
  mediaSink = New<SessionMediaSink>();
  mediaSink->Attach(a->proxy.get(), bridge);
  bridge->SetMediaEngineSink(mediaSink.get());
  bridge->SetUserID(tinyA);
  audioSink = New<QuietAudioSink>();
  logic = new CDWKAudioLogic();
  logic->Create(bridge, a->session->Proxy(), audioSink.get());
  a->session->SetAudioLogic(logic);
  a->sink->SetStreamHook([this](tagStreamPacket* packet, int* audioDelay) {
    // The length is tested first, so byte 4 is never read from a short body: 6 bytes are dropped,
    // 7 pass.
    if (packet->bufBody.len < 7 || packet->bufBody.data[4] != kAudio) return;
    int out = 0;
    bridge->ReceiveNetData(packet->ddwTinyId, packet->dwSeq, packet->dwStreamCounter, packet->bufBody.data,
                           packet->bufBody.len, &out);
    if (audioDelay) *audioDelay = out;
    uint32_t stamp;
    std::memcpy(&stamp, packet->bufBody.data, 4);
    // The audio logic gets the stamp less the word the bridge wrote: stamp 1000 with out 40 gives
    // 960. The arithmetic is unsigned, so stamp 10 with out 30 wraps to 4294967276.
    logic->AudioStampAccount(packet->ddwTinyId, stamp - static_cast<uint32_t>(out));
    if (packet->ddwTinyId == tinyB) ++fromB;
  });
  a->sink->SetQosHook([this](tagAudioControl* audio) { logic->OnRecvQosPush(audio); });
  b->sink->SetStreamHook([this](tagStreamPacket* packet, int*) {
    if (packet->ddwTinyId == tinyA) ++fromA;
    echo.Take(packet);
  });
}

void RoomEngineTest::EnterAndPush() {
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  stMediaEngineAbilityDef ability;
  EXPECT_TRUE(bridge->GetLocalAbilityTable(&ability));
  EXPECT_TRUE(logic->FillAudioLimit(&ability, option.Get()));
  ASSERT_TRUE(a->Enter(server.TcpPort(), option.Get()));
  EXPECT_TRUE(a->sink->journal.WaitCount("join " + std::to_string(tinyA), 1));
  nskyz::av::CScopePtr<tagDWKAbilityOption> plain;
  plain.Attach(new tagDWKAbilityOption());
  ASSERT_TRUE(b->Enter(server.TcpPort(), plain.Get()));
  EXPECT_TRUE(a->sink->journal.WaitCount("join " + std::to_string(tinyB), 1));
  echo.Start(b->proxy.get());
  nskyz::testservice::RoomPBHead head;
  head.subCmd = 0x11B;
  head.tinyId = tinyA;
  head.roomId = kMemberRoomId;
  EXPECT_NE(0u, server.PushPB(PeerOf(tinyA), head, nskyz::testservice::EncodeQualityPushBody(false)));
  // The sink journals this entry after its QoS hook has returned, so seeing it means the audio
  // logic has already been given the push.
  EXPECT_TRUE(PollUntil([&] { return a->sink->journal.Count("qos audio") == 1; }));
}

void RoomEngineTest::StartEngine() {
  logic->InitAudEngine();
  logic->EnableAudioCapture(true);
  logic->EnableAudioPlay(true);
  logic->EnableAudioRecv(true);
  logic->EnableAudioSend(true);
  logic->StartEngine();
  m_started = true;
  EXPECT_TRUE(a->Flush());
}

void RoomEngineTest::StopEngine() {
  // Cleared first, so TearDown does not stop the engine a second time.
  m_started = false;
  logic->UnInitAudEngine();
  EXPECT_TRUE(a->Flush());
}

// Copes with a partly built engine by testing each pointer. The hooks use bridge and logic, so
// they are cleared before either is released; clearing one also waits for a call in progress, as
// the sink runs hooks under the lock the setter takes.
void RoomEngineTest::ReleaseEngine() {
  if (logic) logic->Destroy();
  a->sink->SetStreamHook(nullptr);
  a->sink->SetQosHook(nullptr);
  b->sink->SetStreamHook(nullptr);
  a->session->SetAudioLogic(nullptr);
  if (mediaSink) mediaSink->Attach(nullptr, nullptr);
  if (bridge) bridge->SetMediaEngineSink(nullptr);
  if (logic) logic->Release();
  logic = nullptr;
  // Lets tasks already queued for A run while the bridge still exists. The holder goes last
  // because the bridge was created with a raw pointer to it.
  EXPECT_TRUE(a->Flush());
  if (bridge) bridge->Release();
  bridge = nullptr;
  holder.reset();
}

}  // namespace kyz_test
