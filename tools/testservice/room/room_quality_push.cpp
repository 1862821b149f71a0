/*
 * Builds the quality push and wraps a heartbeat script so that each peer gets that push once,
 * ahead of its first heartbeat's answer. Peers are told apart by their id, so one that reconnects
 * under a new id is pushed to again.
 */
#include "tools/testservice/room/room_quality_push.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace nskyz {
namespace testservice {

std::vector<uint8_t> EncodeQualityPushBody(bool udt) {
  im::groupvideo::access::GroupVideoBodyReq body;
  auto* audio = body.mutable_select_ability_req()->mutable_audio_control();
  audio->set_field_1(48000);
  audio->set_field_2(4129);
  audio->set_field_3(1);
  audio->set_field_4(32000);
  audio->set_field_5(20);
  audio->set_field_16(true);
  audio->set_field_17(300);
  audio->set_field_20(40);
  audio->set_arq(true);
  audio->set_arq_var(2500);
  audio->set_arq_avg(100);
  audio->set_arq_factor(5);
  audio->set_arq_dl(2000);
  audio->set_arq_req_cnt(20);
  audio->set_jit_fac(15);
  audio->set_j_delay(2000);
  audio->set_kth(25);
  // The network control comes into being only through this mutable call, so without `udt` the
  // message has none at all.
  if (udt) body.mutable_select_ability_req()->mutable_net_control()->mutable_udt_param()->set_field_9(1);
  const std::string bytes = body.SerializeAsString();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

RoomScript PushQualityOnFirstHello(RoomScript hello, bool udtOnUdp) {
  // The scripts run on the server thread only; the set lives as long as the script.
  auto pushed = std::make_shared<std::set<int>>();
  // The server copies a script for each packet it runs it on; the shared pointer makes those
  // copies use one set.
  return [hello, udtOnUdp, pushed](RoomReply& reply) {
    if (pushed->insert(reply.packet().peer).second) {
      const bool udt = udtOnUdp && reply.packet().transport == RoomTransport::kUdp;
      reply.PushPB(kRoomQualityPushSubCmd, EncodeQualityPushBody(udt));
    }
    // The wrapped script runs on every heartbeat, the first included, and may be empty.
    if (hello) hello(reply);
  };
}

}  // namespace testservice
}  // namespace nskyz
