#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/obj/av_object.h"
#include "transport/channel/bi_i_channel_sink_adapter.h"

using namespace nskyz::av;

namespace {

class Owner : public AVObject {
 public:
  explicit Owner(std::vector<std::string>& log) : m_log(log) {}
  void Channel_OnConnect(bool ok) { m_log.push_back(ok ? "connect 1" : "connect 0"); }
  void Channel_OnRecv(const u8* data, int length) {
    m_log.push_back("recv " + std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
  }
  void Channel_OnTimeOut(u32 id, int reason) {
    m_log.push_back("timeout " + std::to_string(id) + " " + std::to_string(reason));
  }
  void Channel_OnClose() { m_log.push_back("close"); }

 private:
  std::vector<std::string>& m_log;
};

}  // namespace

TEST(ChannelSinkAdapter, ForwardsWhileTheOwnerLivesAndDropsEventsAfterwards) {
  std::vector<std::string> log;
  auto* owner = new Owner(log);
  auto* adapter = new CBIIChannelSinkAdapter<Owner>();
  adapter->SetAdapterHost(owner);
  CBIIChannelSink* sink = adapter;
  sink->OnConnect(true);
  sink->OnRecv(reinterpret_cast<const u8*>("abc"), 3);
  sink->OnTimeOut(7, 5);
  sink->OnClose();
  EXPECT_EQ(log, (std::vector<std::string>{"connect 1", "recv abc", "timeout 7 5", "close"}));

  // The adapter holds no strong reference: releasing the owner's last one destroys it.
  EXPECT_EQ(owner->Release(), 1);
  sink->OnConnect(false);
  sink->OnRecv(reinterpret_cast<const u8*>("x"), 1);
  sink->OnTimeOut(8, 0);
  sink->OnClose();
  EXPECT_EQ(log.size(), 4u);

  auto* empty = new CBIIChannelSinkAdapter<Owner>();
  empty->OnConnect(true);  // no host set: ignored
  EXPECT_EQ(log.size(), 4u);
  empty->Release();
  adapter->Release();
}
