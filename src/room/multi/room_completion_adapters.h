// room_completion_adapters.h: the small completion adapters the room object hands the room logic
// and itself: each holds the room object weakly and passes the completion to one handler, on the
// calling thread, while the room object lives.
// Threads: any; the host is held by a strong reference for the call.
#pragma once

#include <string>

#include "foundation/adapter/av_callback.h"
#include "foundation/timer/av_timer_call_back.h"
#include "ids/open_id_manager.h"
#include "signalling/base/dwk_weak_host_link.h"
#include "signalling/commands/cs0x199_0x200.h"
#include "signalling/commands/cs0x1b9_0x1ba.h"
#include "signalling/commands/cs0x7b9_0x7ba.h"

// A room-logic command completion (result and reply) for Host::*Handler.
template <class Host, class Interface, void (Host::*Handler)(EDWKCALLBACK_RESULT, tagCsCmdDataReply*)>
class CRoomReplyAdapter : public Interface {
 public:
  explicit CRoomReplyAdapter(Host* host) : m_host(host) {}
  void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) override {
    if (AVScopePtr<Host> host = m_host.Lock()) (host.get()->*Handler)(result, reply);
  }

 protected:
  ~CRoomReplyAdapter() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};

// An AVCallback completion (result and text) for Host::*Handler.
template <class Host, void (Host::*Handler)(int, const std::string&)>
class CRoomCompletionAdapter : public nskyz::av::AVCallback {
 public:
  explicit CRoomCompletionAdapter(Host* host) : m_host(host) {}
  void OnComplete(int result, const std::string& text) override {
    if (AVScopePtr<Host> host = m_host.Lock()) (host.get()->*Handler)(result, text);
  }

 protected:
  ~CRoomCompletionAdapter() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};

// The completion of one peer-data send id.
template <class Host>
class CRoomPeerDataAdapter : public IDWKC2CDATACallback {
 public:
  explicit CRoomPeerDataAdapter(Host* host) : m_host(host) {}
  void OnCallback(int id, EDWKCALLBACK_RESULT result, int retCode, const std::string& replyJson) override {
    if (AVScopePtr<Host> host = m_host.Lock())
      host->CDWKC2CDATACallback_OnCallback(id, result, retCode, replyJson);
  }

 protected:
  ~CRoomPeerDataAdapter() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};

// The answer of an open-id lookup.
template <class Host>
class CRoomOpenIDAdapter : public nskyz::av::IOpenIDCallback {
 public:
  explicit CRoomOpenIDAdapter(Host* host) : m_host(host) {}
  void OnOpenIDCallback(int result, unsigned int seq, std::vector<nskyz::av::OpenIDInfo>& infos,
                        void* userData) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->OnOpenIDCallback(result, seq, infos, userData);
  }

 protected:
  ~CRoomOpenIDAdapter() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};

// A timer's firing for Host::AVTimer_OnTimer, which tells its timers apart by this adapter.
template <class Host>
class CAVTimerCallBack : public nskyz::av::AVTimerCallBack {
 public:
  explicit CAVTimerCallBack(Host* host) : m_host(host) {}
  void OnTimer(nskyz::av::AVTimerCallBack*) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->AVTimer_OnTimer(this);
  }

 protected:
  ~CAVTimerCallBack() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};
