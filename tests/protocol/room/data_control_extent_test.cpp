// The media-stream extension: the sender's scene position and audio team.
#include <gtest/gtest.h>

#include <string>

#include "protocol/groupvideo/groupvideo_messages.h"
#include "protocol/groupvideo/scene_coordinate_values.h"
#include "support/wire_bytes.h"

namespace {

namespace media = nskyz::im::groupvideo;
using kyz_test::Bytes;
using kyz_test::Hex;

// A zero that was set is still written, so the origin takes 6 bytes inside the extension. This
// keeps it distinct from an absent position and from the all-maximum marker.
TEST(DataControlExtent, OriginPositionIsWrittenWithThreePresentZeros) {
  media::DataControlExtent ext;
  media::SceneCoordinate* pos = ext.mutable_scene_coordinate();
  pos->set_x(0);
  pos->set_y(0);
  pos->set_z(0);
  EXPECT_EQ(Hex(ext.SerializeAsString()), Hex(Bytes({0x0A, 0x06, 0x08, 0x00, 0x10, 0x00, 0x18, 0x00})));
  EXPECT_FALSE(media::IsNoScenePosition(ext.scene_coordinate()));
}

TEST(DataControlExtent, AllMaximumCoordinatesMeanNoPosition) {
  media::DataControlExtent ext;
  media::SceneCoordinate* pos = ext.mutable_scene_coordinate();
  pos->set_x(media::kSceneCoordinateNone);
  pos->set_y(media::kSceneCoordinateNone);
  pos->set_z(media::kSceneCoordinateNone);
  media::DataControlExtent back;
  ASSERT_TRUE(back.ParseFromString(ext.SerializeAsString()));
  EXPECT_TRUE(media::IsNoScenePosition(back.scene_coordinate()));
  // One ordinary coordinate is enough to make the position real, even while x and y keep the
  // marker value.
  pos->set_z(-5);
  EXPECT_FALSE(media::IsNoScenePosition(*pos));
  EXPECT_EQ(media::kSceneCoordinateNone, 2147483647);
}

TEST(DataControlExtent, NegativeCoordinatesTakeTenBytesAndTeamIsOptional) {
  media::DataControlExtent ext;
  ext.mutable_scene_coordinate()->set_x(-1);
  const std::string bytes = ext.SerializeAsString();
  // A negative int32 is sign-extended to 64 bits before encoding, so -1 becomes nine 0xFF bytes
  // and 0x01. With its tag byte that makes the length 0x0B.
  EXPECT_EQ(Hex(bytes),
            Hex(Bytes({0x0A, 0x0B, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})));
  media::DataControlExtent back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  EXPECT_EQ(back.scene_coordinate().x(), -1);
  EXPECT_FALSE(back.has_game_audio_setting());  // the receiver then takes its own team

  media::DataControlExtent teamed;
  // Field 2 of the extension holds mode 1 and team 0x2A, which is 42; no field 1 is sent, so the
  // position stays absent.
  ASSERT_TRUE(teamed.ParseFromString(Bytes({0x12, 0x04, 0x08, 0x01, 0x10, 0x2A})));
  EXPECT_FALSE(teamed.has_scene_coordinate());
  ASSERT_TRUE(teamed.game_audio_setting().has_team_id());
  EXPECT_EQ(teamed.game_audio_setting().team_id(), 42u);
  EXPECT_TRUE(media::GameAudioMode_IsValid(teamed.game_audio_setting().game_audio_mode()));
  // 2 lies outside the mode enumeration, which shows that the check above can fail.
  EXPECT_FALSE(media::GameAudioMode_IsValid(2));
}

}  // namespace
