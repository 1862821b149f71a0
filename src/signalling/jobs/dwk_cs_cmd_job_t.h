// dwk_cs_cmd_job_t.h: CDWKCsCmdJobT, the template of every room command job. A job hands a send
// record with a fresh codec to the room network processor and turns the one completion the
// processor reports later (a reply, a decode failure or a time-out) into one call of the concrete
// job's Callback, after its HandleReplyData has judged the reply.
//
// A concrete job `Cs0xAAA_0xBBB::CCsCmdJob` derives from the template and adds its public method
// (fill a send record, send it with SendPBCsCmdWithCallback or SendCsCmdWithCallback, return the
// result), HandleReplyData and Callback (which reads the stored caller's callback with
// GetCallback). While one request is in flight a job refuses the next unless it is concurrent
// (m_bMultiSend); its destructor withdraws the outstanding request, so that nothing completes
// afterwards.
// Threads: the public methods run on the caller's thread (main thread or worker task), the
// completion on the main thread (safe requests) or the processor's network task. The sending flag,
// the request in flight and the caller's callback are guarded by the job's lock, so a completion
// always sees what the accepted request left; no lock is held while the processor or a callback
// runs. A one-shot completion takes its request's callback out when it begins, so a request that
// another thread starts while it runs keeps its own.
#pragma once

#include <thread>
#include <utility>

#include "foundation/log/log_writer.h"
#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "foundation/sys/xp_lock.h"
#include "signalling/base/assert_log.h"
#include "signalling/jobs/dwk_cs_cmd_callback.h"
#include "signalling/network/i_dwk_cs_processor.h"
#include "transport/command/scope_ptr.h"

// Template arguments: the send and reply records, the body codec, the caller's callback interface
// (an AVObject) and the job's base (AVObject, or a handler base whose constructor arguments the
// job passes on).
template <class Send, class Reply, class Codec, class CallbackIf, class Host = AVObject>
class CDWKCsCmdJobT : public Host {
 public:
  using CmdCallback = CDWKCsCmdCallback<CDWKCsCmdJobT>;

  template <class... HostArgs>
  explicit CDWKCsCmdJobT(HostArgs&&... args) : Host(std::forward<HostArgs>(args)...) {
    m_pCmdCallback.Attach(new CmdCallback());
    m_pCmdCallback->SetAdapterHost(this);
  }

  // A null processor is ignored; otherwise the job keeps it weakly.
  // Under the job's lock: a room logic relinks its jobs on the worker task while a send may read the
  // processor on the main thread.
  void SetCsProcessor(IDWKCsProcessor* processor) {
    if (processor == nullptr) return;
    auto weak = processor->template GetWeakPtr<IDWKCsProcessor>();
    nskyz::av::CXPLockGuard g(m_jobLock);
    m_pCsProcessor = weak;
  }

  // Sends a request in the binary framing; the caller's callback stays as it is.
  bool SendCsCmd(tagCsCmdDataSend* send, bool safe) {
    return SendRequest(send, safe, Framing::kBinary, CallbackSlot::kKept, nullptr);
  }
  // Sends a request in the protocol-message framing.
  bool SendPBCsCmd(tagCsCmdDataSend* send, bool safe) {
    return SendRequest(send, safe, Framing::kProtocolMessage, CallbackSlot::kKept, nullptr);
  }

  // The completion, called by the adapter.
  void CsCmd_OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataSend* send, tagCsCmdDataReply* reply) {
    AVScopePtr<CDWKCsCmdJobT> self(this);  // a callback may drop the last other reference
    const bool oneShot = !m_bMultiSend && m_bAutoReleaseCallback;
    AVScopePtr<CallbackIf> outerServing;  // of a completion this one runs inside, on this thread
    std::thread::id outerThread;
    {
      nskyz::av::CXPLockGuard g(m_jobLock);
      // Not the request in flight: it was withdrawn, and this completion was already on its way.
      if (!m_bMultiSend && m_pInFlight.Get() != send) {
        KYZ_LOGE("CsCmd completion for a withdrawn request dropped");
        return;
      }
      m_bSending = false;
      if (!m_bMultiSend) m_pInFlight.Reset();
      // The caller's callback of this request is taken out now: a request accepted on another
      // thread from here on stores its own callback, which this completion neither calls nor drops.
      if (oneShot) {
        outerServing = std::move(m_pServing);
        outerThread = m_servingThread;
        m_pServing = std::move(m_pCallback);
        m_servingThread = std::this_thread::get_id();
      }
    }
    Send* typedSend = dynamic_cast<Send*>(send);
    // The processor hands on what a failed decode left; the job completes without it.
    Reply* typedReply = result == EDWKCALLBACK_FAIL ? nullptr : dynamic_cast<Reply*>(reply);
    const unsigned subCmd = send != nullptr ? send->wSubCmd : 0;
    if (result == EDWKCALLBACK_TIMEOUT) {
      KYZ_LOGE("ERROR!!! CsCmd(SubCmdSend=0x%X) Timeout", subCmd);
    } else {
      if (result != EDWKCALLBACK_SUCCESS) KYZ_ASSERT_FAILED();
      HandleReplyData(result, typedSend, typedReply);
      if (result != EDWKCALLBACK_SUCCESS) {
        if (typedReply != nullptr) {
          KYZ_LOGE("ERROR!!! CsCmd(SubCmdSend=0x%.2X) Fail, RetCode=%d", subCmd,
                   static_cast<int>(typedReply->dwResult));
        } else {
          KYZ_LOGE("ERROR!!! CsCmd(SubCmdSend=0x%.2X) Decode Fail", subCmd);
        }
      }
    }
    Callback(result, typedSend, typedReply);
    AVScopePtr<CallbackIf> dropped;  // released after the lock
    if (oneShot) {
      nskyz::av::CXPLockGuard g(m_jobLock);
      dropped = std::move(m_pServing);
      m_pServing = std::move(outerServing);
      m_servingThread = outerThread;
    }
  }

  // The concrete job's verdict on a reply; may change the result.
  virtual void HandleReplyData(EDWKCALLBACK_RESULT& result, Send* send, Reply* reply) = 0;
  // The concrete job's call of the caller's interface.
  virtual void Callback(EDWKCALLBACK_RESULT result, Send* send, Reply* reply) = 0;

  // Withdraws the outstanding request and drops the caller's callback uncalled.
  void InternalRemoveCallback() {
    bool wasSending = false;
    AVScopePtr<CallbackIf> dropped;
    AVScopePtr<IDWKCsProcessor> processor;
    {
      nskyz::av::CXPLockGuard g(m_jobLock);
      wasSending = m_bSending;
      m_bSending = false;
      m_pInFlight.Reset();
      dropped = std::move(m_pCallback);
      if (wasSending) m_pCsProcessor.GetScopePtr(processor);
    }
    if (processor) processor->RemoveCsCmdCallback(m_pCmdCallback.get());
  }

  // With null or the stored callback: withdraws (InternalRemoveCallback), true; otherwise false.
  bool RemoveCallback(CallbackIf* callback) {
    {
      nskyz::av::CXPLockGuard g(m_jobLock);
      if (callback != nullptr && callback != m_pCallback.get()) return false;
    }
    InternalRemoveCallback();
    return true;
  }

  bool IsSending() {
    nskyz::av::CXPLockGuard g(m_jobLock);
    return m_bSending;
  }

 protected:
  ~CDWKCsCmdJobT() override {
    InternalRemoveCallback();
    m_pCmdCallback.reset();
    m_pCsProcessor.reset();
  }

  // The public method's send: as SendPBCsCmd / SendCsCmd, and when the processor accepts, the
  // caller's callback is the stored one (the previous one released); on a refusal nothing changes.
  bool SendPBCsCmdWithCallback(tagCsCmdDataSend* send, bool safe, CallbackIf* callback) {
    return SendRequest(send, safe, Framing::kProtocolMessage, CallbackSlot::kReplaced, callback);
  }
  bool SendCsCmdWithCallback(tagCsCmdDataSend* send, bool safe, CallbackIf* callback) {
    return SendRequest(send, safe, Framing::kBinary, CallbackSlot::kReplaced, callback);
  }

  // Stores the caller's callback without sending (the previous one released after the lock): for
  // a job that keeps one callback across several sends.
  void SetCallback(CallbackIf* callback) {
    AVScopePtr<CallbackIf> previous;
    nskyz::av::CXPLockGuard g(m_jobLock);
    previous = std::move(m_pCallback);
    m_pCallback = callback;
  }

  // The stored caller's callback with a reference, null when none; a one-shot job clears it. Within
  // a completion of a one-shot job, on its thread, the callback of the request it completes.
  AVScopePtr<CallbackIf> GetCallback(bool clear) {
    nskyz::av::CXPLockGuard g(m_jobLock);
    AVScopePtr<CallbackIf>& slot = m_servingThread == std::this_thread::get_id() ? m_pServing : m_pCallback;
    AVScopePtr<CallbackIf> callback = slot;
    if (clear) slot.reset();
    return callback;
  }

  // The result code the completion logs and callers read: the reply's, or 1 without a reply.
  static int ReplyCode(const Reply* reply) {
    return reply != nullptr ? static_cast<int>(reply->dwResult) : 1;
  }

  // The rule of the plain jobs: success when a reply is present and its result code is 0.
  static void AcceptResultCodeZero(EDWKCALLBACK_RESULT& result, Reply* reply) {
    result = reply != nullptr && reply->dwResult == 0 ? EDWKCALLBACK_SUCCESS : EDWKCALLBACK_FAIL;
  }

  bool m_bAutoReleaseCallback = true;         // drop the caller's callback after each completion
  AVScopePtr<CallbackIf> m_pCallback;         // guarded by m_jobLock
  AVWeakPtr<IDWKCsProcessor> m_pCsProcessor;  // guarded by m_jobLock
  AVScopePtr<CmdCallback> m_pCmdCallback;     // created by the constructor, never replaced
  bool m_bSending = false;                    // guarded by m_jobLock
  bool m_bMultiSend = false;                  // set by the concrete job before its first send

 private:
  enum class Framing { kBinary, kProtocolMessage };
  // Whether a send stores the caller's callback (kReplaced) or leaves the stored one (kKept).
  enum class CallbackSlot { kKept, kReplaced };

  bool SendRequest(tagCsCmdDataSend* send, bool safe, Framing framing, CallbackSlot slot,
                   CallbackIf* callback) {
    const bool withCallback = slot == CallbackSlot::kReplaced;
    AVScopePtr<IDWKCsProcessor> processor;
    AVScopePtr<CallbackIf> previous;
    {
      nskyz::av::CXPLockGuard g(m_jobLock);
      if (!m_bMultiSend && m_bSending) return KYZ_ASSERT_FAILED();
      if (!m_pCsProcessor.GetScopePtr(processor)) return KYZ_ASSERT_FAILED();
      // Set before the processor can complete (a safe-less completion may come on the network
      // task before the send returns); undone on a refusal.
      m_bSending = true;
      if (!m_bMultiSend) m_pInFlight = send;
      if (withCallback) {
        previous = std::move(m_pCallback);
        m_pCallback = callback;
      }
    }
    Codec* codec = new Codec();
    const bool accepted = framing == Framing::kProtocolMessage
                              ? processor->SendPBCsCmd(send, codec, safe, m_pCmdCallback.get())
                              : processor->SendCsCmd(send, codec, safe, m_pCmdCallback.get());
    if (accepted) return true;
    delete codec;
    AVScopePtr<CallbackIf> refused;  // released after the lock
    nskyz::av::CXPLockGuard g(m_jobLock);
    m_bSending = false;
    m_pInFlight.Reset();
    if (withCallback) {
      refused = std::move(m_pCallback);
      m_pCallback = std::move(previous);
    }
    return false;
  }

  nskyz::av::CXPLock m_jobLock;  // guards the sending flag, m_pInFlight, m_pCallback and the serving slot
  nskyz::av::CScopePtr<tagCsCmdDataSend> m_pInFlight
      KYZ_GUARDED_BY(m_jobLock);  // the request in flight (not concurrent jobs)
  // The callback of the one-shot completion running on m_servingThread (none: a default id).
  AVScopePtr<CallbackIf> m_pServing KYZ_GUARDED_BY(m_jobLock);
  std::thread::id m_servingThread KYZ_GUARDED_BY(m_jobLock);
};
