/*
 * Plain structs of optional values are turned into serialised GroupVideoBodyRes replies. Both
 * encoders open their own reply message, fill in the values that are present and share AddTables
 * for the skip tables, so these are written alike in the enter reply and the ability reply.
 */
#include "tools/testservice/room/room_enter_codec.h"

#include <string>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace nskyz {
namespace testservice {

namespace access = im::groupvideo::access;

namespace {

// The member pointer selects which repeated field grows. Entries keep their order and duplicates,
// and an entry with no values still adds an empty one.
void AddEntries(const std::vector<RoomSkipEntry>& entries,
                access::UdtCodeTable* (access::AbilityOptionRes::*add)(), access::AbilityOptionRes* res) {
  for (const RoomSkipEntry& e : entries) {
    access::UdtCodeTable* t = (res->*add)();
    // The tests look at presence, so a value of 0 is written and differs from an absent one.
    if (e.dataLen) t->set_data_len(*e.dataLen);
    if (e.leftFrames) t->set_left_frm(*e.leftFrames);
    if (e.totalFrames) t->set_total_frm(*e.totalFrames);
  }
}

void AddTables(const std::vector<RoomSkipEntry>& skipTable, const std::vector<RoomSkipEntry>& micSkipTable,
               access::AbilityOptionRes* res) {
  AddEntries(skipTable, &access::AbilityOptionRes::add_skip_table, res);
  AddEntries(micSkipTable, &access::AbilityOptionRes::add_mic_skip_table, res);
}

std::vector<uint8_t> Serialise(const access::GroupVideoBodyRes& body) {
  std::string bytes;
  if (!body.SerializeToString(&bytes)) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

RoomEnterAnswer MinimalEnterAnswer() {
  RoomEnterAnswer a;
  a.roomId = 1001;
  a.location = 7;
  a.existedRoom = 0;
  a.roomType = 1;
  return a;
}

std::vector<uint8_t> EncodeEnterReplyBody(const RoomEnterAnswer& a) {
  access::GroupVideoBodyRes body;
  // The inner message is present from here on, even if the answer has no values at all.
  access::CreateRoomAndInRes* res = body.mutable_create_room_and_in_res();
  if (a.roomId) res->set_room_id(*a.roomId);
  // Two names change on the way: exSdkRoomId is written as room_instance and location as
  // room_ext_id.
  if (a.exSdkRoomId) res->set_room_instance(*a.exSdkRoomId);
  if (a.location) res->set_room_ext_id(*a.location);
  if (a.existedRoom) res->set_room_existed(*a.existedRoom);
  // Without abilityResult the tables are ignored even when filled; with it, empty tables still
  // give a present, empty option message.
  if (a.abilityResult) AddTables(a.skipTable, a.micSkipTable, res->mutable_ability_option_res());
  if (a.accountType) res->set_field_12(*a.accountType);
  if (a.replyValue13) res->set_field_13(*a.replyValue13);
  if (a.roomType) res->set_room_type(*a.roomType);
  return Serialise(body);
}

std::vector<uint8_t> EncodeChangeAbilityReplyBody(bool abilityResult,
                                                  const std::vector<RoomSkipEntry>& skipTable,
                                                  const std::vector<RoomSkipEntry>& micSkipTable) {
  access::GroupVideoBodyRes body;
  access::ChangeAbilityRes* res = body.mutable_change_ability_res();
  if (abilityResult) AddTables(skipTable, micSkipTable, res->mutable_ability_option_res());
  return Serialise(body);
}

}  // namespace testservice
}  // namespace nskyz
