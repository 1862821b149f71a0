// sc0x23_0x24.h: the multi-part push 0x23 and its acknowledgement 0x24. The room server splits a
// large packet into parts, each pushed as 0x23 with body {the joined packet's number dwSeq u32,
// total parts u16, this part's index (from 1) u16, part length L u16, L bytes}; the client
// acknowledges each part with body {dwSeq u32, index u16, u32 0}, joins the parts of one dwSeq in
// index order once all are there and feeds the joined packet back into the receive path through
// its sink.
//
// Every part that decoded is acknowledged, also one that is not kept: a part whose total differs
// from the first part's (the packet stays as it was), a part that would make its packet too long
// (the packet is dropped: joined, it would not fit the 1 MiB a room packet may have), a part that
// would take the held parts over kMaxPendingBytes, or the first part of a packet while
// kMaxPendingPackets are being joined. A joined packet that is itself a 0x23 push is dropped. A
// packet still incomplete at the fourth tick of the 1000 ms timer after it began waiting is
// dropped; the timer runs while packets wait and restarts whenever exactly one waits after a part.
// Threads: parts arrive on the processor's network task; the timer fires on the shared worker task
// "sdk_task_default" (or the task a test binds it to with SetTimerTask). m_pendingLock guards the
// waiting packets, so the two never work on them at once; it is not held while the sink or the
// timer engine runs. A firing holds the handler while it runs, so none overlaps its destruction.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/singleton/xp_task_manager.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/timer/xp_timer.h"
#include "signalling/base/sc_push_data.h"
#include "signalling/framing/room_framing.h"
#include "signalling/push/dwk_push_sink_t.h"
#include "signalling/push/dwk_sc_push_handler_t.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"
#include "transport/command/bi_cmd_codec.h"
#include "transport/command/scope_ptr.h"

namespace Sc0x23_0x24 {

constexpr uint16_t kSubCmd = 0x23;
constexpr uint16_t kReplySubCmd = 0x24;
constexpr uint32_t kTimerId = 0;
constexpr uint32_t kTimerPeriodMs = 1000;
constexpr int32_t kLifeTicks = 4;
// A joined packet stays below the length the room channel accepts.
constexpr uint64_t kMaxMergedBytes = nskyz::av::roomframing::kMaxTcpPacketBytes - 1;
constexpr size_t kMaxPendingPackets = 16;
// What the waiting parts may hold in all: their bytes plus kPartCostBytes for each part's record.
constexpr uint64_t kMaxPendingBytes = 4ull * nskyz::av::roomframing::kMaxTcpPacketBytes;
constexpr uint64_t kPartCostBytes = 64;

struct tagDataRecv : tagScPushDataRecv {
  uint32_t dwSeq = 0;
  uint16_t wTotal = 0;
  uint16_t wIndex = 0;
  nskyz::av::tag_bi_buf bufPart;

 protected:
  ~tagDataRecv() override = default;
};

struct tagDataReply : tagScPushDataReply {
  tagDataReply() : tagScPushDataReply(kReplySubCmd) {}
  uint32_t dwSeq = 0;
  uint16_t wIndex = 0;
  uint32_t dwValue = 0;

 protected:
  ~tagDataReply() override = default;
};

class CCmdCodec : public nskyz::av::CBICmdCodecBase<tagDataReply, tagDataRecv> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(tagDataReply* send) override;
};

// One packet being joined.
struct tagMergePacket : nskyz::av::tag_st_obj {
  // Keeps the part under its index (replacing an earlier one of that index); true when as many
  // distinct indices are held as the total says. A part whose total differs from the packet's is
  // refused (failed-check line) and the packet stays as it was.
  bool AddPart(tagDataRecv* part);
  // Joins the parts of indices 1 to total, in order, into `out`, taking them out of the packet;
  // false (failed-check line) when one of them is missing.
  bool GetAll(nskyz::av::tag_bi_buf& out);
  // Counts the remaining life down; true from the tick that finds it below 2.
  bool IsTimeOut();
  // The bytes the parts hold, without (or with) the part of `index`.
  uint64_t PartBytes() const;
  uint64_t PartBytesWithout(uint16_t index) const;
  // What the held parts cost against kMaxPendingBytes.
  uint64_t Cost() const { return PartBytes() + parts.size() * kPartCostBytes; }

  uint16_t wTotal = 0;  // 0 until the first part
  std::map<uint16_t, nskyz::av::CScopePtr<tagDataRecv>> parts;
  int32_t nLife = kLifeTicks;

 protected:
  ~tagMergePacket() override = default;
};

// The joined packet (data, length).
using IMergePacketSink = IDWKPushSinkT<const uint8_t*, uint32_t>;
// The owner's adapter: Host::MergePacket_OnNotify while the owner lives.
template <class Host>
using CMergePacketSink = CDWKHostPushSinkT<Host, &Host::MergePacket_OnNotify, const uint8_t*, uint32_t>;

class CScPushHandler : public CDWKScPushHandlerT<tagDataRecv, tagDataReply, CCmdCodec, IMergePacketSink>,
                       public nskyz::av::CXPTimer {
 public:
  CScPushHandler();

  bool HandleRecvData(tagDataRecv* recv, tagDataReply* reply) override;
  void OnTimer(unsigned int id) override;

  size_t PendingCount();

 protected:
  ~CScPushHandler() override;

 private:
  enum class TimerAction { kNone, kRestart, kKill };
  enum class Fit { kFits, kTooLong, kOverBudget };

  // Takes the part into the waiting packets; a packet it completes is handed out in `complete`.
  void TakePartLocked(tagDataRecv* part, nskyz::av::CScopePtr<tagMergePacket>& complete)
      KYZ_REQUIRES(m_pendingLock);
  // Whether `part` fits the limits beside what is held (`packet` may be new and not yet held).
  Fit FitsLocked(const tagMergePacket& packet, const tagDataRecv& part) KYZ_REQUIRES(m_pendingLock);
  void Deliver(tagMergePacket& packet);

  nskyz::av::CXPTaskShared m_task{nskyz::av::XPTaskManager::kDefault};
  nskyz::av::CXPLock m_pendingLock;  // guards m_mapPending
  std::map<uint32_t, nskyz::av::CScopePtr<tagMergePacket>> m_mapPending KYZ_GUARDED_BY(m_pendingLock);
};

}  // namespace Sc0x23_0x24
