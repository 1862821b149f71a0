// dwk_sc_push_handler_t.h: CDWKScPushHandlerT, the template of every binary push handler. It reads
// the push body with the push's codec into a receive record, lets the concrete handler act on it
// (HandleRecvData, as a rule handing the content to its sink) and, when that accepted the push,
// acknowledges it through the room network processor with the acknowledgement record (sub-command
// the push's plus one, result 1) coded by the same codec. A body that does not decode is neither
// handed on nor acknowledged.
// Template arguments: the receive and acknowledgement records, the codec (over CBICmdCodecBase
// with the acknowledgement as its send side and the receive record as its receive side), the sink
// interface (an AVObject) and the handler's base (AVObject, or a class of its own that derives
// from it).
// Threads: RecvScPush runs on the processor's network task; SetCsProcessor and SetSink may be called
// from any thread (the room logic's worker task re-points the handler at a new processor). m_lock
// guards the two links and is never held while the handler, the sink or the processor runs.
#pragma once

#include <utility>

#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "foundation/sys/xp_lock.h"
#include "signalling/framing/sc_push_packet.h"
#include "signalling/network/i_dwk_cs_processor.h"
#include "transport/command/scope_ptr.h"

template <class Recv, class Reply, class Codec, class Sink, class Base = AVObject>
class CDWKScPushHandlerT : public Base {
 public:
  template <class... BaseArgs>
  explicit CDWKScPushHandlerT(BaseArgs&&... args) : Base(std::forward<BaseArgs>(args)...) {}

  // Null is ignored; otherwise the processor that acknowledges, held weakly.
  void SetCsProcessor(IDWKCsProcessor* processor) {
    if (processor == nullptr) return;
    AVWeakPtr<IDWKCsProcessor> link = processor->template GetWeakPtr<IDWKCsProcessor>();
    nskyz::av::CXPLockGuard g(m_lock);
    m_pCsProcessor = std::move(link);
  }
  // The sink the handler notifies (one reference held); null removes it.
  void SetSink(Sink* sink) {
    AVScopePtr<Sink> old;
    nskyz::av::CXPLockGuard g(m_lock);
    old = std::move(m_pSink);
    m_pSink = sink;
  }

  // Whether the body decoded; the push was then handled, and acknowledged when the handler accepted
  // it and the processor still exists.
  bool RecvScPush(tagScPushPacketRecv* push) {
    if (push == nullptr) return false;
    AVScopePtr<CDWKScPushHandlerT> self(this);  // a sink may drop the owner's reference
    Codec codec;
    nskyz::av::tag_pt_obj* raw = nullptr;
    const bool decoded = codec.DecodeBuffer(push->bufBody.data, push->bufBody.len, &raw, nullptr);
    nskyz::av::CScopePtr<Recv> recv;
    recv.Attach(static_cast<Recv*>(raw));
    if (!decoded || !recv) return false;
    nskyz::av::CScopePtr<Reply> reply;
    reply.Attach(new Reply());
    if (!HandleRecvData(recv.Get(), reply.Get())) return true;
    AVScopePtr<IDWKCsProcessor> processor = GetCsProcessor();
    if (processor) processor->ReplyScPush(push, reply.Get(), &codec);
    return true;
  }

  // The concrete handler's work on a decoded push; true: acknowledge it.
  virtual bool HandleRecvData(Recv* recv, Reply* reply) = 0;

 protected:
  ~CDWKScPushHandlerT() override = default;

  AVScopePtr<Sink> GetSink() {
    nskyz::av::CXPLockGuard g(m_lock);
    return m_pSink;
  }
  AVScopePtr<IDWKCsProcessor> GetCsProcessor() {
    AVWeakPtr<IDWKCsProcessor> link;
    {
      nskyz::av::CXPLockGuard g(m_lock);
      link = m_pCsProcessor;
    }
    AVScopePtr<IDWKCsProcessor> processor;
    link.GetScopePtr(processor);
    return processor;
  }

 private:
  nskyz::av::CXPLock m_lock;  // guards m_pCsProcessor and m_pSink (the links, not what they point to)
  AVWeakPtr<IDWKCsProcessor> m_pCsProcessor KYZ_GUARDED_BY(m_lock);
  AVScopePtr<Sink> m_pSink KYZ_GUARDED_BY(m_lock);
};
