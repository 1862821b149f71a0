// report_state_codec.h: the converters between the heartbeat's report records and their protocol
// messages. The upward converters copy every value as it is and write a debug line "Check failed:
// %s %s %s\n" (field text, failed comparison, bound) for each value outside its plausible range.
// Threads: plain functions on the caller's thread; they touch only their arguments and the log.
#pragma once

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/reports/report_state.h"

namespace DWKRoomLogic {
namespace PBCmdCodec {

// False for a null message, or (with the failed-check line) when a channel cannot be coded.
bool CodeAudioReportState(tagAudioReportState& in, nskyz::im::groupvideo::access::AudioReportState* out);
// False for a null message (silently).
bool CodeChannelInfo(MEReportDef& in, nskyz::im::groupvideo::access::ChannelInfo* out);
// Fields 8, 15 and 16 only; false (with the failed-check line) for a null message.
bool CodeVideoReportState(tagVideoReportState& in, nskyz::im::groupvideo::access::VideoReportState* out);
// Reads nothing; true.
bool DecodeReportRes(const nskyz::im::groupvideo::access::ReportRes& in, tagReportRes& out);

}  // namespace PBCmdCodec
}  // namespace DWKRoomLogic
