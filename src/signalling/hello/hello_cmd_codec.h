// hello_cmd_codec.h: Cs0x115_0x116::CCmdCodec, the body codec of the heartbeat: the send record
// becomes GroupVideoBodyReq field 3 (LostDataUploadReq) and the record's simple body extension
// (round-trip time, audio received and expected); the reply body GroupVideoBodyRes field 3
// (LostDataUploadRes) becomes a tagHelloReply. Both bodies also go to the two-second report (the
// reply without the room's new credential, which never leaves memory in the clear).
// Threads: one codec per heartbeat, used by the processor's network task.
#pragma once

#include <cstdint>

#include "signalling/hello/hello_data.h"
#include "transport/binary/bi_buffer.h"
#include "transport/command/bi_cmd_codec.h"

namespace Cs0x115_0x116 {

class CCmdCodec : public nskyz::av::CBICmdCodecBase<tagDataSend, tagDataReply> {
 public:
  // False for a null record or one of another type; otherwise CodePBBuffer.
  bool CodeST(nskyz::av::tag_pt_obj* record, nskyz::av::CBIBuffer& out) override;
  // A new tagDataReply for the caller when DecodePBBuffer takes the body; false (nothing handed
  // out) otherwise.
  bool DecodeBuffer(unsigned char* data, uint32_t length, nskyz::av::tag_pt_obj** out,
                    nskyz::av::tag_pt_obj* send) override;
  using nskyz::av::CBICmdCodecBase<tagDataSend, tagDataReply>::DecodeBuffer;

  // The request body of the stored record.
  bool CodePBBuffer(nskyz::av::CBIBuffer& out);
  // Fills the receive record from a reply body; false (logged) when it does not parse or lacks
  // field 3.
  bool DecodePBBuffer(const unsigned char* data, uint32_t length, tagDataSend* send);

 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(tagDataSend* send) override;
};

}  // namespace Cs0x115_0x116
