// A channel sink that journals its events, for the channel tests.
#pragma once

#include <string>

#include "transport/channel/bi_i_channel.h"
#include "transport/support/io_task.h"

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

}  // namespace kyztest
