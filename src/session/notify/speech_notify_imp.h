// speech_notify_imp.h: the engine's notify sink for the media-engine bridge: each engine event the
// session handles becomes one OnMEEvent on the bridge's sink.
// Threads: SpeechNotify runs on the engine's threads and holds the adapter's lock while it calls the
// sink; SetMediaEngineSink takes the same lock, so a sink is never called after it was replaced.
#pragma once

#include <cstdint>

#include "enginegraph/speech_engine.h"
#include "foundation/sys/xp_lock.h"
#include "session/base/media_engine_sink.h"

namespace nskyz {
namespace av {

// The sink's event codes.
constexpr uint32_t kMEEvtMemberSpeaking = 13;
constexpr uint32_t kMEEvtSelfSpeaking = 14;
constexpr uint32_t kMEEvtDeviceChanged = 17;
constexpr uint32_t kMEEvtAudEngReady = 18;
constexpr uint32_t kMEEvtAudioDataNull = 19;
constexpr uint32_t kMEEvtAudioDataLess = 20;
constexpr uint32_t kMEEvtEngineStarted = 21;

class CSpeechNotifyImp : public PX::CSpeechNotify {
 public:
  explicit CSpeechNotifyImp(IMediaEngineSink* sink);
  ~CSpeechNotifyImp() override;
  void SetMediaEngineSink(IMediaEngineSink* sink);
  // 0 when the event was handed on or ignored; -1 without a sink.
  int SpeechNotify(int event, unsigned p1, unsigned p2) override;

 private:
  nskyz::av::CXPLock m_oLock;
  IMediaEngineSink* m_pSink KYZ_GUARDED_BY(m_oLock) = nullptr;  // one reference held
};

}  // namespace av
}  // namespace nskyz
