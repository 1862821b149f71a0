// Feeds the network receive node, running ahead of the demultiplexer and six channel sinks, with
// packets and injected ends of stream made from the input: packets of users and without user, of
// any length (cut to the node's buffers). The node's receive thread pushes them through the
// demultiplexer; each input ends when every packet it made went through.
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/parser/rnd_base.h"
#include "engine/parser/topo.h"
#include "engineos/pyxo_log.h"
#include "packet/dmx/dmx.h"
#include "packet/net/net_src.h"
#include "packet/packet_strm_type.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  // Past the end it returns 0 and leaves p alone, so an input cut mid-step still yields a full set
  // of values.
  uint8_t U8() { return n ? (--n, *p++) : 0; }
  uint16_t U16() { return static_cast<uint16_t>((U8() << 8) | U8()); }
};

class NullSink : public PX::CRndBase {
 public:
  NullSink() : CRndBase("nullsink") {}
  int GetInputType(int pin, int index, PX::CParStrmType** out) override {
    if (out) *out = nullptr;
    if (pin != 0 || index != 0 || !out) return PX::kParNoMoreEntries;
    return PX::CreatePacketStrmType(out);
  }
  int SetInputType(int, PX::CParStrmType*) override { return 0; }
  int GetInputBufReq(int, PX::ParBufReq_t* req) override {
    *req = {1, 512, 0};
    return 0;
  }
  int ProcessInput(int, PX::CDatBuf* buf) override {
    uint8_t* d = nullptr;
    int len = 0;
    if (buf && buf->GetBuf(&d, &len) == 0 && d && len > buf->GetMaxLen()) __builtin_trap();
    return PX::kParInputHold;
  }
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }
};

// Members are built in declaration order, so the nodes exist before the constructor body hands
// topo their addresses.
struct Graph {
  Graph() {
    topo.Init();
    PX::CTopoNode* vs = topo.AddParser(&src);
    PX::CTopoNode* vd = topo.AddParser(&dmx);
    topo.Link(vs, vd, nullptr, 0);
    for (int i = 0; i < PX::CDmx::kDefaultChannels; ++i)
      topo.Link(vd, i, topo.AddParser(&sinks[i]), 0, nullptr, 0);
    topo.Start();
    // Puts the source in the state every input leaves it in, so the first AfterStartParser starts
    // from the same point as later ones.
    src.BeforeStopParser();
  }
  PX::CNetSrc src;
  PX::CDmx dmx;
  NullSink sinks[PX::CDmx::kDefaultChannels];
  PX::CTopo topo;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (PyxoLogSetLevel(-1), true);
  (void)quiet;
  static Graph* g = new Graph();
  g->src.AfterStartParser();
  // The graph outlives the input and its counters carry on, so both baselines are taken before the
  // first packet.
  const uint32_t madeBefore = PX::CNetSrc::g_nNetSrcRecvNo.load();
  const uint64_t doneBefore = g->src.GetReceivedCount() + g->src.GetDroppedCount();
  Reader in{data, size};
  std::vector<uint8_t> packet;
  while (in.n > 0) {
    const uint8_t op = in.U8();
    // Bits 0 and 1 pick the action, bits 3 to 7 give a number from 0 to 31, and bit 2 has no
    // effect: op 0x2D gives action 1 with low 5.
    const unsigned low = op >> 3;
    const unsigned high = in.U8() & 1;
    switch (op & 3) {
      case 0:
      case 1: {
        // At most 7199, then cut to what is left: 7300 becomes 100, and with 40 bytes remaining
        // the packet has 40. An empty packet is still handed over.
        const size_t len = in.U16() % 7200;
        packet.assign(in.p, in.p + (len < in.n ? len : in.n));
        in.p += packet.size();
        in.n -= packet.size();
        if (op & 1) {
          g->src.Receive(packet.data(), static_cast<int>(packet.size()), low, high);
        } else {
          g->src.Receive(packet.data(), static_cast<int>(packet.size()));
        }
        break;
      }
      case 2:
        g->src.ReceiveEOS(low, high);
        break;
      default:
        g->src.ReceiveEOS(low);
        break;
    }
  }
  // The wait is on received plus dropped, so a dropped packet cannot stall it: with 5 made, 4
  // received and 1 dropped end the loop. Stopping before that could leave packets to blur the next
  // input's baseline.
  const uint64_t made = PX::CNetSrc::g_nNetSrcRecvNo.load() - madeBefore;
  while (g->src.GetReceivedCount() + g->src.GetDroppedCount() - doneBefore < made) std::this_thread::yield();
  g->src.BeforeStopParser();
  return 0;
}
