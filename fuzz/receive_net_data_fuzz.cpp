// Feeds arbitrary media packets to the bridge's receive path: the first bytes choose the member id,
// the two sequence numbers and the reliable-UDP switch, the rest is the packet of any length and
// type. It must answer 0 or 1, read only inside the packet and never wait; the statistics after
// it must be readable.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "session/bridge/multi_media_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nskyz::av::IMultiMediaEngine* bridge = [] {
    nskyz::av::IMultiMediaEngine* made = nullptr;
    nskyz::av::CreateMultiMediaEngine(nskyz::av::xp::strutf16(), &made, 0, 0, 0, 0);
    return made;
  }();
  kyz_fuzz::Reader in{data, size};
  const uint64_t user = (uint64_t{in.U32()} << 32) | in.U32();
  const uint32_t seqA = in.U16();
  const uint32_t seqB = in.U8() & 1 ? in.U16() : 0;
  bridge->SetUdtSwitch(in.U8() & 1);
  std::vector<uint8_t> packet(in.p, in.p + in.n);
  int engineOut = 0;
  const int r = bridge->ReceiveNetData(user, seqA, seqB, packet.empty() ? nullptr : packet.data(),
                                       static_cast<uint32_t>(packet.size()), &engineOut);
  if (r != 0 && r != 1) __builtin_trap();
  if (r == 1 && (packet.size() < 6 || packet.size() > 1500)) __builtin_trap();
  uint32_t a = 0;
  uint32_t b = 0;
  bridge->GetTATimeStamp(user, &a, &b);
  return 0;
}
