#include "roomlogic/support/proxy_client.h"

#include <memory>

#include "support/sched_test_support.h"

namespace rltest {

void SessionSink::OnStateChanged(AVObject* sender, EDWKROOM_STATE oldState, EDWKROOM_STATE newState) {
  RecordingRoomSink::OnStateChanged(sender, oldState, newState);
  AVScopePtr<CDWKRoomLogicProxy> p;
  if (newState == EDWKROOM_IN_ROOM && proxy.GetScopePtr(p)) p->StartHello();
}

nskyz::av::CScopePtr<tagDWKAbilityOption> EnterOption() {
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  option->dwMask |= tagDWKAbilityOption::kMaskItem12;
  option->strItem12 = "kept";
  return option;
}

ProxyClient::ProxyClient(uint64_t tinyId) {
  kyz_test::InitSchedTestProcess();
  worker = std::make_unique<nskyz::av::CXPTaskShared>(nskyz::av::XPTaskManager::kDefault);
  session.Attach(new FakeSession(tinyId));
  sink = New<SessionSink>();
  request = New<RequestRecorder>();
  proxy = New<CDWKRoomLogicProxy>();
  proxy->SetTickSource(kyz_test::SharedTaskClock().Source());
  sink->proxy = proxy->GetWeakPtr<CDWKRoomLogicProxy>();
}

ProxyClient::~ProxyClient() {
  for (const AVScopePtr<CDWKRoomLogic>& l : {Origin(), Redirect(), Switch()}) {
    if (l) m_seen.push_back(l->GetWeakPtr<CDWKRoomLogic>());
  }
  proxy->Destroy();
  AVWeakPtr<CDWKRoomLogicProxy> weak = proxy->GetWeakPtr<CDWKRoomLogicProxy>();
  proxy.reset();
  kyz_test::PollUntil([&] {
    AVScopePtr<CDWKRoomLogicProxy> p;
    if (weak.GetScopePtr(p)) return false;
    for (AVWeakPtr<CDWKRoomLogic>& w : m_seen) {
      AVScopePtr<CDWKRoomLogic> l;
      if (w.GetScopePtr(l)) return false;
    }
    return true;
  });
  kyz_test::PollAll();
}

bool ProxyClient::Create(std::vector<tagRoomSvrInfo> servers) {
  const uint8_t sig[] = {0xAB, 0xCD};
  return proxy->Create(kRoomId, servers.data(), static_cast<uint32_t>(servers.size()), sig, sizeof sig,
                       session->Proxy(), sink.get());
}

bool ProxyClient::Enter(bool saveOption) {
  nskyz::av::CScopePtr<tagDWKAbilityOption> option = EnterOption();
  if (saveOption && !proxy->SaveDWKAbilityOption(option.Get(), request.get())) return false;
  AVScopePtr<CDWKRoomLogic> logic = Current();
  if (!logic) return false;
  m_seen.push_back(logic->GetWeakPtr<CDWKRoomLogic>());
  const size_t before = request->journal.Lines().size();
  logic->SetRoomState(EDWKROOM_REQUESTING);
  if (!logic->Request(option.Get(), request.get(), 0, 1)) return false;
  if (!kyz_test::PollUntil([&] { return request->journal.Lines().size() > before; })) return false;
  return logic->GetRoomState() == EDWKROOM_IN_ROOM;
}

namespace {

// The logic a getter hands out with a reference, or null.
template <class Getter>
AVScopePtr<CDWKRoomLogic> Held(Getter get) {
  CDWKRoomLogic* raw = nullptr;
  AVScopePtr<CDWKRoomLogic> l;
  if (get(&raw)) l.Attach(raw);
  return l;
}

}  // namespace

AVScopePtr<CDWKRoomLogic> ProxyClient::Current() {
  return Held([&](CDWKRoomLogic** out) { return proxy->GetRoomLogic(out); });
}
AVScopePtr<CDWKRoomLogic> ProxyClient::Origin() {
  AVScopePtr<CDWKRoomLogic> l = Held([&](CDWKRoomLogic** out) { return proxy->GetOrginRoomLogic(out); });
  if (l) m_seen.push_back(l->GetWeakPtr<CDWKRoomLogic>());
  return l;
}
AVScopePtr<CDWKRoomLogic> ProxyClient::Redirect() {
  AVScopePtr<CDWKRoomLogic> l = Held([&](CDWKRoomLogic** out) { return proxy->GetRedirectRoomLogic(out); });
  if (l) m_seen.push_back(l->GetWeakPtr<CDWKRoomLogic>());
  return l;
}
AVScopePtr<CDWKRoomLogic> ProxyClient::Switch() {
  AVScopePtr<CDWKRoomLogic> l = Held([&](CDWKRoomLogic** out) { return proxy->GetSwitchRoomLogic(out); });
  if (l) m_seen.push_back(l->GetWeakPtr<CDWKRoomLogic>());
  return l;
}

bool ProxyClient::Settle() {
  return SettleThrough([this] { return Current(); });
}

int ProxyClient::CountLog(const std::string& text) { return CountLines(log.Text(), text); }

bool ProxyClient::Flush() { return kyz_test::FlushTask(worker->GetTask()); }

}  // namespace rltest
