#include "transport/adapter/i_multi_video_cs_cmd_callback.h"

#include "foundation/adapter/main_schedule_ref.h"
#include "foundation/log/log_writer.h"
#include "transport/reporthook/av_report_hook.h"

namespace nskyz {
namespace av {

IMultiVideoCsCmdCallback::IMultiVideoCsCmdCallback(MultiVideoCsCmdCallback* callback, int unused, int kind)
    : m_callback(callback), m_kind(kind) {
  (void)unused;
}

IMultiVideoCsCmdCallback::~IMultiVideoCsCmdCallback() {
  KYZ_LOGD("IMultiVideoCsCmdCallback::~IMultiVideoCsCmdCallback");
}

void IMultiVideoCsCmdCallback::OnSuccess(int result, const CBIBuffer& body) {
  (void)result;
  if (m_kind == kKindAppRequest) AVReportHook::SetNode(kNodePathApp, kNodeAppRequestDone, 0);
  // Append refuses an empty answer, which leaves the buffer empty as it should.
  m_buffer.Append(body.GetNativeBuf(), body.GetSize());
  AVReportHook::Mark01Begin();
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;  // unloading: the report is lost and the object left alone
  schedule->PushTask(
      this, MakeAsynCall<tag_ac_IMultiVideoCsCmdCallbackOnSuccessInternal>(this, "OnSuccessInternal"));
}

void IMultiVideoCsCmdCallback::OnError(int result, int code, const std::string& message) {
  (void)result;
  if (m_kind == kKindAppRequest) AVReportHook::SetNode(kNodePathApp, kNodeAppRequestDone, code);
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  schedule->PushTask(this, MakeAsynCall<tag_ac_IMultiVideoCsCmdCallbackOnErrorInternal>(
                               this, "OnErrorInternal", code, message));
}

void IMultiVideoCsCmdCallback::OnSuccessInternal() {
  AVReportHook::Mark01End();
  if (m_callback) m_callback->OnSuccess(m_buffer);
  Destroy();
}

void IMultiVideoCsCmdCallback::OnErrorInternal(int code, const std::string& message) {
  // The message goes on with the code, so that callers can tell the host what failed.
  if (m_callback) m_callback->OnError(code, message);
  Destroy();
}

}  // namespace av
}  // namespace nskyz
