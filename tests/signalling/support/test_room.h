// A room record with the values the signalling tests use, and a packet coder bound to it.
#pragma once

#include <cstdint>

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/coder/i_packet_coder.h"
#include "transport/command/scope_ptr.h"

namespace sigtest {

constexpr uint64_t kSelfTinyId = 0x1122334455667788ull;
constexpr uint32_t kRoomId = 1001;
constexpr uint32_t kLocation = 7;

struct TestRoom {
  nskyz::av::CScopePtr<tagRoomInfo> room;
  AVScopePtr<IPacketCoder> coder;
};

// Room 1001, location 7, own tiny id kSelfTinyId, signature AB CD.
inline TestRoom MakeTestRoom() {
  TestRoom t;
  t.room.Attach(new tagRoomInfo());
  t.room->SetRoomID(kRoomId);
  t.room->SetLocation(kLocation);
  t.room->SetSelfTinyId(kSelfTinyId);
  const uint8_t sig[] = {0xAB, 0xCD};
  t.room->SetSignature(sig, 2);
  IPacketCoder* coder = nullptr;
  IPacketCoder::CreateInstance(t.room.Get(), &coder);
  t.coder = coder;
  if (coder != nullptr) coder->Release();
  return t;
}

}  // namespace sigtest
