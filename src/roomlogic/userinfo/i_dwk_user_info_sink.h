// i_dwk_user_info_sink.h: IDWKUserInfoSink, what the member list reports to its room logic: the
// members that left, changed and joined, the first ten in join order, a refusal by the server, and
// its request for a fetch job. CDWKUserInfoSink<Host> is the room logic's adapter: it holds the
// room logic weakly and drops a call once it is gone.
// Threads: called on the thread of the merge, reset or clear (the processor's network task or the
// room logic's worker task); the arrays (of tagDWKUserInfo records) are borrowed for the call.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "roomlogic/base/dwk_cs_ret_code.h"
#include "signalling/base/dwk_weak_host_link.h"
#include "signalling/fetch/cs0x0b_0x0c.h"
#include "transport/binary/bi_object.h"

class IDWKUserInfoSink : public AVObject {
 public:
  // A fetch job on the room's current processor with one reference in `job`; left null when none
  // can be had.
  virtual void OnNeedFetchAll(Cs0x0B_0x0C::CCsCmdJob** job) = 0;
  virtual void OnServerRefused(uint16_t command, EDWKCSRET_CODE code) = 0;
  virtual void OnUserDelete(nskyz::av::bi_array* users) = 0;
  virtual void OnUserInfoUpdate(nskyz::av::bi_array* users) = 0;
  virtual void OnUserJoin(nskyz::av::bi_array* users) = 0;
  // Null when the list was cleared.
  virtual void OnUserPosChanged(nskyz::av::bi_array* users) = 0;

 protected:
  ~IDWKUserInfoSink() override = default;
};

template <class Host>
class CDWKUserInfoSink : public IDWKUserInfoSink {
 public:
  explicit CDWKUserInfoSink(Host* host) : m_host(host) {}

  void OnNeedFetchAll(Cs0x0B_0x0C::CCsCmdJob** job) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->OnNeedFetchAll(job);
  }
  void OnServerRefused(uint16_t command, EDWKCSRET_CODE code) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->OnServerRefused(command, code);
  }
  void OnUserDelete(nskyz::av::bi_array* users) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->OnUserDelete(users);
  }
  void OnUserInfoUpdate(nskyz::av::bi_array* users) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->OnUserInfoUpdate(users);
  }
  void OnUserJoin(nskyz::av::bi_array* users) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->OnUserJoin(users);
  }
  void OnUserPosChanged(nskyz::av::bi_array* users) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->OnUserPosChanged(users);
  }

 protected:
  ~CDWKUserInfoSink() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};
