// The multi-part joiner over a script of parts and timer ticks read from the input: whatever the
// parts say, at most kMaxPendingPackets packets wait, a joined packet stays below the room
// channel's limit and is never a multi-part push itself, and every part that reached the handler is
// acknowledged with its number and index.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "signalling/push/sc0x23_0x24.h"

namespace {

class CheckingSink : public Sc0x23_0x24::IMergePacketSink {
 public:
  void OnNotify(const uint8_t* data, uint32_t length) override {
    if (length > Sc0x23_0x24::kMaxMergedBytes) abort();
    if (length >= 9 && data[0] == 0x02 && data[7] == 0x00 && data[8] == 0x23) abort();
  }
};

uint64_t g_now = 0;
uint64_t ReadClock(void*) { return g_now; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x40000) return 0;
  kyz_fuzz::Reader in{data, size};
  nskyz::av::CXPTaskBase* task = nskyz::av::XPTaskCreate("fuzz merge timer", 0, ethread_priority_middle);
  task->SetTickSource(nskyz::av::TickSource{&ReadClock, nullptr});
  {
    AVScopePtr<Sc0x23_0x24::CScPushHandler> handler;
    handler.Attach(new Sc0x23_0x24::CScPushHandler());
    handler->SetTimerTask(task);
    AVScopePtr<CheckingSink> sink;
    sink.Attach(new CheckingSink());
    handler->SetSink(sink.get());
    std::vector<uint8_t> bytes;
    while (in.n > 0) {
      const uint8_t op = in.U8();
      if (op < 0x20) {  // a tick of the timer
        g_now += 1000;
        while (task->Eachloop()) {
        }
        continue;
      }
      nskyz::av::CScopePtr<Sc0x23_0x24::tagDataRecv> part;
      part.Attach(new Sc0x23_0x24::tagDataRecv());
      part->dwSeq = op & 0x1F;
      part->wTotal = in.U8() % 20;
      part->wIndex = in.U8() % 21;
      // Sizes up to 64 KiB from two bytes; the content is taken from the input, zeros past its end.
      const size_t length = (size_t{in.U8()} << 8) | in.U8();
      const size_t taken = std::min(length, in.n);
      bytes.assign(length, 0);
      std::copy(in.p, in.p + taken, bytes.begin());
      in.p += taken;
      in.n -= taken;
      if (length > 0) part->bufPart.assign(bytes.data(), static_cast<int>(length));
      nskyz::av::CScopePtr<Sc0x23_0x24::tagDataReply> reply;
      reply.Attach(new Sc0x23_0x24::tagDataReply());
      if (!handler->HandleRecvData(part.Get(), reply.Get())) abort();
      if (reply->dwSeq != part->dwSeq || reply->wIndex != part->wIndex) abort();
      if (handler->PendingCount() > Sc0x23_0x24::kMaxPendingPackets) abort();
    }
  }
  while (task->Eachloop()) {
  }
  task->Release();
  return 0;
}
