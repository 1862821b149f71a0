// The parts of the node report's room description the context formats itself: the application's
// room id (a decimal relation id as its number, any other text as its string hash) and the room
// servers as one text.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "context/av_context_room_record.h"
#include "foundation/context/av_util.h"

namespace {

using nskyz::av::AppRoomIdOf;
using nskyz::av::RoomServerInfo;
using nskyz::av::ServerConnInfoText;
using nskyz::av::util::calc_string_hash;

TEST(RoomRecord, TheAppRoomIdIsADecimalRelationIdOrItsHash) {
  EXPECT_EQ(AppRoomIdOf("101"), 101u);
  EXPECT_EQ(AppRoomIdOf("0"), 0u);
  EXPECT_EQ(AppRoomIdOf("007"), 7u);
  EXPECT_EQ(AppRoomIdOf("4294967295"), 4294967295u);
  for (const char* text :
       {"4294967296", "99999999999999999999999", "", "-1", "+1", " 12", "12a", "0x10", "room-one"}) {
    EXPECT_EQ(AppRoomIdOf(text), calc_string_hash(text)) << text;
  }
  EXPECT_NE(AppRoomIdOf("room-one"), 0u);
}

TEST(RoomRecord, EachServerIsOneGroupOfAddressPortAndTheTwoFlags) {
  EXPECT_EQ(ServerConnInfoText({}), "");
  RoomServerInfo tcp;
  tcp.ip = inet_addr("127.0.0.1");
  tcp.port = 8000;
  tcp.isTcp = 1;
  RoomServerInfo udp;
  udp.ip = inet_addr("192.0.2.7");
  udp.port = 65535;
  udp.isOc = 1;
  EXPECT_EQ(ServerConnInfoText({tcp, udp}), "127.0.0.1,8000,1,0;192.0.2.7,65535,0,1;");
}

}  // namespace
