// i_multi_video_cs_cmd_callback.h: the channel's wrapper of a caller's completion of one service
// request. The request unit reports its end once, through OnSuccess or OnError; the wrapper keeps the
// answer in its own buffer and passes it on to the held callback on the main thread (at once when the
// report comes on the main thread, queued for a later poll otherwise), then ends itself there. For an
// application-server request (kind 4) it records node 10102 with the outcome and marks the delivery
// delay. Subclasses that handle the report themselves override both operations.
// Threads: OnSuccess or OnError is called once, on any thread; nothing touches the object after that
// call. Destroy may be called on any thread (the object is deleted on the main thread); a report still
// queued for a destroyed object is dropped, as is everything while the main-thread schedule is gone.
#pragma once

#include <string>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sched/av_main_thread_object.h"
#include "transport/adapter/multi_video_cs_cmd_callback.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

class IMultiVideoCsCmdCallback : public AVMainThreadObject {
 public:
  static constexpr int kKindAppRequest = 4;

  // The callback is optional and held with one reference while it is alive; the first integer is not
  // used; `kind` is 4 for an application-server request and 0 for anything else.
  IMultiVideoCsCmdCallback(MultiVideoCsCmdCallback* callback, int unused, int kind);

  // The result arguments are not used.
  virtual void OnSuccess(int result, const CBIBuffer& body);
  virtual void OnError(int result, int code, const std::string& message);

  // The main-thread halves of OnSuccess and OnError; both end the object.
  void OnSuccessInternal();
  void OnErrorInternal(int code, const std::string& message);

  int GetKind() const { return m_kind; }

 protected:
  ~IMultiVideoCsCmdCallback() override;

  // Written by OnSuccess before its continuation is queued and read by that continuation: the queue
  // hands it from the reporting thread to the main thread.
  CBIBuffer m_buffer;

 private:
  AVScopePtr<MultiVideoCsCmdCallback> m_callback;
  const int m_kind;
};

KYZ_AC_CLASS(IMultiVideoCsCmdCallback);
KYZ_AC_RECORD(IMultiVideoCsCmdCallback, OnSuccessInternal);
KYZ_AC_RECORD(IMultiVideoCsCmdCallback, OnErrorInternal);

}  // namespace av
}  // namespace nskyz
