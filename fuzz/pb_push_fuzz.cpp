// The protocol-message push bodies over arbitrary bytes (the first byte picks the QoS, special-user,
// relayed-data or redirect push), decoded by their codecs and routed as the room logic routes them
// in the room: what decodes keeps its entries within what the message held, the relayed data is the
// message's bytes, and only the relayed data goes unacknowledged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/push/sc_pb_push_router.h"

namespace {

struct Host {
  EDWKROOM_STATE GetRoomState() { return EDWKROOM_IN_ROOM; }
  bool HasRoomSink() { return true; }
  void OnRecvQosPush(tagAudioControl*, tagVideoControl* video, tagNetControl* net) {
    const uint32_t flag = net != nullptr ? (net->dwEnable & 0xFF) : 0;
    if (video == nullptr) return;
    for (const auto& view : video->pView) {
      if (view && view->dwField[tagViewStruct::kUdtFlagIndex] != flag) abort();
    }
  }
  void OnReceiveUDTParamPb(tagNetControl* net) {
    if (net == nullptr) abort();
  }
  void OnC2CDataEvent(void*, int, int, nskyz::av::KYZ_C2CDATA& d) {
    if (d.flag == 0 && d.dstUins.empty()) abort();
    relayed = true;
  }
  void OnRecvIpRedirectScPush(nskyz::av::xp::strutf8, uint32_t, uint32_t) {}
  bool ReplyScPBPush(tagPBCmdPacket*, tagScPushDataReply* reply, nskyz::av::CBICmdCodec* codec) {
    nskyz::av::CBIBuffer ack;
    if (!codec->CodeST(reply, ack) || ack.GetSize() < 2) abort();
    ++acks;
    return true;
  }
  int acks = 0;
  bool relayed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x20000) return 0;
  static const uint32_t kSubs[] = {0x11B, 0x14F, 0x199, 0x31F};
  nskyz::av::CScopePtr<tagPBCmdPacket> packet;
  packet.Attach(new tagPBCmdPacket());
  packet->dwSubCmd = kSubs[data[0] % 4];
  if (size > 1) packet->bufBody.assign(data + 1, static_cast<int>(size - 1));
  Host host;
  const bool routed = CScPBPushRouter<Host>::Route(host, packet.Get());
  if (packet->dwSubCmd == 0x199) {
    if (host.acks != 0 || routed != host.relayed) abort();
  } else if (routed != (host.acks == 1)) {
    abort();
  }
  if (routed && packet->dwSubCmd == 0x14F) {
    nskyz::im::groupvideo::access::GroupVideoBodyReq body;
    if (!body.ParseFromArray(data + 1, static_cast<int>(size - 1))) abort();
    nskyz::av::CScopePtr<Sc0x14F_0x150::tagDataRecv> recv;
    Sc0x14F_0x150::CCmdCodec codec;
    nskyz::av::tag_pt_obj* raw = nullptr;
    codec.DecodeBuffer(const_cast<uint8_t*>(data + 1), static_cast<uint32_t>(size - 1), &raw, nullptr);
    recv.Attach(static_cast<Sc0x14F_0x150::tagDataRecv*>(raw));
    if (!recv || recv->users.size() > recv->wCount) abort();
  }
  return 0;
}
