// The heartbeat's reply body over arbitrary bytes: GroupVideoBodyRes with its LostDataUploadRes,
// into the reply record (and the two-second report copy without the credential).
#include <cstddef>
#include <cstdint>

#include "foundation/log/log_writer.h"
#include "signalling/hello/hello_cmd_codec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x100000) return 0;
  Cs0x115_0x116::CCmdCodec codec;
  nskyz::av::tag_pt_obj* reply = nullptr;
  if (codec.DecodeBuffer(const_cast<unsigned char*>(data), static_cast<uint32_t>(size), &reply, nullptr)) {
    auto* typed = static_cast<Cs0x115_0x116::tagDataReply*>(reply);
    if (typed->reportRes.size() != typed->dwReportResCount) __builtin_trap();
  }
  if (reply != nullptr) reply->Release();
  return 0;
}
