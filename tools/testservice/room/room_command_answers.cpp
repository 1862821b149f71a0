/*
 * Reply bodies for in-room commands are built here and wrapped into scripts for the room server.
 * RoomCommandReplyBody maps a request to its body, and AnswerRoomCommands sends that body, taking
 * an empty one as the sign to stay silent. The signal transfer has a script of its own, because it
 * echoes a value from the request and also forwards the request to other members.
 */
#include "tools/testservice/room/room_command_answers.h"

#include <string>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace nskyz {
namespace testservice {

namespace access = im::groupvideo::access;

namespace {

constexpr uint32_t kSignalTransfer = 0x199;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

bool ParseRequest(const RoomPacket& request, access::GroupVideoBodyReq& out) {
  return out.ParseFromArray(request.body.data(), static_cast<int>(request.body.size()));
}

}  // namespace

// Calling a mutable_ accessor marks the field as present even if nothing is set in it. The
// serialised body is therefore not empty, which AnswerRoomCommands relies on to tell a known
// command from an unknown one.
std::vector<uint8_t> RoomCommandReplyBody(const RoomPacket& request) {
  if (request.kind != RoomPacketKind::kPB) return {};
  access::GroupVideoBodyRes body;
  switch (request.subCmd) {
    case 0x403:
      body.mutable_c2s_mic_status_res();
      break;
    case 0x7B9:
      body.mutable_change_room_type_res();
      break;
    case 0x387: {
      access::GroupVideoBodyReq req;
      access::C2SAudioModTeamRes* res = body.mutable_c2s_audio_mod_team_res();
      // A request that does not parse or has no team id still gets the reply field, without an id
      // in it.
      if (ParseRequest(request, req) && req.c2s_audio_mod_team_req().has_team_id())
        res->set_team_id(req.c2s_audio_mod_team_req().team_id());
      break;
    }
    case 0x1B9:
      body.mutable_change_ability_res();
      break;
    case 0x12B:
      body.mutable_game_report_res();
      break;
    case 0x209:
      body.mutable_conn_room_res();
      break;
    case 0x20B:
      body.mutable_cancel_conn_room_res();
      break;
    case 0x129:
      body.mutable_game_audio_mode_res();
      break;
    case 0x187:
      body.mutable_c2s_audio_ban_or_on_res();
      break;
    default:
      return {};
  }
  return Bytes(body.SerializeAsString());
}

// The result goes into the reply's head only; the body is the same for success and failure.
RoomScript AnswerRoomCommands(int32_t result) {
  return [result](RoomReply& r) {
    const std::vector<uint8_t> body = RoomCommandReplyBody(r.packet());
    if (!body.empty()) r.RespondPB(result, body);
  };
}

std::vector<uint8_t> EncodeSignalTransferReplyBody(const RoomSignalAnswer& a, uint64_t requestRandom) {
  access::GroupVideoBodyRes body;
  access::C2CSignalTransferRes* res = body.mutable_c2c_signal_transfer_res();
  res->set_field_1(a.ret);
  res->set_field_2(a.nextTimestamp);
  // Presence decides, not value: a given random of 0 is sent as 0 instead of the request's number.
  res->set_field_3(a.random ? *a.random : requestRandom);
  res->set_field_4(a.fourth);
  return Bytes(body.SerializeAsString());
}

// The answer is captured by value, so the script does not depend on the caller's object.
RoomScript AnswerSignalTransfer(RoomSignalAnswer answer) {
  return [answer](RoomReply& r) {
    if (r.packet().kind != RoomPacketKind::kPB || r.packet().subCmd != kSignalTransfer) return;
    access::GroupVideoBodyReq req;
    if (!ParseRequest(r.packet(), req) || !req.has_c2c_signal_transfer_req()) return;
    const access::C2CSignalTransferReq& signal = req.c2c_signal_transfer_req();
    // The sender's reply goes out before the pushes, and a non-zero result ends the script with
    // nothing forwarded.
    r.RespondPB(answer.result, EncodeSignalTransferReplyBody(answer, signal.random()));
    if (answer.result != 0) return;
    // The request body is the push body: GroupVideoBodyReq{37: the request}.
    for (int i = 0; i < signal.dst_tiny_ids_size(); ++i)
      r.PushPBToMember(signal.dst_tiny_ids(i), kSignalTransfer, r.packet().body);
  };
}

}  // namespace testservice
}  // namespace nskyz
