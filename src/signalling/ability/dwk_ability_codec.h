// dwk_ability_codec.h: CDWKAbilityCodec, the ability option's own binary form: a big-endian u16
// item count (the bits set in the presence mask), then items of u16 type, u16 value length and the
// value. Written: items 1 to 10, 12 and 16 whose mask bit is set. Read back: the buffer items (2 to 9,
// 11, 13, 18 to 20, 25), items 14 (a little-endian u32), 15, 21 and 22; the items the writer takes
// from the general limit (1, 16) and items 10 and 12 are not read. No request of the room protocol
// carries this form.
// Threads: one codec per call, on the caller's thread.
#pragma once

#include "signalling/ability/dwk_ability_option.h"
#include "transport/command/bi_cmd_codec.h"

namespace DWKRoomLogic {
namespace CmdCodec {

class CDWKAbilityCodec : public nskyz::av::CBICmdCodecBase<tagDWKAbilityOption, tagDWKAbilityOption> {
 public:
  // Item types of the form.
  static constexpr uint16_t kItemClientType = 1;
  static constexpr uint16_t kItemFirstBuffer = 2;  // 2 to 9: the eight leading buffers
  static constexpr uint16_t kItemLastBuffer = 9;
  static constexpr uint16_t kItem10 = 10;
  static constexpr uint16_t kItem11 = 11;
  static constexpr uint16_t kItem12 = 12;
  static constexpr uint16_t kItem13 = 13;
  static constexpr uint16_t kItem14 = 14;
  static constexpr uint16_t kItem15 = 15;
  static constexpr uint16_t kItemPeer = 16;
  static constexpr uint16_t kItem18 = 18;
  static constexpr uint16_t kItem19 = 19;
  static constexpr uint16_t kItem20 = 20;
  static constexpr uint16_t kItem21 = 21;
  static constexpr uint16_t kItem22 = 22;
  static constexpr uint16_t kItem25 = 25;

 protected:
  // Writes the held option (CodeST's record).
  void SetCodeStruct() override;
  // Reads into the record DecodeBuffer was given (or made); the send record is not used.
  void SetDecodeStruct(tagDWKAbilityOption* send) override;

 private:
  // One item: type, length and value; false (logged) when the value does not fit its 16-bit length.
  bool AddItem(uint16_t type, const unsigned char* value, uint32_t length);
  // Handles one read item; false on a failure that ends the decoding.
  bool ReadItem(uint16_t type, const unsigned char* value, uint16_t length);
};

}  // namespace CmdCodec
}  // namespace DWKRoomLogic
