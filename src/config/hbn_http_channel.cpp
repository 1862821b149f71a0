#include "config/hbn_http_channel.h"

#include "foundation/adapter/main_schedule_ref.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

HBNHttpChannel::HBNHttpChannel() {
  auto* holder = new CHttpReqeustUnitHolderCallBack<HBNHttpChannel>();
  holder->SetAdapterHost(this);
  m_holder.Attach(holder);
}

HBNHttpChannel::~HBNHttpChannel() {
  KYZ_LOGD("HBNHttpChannel::~HBNHttpChannel");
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
  raw->SetRequestTimeout(timeoutMs);
  return raw;
}

void HBNHttpChannel::makeHttpRequest(const unsigned char* payload, unsigned int length,
                                     const std::string& url, int serviceIndex,
                                     IMultiVideoCsCmdCallback* callback, const HttpHeaderMap& headers) {
  // The list holds the unit; its end can only come after Request has handed it to the client.
  AVScopePtr<CHttpRequestUnit> unit(AddUnit(callback, kHeaderTimeoutMs));
  unit->Request(payload, length, serviceIndex, url, headers);
}

void HBNHttpChannel::makeHttpRequest(const unsigned char* payload, unsigned int length,
                                     const std::string& url, int serviceIndex,
                                     IMultiVideoCsCmdCallback* callback) {
  AVScopePtr<CHttpRequestUnit> unit(AddUnit(callback, kPlainTimeoutMs));
  unit->Request(payload, length, serviceIndex, url);
}

void HBNHttpChannel::HttpReqeustUnit_OnComplete(AVScopePtr<CHttpRequestUnit> unit) {
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_HBNHttpChannelHttpReqeustUnit_OnComplete>(
                                 this, "HttpReqeustUnit_OnComplete", unit));
    return;
  }
  AVScopePtr<CHttpRequestUnit> found;
  bool release = false;
  {
    CXPLockGuard g(m_mu);
    for (auto it = m_units.begin(); it != m_units.end(); ++it) {
      if (it->get() == unit.get()) {
        found = std::move(*it);
        m_units.erase(it);
        break;
      }
    }
    // The creator's reference is given up once, however often an end is reported.
    release = m_units.empty() && !m_released;
    if (release) m_released = true;
  }
  if (found) found->Abort();  // its callback has been used: only the client is let go
  found.reset();
  if (release) Release();  // the channel ends here
}

}  // namespace av
}  // namespace nskyz
