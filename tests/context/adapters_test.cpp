#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/av_core_room_multi_delegate_adapter.h"
#include "context/dwk_session_sink_adapter.h"
#include "context/dwk_session_sink_adapter_mgr.h"
#include "context/dwk_session_sink_ops.h"
#include "context/enter_room_callback_adapter.h"
#include "context/start_delegate.h"
#include "foundation/obj/av_scope_ptr.h"

namespace {

using nskyz::av::AVCoreRoomMultiDelegateAdapter;
using nskyz::av::CDWKSessionSinkAdapter;
using nskyz::av::CDWKSessionSinkAdapterMgr;
using nskyz::av::StartDelegate;

// Which host method each adapter call reached, kept beyond the host's life.
std::vector<std::string> g_calls;

// A context stand-in.
class Host : public AVObject {
 public:
  void OnEnterRoomComplete(int r, const std::string& m) {
    g_calls.push_back("enter " + std::to_string(r) + m);
  }
  void OnExitRoomComplete() { OnExitRoomCompleteInternal(0, ""); }
  void OnExitRoomCompleteInternal(int r, const std::string& m) {
    g_calls.push_back("exit " + std::to_string(r) + m);
  }
  void OnEndpointsUpdateInfo(int e, std::vector<std::string> ids) {
    g_calls.push_back("endpoints " + std::to_string(e) + " " + std::to_string(ids.size()));
  }
  void OnRoomEvent(int t, int s, void*) {
    g_calls.push_back("event " + std::to_string(t) + "/" + std::to_string(s));
  }
  void OnDisableAudioIssue() { g_calls.push_back("issue"); }
  void Start_OnComplete(int r, const std::string& m) { g_calls.push_back("start " + std::to_string(r) + m); }
  void AudioLogic_OnDeviceStart(std::string name, int r) {
    g_calls.push_back("dev+ " + name + std::to_string(r));
  }
  void AudioLogic_OnDeviceStop(std::string name, int r) {
    g_calls.push_back("dev- " + name + std::to_string(r));
  }
  void EnterRoom_OnSuccess(int r, nskyz::av::tag_bi_buf*, nskyz::av::RoomServerInfo*, unsigned int n) {
    g_calls.push_back("app ok " + std::to_string(r) + "/" + std::to_string(n));
  }
  void EnterRoom_OnError(int c, const std::string& m) {
    g_calls.push_back("app err " + std::to_string(c) + m);
  }
  void AVContextChangeTeamID_OnCallback(EDWKCALLBACK_RESULT r, int c, const std::string&, long v) {
    g_calls.push_back("team " + std::to_string(static_cast<int>(r)) + "/" + std::to_string(c) + "/" +
                      std::to_string(v));
  }
  void AVAgeDectionDelegate_OnCallback(int r, int age) {
    g_calls.push_back("age " + std::to_string(r) + "/" + std::to_string(age));
  }

 protected:
  ~Host() override = default;
};

// A host without session handlers: every session event is dropped for it.
class BareHost : public AVObject {
 protected:
  ~BareHost() override = default;
};

template <class T>
AVScopePtr<T> New() {
  AVScopePtr<T> p;
  p.Attach(new T());
  return p;
}

// Each adapter call, the host method it reaches, and what the call leaves when the host is gone or
// was never set. SetAdapterHost(nullptr) after a host keeps that host.
TEST(ContextAdapters, EachCallReachesItsHostMethodWhileTheHostLives) {
  g_calls.clear();
  AVScopePtr<Host> host = New<Host>();
  auto room = New<AVCoreRoomMultiDelegateAdapter<Host>>();
  auto start = New<StartDelegate<Host>>();
  auto sink = New<CDWKSessionSinkAdapter<Host>>();
  auto app = New<nskyz::av::multi::app::CEnterRoomCallback<Host>>();
  auto team = New<nskyz::av::AVContextChangeTeamID<Host>>();
  auto age = New<nskyz::av::AVAgeDectionDelegate<Host>>();

  struct Row {
    std::function<void()> call;
    std::string reached;  // empty: dropped
  };
  const std::vector<Row> rows = {
      {[&] { room->OnEnterRoomComplete(0, "ok"); }, "enter 0ok"},
      {[&] { room->OnExitRoomComplete(); }, "exit 0"},
      {[&] { room->OnRoomDisconnect(10007, "kicked"); }, "exit 10007kicked"},
      {[&] {
         room->OnEndpointsUpdateInfo(3, {"a", "b"});
       },
       "endpoints 3 2"},
      {[&] { room->OnDeviceStateChangedEvent(1, "mic", true); }, ""},
      {[&] { room->OnRoomEvent(406, 11, nullptr); }, "event 406/11"},
      {[&] { room->OnDisableAudioIssue(); }, "issue"},
      {[&] { start->OnComplete(0, ""); }, "start 0"},
      {[&] { sink->AudioLogic_OnDeviceStart("\\audio\\mic", 0); }, "dev+ \\audio\\mic0"},
      {[&] { sink->AudioLogic_OnDeviceStop("spk", 3); }, "dev- spk3"},
      {[&] { app->OnSuccess(0, nullptr, nullptr, 0); }, "app ok 0/0"},
      {[&] { app->OnError(10004, "timeout"); }, "app err 10004timeout"},
      {[&] { team->OnCallback(static_cast<EDWKCALLBACK_RESULT>(-1), 0, "", 7); }, "team -1/0/7"},
      {[&] { age->OnUserAgeDectionDelegate(0, 730001); }, "age 0/730001"},
  };

  // Never given a host: everything is dropped.
  for (const Row& row : rows) row.call();
  EXPECT_TRUE(g_calls.empty());

  room->SetAdapterHost(host.get());
  start->SetAdapterHost(host.get());
  sink->SetAdapterHost(host.get());
  app->SetAdapterHost(host.get());
  team->SetAdapterHost(host.get());
  age->SetAdapterHost(host.get());
  room->SetAdapterHost(nullptr);  // keeps the host
  for (const Row& row : rows) {
    const size_t before = g_calls.size();
    row.call();
    if (row.reached.empty()) {
      EXPECT_EQ(g_calls.size(), before) << "dropped";
    } else {
      ASSERT_EQ(g_calls.size(), before + 1) << row.reached;
      EXPECT_EQ(g_calls.back(), row.reached);
    }
  }

  // The host goes: every adapter returns without calling it.
  const size_t before = g_calls.size();
  host.reset();
  for (const Row& row : rows) row.call();
  EXPECT_EQ(g_calls.size(), before);
}

TEST(ContextAdapters, ASessionSinkOfAHostWithoutHandlersDropsTheDeviceEvents) {
  AVScopePtr<BareHost> host = New<BareHost>();
  auto sink = New<CDWKSessionSinkAdapter<BareHost>>();
  sink->SetAdapterHost(host.get());
  sink->AudioLogic_OnDeviceStart("mic", 0);  // compiles and does nothing
  sink->AudioLogic_OnDeviceStop("mic", 0);
  SUCCEED();
}

// A session sink that ignores every event.
class QuietSink : public IDWKSessionSink {
 public:
#ifdef KYZ_SESSION_SINK_OPS
#define KYZ_IGNORE(name, params, args) \
  void name params override { nskyz::av::SinkArgsUnused args; }
  KYZ_SESSION_SINK_OTHER_OPS(KYZ_IGNORE)
#undef KYZ_IGNORE
  void AudioLogic_OnDeviceStart(std::string, int) override {}
  void AudioLogic_OnDeviceStop(std::string, int) override {}
#endif

 protected:
  ~QuietSink() override = default;
};

// A sink that records the events delivered to it, in one journal shared by all.
class Sink : public QuietSink {
 public:
  Sink(std::vector<std::string>* journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
  void Event(CDWKSessionSinkAdapterMgr* mgr) {
    m_journal->push_back(m_name);
    if (onEvent) onEvent(mgr);
  }
  std::function<void(CDWKSessionSinkAdapterMgr*)> onEvent;

 protected:
  ~Sink() override = default;

 private:
  std::vector<std::string>* m_journal;
  std::string m_name;
};

std::vector<std::string> DeliverOnce(CDWKSessionSinkAdapterMgr* mgr, std::vector<std::string>& journal) {
  journal.clear();
  mgr->Deliver([&](IDWKSessionSink* s) { static_cast<Sink*>(s)->Event(mgr); });
  return journal;
}

TEST(ContextAdapters, TheSinkFanOutKeepsTwoSlotsInTheirOrder) {
  std::vector<std::string> journal;
  auto mgr = New<CDWKSessionSinkAdapterMgr>();
  AVScopePtr<Sink> a;
  a.Attach(new Sink(&journal, "a"));
  AVScopePtr<Sink> b;
  b.Attach(new Sink(&journal, "b"));
  AVScopePtr<Sink> c;
  c.Attach(new Sink(&journal, "c"));

  EXPECT_TRUE(DeliverOnce(mgr.get(), journal).empty()) << "both slots empty: nobody hears it";
  mgr->AddSink(nullptr);
  mgr->AddSink(a.get());
  mgr->AddSink(a.get());  // already held: stays in one slot
  EXPECT_EQ(DeliverOnce(mgr.get(), journal), (std::vector<std::string>{"a"}));
  mgr->AddSink(b.get());
  mgr->AddSink(c.get());  // both slots taken: ignored
  EXPECT_EQ(DeliverOnce(mgr.get(), journal), (std::vector<std::string>{"a", "b"}));

  mgr->RemoveSink(a.get());
  EXPECT_EQ(DeliverOnce(mgr.get(), journal), (std::vector<std::string>{"b"})) << "only the second slot";
  mgr->RemoveSink(a.get());  // not held: nothing
  mgr->RemoveSink(nullptr);
  mgr->AddSink(c.get());  // the first slot again: called before the second
  EXPECT_EQ(DeliverOnce(mgr.get(), journal), (std::vector<std::string>{"c", "b"}));

  // The first sink swaps the second during its call: the newcomer hears the same event.
  c->onEvent = [&](CDWKSessionSinkAdapterMgr* m) {
    m->RemoveSink(b.get());
    m->AddSink(a.get());
  };
  EXPECT_EQ(DeliverOnce(mgr.get(), journal), (std::vector<std::string>{"c", "a"}));
  c->onEvent = nullptr;

  // A sink removed while its delivery runs lives until its call returns (the slot held it alone).
  Sink* raw = new Sink(&journal, "d");
  mgr->RemoveSink(c.get());
  mgr->AddSink(raw);
  raw->Release();  // only the slot holds it now
  raw->onEvent = [&](CDWKSessionSinkAdapterMgr* m) {
    m->RemoveSink(raw);
    journal.push_back("still here");
  };
  EXPECT_EQ(DeliverOnce(mgr.get(), journal), (std::vector<std::string>{"d", "still here", "a"}));
  EXPECT_EQ(DeliverOnce(mgr.get(), journal), (std::vector<std::string>{"a"}));
}

#ifdef KYZ_SESSION_SINK_OPS
// Records the name of every session event it hears.
class RecordingSink : public IDWKSessionSink {
 public:
  std::vector<std::string> names;
#define KYZ_RECORD(name, params, args) \
  void name params override {          \
    nskyz::av::SinkArgsUnused args;    \
    names.push_back(#name);            \
  }
  KYZ_SESSION_SINK_OTHER_OPS(KYZ_RECORD)
#undef KYZ_RECORD
  void AudioLogic_OnDeviceStart(std::string, int) override { names.push_back("AudioLogic_OnDeviceStart"); }
  void AudioLogic_OnDeviceStop(std::string, int) override { names.push_back("AudioLogic_OnDeviceStop"); }

 protected:
  ~RecordingSink() override = default;
};

// Of the 24 session events the fan-out passes to both slots, only the devices' start and stop reach
// the context through its adapter; the room object's sink hears all of them.
TEST(ContextAdapters, OnlyTheDeviceEventsOfTheSessionReachTheContext) {
  g_calls.clear();
  AVScopePtr<Host> host = New<Host>();
  auto mgr = New<CDWKSessionSinkAdapterMgr>();
  auto adapter = New<CDWKSessionSinkAdapter<Host>>();
  adapter->SetAdapterHost(host.get());
  auto room = New<RecordingSink>();
  mgr->AddSink(adapter.get());
  mgr->AddSink(room.get());

  IDWKSessionSink* sink = mgr.get();
  uint32_t ms = 0;
  uint16_t app = 0;
  uint16_t sys = 0;
  sink->RoomLogic_OnStateChanged(EDWKROOM_STATE(), EDWKROOM_STATE());
  sink->RoomLogic_OnUserDelete(nullptr);
  sink->RoomLogic_OnUserInfoUpdate(nullptr);
  sink->RoomLogic_OnUserJoin(nullptr);
  sink->RoomLogic_OnUserPosChanged(nullptr);
  sink->RoomLogic_OnHelloBegin(&ms, &app, &sys);
  sink->RoomLogic_OnServerRefused(0x109, EDWKCSRET_CODE());
  sink->RoomLogic_OnConnectBreakup();
  sink->RoomLogic_OnConnectResume();
  sink->RoomLogic_OnServerKickOut(1);
  sink->RoomLogic_OnSelfAudioBeSelected(true);
  sink->RoomLogic_OnRoomEvent(405, 0, nullptr);
  sink->RoomLogic_OnRoomTypeChanged(1, 2);
  sink->RoomLogic_OnRoomUserUpdate(5, 3, 1);
  sink->RoomLogic_OnAudioStreamsNumUpdate();
  sink->RoomLogic_OnIpRedirect(nskyz::av::xp::strutf8("1.2.3.4"), 1, 0);
  sink->RoomLogic_OnIpRedirectStatus(0, 1);
  sink->RoomLogic_OnRoomSwitchStart();
  sink->RoomLogic_OnRoomSwitchStatus(0, 7, 1);
  sink->RoomLogic_OnNeedSyncAudioBanRequest();
  sink->AudioLogic_OnDeviceStart("\\audio\\mic", 0);
  sink->AudioLogic_OnDeviceStop("spk", 0);
  sink->AudioLogic_OnUserSwitch({1}, {2}, {}, {});
  sink->AudioLogic_OnDetectAudioDataIssue(0);

  EXPECT_EQ(room->names.size(), 24u);
  EXPECT_EQ(room->names.front(), "RoomLogic_OnStateChanged");
  EXPECT_EQ(room->names.back(), "AudioLogic_OnDetectAudioDataIssue");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"dev+ \\audio\\mic0", "dev- spk0"}));
}
#endif

}  // namespace
