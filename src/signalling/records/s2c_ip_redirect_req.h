// s2c_ip_redirect_req.h: tagS2CIpRedirectReq, the decoded IP redirect of push 0x31F: the server
// address the room server names and the value beside it, both passed on as received.
// Threads: a plain value.
#pragma once

#include <cstdint>

#include "foundation/str/strutf8.h"

struct tagS2CIpRedirectReq {
  nskyz::av::xp::strutf8 strSvrAddr;
  uint32_t dwValue = 0;
};
