// cs_cmd.h: CsCmdRequest and CsCmdResponse, the parts every application-server request and response
// share. Each command derives its own records from them.
// Threads: counted records owned by the thread that fills or reads them (the main thread).
#pragma once

#include <cstdint>

#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

struct CsCmdRequest : tag_pt_obj {
  explicit CsCmdRequest(uint16_t cmd) : wCmd(cmd) {}

  uint16_t wSeq = 0;  // 0 until the request channel numbers the request; kept for every later send
  uint16_t wCmd;
};

// Result and error text come from the packet header, not from the body.
struct CsCmdResponse : tag_pt_obj {
  explicit CsCmdResponse(uint16_t cmd) : wCmd(cmd) {}

  uint16_t wCmd;
  int32_t dwResult = 0;
  tag_bi_str strErrMsg;
};

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
