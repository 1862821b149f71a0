/*
 * Keeps one entry per sequence number, indexed by its distance from base_, and derives loss,
 * duplicate and resend figures from them. Acknowledgements and resend requests fill the entries;
 * UpdateStat drops the old ones and recounts, and the getters read the totals of that last
 * recount, so it has to run first. An entry whose sendTick is 0 has not been acknowledged.
 */
#include "transport/rudp/sender/dwk_pkg_stat.h"

#include <algorithm>

#include "transport/rudp/runtime/udt_entry.h"

namespace {
constexpr const char* kModule = "DWKPkgStat";
constexpr uint32_t kBehindBase = 0x80000000u;

// a is not before b, on the wrapping 32-bit tick.
bool NotBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) >= 0; }
}  // namespace

CDWKPkgStat::CDWKPkgStat() : entries_(kBlockEntries, Entry{}) {}

void CDWKPkgStat::ClearEntries() { std::fill(entries_.begin(), entries_.end(), Entry{}); }

// Makes entries_[delta] valid, adding at most one block. A larger jump clears everything and
// restarts at seq, changing delta to 0, so callers must index with the updated value. Caller holds
// lock_.
void CDWKPkgStat::Place(uint32_t seq, uint32_t& delta) {
  if (delta > last_ + kResetJump || delta >= blocks_ * kBlockEntries + kBlockEntries) {
    ClearEntries();
    UDT_LOG(UDT_LOG_INFO, kModule, "Reset PkgSeq(%u), Delta(%u), Base(%u), Last(%u)", seq, delta, base_,
            last_);
    base_ = seq;
    delta = 0;
    last_ = 0;
  }
  if (delta >= blocks_ * kBlockEntries) {
    ++blocks_;
    entries_.resize(static_cast<size_t>(blocks_) * kBlockEntries, Entry{});
  }
}

void CDWKPkgStat::RecvPkg(uint32_t seq, uint32_t sendTick) {
  UDT_LOG(UDT_LOG_VERBOSE, kModule, "RecvPkg Seq[%u],SendTick[%u]", seq, sendTick);
  VAutoLock guard(lock_);
  if (base_ == kBaseUnset || base_ == 0) {
    base_ = seq;
    ClearEntries();
  }
  uint32_t delta = seq - base_;
  // A number behind base_ wraps to a huge distance and is ignored; its entry has already been
  // dropped.
  if (delta > kBehindBase) return;
  Place(seq, delta);
  Entry& e = entries_[delta];
  uint32_t now = VGetTickCount();
  if (delta > last_) {
    e.sendTick = sendTick;
    if (disorder_ != 0) {
      --disorder_;
      if (disorder_ == 1) UDT_LOG(UDT_LOG_INFO, kModule, "DisorderTick reduce to zero");
    }
  } else {
    if (e.sendTick == 0) {
      e.sendTick = sendTick;
    } else {
      e.duplicate = 1;
    }
    if (!(delta == 0 && last_ == 0)) {
      e.late = 1;
      // The allowance for reordering is the extra travel time of a late acknowledgement. If the
      // newest took 100 ms and an older packet, never resent, took 130 ms, disorder_ becomes 30;
      // each later in-order arrival lowers it by one.
      if (e.resend == 0 && last_recv_tick_ != 0 && last_recv_tick_ <= now && last_send_tick_ >= sendTick) {
        // A late acknowledgement that took less time than the newest one gives no allowance.
        int64_t d =
            static_cast<int64_t>(now - sendTick) - static_cast<int64_t>(last_recv_tick_ - last_send_tick_);
        if (d > static_cast<int64_t>(disorder_)) {
          disorder_ = static_cast<uint32_t>(d);
          UDT_LOG(UDT_LOG_INFO, kModule,
                  "DisorderTick is %u, SendTick:%u, LastSendTick:%u, RecvTick[%u], LastRecvTick[%u]",
                  disorder_, sendTick, last_send_tick_, now, last_recv_tick_);
        }
      }
    }
  }
  if (delta > last_) {
    last_ = delta;
    last_send_tick_ = sendTick;
    last_recv_tick_ = now;
  }
}

void CDWKPkgStat::RequestResend(uint32_t seq) {
  VAutoLock guard(lock_);
  if (base_ == kBaseUnset) return;
  uint32_t delta = seq - base_;
  if (delta > kBehindBase) return;
  if (delta > last_) {
    Place(seq, delta);
    if (entries_[delta].resend < 0xFF) ++entries_[delta].resend;
    // Moving last_ brings the unacknowledged packet into the range, so UpdateStat can count it as
    // lost.
    last_ = delta;
  } else {
    if (entries_[delta].resend < 0xFF) ++entries_[delta].resend;
  }
}

// Slides the first recent acknowledged entry down to index 0. With last_ 9 and that entry at 4,
// entries 4 to 9 move to 0 to 5, base_ rises by 4 and last_ becomes 5. Unacknowledged entries in
// front of it go too. Caller holds lock_.
void CDWKPkgStat::RemoveOldData(uint32_t disorder, uint32_t windowMs) {
  uint32_t ref = last_send_tick_ ? last_send_tick_ : VGetTickCount();
  uint32_t limit = ref - (windowMs + disorder);
  auto fresh = [&](const Entry& e) { return e.sendTick != 0 && NotBefore(e.sendTick, limit); };
  if (fresh(entries_[0])) return;
  for (uint32_t i = 1; i <= last_; ++i) {
    if (fresh(entries_[i])) {
      std::copy(entries_.begin() + i, entries_.begin() + last_ + 1, entries_.begin());
      std::fill(entries_.begin() + (last_ - i + 1), entries_.begin() + last_ + 1, Entry{});
      base_ += i;
      last_ -= i;
      UDT_LOG(UDT_LOG_DEBUG, kModule, "RemoveOldData BaseSeq:%u,i:%d,CalcTick:%u", base_, static_cast<int>(i),
              limit);
      return;
    }
  }
  std::fill(entries_.begin(), entries_.begin() + last_ + 1, Entry{});
  base_ += last_ + 1;
  last_ = 0;
}

void CDWKPkgStat::UpdateStat(uint32_t windowMs) {
  VAutoLock guard(lock_);
  total_ = lost_ = duplicates_ = late_ = resends_ = 0;
  if (base_ == kBaseUnset) return;
  RemoveOldData(disorder_, windowMs);
  UDT_LOG(UDT_LOG_VERBOSE, kModule, "BaseSeq[%u] LastSeq[%u]", base_, base_ + last_);
  uint32_t ref = last_send_tick_ ? last_send_tick_ : VGetTickCount();
  uint32_t judged = ref - disorder_;
  total_ = last_ + 1;
  for (uint32_t i = 0; i <= last_; ++i) {
    const Entry& e = entries_[i];
    if (e.sendTick == 0) {
      ++lost_;
      resends_ += e.resend;
    } else if (static_cast<int32_t>(e.sendTick - judged) > 0) {
      // Packets sent after this point may still be overtaken by late acknowledgements, so gaps
      // beyond it are not yet judged as lost.
      total_ = i + 1;
      break;
    } else {
      duplicates_ += e.duplicate;
      late_ += e.late;
      resends_ += e.resend;
    }
  }
  if (base_ + last_ < timeout_seq_) {
    // Packets past the range that were given up count as sent and lost. Base 100, last_ 9 and
    // timeout_seq_ 112 give a gap of 3, and the range restarts at 113.
    uint32_t gap = timeout_seq_ - last_ - base_;
    std::fill(entries_.begin(), entries_.begin() + std::min<size_t>(total_, entries_.size()), Entry{});
    total_ += gap;
    lost_ += gap;
    base_ = timeout_seq_ + 1;
    last_ = 0;
    UDT_LOG(UDT_LOG_INFO, kModule, "Remove data is working, TotalPkg:%u, LostPkg:%u", total_, lost_);
  }
}

uint32_t CDWKPkgStat::GetBeforeARQLossRate(uint32_t& sent, uint32_t& received, uint32_t& resend) {
  sent = received = resend = 0;
  if (total_ == 0) return 0;
  // Each resend counts as one more packet sent and one more lost: 95 packets, 2 lost and 5 resends
  // give 7 * 10000 / 100 = 700, which is 7 %.
  uint64_t rate =
      (static_cast<uint64_t>(resends_) + lost_) * 10000 / (static_cast<uint64_t>(resends_) + total_);
  if (rate > 10000) rate = 10000;
  if (rate != 0) {
    UDT_LOG(UDT_LOG_DEBUG, kModule, "LastSeq[%u],Total[%u],Lost[%u],Resend[%u],LostRate[%u]", base_ + last_,
            total_, lost_, resends_, static_cast<uint32_t>(rate));
  }
  sent = resends_ + total_;
  received = total_ - lost_;
  resend = resends_;
  return static_cast<uint32_t>(rate);
}

uint32_t CDWKPkgStat::GetRepeatRate() const {
  return total_ ? static_cast<uint32_t>(static_cast<uint64_t>(duplicates_) * 10000 / total_) : 0;
}

uint32_t CDWKPkgStat::GetRecvPkgBArq() const {
  // Returns 0 where the unsigned subtraction would wrap.
  return total_ <= lost_ + resends_ ? 0 : total_ - lost_ - resends_;
}

void CDWKPkgStat::Reset() {
  VAutoLock guard(lock_);
  // The entries can stay as they are, because the next RecvPkg sees the unset base and clears
  // them.
  base_ = kBaseUnset;
  last_ = 0;
  disorder_ = 0;
  total_ = lost_ = duplicates_ = late_ = resends_ = 0;
}
