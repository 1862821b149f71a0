// dwk_cs_cmd_callback.h: CDWKCsCmdCallback<Job>, the command callback a job registers with the
// network processor in its stead. It holds the job weakly, so a processor that still holds it
// never keeps a job alive, and a completion for a job that is gone, or being destroyed, is dropped.
// Threads: OnCallback runs where the processor completes (main thread or network task); the job
// is held by a strong reference for the call.
#pragma once

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "signalling/network/i_dwk_cs_cmd_callback.h"

template <class Job>
class CDWKCsCmdCallback : public IDWKCsCmdCallback {
 public:
  // Null is ignored.
  void SetAdapterHost(Job* job) {
    if (job != nullptr) m_pJob = job->template GetWeakPtr<Job>();
  }

  void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataSend* send, tagCsCmdDataReply* reply) override {
    AVScopePtr<Job> job;
    if (!m_pJob.GetScopePtr(job)) return;
    job->CsCmd_OnCallback(result, send, reply);
  }

 protected:
  ~CDWKCsCmdCallback() override = default;

 private:
  AVWeakPtr<Job> m_pJob;
};
