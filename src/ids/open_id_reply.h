// open_id_reply.h: reading the application server's answer to an open-id look-up:
// {"code":0,"data":{"info":[{"tinyid":<u64>,"openid":"<text>"},...]}}.
// Threads: reentrant.
#pragma once

#include <string>
#include <vector>

#include "ids/open_id_manager.h"

namespace nskyz {
namespace av {

// 0 with the good pairs appended to `infos` in order, the answer's non-zero "code", or
// kOpenIDResultInvalidReply for text that is not such an answer. Entries with a tiny id of 0 or an
// empty open id are logged and left out; entries of other shapes are left out silently.
int ParseOpenIDReply(const std::string& body, std::vector<OpenIDInfo>& infos);

}  // namespace av
}  // namespace nskyz
