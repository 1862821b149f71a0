// udt_raw_data.h: the packet holders shared by the owner and the reliable-UDP layer. Counts are
// atomic; the contents belong to whoever encodes or reads them (the owner's network task).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/sys/xp_lock.h"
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

class UDTSendRawDataPool;

// An outgoing packet whose bytes live in a block it keeps: taken from a pool, written in place, and
// given back to the pool (block and all) at its last release.
class UDTPooledSendData : public IUDTRawData {
 public:
  uint32_t GetSize() override { return size_; }
  uint8_t* GetNativeBuf() override { return size_ != 0 ? bytes_.data() : nullptr; }
  // Room for `size` bytes (the block grows only when it must); the packet's size becomes `size`.
  uint8_t* Resize(uint32_t size);

 protected:
  void OnLastRelease() override;

 private:
  friend class UDTSendRawDataPool;
  std::vector<uint8_t> bytes_;
  uint32_t size_ = 0;
  std::shared_ptr<UDTSendRawDataPool> pool_;  // set while the packet is out of its pool
};

// Threads: any; the lock is held only to take or give back. Made with std::make_shared (a packet
// out of the pool keeps it alive).
class UDTSendRawDataPool : public std::enable_shared_from_this<UDTSendRawDataPool> {
 public:
  static constexpr size_t kMaxFree = 1024;
  ~UDTSendRawDataPool();
  // An empty packet with one reference, the caller's.
  UDTPooledSendData* Take();
  // Makes `count` packets with blocks of `bytes` ready at set-up (and room to keep every packet
  // given back), so that the sending thread takes them without the heap while up to that many
  // wait for their acknowledgement.
  void Reserve(size_t count, uint32_t bytes);

 private:
  friend class UDTPooledSendData;
  void GiveBack(UDTPooledSendData* p);

  nskyz::av::CXPLock lock_;
  std::vector<UDTPooledSendData*> free_ KYZ_GUARDED_BY(lock_);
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
