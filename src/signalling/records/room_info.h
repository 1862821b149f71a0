// room_info.h: tagRoomInfo, the record of one entered room, shared by reference between the room
// logic, its network processor, the packet coder and the enter and quit handlers.
// Threads: every field may be read and written from any thread. The room id and location are
// written on the main thread (enter reply) and read for every packet on the network task and the
// media sending thread, so they are atomic. The authentication buffer is replaced whole (hello
// reply) while the network task frames commands with it: readers take a counted snapshot under
// m_signatureLock and keep using it after a replacement, so no reader ever sees a freed buffer.
// The clock is set once, before the record is shared.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "transport/binary/bi_buffer.h"
#include "transport/binary/st_obj.h"
#include "transport/command/scope_ptr.h"

// One published authentication buffer; never changed once published.
struct tagRoomSignature : nskyz::av::tag_st_obj {
  nskyz::av::CBIBuffer buf;
};

struct tagRoomInfo : nskyz::av::tag_st_obj {
  // A decode gap longer than this marks the room's decode stall.
  static constexpr uint64_t kDecodeStallMs = 30000;

  // Takes the client's own tiny id from the started context; tests and fake sessions that run two
  // clients in one process give each record its own with SetSelfTinyId.
  tagRoomInfo();

  uint32_t GetRoomID() const { return m_dwRoomID.load(std::memory_order_relaxed); }
  void SetRoomID(uint32_t id) { m_dwRoomID.store(id, std::memory_order_relaxed); }
  uint32_t GetLocation() const { return m_dwLocation.load(std::memory_order_relaxed); }
  void SetLocation(uint32_t location) { m_dwLocation.store(location, std::memory_order_relaxed); }
  // The extended (ExSDK) room id's high word from the enter reply.
  uint32_t GetExSDKRoomIdHigh() const { return m_dwExSDKRoomIdHigh.load(std::memory_order_relaxed); }
  void SetExSDKRoomIdHigh(uint32_t v) { m_dwExSDKRoomIdHigh.store(v, std::memory_order_relaxed); }
  uint8_t GetAccType() const { return m_cAccType.load(std::memory_order_relaxed); }
  void SetAccType(uint8_t v) { m_cAccType.store(v, std::memory_order_relaxed); }
  // The client's own tiny id: the addressee every accepted reply and push must name.
  uint64_t GetSelfTinyId() const { return m_ddwSelfTinyId.load(std::memory_order_relaxed); }
  void SetSelfTinyId(uint64_t id) { m_ddwSelfTinyId.store(id, std::memory_order_relaxed); }

  // Replaces the authentication buffer (a copy of the n bytes; null or 0 makes it empty).
  // False, and the old buffer kept, when the copy cannot be made.
  bool SetSignature(const unsigned char* bytes, uint32_t n);
  // The current authentication buffer, one reference taken; never null.
  nskyz::av::CScopePtr<tagRoomSignature> GetSignature() const;

  // Stores the current tick as the last decode tick; a gap of more than kDecodeStallMs since the
  // previous one sets the decode-stall flag.
  void UpdateDecodeTick();
  uint64_t GetLastDecodeTick() const { return m_ddwLastDecodeTick.load(std::memory_order_relaxed); }
  bool IsDecodeStalled() const { return m_bDecodeStall.load(std::memory_order_relaxed) != 0; }
  // On connection break-up and kick-out.
  void ClearDecodeStall() { m_bDecodeStall.store(0, std::memory_order_relaxed); }

  // The room's server connections, for its processors' reconnect back-off (room clock): a failed
  // connect or a connection lost within steadyMs of being made is one more break in a row; a
  // connection that held for steadyMs ends the run.
  void NoteConnected(uint64_t nowMs);
  void NoteConnectBreak(uint64_t nowMs, uint64_t steadyMs);
  // The breaks in a row before a new connect.
  uint32_t ConnectBreaks(uint64_t nowMs, uint64_t steadyMs);

  // The millisecond clock of the decode tick and of the send times the coder writes.
  // The room's network processor runs its task, channel and impairment on the same clock.
  void SetTickSource(nskyz::av::TickSource clock) { m_clock = clock; }
  nskyz::av::TickSource GetTickSource() const { return m_clock; }
  uint64_t NowMs() const { return m_clock.Now(); }

 private:
  ~tagRoomInfo() override = default;

  std::atomic<uint32_t> m_dwRoomID{0};
  std::atomic<uint32_t> m_dwLocation{0};
  std::atomic<uint32_t> m_dwExSDKRoomIdHigh{0};
  std::atomic<uint8_t> m_cAccType{0};
  std::atomic<uint64_t> m_ddwSelfTinyId{0};
  std::atomic<uint64_t> m_ddwLastDecodeTick{0};
  std::atomic<uint8_t> m_bDecodeStall{0};
  nskyz::av::TickSource m_clock;
  nskyz::av::CXPLock m_connectLock;
  uint32_t m_connectBreaks KYZ_GUARDED_BY(m_connectLock) = 0;
  uint64_t m_connectedAtMs KYZ_GUARDED_BY(m_connectLock) = 0;  // 0: no connection up since the last break
  mutable nskyz::av::CXPLock m_signatureLock;           // guards m_pSignature (the pointer, not the bytes)
  nskyz::av::CScopePtr<tagRoomSignature> m_pSignature;  // never null
};
