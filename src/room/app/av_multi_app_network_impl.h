// av_multi_app_network_impl.h: NetworkImpl, the request channel over the HTTPS signalling channel.
// Threads: the host's main thread (the sequence number is read and written only there).
#pragma once

#include <cstdint>

#include "foundation/obj/av_scope_ptr.h"
#include "room/app/av_multi_app_network.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

class NetworkImpl : public Network {
 public:
  // Holds `info` unless it is null or being destroyed.
  explicit NetworkImpl(AVRoomMultiInfo* info);

  void AppCsCmdRequest(CsCmdRequest* request, CBICmdCodec* codec, MultiVideoCsCmdCallback* callback,
                       unsigned int tryIndex, bool forceRawHttp) override;
  void InfoCsCmdRequest(CsCmdRequest* request, CBICmdCodec* codec,
                        MultiVideoCsCmdCallback* callback) override;

  // The next sequence number: 1 first, 1 again after 65535, never 0.
  uint16_t NewSequence();

 protected:
  ~NetworkImpl() override = default;

 private:
  // The application-server channel (with its retries) or the information channel.
  enum class Route { kApp, kInfo };
  void CsCmdRequestInternal(Route route, CsCmdRequest* request, CBICmdCodec* codec,
                            MultiVideoCsCmdCallback* callback, unsigned int tryIndex, bool forceRawHttp);

  AVScopePtr<AVRoomMultiInfo> m_info;
  uint16_t m_lastSeq = 0;
};

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
