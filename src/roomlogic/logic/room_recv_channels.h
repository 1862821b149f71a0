// room_recv_channels.h: what the room logic hands to the quality report of one heartbeat's
// reliable-UDP receive records: per member and channel its loss, clear count, delays, drops and
// packet counts, and the first key frame's timings; and the per-channel loss figures it packs into
// its snapshot, two 16-bit halves per word.
// Threads: the room logic's worker task; plain function.
#pragma once

#include <cstdint>

#include "roomlogic/logic/room_quality_report.h"
#include "transport/rudp/udt_interface.h"

// The most records one heartbeat reads.
constexpr uint32_t kMaxRecvChnRecords = 20;

// Report channel of a record's channel kind (audio 1, main video 2, small video 3, sub-stream
// video 7); -1 for any other kind.
int RecvReportChannel(uint32_t kind);

// Hands `count` records (at most kMaxRecvChnRecords are read) with the summary's current loss and
// clear count to `quality`; records of other kinds or of tiny id 0 are skipped. Each kind's loss
// figure, capped at 65535, replaces its half: audio low and main video high of `chnLossAudio`,
// small video low and sub-stream video high of `chnLossVideo`.
void ReportRecvChannels(const tagRecvInfo& summary, const tagRecvChnStatInfo* records, uint32_t count,
                        IRoomQualityReport& quality, uint32_t& chnLossAudio, uint32_t& chnLossVideo);
