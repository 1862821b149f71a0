#include "voicemsg/hasr_poll_callback.h"

#include <json/json.h>

#include "foundation/log/log_writer.h"
#include "foundation/sched/av_main_thread_task_schedule.h"
#include "json/json_reader.h"

namespace nskyz {
namespace av {

void HASRPollCallback::SetDelegate(IAVCoreRoomMultiDelegate* delegate) {
  AVScopePtr<IAVCoreRoomMultiDelegate> next(delegate);
  AVScopePtr<IAVCoreRoomMultiDelegate> old;
  CXPLockGuard g(m_lock);
  old = std::move(m_delegate);
  m_delegate = std::move(next);
}

bool HASRPollCallback::HasDelegate() {
  CXPLockGuard g(m_lock);
  return static_cast<bool>(m_delegate);
}

void HASRPollCallback::HAudioASROnfinishCallback(int event, int code, const std::string& result,
                                                 const std::string& info) {
  AVMainThreadTaskSchedule* raw = nullptr;
  if (!AVMainThreadTaskSchedule::GetInstance(&raw)) return;
  AVScopePtr<AVMainThreadTaskSchedule> schedule;
  schedule.Attach(raw);
  schedule->PostTask(this, MakeAsynCall<tag_ac_HASRPollCallbackHAudioASROnfinishCallbackInner>(
                               this, "HAudioASROnfinishCallbackInner", event, code, result, info));
}

void HASRPollCallback::HAudioASROnfinishCallbackInner(int event, int code, std::string result,
                                                      std::string info) {
  AVMainThreadTaskSchedule* raw = nullptr;
  if (!AVMainThreadTaskSchedule::GetInstance(&raw)) return;
  AVScopePtr<AVMainThreadTaskSchedule> schedule;
  schedule.Attach(raw);
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_HASRPollCallbackHAudioASROnfinishCallbackInner>(
                                 this, "HAudioASROnfinishCallbackInner", event, code, result, info));
    return;
  }
  AVScopePtr<IAVCoreRoomMultiDelegate> delegate;
  {
    CXPLockGuard g(m_lock);
    delegate = m_delegate;
  }
  if (!delegate) return;
  const std::string text = MakeEventText(event, code, result, info);
  delegate->OnRoomEvent(kRoomEventRealTimeASR, event, const_cast<char*>(text.c_str()));
}

std::string HASRPollCallback::MakeEventText(int event, int code, const std::string& result,
                                            const std::string& info) {
  Json::Value out(Json::objectValue);
  out["result"] = code;
  out["sub_type"] = event;
  if (event == HBN_ASR_EVENT_RESULT) {
    Json::Value reply;
    if (ReadJsonObject(result, &reply) && reply["result"].isObject()) {
      const Json::Value& r = reply["result"];
      if (r.isMember("slice_type") && r["slice_type"].isInt()) out["slice_type"] = r["slice_type"];
      if (r.isMember("index") && r["index"].isInt()) out["index"] = r["index"];
      if (r.isMember("voice_text_str") && r["voice_text_str"].isString())
        out["voice_text_str"] = r["voice_text_str"];
    }
  } else {
    out["error_info"] = info;
  }
  return Json::StyledWriter().write(out);
}

}  // namespace av
}  // namespace nskyz
