/*
 * Sends a new game audio mode to the server and checks the reply. ChangeGameAudioMode puts the
 * mode into a send record, WriteBody turns that record into the request body, and ReadBody judges
 * the answer.
 */
#include "signalling/commands/cs0x129_0x12a.h"

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Cs0x129_0x12A {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(send)) return false;
  access::GroupVideoBodyReq body;
  body.mutable_game_audio_mode_req()->set_game_audio_mode(send->dwMode);
  return SerializeBody(body, out);
}

// Leaves the reply record untouched; a body without game_audio_mode_res fails.
bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* /*send*/, tagDataReply* /*reply*/) {
  access::GroupVideoBodyRes body;
  return ParseBodyWith(data, length, body, &access::GroupVideoBodyRes::has_game_audio_mode_res);
}

bool CCsCmdJob::ChangeGameAudioMode(unsigned mode, IDWKChangeGameAudioModeCallback* callback) {
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new tagDataSend());
  send->dwMode = mode;
  return SendPBCsCmdWithCallback(send.Get(), true, callback);
}

}  // namespace Cs0x129_0x12A
