#include "api/bridge/av_callback_csharp.h"

#include "api/zkw_host_events.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

void AVCallbackCSharp::CreateInstance(DIRUDE_ChangeRoomTypeCallback function, AVCallback** out) {
  if (out) *out = new AVCallbackCSharp(function);
}

void AVCallbackCSharp::OnComplete(int result, const std::string& message) {
  if (m_function) m_function(result, message.c_str());
}

void AVAccompanyCompleteCallbackCSharp::OnComplete(int result, bool isFinished, const std::string& filePath) {
  KYZ_LOGI("AVAccompanyCompleteCallbackCSharp::OnComplete");
  if (!m_function) {
    KYZ_LOGE("AVAccompanyCompleteCallbackCSharp == NULL.");
    return;
  }
  m_function(result, isFinished, filePath.c_str());
}

void AVFetchVoiceChangerListCompleteCSharp::OnComplete(int result, int,
                                                       const std::vector<std::string>& voices) {
  KYZ_LOGI("AVFetchVoiceChangerListCompleteCSharp::OnComplete");
  if (!m_function) {
    KYZ_LOGE("AVFetchVoiceChangerListCompleteCSharp == NULL.");
    return;
  }
  Json::Value payload(::Json::objectValue);
  Json::Value& list = payload["voice_list"];  // stays null for an empty list
  for (const std::string& voice : voices) list.append(voice);
  payload["result"] = result;
  const std::string text = WriteHostJsonCompact(payload);
  KYZ_LOGI("AVFetchVoiceChangerListCompleteCSharp == json = %s.", text.c_str());
  m_function(result, text.c_str());
}

}  // namespace av
}  // namespace nskyz
