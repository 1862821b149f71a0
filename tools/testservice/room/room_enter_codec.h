// room_enter_codec.h: the server's side of the enter-room command: the reply body 0x10A
// (GroupVideoBodyRes with CreateRoomAndInRes) written field by field from what a test gives, so
// that failure scripts can leave out or spoil any field.
// Threads: plain functions on the server thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace nskyz {
namespace testservice {

// One UdtCodeTable entry; an absent value leaves its field out.
struct RoomSkipEntry {
  std::optional<uint32_t> dataLen;
  std::optional<uint32_t> leftFrames;
  std::optional<uint32_t> totalFrames;
};

// What a CreateRoomAndInRes carries; every absent value leaves its field out.
struct RoomEnterAnswer {
  std::optional<uint32_t> roomId;           // 2
  std::optional<uint32_t> exSdkRoomId;      // 3
  std::optional<uint32_t> location;         // 4
  std::optional<uint32_t> existedRoom;      // 5
  bool abilityResult = false;               // 10, with the tables below
  std::vector<RoomSkipEntry> skipTable;     // AbilityOptionRes 2
  std::vector<RoomSkipEntry> micSkipTable;  // AbilityOptionRes 4
  std::optional<uint32_t> accountType;      // 12
  std::optional<uint32_t> replyValue13;     // 13
  std::optional<uint32_t> roomType;         // 14
};

// The answer of the notes' minimal reply: room 1001, location 7, made by this request, room type 1.
RoomEnterAnswer MinimalEnterAnswer();

// GroupVideoBodyRes{1: CreateRoomAndInRes{...}}; empty when it cannot be serialised.
std::vector<uint8_t> EncodeEnterReplyBody(const RoomEnterAnswer& answer);

// GroupVideoBodyRes{5: ChangeAbilityRes}, the reply to the ability change 0x1B9: with
// `abilityResult` its AbilityOptionRes holds the two tables, otherwise field 5 is empty.
std::vector<uint8_t> EncodeChangeAbilityReplyBody(bool abilityResult,
                                                  const std::vector<RoomSkipEntry>& skipTable,
                                                  const std::vector<RoomSkipEntry>& micSkipTable);

}  // namespace testservice
}  // namespace nskyz
