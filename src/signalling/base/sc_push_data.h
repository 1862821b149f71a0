// sc_push_data.h: tagScPushDataRecv and tagScPushDataReply, the base records of every server push
// and of the acknowledgement its handler answers with.
// Threads: counted records owned by the network task that handles the push.
#pragma once

#include <cstdint>

#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"

struct tagScPushDataRecv : nskyz::av::tag_pt_obj {
  nskyz::av::tag_bi_buf bufRawBody;
};

struct tagScPushDataReply : nskyz::av::tag_pt_obj {
  explicit tagScPushDataReply(uint16_t subCmd = 0) : wSubCmd(subCmd) {}

  uint16_t wSubCmd;  // of the acknowledgement: usually the push's plus one
  uint32_t dwResult = 1;
  nskyz::av::tag_bi_buf bufRawBody;  // sent as it is when no codec codes the record
};
