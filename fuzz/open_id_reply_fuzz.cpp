// open_id_reply: any text as the application server's answer to an open-id look-up; a success keeps
// only usable pairs, and the manager stores them without trouble.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/log/log_writer.h"
#include "ids/open_id_manager.h"
#include "ids/open_id_reply.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::vector<nskyz::av::OpenIDInfo> infos;
  const int result = nskyz::av::ParseOpenIDReply(body, infos);
  if (result != 0 && !infos.empty()) __builtin_trap();
  for (const nskyz::av::OpenIDInfo& info : infos) {
    if (info.tinyId == 0 || info.openId.empty()) __builtin_trap();
  }
  // One manager for the whole run: its maps take whatever the replies carry.
  static nskyz::av::OpenIDManager* manager = new nskyz::av::OpenIDManager();
  std::vector<nskyz::av::OpenIDInfo> stored;
  if (manager->ParseResult(body, stored) != result || stored.size() != infos.size()) __builtin_trap();
  manager->Clear();
  return 0;
}
