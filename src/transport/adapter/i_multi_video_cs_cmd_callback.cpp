#include "transport/adapter/i_multi_video_cs_cmd_callback.h"

#include "foundation/adapter/main_schedule_ref.h"

namespace nskyz {
namespace av {

IMultiVideoCsCmdCallback::IMultiVideoCsCmdCallback(MultiVideoCsCmdCallback* callback, int cmdTag, int cmdKind)
    : m_callback(callback), m_cmdTag(cmdTag), m_cmdKind(cmdKind) {}

void IMultiVideoCsCmdCallback::OnSuccess(int cmdTag, const CBIBuffer& data) {
  (void)cmdTag;
  // Append refuses an empty reply, which leaves the buffer empty as it should.
  m_buffer.Append(data.GetNativeBuf(), data.GetSize());
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;  // unloading: the report is lost and the object left alone
  schedule->PostTask(
      this, MakeAsynCall<tag_ac_IMultiVideoCsCmdCallbackOnSuccessInternal>(this, "OnSuccessInternal"));
}

void IMultiVideoCsCmdCallback::OnError(int cmdTag, int code, const std::string& message) {
  (void)cmdTag;
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  schedule->PostTask(this, MakeAsynCall<tag_ac_IMultiVideoCsCmdCallbackOnErrorInternal>(
                               this, "OnErrorInternal", code, message));
}

void IMultiVideoCsCmdCallback::OnSuccessInternal() {
  if (m_callback) m_callback->OnSuccess(m_buffer);
  Destroy();
}

void IMultiVideoCsCmdCallback::OnErrorInternal(int code, const std::string& message) {
  if (m_callback) m_callback->OnError(code, message);
  Destroy();
}

}  // namespace av
}  // namespace nskyz
