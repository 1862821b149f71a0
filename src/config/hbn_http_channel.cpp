#include "config/hbn_http_channel.h"

#include <map>

#include "foundation/adapter/main_schedule_ref.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_weak_ptr.h"

namespace nskyz {
namespace av {

namespace {

// The channels with a request in flight, weakly: a channel that is ending is skipped, not revived.
struct InFlightChannels {
  CXPLock mu;
  std::map<HBNHttpChannel*, AVWeakPtr<HBNHttpChannel>> channels KYZ_GUARDED_BY(mu);
};

// Never destroyed: a channel may still end while the process unloads.
InFlightChannels& InFlight() {
  static InFlightChannels* inFlight = new InFlightChannels();
  return *inFlight;
}

void Forget(HBNHttpChannel* channel) {
  InFlightChannels& inFlight = InFlight();
  AVWeakPtr<HBNHttpChannel> gone;  // let go outside the lock
  CXPLockGuard g(inFlight.mu);
  auto it = inFlight.channels.find(channel);
  if (it == inFlight.channels.end()) return;
  gone = std::move(it->second);
  inFlight.channels.erase(it);
}

}  // namespace

HBNHttpChannel::HBNHttpChannel() {
  auto* holder = new CHttpReqeustUnitHolderCallBack<HBNHttpChannel>();
  holder->SetAdapterHost(this);
  m_holder.Attach(holder);
}

HBNHttpChannel::~HBNHttpChannel() {
  KYZ_LOGD("HBNHttpChannel::~HBNHttpChannel");
  Forget(this);
  std::vector<AVScopePtr<CHttpRequestUnit>> units;
  {
    CXPLockGuard g(m_mu);
    units.swap(m_units);
  }
  for (auto& unit : units) unit->Abort();
}

CHttpRequestUnit* HBNHttpChannel::AddUnit(IMultiVideoCsCmdCallback* callback, unsigned int timeoutMs) {
  AVScopePtr<CHttpRequestUnit> unit;
  unit.Attach(new CHttpRequestUnit(m_holder.get(), callback));
  CHttpRequestUnit* raw = unit.get();
  {
    CXPLockGuard g(m_mu);
    m_units.push_back(std::move(unit));
  }
  {
    InFlightChannels& inFlight = InFlight();
    CXPLockGuard g(inFlight.mu);
    inFlight.channels.emplace(this, GetWeakPtr<HBNHttpChannel>());
  }
  raw->SetRequestTimeout(timeoutMs);
  return raw;
}

void HBNHttpChannel::makeHttpRequest(const unsigned char* payload, unsigned int length,
                                     const std::string& url, int serviceIndex,
                                     IMultiVideoCsCmdCallback* callback, const HttpHeaderMap& headers) {
  // The list holds the unit; its end can only come after Request has handed it to the client. The
  // channel is known to CancelAll from AddUnit on, and may be cancelled by it at once: held here.
  AVScopePtr<HBNHttpChannel> self(this);
  AVScopePtr<CHttpRequestUnit> unit(AddUnit(callback, kHeaderTimeoutMs));
  unit->Request(payload, length, serviceIndex, url, headers);
}

void HBNHttpChannel::makeHttpRequest(const unsigned char* payload, unsigned int length,
                                     const std::string& url, int serviceIndex,
                                     IMultiVideoCsCmdCallback* callback) {
  AVScopePtr<HBNHttpChannel> self(this);
  AVScopePtr<CHttpRequestUnit> unit(AddUnit(callback, kPlainTimeoutMs));
  unit->Request(payload, length, serviceIndex, url);
}

void HBNHttpChannel::HttpReqeustUnit_OnComplete(AVScopePtr<CHttpRequestUnit> unit) {
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  // Without a main thread (the process unloads) or a host that polls it (it has stopped), the end is
  // handled here: queued, it might never run.
  if (schedule && !schedule->IsScheduleThread() && MainThreadHelp::GetInstance()->IsPolled()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_HBNHttpChannelHttpReqeustUnit_OnComplete>(
                                 this, "HttpReqeustUnit_OnComplete", unit));
    return;
  }
  EndUnits(unit.get(), false);
}

void HBNHttpChannel::EndUnits(CHttpRequestUnit* unit, bool all) {
  std::vector<AVScopePtr<CHttpRequestUnit>> ended;
  bool release = false;
  {
    CXPLockGuard g(m_mu);
    if (all) {
      ended.swap(m_units);
    } else {
      for (auto it = m_units.begin(); it != m_units.end(); ++it) {
        if (it->get() == unit) {
          ended.push_back(std::move(*it));
          m_units.erase(it);
          break;
        }
      }
    }
    // The creator's reference is given up once, however often an end is reported.
    release = m_units.empty() && !m_released;
    if (release) m_released = true;
  }
  if (release) Forget(this);
  // A unit that has reported only lets its client go; one still pending tells its callback first.
  for (auto& endedUnit : ended) endedUnit->Abort();
  ended.clear();
  if (release) Release();  // the channel ends here
}

void HBNHttpChannel::CancelAll() {
  std::vector<AVScopePtr<HBNHttpChannel>> channels;
  {
    InFlightChannels& inFlight = InFlight();
    CXPLockGuard g(inFlight.mu);
    for (auto& entry : inFlight.channels) {
      AVScopePtr<HBNHttpChannel> channel;
      if (entry.second.GetScopePtr(channel)) channels.push_back(std::move(channel));
    }
  }
  if (!channels.empty()) KYZ_LOGI("HBNHttpChannel::CancelAll %d", static_cast<int>(channels.size()));
  for (auto& channel : channels) channel->EndUnits(nullptr, true);
  channels.clear();  // the last references: the channels end here, outside the list's lock
}

size_t HBNHttpChannel::InFlightCount() {
  InFlightChannels& inFlight = InFlight();
  CXPLockGuard g(inFlight.mu);
  return inFlight.channels.size();
}

}  // namespace av
}  // namespace nskyz
