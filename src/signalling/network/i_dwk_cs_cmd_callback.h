// i_dwk_cs_cmd_callback.h: IDWKCsCmdCallback, the completion of one room command, and the result
// it is called with.
// Threads: called once per accepted command, on the host's main thread (commands sent with the
// safe flag) or on the processor's network task; the records are borrowed for the call.
#pragma once

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"

enum EDWKCALLBACK_RESULT : int {
  EDWKCALLBACK_SUCCESS = 0,   // the reply arrived and was decoded
  EDWKCALLBACK_FAIL = -1,     // a reply arrived but did not decode (or the job refused it)
  EDWKCALLBACK_TIMEOUT = -2,  // not sent, not connected, lost with the connection or timed out
};

class IDWKCsCmdCallback : public AVObject {
 public:
  virtual void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataSend* send, tagCsCmdDataReply* reply) = 0;

 protected:
  ~IDWKCsCmdCallback() override = default;
};
