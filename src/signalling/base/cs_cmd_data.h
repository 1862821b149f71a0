// cs_cmd_data.h: tagCsCmdDataSend and tagCsCmdDataReply, the base records of every room command's
// request and reply. Each command derives its own send and reply records from them.
// Threads: counted records; the job that fills a send record hands it to the network task, which
// owns it until the command completes. A reply record belongs to whoever received it.
#pragma once

#include <cstdint>

#include "signalling/base/simple_body_ext.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"
#include "transport/command/scope_ptr.h"

struct tagCsCmdDataSend : nskyz::av::tag_pt_obj {
  static constexpr uint32_t kDefaultResendIntervalMs = 1000;

  tagCsCmdDataSend() = default;
  tagCsCmdDataSend(uint16_t subCmd, uint16_t replySubCmd, uint32_t tries)
      : wSubCmd(subCmd), wReplySubCmd(replySubCmd), dwTryCount(tries) {}

  uint16_t wSubCmd = 0;       // written into the packet header
  uint16_t wReplySubCmd = 0;  // what the server's reply carries; replies are matched by it
  uint32_t dwTryCount = 1;    // sends before the channel gives up
  uint32_t dwResendIntervalMs = kDefaultResendIntervalMs;
  uint32_t dwChannelSendId = 0;      // the channel's id of the queued packet; 0 until queued
  nskyz::av::tag_bi_buf bufRawBody;  // the body of commands sent through the generic codec
  nskyz::av::CScopePtr<tagSimpleBodyExt> pSimpleBodyExt;  // may be null
};

struct tagCsCmdDataReply : nskyz::av::tag_pt_obj {
  explicit tagCsCmdDataReply(uint16_t subCmd = 0) : wSubCmd(subCmd) {}

  uint16_t wSubCmd;
  uint32_t dwResult = 1;             // 0 means success once a reply was decoded
  nskyz::av::tag_bi_str strErrMsg;   // UTF-8, empty when the server gave none
  nskyz::av::tag_bi_buf bufRawBody;  // the whole reply body; filled by the generic codec only
};
