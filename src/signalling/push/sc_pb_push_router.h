// sc_pb_push_router.h: CScPBPushRouter, the room logic's handling of the four protocol-message
// pushes, over its host (the room logic, or a test's stand-in). In the room (state 3) it decodes
// the push with its codec and, when it decoded:
//   0x11B: writes the low byte of the network control's switch (0 without a network control) into
//          record field 33 of each view present, gives the three controls (each may be null) to the
//          room sink, the network control to the host, and acknowledges with 0x11C;
//   0x14F: acknowledges with 0x150 (the users reach nobody);
//   0x199: hands the relayed data to the host as a KYZ_C2CDATA (untrusted bytes); never
//          acknowledged;
//   0x31F: logs the push and, only while a room sink exists, hands the address and value to it and
//          acknowledges with 0x320.
// A push that does not decode is logged (failed-check line) and neither handed on nor
// acknowledged; outside the room, and for any other sub-command, nothing happens.
//
// What the host provides (called on the network task, the records borrowed for the call):
//   EDWKROOM_STATE GetRoomState();
//   bool HasRoomSink();
//   void OnRecvQosPush(tagAudioControl*, tagVideoControl*, tagNetControl*);  // the room sink's
//   void OnReceiveUDTParamPb(tagNetControl*);
//   void OnC2CDataEvent(AVObject* sender, int, int, nskyz::av::KYZ_C2CDATA&);
//   void OnRecvIpRedirectScPush(nskyz::av::xp::strutf8 address, uint32_t value, uint32_t zero);
//   bool ReplyScPBPush(tagPBCmdPacket*, tagScPushDataReply*, nskyz::av::CBICmdCodec*);  // through
//                                                         // its processor; false without one
// Threads: Route runs on the processor's network task, synchronously with everything it calls.
#pragma once

#include <cstdint>

#include "foundation/log/log_writer.h"
#include "signalling/base/assert_log.h"
#include "signalling/framing/pb_cmd_packet.h"
#include "signalling/push/sc0x11b_0x11c.h"
#include "signalling/push/sc0x14f_0x150.h"
#include "signalling/push/sc0x199_0x200.h"
#include "signalling/push/sc0x31f_0x320.h"
#include "signalling/records/kyz_c2c_data.h"
#include "signalling/roomstate/room_state.h"
#include "transport/command/scope_ptr.h"

template <class Host>
class CScPBPushRouter {
 public:
  // True when the push was one of the four and decoded.
  static bool Route(Host& host, tagPBCmdPacket* packet) {
    if (!KYZ_CHECK(packet != nullptr)) return false;
    if (host.GetRoomState() != EDWKROOM_IN_ROOM) return false;
    switch (packet->dwSubCmd) {
      case Sc0x11B_0x11C::kSubCmd:
        return OnQos(host, packet);
      case Sc0x14F_0x150::kSubCmd:
        return OnSpecUsers(host, packet);
      case Sc0x199_0x200::kSubCmd:
        return OnRelayedData(host, packet);
      case Sc0x31F_0x320::kSubCmd:
        return OnIpRedirect(host, packet);
      default:
        return false;
    }
  }

 private:
  // The push's record decoded by `codec`; null (failed-check line) when it does not decode.
  template <class Codec, class Recv>
  static nskyz::av::CScopePtr<Recv> Decode(Codec& codec, tagPBCmdPacket* packet) {
    nskyz::av::tag_pt_obj* raw = nullptr;
    codec.DecodeBuffer(packet->bufBody.data, packet->bufBody.len, &raw, nullptr);
    nskyz::av::CScopePtr<Recv> recv;
    recv.Attach(static_cast<Recv*>(raw));
    if (!recv) KYZ_ASSERT_FAILED();
    return recv;
  }

  template <class Reply>
  static void Acknowledge(Host& host, tagPBCmdPacket* packet, nskyz::av::CBICmdCodec& codec) {
    nskyz::av::CScopePtr<Reply> reply;
    reply.Attach(new Reply());
    host.ReplyScPBPush(packet, reply.Get(), &codec);
  }

  static bool OnQos(Host& host, tagPBCmdPacket* packet) {
    Sc0x11B_0x11C::CCmdCodec codec;
    auto recv = Decode<Sc0x11B_0x11C::CCmdCodec, Sc0x11B_0x11C::tagDataRecv>(codec, packet);
    if (!recv) return false;
    tagNetControl* net = recv->pNetControl.get();
    tagVideoControl* video = recv->pVideoControl.get();
    const uint32_t udtFlag = net != nullptr ? (net->dwEnable & 0xFFu) : 0;
    if (video != nullptr) {
      for (auto& view : video->pView) {
        if (view) view->dwField[tagViewStruct::kUdtFlagIndex] = udtFlag;
      }
    }
    if (host.HasRoomSink()) host.OnRecvQosPush(recv->pAudioControl.get(), video, net);
    if (net != nullptr) host.OnReceiveUDTParamPb(net);
    Acknowledge<Sc0x11B_0x11C::tagDataReply>(host, packet, codec);
    return true;
  }

  static bool OnSpecUsers(Host& host, tagPBCmdPacket* packet) {
    Sc0x14F_0x150::CCmdCodec codec;
    if (!Decode<Sc0x14F_0x150::CCmdCodec, Sc0x14F_0x150::tagDataRecv>(codec, packet)) return false;
    Acknowledge<Sc0x14F_0x150::tagDataReply>(host, packet, codec);
    return true;
  }

  static bool OnRelayedData(Host& host, tagPBCmdPacket* packet) {
    Sc0x199_0x200::CCmdCodec codec;
    auto recv = Decode<Sc0x199_0x200::CCmdCodec, Sc0x199_0x200::tagDataRecv>(codec, packet);
    if (!recv) return false;
    nskyz::av::KYZ_C2CDATA data;
    data.flag = recv->dwFlag;
    data.u64SrcUin = recv->u64SrcUin;
    data.dstUins = recv->dstUins;
    data.u64Value5 = recv->u64Value5;
    data.u64SendTime = recv->u64SendTime;
    data.data = recv->data;
    host.OnC2CDataEvent(&host, 1, 0, data);
    return true;
  }

  static bool OnIpRedirect(Host& host, tagPBCmdPacket* packet) {
    KYZ_LOGE("recv Sc0x31F_0x320 ipredirect cmd[%d] seq[%d] this[%p]",
             static_cast<int>(Sc0x31F_0x320::kSubCmd), static_cast<int>(packet->dwSeq),
             static_cast<void*>(&host));
    if (!host.HasRoomSink()) return false;
    Sc0x31F_0x320::CCmdCodec codec;
    auto recv = Decode<Sc0x31F_0x320::CCmdCodec, Sc0x31F_0x320::tagDataRecv>(codec, packet);
    if (!recv) return false;
    host.OnRecvIpRedirectScPush(recv->strSvrAddr, recv->dwValue, 0);
    Acknowledge<Sc0x31F_0x320::tagDataReply>(host, packet, codec);
    return true;
  }
};
