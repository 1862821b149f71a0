// room_message_pb_codec.h: the converters from the room server's control messages to the room's
// records: the QoS push's audio, video and network controls, the IP redirect and a member account.
// Every field a converter reads is taken as the message holds it (absent: the message's value, 0
// or false) unless a default is named; the records are those of records/.
// The report converters of the heartbeat (upward) live with the report records.
// Threads: plain functions; they touch only their two arguments and the log.
#pragma once

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/records/audio_control.h"
#include "signalling/records/net_control.h"
#include "signalling/records/s2c_ip_redirect_req.h"
#include "signalling/records/user_info.h"
#include "signalling/records/video_control.h"

namespace DWKRoomLogic {
namespace PBCmdCodec {

// Message fields 1 to 21 and 24 to 35 into the record (22 and 23 are not read), then the debug line
// of the resend parameters. False (failed-check line) for a null record.
bool DecodeAudioControl(const nskyz::im::groupvideo::access::AudioControl& in, tagAudioControl* out);
// A new view for each of fields 1 to 3 that is present, into its slot (an absent field leaves its
// slot alone). False (failed-check line) for a null record; views made so far stay.
bool DecodeVideoControl(const nskyz::im::groupvideo::access::VideoControl& in, tagVideoControl* out);
// Message fields 1, 2, 4, 3, 5 to 30, 33, 34 into record fields 1 to 32, field 37 into record field
// 34; record field 33 is left alone. False (failed-check line) for a null record.
bool DecodeViewStruct(const nskyz::im::groupvideo::access::ViewStruct& in, tagViewStruct* out);
// UDTParam (field 1, which must be present) into the record, with the defaults of absent fields.
// False, and the record untouched, without field 1 or for a null record.
bool DecodeNetControl(const nskyz::im::groupvideo::access::NetControl& in, tagNetControl* out);
// Both fields must be present (failed-check line otherwise); the address is appended to the
// record's.
bool DecodeS2CIpRedirectReq(const nskyz::im::groupvideo::access::S2CIpRedirectReq& in,
                            tagS2CIpRedirectReq& out);
// Fields 1 and 2 must be present (failed-check line otherwise; the tiny id is already set when field
// 2 is the missing one); field 3 when present. Kind of change and linked room are not touched.
bool DecodeAccount(const nskyz::im::groupvideo::access::AccountInfo& in, tagUserInfo* out);

}  // namespace PBCmdCodec
}  // namespace DWKRoomLogic
