// Reads arbitrary bytes as an application-server response packet, and a packet that reads as one
// further as the body of command 0x02, as the enter job does with an answer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "room/app/cs_cmd_0x01_0x02.h"
#include "room/app/cs_cmd_packet_codec.h"

using namespace nskyz::av;
using namespace nskyz::av::multi::app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::vector<unsigned char> bytes(data, data + size);
  CsCmdPacketCodec packetCodec;
  tag_pt_obj* out = nullptr;
  const bool ok = packetCodec.DecodeBuffer(bytes.empty() ? nullptr : bytes.data(),
                                           static_cast<uint32_t>(size), &out, nullptr);
  CScopePtr<CsCmdPacketResponse> packet;
  packet.Attach(static_cast<CsCmdPacketResponse*>(out));
  if (!ok || !packet) return 0;
  volatile size_t sink = packet->strMsg.len + packet->bufBody.len;
  (void)sink;
  CsCmd0x01_0x02::Codec bodyCodec;
  tag_pt_obj* body = nullptr;
  bodyCodec.DecodeBuffer(packet->bufBody.data, packet->bufBody.len, &body, nullptr);
  if (body) body->Release();
  return 0;
}
