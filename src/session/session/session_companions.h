// session_companions.h: CAudioSink<Host> and CMediaEngineSink<Host>, the small adapters through
// which a session's audio logic and media-engine bridge reach the session. Each holds its host
// weakly, so that neither producer keeps the session alive, and drops an event once the host is
// gone or being destroyed.
// Threads: events come on the producers' threads (the worker task, the engine's network-sink thread
// and notification paths) and are passed on synchronously; the host is held for the call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "session/base/audio_sink.h"
#include "session/base/media_engine_sink.h"
#include "signalling/base/dwk_weak_host_link.h"

template <class Host>
class CAudioSink : public nskyz::av::IAudioSink {
 public:
  explicit CAudioSink(Host* host) : m_host(host) {}

  void OnDeviceStart(std::string name, int code) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->AudioLogic_OnDeviceStart(std::move(name), code);
  }
  void OnDeviceStop(std::string name, int code) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->AudioLogic_OnDeviceStop(std::move(name), code);
  }
  void OnUserSwitch(std::vector<uint64_t> started, std::vector<uint64_t> stopped, std::vector<uint64_t> third,
                    std::vector<uint64_t> fourth) override {
    if (AVScopePtr<Host> host = m_host.Lock())
      host->AudioLogic_OnUserSwitch(std::move(started), std::move(stopped), std::move(third),
                                    std::move(fourth));
  }
  void OnDetectAudioDataIssue(uint32_t kind) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->AudioLogic_OnDetectAudioDataIssue(kind);
  }

 protected:
  ~CAudioSink() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};

template <class Host>
class CMediaEngineSink : public nskyz::av::IMediaEngineSink {
 public:
  explicit CMediaEngineSink(Host* host) : m_host(host) {}

  int OnMESendStreamData(const uint8_t* header, int headerLength, const uint8_t* data, int length,
                         uint32_t field, bool* sentFlag) override {
    if (AVScopePtr<Host> host = m_host.Lock())
      return host->OnMESendStreamData(header, headerLength, data, length, field, sentFlag);
    if (sentFlag) *sentFlag = false;
    return 0;
  }
  void OnMEEvent(uint32_t index, uint32_t event, uint32_t param0, uint64_t param1) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->OnMEEvent(index, event, param0, param1);
  }
  void OnMEArqRequest(uint64_t userId, uint32_t count, uint32_t* list, uint32_t value) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->OnMEArqRequest(userId, count, list, value);
  }
  void OnAsyResumePYXO() override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->OnAsyResumePYXO();
  }

 protected:
  ~CMediaEngineSink() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};
