// av_config_extension.h: the client-configuration exchange made at every context start: the
// client-configuration protocol packs its request, which goes to the application server with the
// service command "VideoCCSvc.opensdkhttp_emp"; the answer goes back to the protocol, which keeps
// the configuration it carries, and one callback hears that the exchange ended.
// Threads: a main-thread object: Request runs on the main thread and both outcomes reach the
// extension there, always in a later poll (never inside Request). It takes no lock.
#pragma once

#include <string>

#include "foundation/adapter/av_callback.h"
#include "foundation/sched/av_main_thread_object.h"

namespace nskyz {
namespace av {

class AVConfigExtension : public AVMainThreadObjectRefCount {
 public:
  // The service command the request is sent with.
  static constexpr const char* kServiceCommand = "VideoCCSvc.opensdkhttp_emp";
  // The packed request must fit into this many bytes; a longer one is not sent.
  static constexpr unsigned int kRequestBufferSize = 256;

  // A new extension with one reference for the caller, also stored in `out` (when not null).
  static AVConfigExtension* CreateInstance(AVConfigExtension** out);

  // Sends the client-configuration request for the own tiny id. `text` is not used. The callback
  // (held until the next Request or the extension's end) completes with (0, "") once an answer
  // came, whether or not it unpacks, or with the exchange's code and message when it failed. A
  // request that cannot be packed, or finds no signalling channel, is logged and never completes.
  virtual void Request(const std::string& text, unsigned long long tinyId, AVCallback* callback) = 0;

 protected:
  ~AVConfigExtension() override = default;
};

}  // namespace av
}  // namespace nskyz
