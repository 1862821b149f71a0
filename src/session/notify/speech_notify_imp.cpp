#include "session/notify/speech_notify_imp.h"

namespace nskyz {
namespace av {

CSpeechNotifyImp::CSpeechNotifyImp(IMediaEngineSink* sink) { SetMediaEngineSink(sink); }

CSpeechNotifyImp::~CSpeechNotifyImp() { SetMediaEngineSink(nullptr); }

void CSpeechNotifyImp::SetMediaEngineSink(IMediaEngineSink* sink) {
  if (sink) sink->AddRef();
  IMediaEngineSink* old = nullptr;
  {
    nskyz::av::CXPLockGuard hold(m_oLock);
    old = m_pSink;
    m_pSink = sink;
  }
  if (old) old->Release();
}

int CSpeechNotifyImp::SpeechNotify(int event, unsigned p1, unsigned p2) {
  nskyz::av::CXPLockGuard hold(m_oLock);
  if (!m_pSink) return -1;
  switch (event) {
    case 2: {
      // The member's 64-bit id, low word first, read by the sink during the call.
      uint32_t id[2] = {p1, p2};
      m_pSink->OnMEEvent(0, kMEEvtMemberSpeaking, 0, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id)));
      break;
    }
    case 3:
      if (p1 != 0) m_pSink->OnMEEvent(0, kMEEvtSelfSpeaking, 0, 0);
      break;
    case 4:
      m_pSink->OnMEEvent(0, kMEEvtAudioDataNull, 0, 0);
      break;
    case 5:
      m_pSink->OnMEEvent(0, kMEEvtAudioDataLess, 0, 0);
      break;
    case 6:
      m_pSink->OnMEEvent(0, kMEEvtAudEngReady, 0, 0);
      break;
    case 7:
      m_pSink->OnMEEvent(0, kMEEvtEngineStarted, 0, 0);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace av
}  // namespace nskyz
