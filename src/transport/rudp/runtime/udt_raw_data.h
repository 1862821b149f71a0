// udt_raw_data.h: the packet holders shared by the owner and the reliable-UDP layer. Counts are
// atomic; the contents belong to whoever encodes or reads them (the owner's network task).
#pragma once

#include <cstdint>

#include "transport/binary/bi_buffer.h"
#include "transport/binary/st_obj.h"
#include "transport/rudp/udt_interface.h"

// An outgoing packet: the owner encodes the packet into `buffer`.
class UDTSendRawData : public IUDTRawData {
 public:
  uint32_t GetSize() override { return buffer.GetSize(); }
  uint8_t* GetNativeBuf() override { return buffer.GetNativeBuf(); }

  nskyz::av::CBIBuffer buffer;
};

// A received packet: holds one reference to the owner's decoded record, which the owner reads
// directly; size and bytes are the base's (0, null).
class UDTRecvRawData : public IUDTRawData {
 public:
  // Takes a reference of its own on `record` (may be null).
  explicit UDTRecvRawData(nskyz::av::tag_st_obj* record);
  ~UDTRecvRawData() override;
  nskyz::av::tag_st_obj* GetRecord() const { return record_; }

 private:
  nskyz::av::tag_st_obj* record_;
};
