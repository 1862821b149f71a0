// Reads arbitrary bytes as the body of command 0x02 and walks what it read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "room/app/cs_cmd_0x01_0x02.h"

using namespace nskyz::av;
using namespace nskyz::av::multi::app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // A heap copy of the exact size lets an address sanitizer catch a read past the end.
  std::vector<unsigned char> bytes(data, data + size);
  CsCmd0x01_0x02::Codec codec;
  tag_pt_obj* out = nullptr;
  const bool ok =
      codec.DecodeBuffer(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(size), &out, nullptr);
  CScopePtr<CsCmd0x01_0x02::Response> response;
  // Attached before ok is looked at, so a record left by a failed decode is released too.
  response.Attach(static_cast<CsCmd0x01_0x02::Response*>(out));
  if (!response) return 0;
  uint32_t sum = response->bufRoomKey.len + response->dwHashType;
  for (const RoomServerInfo& s : response->servers) sum += s.ip + s.port + s.isTcp + s.isOc;
  // The volatile store keeps the walk over the servers from being optimised away.
  volatile uint32_t sink = ok ? sum : 0;
  (void)sink;
  return 0;
}
