// The facade's advanced-parameter calls and its pause.
#include "context/av_context_proxy.h"
#include "foundation/log/log_writer.h"
#include "voicemsg/av_ptt_proxy.h"

namespace nskyz {
namespace av {

namespace {

constexpr const char* kDefaultRegion = "DEFAULT";

}  // namespace

// File playback is stopped in every case, but the recording's fate hangs on a stored parameter:
// exactly "1" stops it, while an unset value or any other text such as "true" cancels it. The
// result is 0 whatever these calls do.
int AVContextProxy::Pause() {
  m_audioCtrlProxy.PauseAudio();
  AVPTTProxy* ptt = AVPTTProxy::GetInstance();
  ptt->StopPlayFile();
  if (m_context->GetParameter("StopRecordingWhenPause") == "1") {
    ptt->StopRecording();
  } else {
    ptt->CancelRecording();
  }
  return 0;
}

int AVContextProxy::SetParameter(const char* key, const char* value) {
  if (!key || !value) return AV_ERR_INVALID_ARGUMENT;
  return m_context->SetParameter(key, value);
}

// The text is kept in a member so that the returned pointer outlives this call. The next
// GetParameter on the same object overwrites it, so a caller that needs two values must copy the
// first.
const char* AVContextProxy::GetParameter(const char* key) {
  m_parameterText = key ? m_context->GetParameter(key) : std::string();
  return m_parameterText.c_str();
}

int AVContextProxy::SetRegion(const char* region) {
  const std::string name = region && *region ? region : kDefaultRegion;
  KYZ_LOGI("[API]pRegion=%s", name.c_str());
  return SetParameter("EndPoint", name.c_str());
}

}  // namespace av
}  // namespace nskyz
