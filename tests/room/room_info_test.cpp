// The room information record: its fields as made, the server list and the "FixAccServerIp"
// override.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/context/user_config_manager.h"
#include "foundation/net/xpnet.h"
#include "room/av_core_room_multi.h"
#include "room/support/room_test_env.h"

namespace {

using nskyz::av::RoomServerInfo;
using nskyz::av::UserConfigManager;

std::string Dotted(uint32_t ip) {
  char text[16];
  return xpnet_iptostr(ip, text, sizeof(text));
}

std::vector<RoomServerInfo> TwoServers() {
  RoomServerInfo a;
  a.ip = xpnet_strtoip("10.0.0.1");
  a.port = 1000;
  a.isTcp = 1;
  RoomServerInfo b;
  b.ip = xpnet_strtoip("10.0.0.2");
  b.port = 2000;
  b.isOc = 1;
  return {a, b};
}

class RoomInfo : public ::testing::Test {
 protected:
  void TearDown() override {
    UserConfigManager::GetInstance()->ClearValue(UserConfigManager::kFixAccServerIp);
  }
};

TEST_F(RoomInfo, MadeFromTheEnterParameters) {
  AVScopePtr<nskyz::av::AVRoomMultiInfo> info = roomtest::MakeRoomInfo("abc", std::string("\x00\xff", 2));
  EXPECT_EQ(info->GetRoomType(), 2);
  EXPECT_EQ(info->GetRelationId(), "abc");
  EXPECT_EQ(info->GetRoomId(), 0u);
  EXPECT_FALSE(info->IsConnected());
  EXPECT_EQ(info->GetRoomKey()->len, 0u);
  EXPECT_TRUE(info->GetServerInfoList()->empty());
  EXPECT_EQ(info->GetBussType(), 7u);
  EXPECT_EQ(info->GetRelationType(), 6u);
  EXPECT_EQ(info->GetAuthBits(), ~uint64_t{0});
  EXPECT_EQ(*info->GetAuthBuffer(), std::string("\x00\xff", 2));
  EXPECT_FALSE(info->IsForceUseRawHttp());
  EXPECT_EQ(info->GetEnterRoomTime(), 0u);
  EXPECT_EQ(info->GetExitResult(), 0u);
  EXPECT_EQ(info->GetConnectErrorCode(), 0u);

  nskyz::av::tag_bi_buf key;
  key.assign(reinterpret_cast<const unsigned char*>("k1"), 2);
  info->SetRoomKey(&key);
  EXPECT_EQ(info->GetRoomKey()->len, 2u);
  info->SetRoomKey(nullptr);
  EXPECT_EQ(info->GetRoomKey()->len, 0u);
}

// A default-made enter request asks for every right, room type 1, business type 7 and relation
// type 6, and raw HTTP is not forced.
TEST(EnterParam, ADefaultOneAsksEveryRightInARoomOfType1) {
  const nskyz::av::AVCoreRoomMulti::EnterParam param;
  EXPECT_EQ(param.authBits, 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(param.roomType, 1);
  EXPECT_EQ(param.bussType, 7u);
  EXPECT_EQ(param.relationType, 6u);
  EXPECT_FALSE(param.forceRawHttp);
  EXPECT_TRUE(param.relationId.empty());
  EXPECT_TRUE(param.authBuffer.empty());
}

TEST_F(RoomInfo, ServerListKeepsOnlyTheLastCall) {
  roomtest::LogCapture log;
  AVScopePtr<nskyz::av::AVRoomMultiInfo> info = roomtest::MakeRoomInfo("abc");
  info->SetServerInfoList(nullptr, 0);
  EXPECT_TRUE(info->GetServerInfoList()->empty());
  EXPECT_EQ(log.Count("room_server_count=0"), 1);
  EXPECT_EQ(log.Count("room_server_info"), 0);
  std::vector<RoomServerInfo> servers = TwoServers();
  info->SetServerInfoList(servers.data(), 2);
  info->SetServerInfoList(servers.data() + 1, 1);
  ASSERT_EQ(info->GetServerInfoList()->size(), 1u);
  EXPECT_EQ(info->GetServerInfoList()->at(0).port, 2000);
  EXPECT_TRUE(log.Has("room_server_info.i=0,ipstr=10.0.0.2,ip=" + std::to_string(servers[1].ip) +
                      ",port=2000,isTcp=0,isOc=1"));
}

TEST_F(RoomInfo, FixAccServerIpOverridesOnlyWhatItNamesSoundly) {
  struct Case {
    const char* setting;
    const char* ip;  // null: no override
    int port;        // 0: each keeps its own
    const char* logged;
  };
  const Case cases[] = {
      {"192.0.2.10:8000", "192.0.2.10", 8000, "is in force"},
      {"192.0.2.10", "192.0.2.10", 0, "is in force"},
      {"192.0.2.10:x", "192.0.2.10", 0, "the port is not a number"},
      {"", nullptr, 0, nullptr},
      {"example.com", nullptr, 0, "is not a dotted IPv4 address"},
      {"300.1.1.1:80", nullptr, 0, "is not a dotted IPv4 address"},
      {"192.0.2", nullptr, 0, "is not a dotted IPv4 address"},
      {"192.0.2.10:0", nullptr, 0, "port outside 1 to 65535"},
      {"192.0.2.10:70000", nullptr, 0, "port outside 1 to 65535"},
      {"192.0.2.10:-5", nullptr, 0, "port outside 1 to 65535"},
      {"192.0.2.10:99999999999999999999", nullptr, 0, "port outside 1 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    roomtest::LogCapture log;
    UserConfigManager::GetInstance()->ClearValue(UserConfigManager::kFixAccServerIp);
    UserConfigManager::GetInstance()->SetValue(UserConfigManager::kFixAccServerIp, c.setting);
    AVScopePtr<nskyz::av::AVRoomMultiInfo> info = roomtest::MakeRoomInfo("abc");
    std::vector<RoomServerInfo> servers = TwoServers();
    info->SetServerInfoList(servers.data(), 2);
    const std::vector<RoomServerInfo>& stored = *info->GetServerInfoList();
    ASSERT_EQ(stored.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const RoomServerInfo original = TwoServers()[i];
      EXPECT_EQ(Dotted(stored[i].ip), c.ip ? c.ip : Dotted(original.ip));
      EXPECT_EQ(stored[i].port, c.port ? c.port : original.port);
      EXPECT_EQ(stored[i].isTcp, original.isTcp);
      // The caller's array carries the override too.
      EXPECT_EQ(servers[i].ip, stored[i].ip);
      EXPECT_EQ(servers[i].port, stored[i].port);
    }
    if (c.logged) {
      EXPECT_TRUE(log.Has(c.logged));
    }
    if (!c.ip) {
      EXPECT_FALSE(log.Has("is in force"));
    }
  }
}

}  // namespace
