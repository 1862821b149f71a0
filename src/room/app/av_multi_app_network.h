// av_multi_app_network.h: the request channel of the application server: it frames a command request
// as an application-server command packet (numbered, with the own tiny id, the room key and the
// numeric room id of the room information record) and hands it to the HTTPS signalling channel,
// which answers through the callback on its own thread.
// Threads: the host's main thread; the channel keeps no lock. Counted; the application-server logic
// owns it, the jobs hold it weakly.
#pragma once

#include "foundation/obj/av_object.h"
#include "room/app/cs_cmd.h"
#include "room/info/av_room_multi_info.h"
#include "transport/adapter/multi_video_cs_cmd_callback.h"
#include "transport/command/bi_cmd_codec.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

class Network : public AVObject {
 public:
  // A channel over `info` (one reference) in *out.
  static void CreateInstance(AVRoomMultiInfo* info, Network** out);

  // Sends through the application route; try index 3 uses the region's retry host. Nothing is sent
  // and the callback never called when an argument is null, the body or the packet cannot be
  // encoded (logged), or there is no signalling channel.
  virtual void AppCsCmdRequest(CsCmdRequest* request, CBICmdCodec* codec, MultiVideoCsCmdCallback* callback,
                               unsigned int tryIndex, bool forceRawHttp) = 0;
  // The information route: handed over, never answered.
  virtual void InfoCsCmdRequest(CsCmdRequest* request, CBICmdCodec* codec,
                                MultiVideoCsCmdCallback* callback) = 0;

 protected:
  ~Network() override = default;
};

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
