// dwk_session_sink_adapter.h: the session sink a host (the context, the room object) gives the
// session-sink fan-out: each session event reaches the host's method of the same name when the host
// declares one and lives; otherwise the event is dropped. For the context only the audio devices'
// start and stop have a method.
// Threads: called on the session's threads; the host method runs on the calling thread and moves to
// its own thread itself.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "context/av_context_adapter.h"
#include "context/dwk_session_sink_ops.h"
#include "roomlogic/sdk/dwk_sdk.h"

namespace nskyz {
namespace av {

namespace sink_detail {

template <class Host, class = void>
struct has_OnDeviceStart : std::false_type {};
template <class Host>
struct has_OnDeviceStart<Host, std::void_t<decltype(std::declval<Host&>().AudioLogic_OnDeviceStart(
                                   std::declval<std::string>(), 0))>> : std::true_type {};
template <class Host, class = void>
struct has_OnDeviceStop : std::false_type {};
template <class Host>
struct has_OnDeviceStop<Host, std::void_t<decltype(std::declval<Host&>().AudioLogic_OnDeviceStop(
                                  std::declval<std::string>(), 0))>> : std::true_type {};

}  // namespace sink_detail

template <class Host>
class CDWKSessionSinkAdapter : public IDWKSessionSink, public AVContextAdapterBase<Host> {
 public:
  CDWKSessionSinkAdapter() = default;

#ifdef KYZ_SESSION_SINK_OPS
#define KYZ_SINK_OVERRIDE override
  // Dropped: the adapter only checks that its host lives.
#define KYZ_DROP(name, params, args) \
  void name params override {        \
    SinkArgsUnused args;             \
    this->Forward([](Host*) {});     \
  }
  KYZ_SESSION_SINK_OTHER_OPS(KYZ_DROP)
#undef KYZ_DROP
#else
#define KYZ_SINK_OVERRIDE
#endif
  void AudioLogic_OnDeviceStart(std::string deviceName, int result) KYZ_SINK_OVERRIDE {
    this->Forward([&](Host* host) { call_AudioLogic_OnDeviceStart_if(host, deviceName, result); });
  }
  void AudioLogic_OnDeviceStop(std::string deviceName, int result) KYZ_SINK_OVERRIDE {
    this->Forward([&](Host* host) { call_AudioLogic_OnDeviceStop_if(host, deviceName, result); });
  }
#undef KYZ_SINK_OVERRIDE

 protected:
  ~CDWKSessionSinkAdapter() override = default;

 private:
  static void call_AudioLogic_OnDeviceStart_if(Host* host, const std::string& name, int result) {
    if constexpr (sink_detail::has_OnDeviceStart<Host>::value) host->AudioLogic_OnDeviceStart(name, result);
  }
  static void call_AudioLogic_OnDeviceStop_if(Host* host, const std::string& name, int result) {
    if constexpr (sink_detail::has_OnDeviceStop<Host>::value) host->AudioLogic_OnDeviceStop(name, result);
  }
};

}  // namespace av
}  // namespace nskyz
