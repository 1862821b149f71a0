// Room-operator messages through an entered room object: a member's request handed in by the room
// logic reaches the manager by its "eventID", the host hears it at the context as event 6000, and
// the answer leaves through the room logic as command 0x199 to the loopback room server.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "foundation/result/av_result_codes.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "room/multi/av_room_operator_manager.h"
#include "room/support/stand_in_context.h"
#include "signalling/records/kyz_c2c_data.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AV_ERR_REQUEST_FAIL;
using roomtest::StandInContext;

constexpr uint64_t kPeer = 178;

// The payloads of the 0x199 requests the server got, as JSON.
std::vector<Json::Value> PeerDataSent(StandInContext& context) {
  std::vector<Json::Value> out;
  for (const nskyz::testservice::RoomPacket& p : context.server.Received()) {
    if (p.subCmd != 0x199) continue;
    nskyz::im::groupvideo::access::GroupVideoBodyReq req;
    if (!req.ParseFromArray(p.body.data(), static_cast<int>(p.body.size())) ||
        !req.has_c2c_signal_transfer_req())
      continue;
    const std::string& text = req.c2c_signal_transfer_req().payload();
    Json::Value v;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (reader->parse(text.data(), text.data() + text.size(), &v, &errors)) out.push_back(v);
  }
  return out;
}

TEST(RoomOperatorWire, ARequestReachesTheHostAndItsAnswerTheServer) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  Json::Value request(Json::objectValue);
  request["eventID"] = 1;
  request["OperateType"] = 4;
  request["SenderID"] = std::to_string(kPeer);
  request["ReceiverID"] = std::to_string(StandInContext::kSelfTinyId);
  request["OperateValue"] = false;
  request["VoiceRoomID"] = context.room->GetRoomId();
  request["Result"] = 0;
  request["isACK"] = false;
  request["UUID"] = "R-1";
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  nskyz::av::KYZ_C2CDATA data;
  data.flag = 1;
  data.u64SrcUin = kPeer;
  data.dstUins = {StandInContext::kSelfTinyId};
  data.u64Value5 = 42;
  data.data = Json::writeString(writer, request);
  context.fanOut->RoomLogic_OnRoomEvent(405, 1, &data);
  ASSERT_TRUE(context.PollUntil([&] { return !context.contextEvents.Lines().empty(); }));
  const std::vector<std::string> events = context.contextEvents.Lines();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(0u, events[0].find("room event 6000 4 {")) << events[0];
  EXPECT_NE(std::string::npos, events[0].find("\"TimeStamp\":42")) << events[0];
  // The host did not allow remote requests: refused with 10005.
  ASSERT_TRUE(context.PollUntil([&] { return !PeerDataSent(context).empty(); }));
  const Json::Value answer = PeerDataSent(context)[0];
  EXPECT_EQ(1, answer["eventID"].asInt());
  EXPECT_TRUE(answer["isACK"].asBool());
  EXPECT_EQ(AV_ERR_REQUEST_FAIL, answer["Result"].asInt());
  EXPECT_EQ("R-1", answer["UUID"].asString());
  EXPECT_EQ(std::to_string(StandInContext::kSelfTinyId), answer["SenderID"].asString());
  EXPECT_EQ(std::to_string(kPeer), answer["ReceiverID"].asString());
  EXPECT_EQ(context.room->GetRoomId(), answer["VoiceRoomID"].asUInt());
}

}  // namespace
