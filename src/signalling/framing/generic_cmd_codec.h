// generic_cmd_codec.h: Cs0xXX_0xXX::CCmdCodec, the pass-through codec of commands whose caller
// builds the body itself: the send record's raw body is the request body, and the whole reply body
// becomes the reply record's raw body.
// Threads: one codec per request, used by the request's network task.
#pragma once

#include "signalling/base/cs_cmd_data.h"
#include "transport/command/bi_cmd_codec.h"

namespace Cs0xXX_0xXX {

class CCmdCodec : public nskyz::av::CBICmdCodecBase<tagCsCmdDataSend, tagCsCmdDataReply> {
 protected:
  void SetCodeStruct() override;
  // The reply takes `send`'s reply sub-command.
  void SetDecodeStruct(tagCsCmdDataSend* send) override;
};

}  // namespace Cs0xXX_0xXX
