// The session's side of a room test: the media sink that hands the engine's packets to the room
// logic proxy, and an audio sink that only counts device starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "roomlogic/proxy/dwk_room_logic_proxy.h"
#include "session/base/audio_sink.h"
#include "session/base/media_engine_sink.h"
#include "session/bridge/multi_media_engine.h"

namespace kyz_test {

using nskyz::av::IMultiMediaEngine;

template <class T>
AVScopePtr<T> New() {
  AVScopePtr<T> p;
  p.Attach(new T());
  return p;
}

// The session's side of the bridge: each encoded packet goes to the room logic proxy with the
// header's stream type, and only what the proxy took counts as sent; a resume request starts the
// engine through the bridge.
class SessionMediaSink : public nskyz::av::IMediaEngineSink {
 public:
  void Attach(CDWKRoomLogicProxy* proxy, IMultiMediaEngine* bridge) {
    std::lock_guard<std::mutex> hold(m_oLock);
    m_pProxy = proxy;
    m_pBridge = bridge;
  }
  int OnMESendStreamData(const uint8_t* header, int headerLength, const uint8_t* data, int length,
                         uint32_t field, bool* sentFlag) override {
    bool sent = false;
    if (length > 5 && headerLength >= 5) {
      std::lock_guard<std::mutex> hold(m_oLock);
      if (m_pProxy) {
        sent = m_pProxy->SendStream(header, static_cast<uint32_t>(headerLength), data,
                                    static_cast<uint32_t>(length), field, header[4]);
      }
    }
    if (sent) ++m_nSent;
    if (sentFlag) *sentFlag = sent;
    return 0;
  }
  void OnMEEvent(uint32_t, uint32_t, uint32_t, uint64_t) override {}
  void OnMEArqRequest(uint64_t, uint32_t, uint32_t*, uint32_t) override {}
  void OnAsyResumePYXO() override {
    std::lock_guard<std::mutex> hold(m_oLock);
    if (m_pBridge) m_pBridge->StartEngineInternal();
  }
  int Sent() const { return m_nSent.load(); }

 protected:
  ~SessionMediaSink() override = default;

 private:
  std::mutex m_oLock;  // the proxy and bridge; held across a send so that Attach(null) waits for it
  AVScopePtr<CDWKRoomLogicProxy> m_pProxy;
  IMultiMediaEngine* m_pBridge = nullptr;
  std::atomic<int> m_nSent{0};
};

class QuietAudioSink : public nskyz::av::IAudioSink {
 public:
  void OnDeviceStart(std::string, int) override { ++started; }
  void OnDeviceStop(std::string, int) override {}
  void OnUserSwitch(std::vector<uint64_t>, std::vector<uint64_t>, std::vector<uint64_t>,
                    std::vector<uint64_t>) override {}
  void OnDetectAudioDataIssue(uint32_t) override {}
  std::atomic<int> started{0};

 protected:
  ~QuietAudioSink() override = default;
};

}  // namespace kyz_test
