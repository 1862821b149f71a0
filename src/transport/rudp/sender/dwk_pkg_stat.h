// dwk_pkg_stat.h: the congestion controller's record of what happened to each sent packet, indexed
// by sequence number, from which the loss rate before resend is computed.
// Threads: every operation but RemoveTimeoutData and the plain getters runs under the object's lock;
// in this program all calls come from the owner's network task.
#pragma once

#include <cstdint>
#include <vector>

#include "transport/rudp/runtime/v_lock.h"

class CDWKPkgStat {
 public:
  static constexpr uint32_t kBlockEntries = 1024;
  static constexpr uint32_t kBaseUnset = 0xFFFFFFFFu;
  static constexpr uint32_t kResetJump = 500;  // an acknowledgement this far past the newest resets

  CDWKPkgStat();

  void RecvPkg(uint32_t seq, uint32_t sendTick);
  void RequestResend(uint32_t seq);
  void RemoveTimeoutData(uint32_t seq) { timeout_seq_ = seq; }
  void UpdateStat(uint32_t windowMs);
  uint32_t GetBeforeARQLossRate(uint32_t& sent, uint32_t& received, uint32_t& resend);
  uint32_t GetRepeatRate() const;
  uint32_t GetTotalPkg() const { return total_; }
  uint32_t GetLostPkgBArq() const { return lost_ + resends_; }
  uint32_t GetRecvPkgBArq() const;
  uint32_t GetRecvPkg() const { return total_ - lost_; }
  void Reset();

  uint32_t GetBaseSeq() const { return base_; }
  uint32_t GetLastIndex() const { return last_; }
  uint32_t GetDisorderTick() const { return disorder_; }

 private:
  struct Entry {
    uint32_t sendTick;  // of the acknowledged packet; 0 = not acknowledged
    uint8_t late;
    uint8_t duplicate;
    uint8_t resend;
  };

  void ClearEntries();
  // The reset and growth rules shared by acknowledgements and resends; may rebase (delta becomes 0).
  void Place(uint32_t seq, uint32_t& delta);
  void RemoveOldData(uint32_t disorder, uint32_t windowMs);

  std::vector<Entry> entries_;
  VLock lock_;  // guards everything below and entries_
  uint32_t blocks_ = 1;
  uint32_t base_ = kBaseUnset;
  uint32_t last_ = 0;
  uint32_t total_ = 0;
  uint32_t lost_ = 0;
  uint32_t duplicates_ = 0;
  uint32_t late_ = 0;
  uint32_t resends_ = 0;
  uint32_t last_send_tick_ = 0;
  uint32_t last_recv_tick_ = 0;
  uint32_t disorder_ = 0;
  uint32_t timeout_seq_ = 0;
};
