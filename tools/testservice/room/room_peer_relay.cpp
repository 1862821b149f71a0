/*
 * Returns a script that answers a peer-data message and passes it on through the RoomReply it is
 * handed. The body is parsed, stamped and serialised once, and each receiver gets those same
 * bytes. A packet of another kind or sub-command, or a body without the transfer request, is left
 * unanswered.
 */
#include "tools/testservice/room/room_peer_relay.h"

#include <sys/time.h>

#include <string>
#include <vector>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace nskyz {
namespace testservice {

namespace access = im::groupvideo::access;

namespace {

constexpr uint32_t kSignalTransfer = 0x199;
constexpr uint32_t kToEverybody = 2;

uint64_t WallMs() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u;
}

}  // namespace

RoomScript RelayPeerData(std::function<uint64_t()> serverMs) {
  return [serverMs](RoomReply& r) {
    if (r.packet().kind != RoomPacketKind::kPB || r.packet().subCmd != kSignalTransfer) return;
    access::GroupVideoBodyReq req;
    const std::vector<uint8_t>& in = r.packet().body;
    if (!req.ParseFromArray(in.data(), static_cast<int>(in.size())) || !req.has_c2c_signal_transfer_req()) return;
    access::C2CSignalTransferReq* signal = req.mutable_c2c_signal_transfer_req();
    r.RespondPB(0, EncodeSignalTransferReplyBody(RoomSignalAnswer(), signal->random()));
    // The stamp has to be set before the message is serialised below, or the receivers would get
    // the sender's own field 5.
    signal->set_field_5(serverMs ? serverMs() : WallMs());
    const std::string text = req.SerializeAsString();
    const std::vector<uint8_t> body(text.begin(), text.end());
    if (signal->event_id() == kToEverybody) {
      r.PushPBToRoom(kSignalTransfer, body);
      return;
    }
    // An id listed twice is pushed to twice, and id 0 reaches nobody, as PushPBToMember matches no
    // peer to it.
    for (int i = 0; i < signal->dst_tiny_ids_size(); ++i) r.PushPBToMember(signal->dst_tiny_ids(i), kSignalTransfer, body);
  };
}

}  // namespace testservice
}  // namespace nskyz
