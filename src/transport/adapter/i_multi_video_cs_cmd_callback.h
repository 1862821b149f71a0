// i_multi_video_cs_cmd_callback.h: the completion object of one signalling command. The channel that
// runs the command reports its end once, through OnSuccess or OnError; the base keeps the reply bytes
// in its own buffer and passes the report on to the held callback on the main thread, then ends
// itself there. Subclasses that handle the report themselves override both operations.
// Threads: OnSuccess or OnError is called once, on any thread; nothing touches the object after that
// call. The held callback runs on the main thread in a later poll. Destroy may be called on any thread
// (the object is deleted on the main thread); a report still queued for a destroyed object is dropped.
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
  // The callback is optional and held with one reference; cmdTag is kept for the channel, cmdKind
  // says which kind of command this object completes.
  IMultiVideoCsCmdCallback(MultiVideoCsCmdCallback* callback, int cmdTag, int cmdKind);

  // Appends the reply to the object's buffer and hands it to the callback on the main thread.
  virtual void OnSuccess(int cmdTag, const CBIBuffer& data);
  // Hands code and message to the callback on the main thread.
  virtual void OnError(int cmdTag, int code, const std::string& message);

  // The main-thread halves of OnSuccess and OnError, queued by them; both end the object.
  void OnSuccessInternal();
  void OnErrorInternal(int code, const std::string& message);

  int GetCmdTag() const { return m_cmdTag; }
  int GetCmdKind() const { return m_cmdKind; }

 protected:
  ~IMultiVideoCsCmdCallback() override = default;

  // Written by OnSuccess before its continuation is queued and read by that continuation: the queue
  // hands it from the reporting thread to the main thread.
  CBIBuffer m_buffer;

 private:
  AVScopePtr<MultiVideoCsCmdCallback> m_callback;
  const int m_cmdTag;
  const int m_cmdKind;
};

KYZ_AC_CLASS(IMultiVideoCsCmdCallback);
KYZ_AC_RECORD(IMultiVideoCsCmdCallback, OnSuccessInternal);
KYZ_AC_RECORD(IMultiVideoCsCmdCallback, OnErrorInternal);

}  // namespace av
}  // namespace nskyz
