// A channel sink that journals its events and a fixture base for the request channel tests.
#pragma once

#include <cstdlib>
#include <string>

#include "foundation/sys/tick_source.h"
#include "support/io_task.h"
#include "transport/channel/bi_i_channel.h"
#include "transport/support/python_peer.h"

namespace kyztest {

inline std::string HexBytes(const unsigned char* d, size_t n) {
  static const char* k = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += k[d[i] >> 4];
    s += k[d[i] & 15];
  }
  return s;
}

class JournalSink : public nskyz::av::CBIIChannelSink {
 public:
  explicit JournalSink(Journal& j) : m_j(j) {}
  void OnConnect(bool ok) override { m_j.Add(ok ? "connect 1" : "connect 0"); }
  void OnRecv(const nskyz::av::u8* data, int length) override {
    m_j.Add("recv " + HexBytes(data, static_cast<size_t>(length)));
  }
  void OnTimeOut(nskyz::av::u32 id, int reason) override {
    m_j.Add("timeout " + std::to_string(id) + " " + std::to_string(reason));
  }
  void OnClose() override { m_j.Add("close"); }

 private:
  Journal& m_j;
};

// A malloc'ed packet of `total` bytes whose first two bytes hold its length; the rest is `fill`.
inline nskyz::av::u8* MakePacket(unsigned total, unsigned char fill) {
  auto* p = static_cast<nskyz::av::u8*>(malloc(total));
  p[0] = static_cast<unsigned char>(total >> 8);
  p[1] = static_cast<unsigned char>(total);
  for (unsigned i = 2; i < total; ++i) p[i] = fill;
  return p;
}

// A request channel created on an IO task, on a clock the test moves, with a journalling sink and a
// Python peer started from `script` in `mode`. The channel is released on its task before the task
// stops.
template <class Channel>
struct ChannelFixture {
  ChannelFixture(const std::string& script, const std::string& mode) {
    sink = new JournalSink(j);
    started = peer.Start(script, mode);
    io.Run([&] {
      nskyz::av::CBIIChannel* c = nullptr;
      Channel::CreateInstance(&c);
      ch = static_cast<Channel*>(c);
      ch->SetTickSource(nskyz::av::TickSource{&ManualClock::Read, &clock});
      ch->SetSink(sink);
    });
  }
  ~ChannelFixture() {
    io.Run([&] {
      ch->SetSink(nullptr);
      ch->Release();
    });
    sink->Release();
  }
  ChannelFixture(const ChannelFixture&) = delete;
  ChannelFixture& operator=(const ChannelFixture&) = delete;

  nskyz::av::u32 Send(unsigned total, unsigned char fill, nskyz::av::u32 tries, nskyz::av::u32 interval,
                      nskyz::av::u8 report) {
    nskyz::av::u32 id = 0;
    io.Run([&] { ch->SendData(MakePacket(total, fill), total, id, tries, interval, report); });
    return id;
  }
  // Moves the clock and runs the channel's timer tick, as its 1 s timer would.
  void Tick(uint64_t ms) {
    clock.Advance(ms);
    io.Run([&] { ch->OnTimer(Channel::kTimerId); });
  }
  std::string NextPeerLine() {
    std::string line;
    return peer.Next(line) ? line : "<none>";
  }

  ManualClock clock{1000000};  // before io, which may read it until stopped; whole seconds: 1000
  IoTask io;
  Journal j;
  JournalSink* sink;
  PythonPeer peer;
  bool started = false;
  Channel* ch = nullptr;
};

}  // namespace kyztest
