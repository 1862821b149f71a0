/*
 * Limits the non-audio packets in flight with a table of slots, one per unacknowledged packet, and
 * a window that moves with the measured loss. Sending fills slots and an acknowledgement or
 * removal frees them, while available_ follows what is still free. The send timer offers free
 * places to the sender; the check timer measures loss, resizes the window and handles periods
 * without acknowledgements. Callbacks are made after lock_ is released, because the sender comes
 * back into SendData_GetNext, which takes it.
 */
#include "transport/rudp/sender/dwk_congestion.h"

#include <algorithm>
#include <cstring>

#include "transport/rudp/runtime/udt_entry.h"
#include "transport/rudp/runtime/udt_inside_param.h"
#include "transport/rudp/runtime/v_thread.h"

namespace {
constexpr const char* kModule = "DWKCongestion";
constexpr uint32_t kCheckIntervalMs = 201;
constexpr uint32_t kLossWindowMs = 2000;
constexpr uint32_t kFirstRunMs = 1000;
constexpr uint32_t kCubicAfterRunMs = 10000;
constexpr uint32_t kCubicMaxRttMs = 499;
constexpr uint32_t kPeriodsWithoutAckToStop = 101;
constexpr uint32_t kEnoughPeriods = 5;
constexpr int32_t kEnoughFree = 40;
constexpr uint32_t kLargeLoss = 300;
constexpr uint8_t kDoubleSendDecisionChecks = 15;
constexpr uint32_t kLostRealResendCount = 7;
}  // namespace

CDWKCongestion::CDWKCongestion(IDWKCongestionCallBack* cb) : cb_(cb) {}

void CDWKCongestion::TEST_SetWindow(uint32_t cwnd, uint32_t minCwnd, uint32_t maxCwnd) {
  VAutoLock guard(lock_);
  cwnd_ = cwnd;
  min_cwnd_ = minCwnd;
  max_cwnd_ = maxCwnd;
}

bool CDWKCongestion::Start() {
  // Both timers are requested through callback_, so SetUDTCallback has to come before Start or no
  // tick arrives.
  SetTimer(kTimerSendMs, kTimerSendId);
  SetTimer(kTimerCheckMs, kTimerCheckId);
  {
    VAutoLock guard(lock_);
    available_ = static_cast<int32_t>(cwnd_);
    cubic_.Reset();
  }
  UDT_LOG(UDT_LOG_INFO, kModule, "SetTimer Thread ID:%u, Available:%d", vthread_selfid(), available_);
  return true;
}

void CDWKCongestion::Stop() {
  KillTimer(kTimerSendId);
  KillTimer(kTimerCheckId);
  VAutoLock guard(lock_);
  cubic_.Reset();
  running_ = false;
}

void CDWKCongestion::SetSendParams(const tagUDTSendParams& p) {
  VAutoLock guard(lock_);
  cwnd_loss_rate_ = p.CwndLossRate;
  cwnd_down_factor_ = p.CwndDownFactor;
  std::memcpy(cwnd_up_table_, p.CwndUpTable, sizeof(cwnd_up_table_));
  cwnd_min_ = p.CwndMin;
  min_cwnd_max_ = p.minCwndMax;
  // Zero means not given and keeps the earlier limit.
  if (p.CwndLossRateAfterUDT != 0) m_wCWndLossRateAfterUDT = p.CwndLossRateAfterUDT;
}

void CDWKCongestion::StartRunning(uint32_t now) {
  running_ = true;
  // The first loss check comes a full interval after this tick, and the start-up phase of
  // CacLostRate and the delay before cubic growth count from running_since_.
  last_check_tick_ = now;
  running_since_ = now;
  UDT_LOG(UDT_LOG_ERROR, kModule, "Index SetTimer Thread ID:%u", vthread_selfid());
}

void CDWKCongestion::CheckRunning() {
  if (!running_) StartRunning(VGetTickCount());
}

int32_t CDWKCongestion::GetAvailableSender() {
  VAutoLock guard(lock_);
  return available_;
}

void CDWKCongestion::AvailChange(int32_t delta) {
  available_ += delta;
  // The low-water mark rises by 15 for each full 100 ms of RTT: at 250 ms it is 2 * 15 + 15 = 45.
  // A period without a hit tells the loss check that the window is not being used up.
  if (static_cast<uint32_t>(available_) < (low_water_rtt_ / 100) * 15 + 15) ++near_exhausted_;
  if (available_ < 0) {
    available_ = 0;
    UDT_LOG(UDT_LOG_ERROR, kModule, "Something is wrong!");
  }
  min_avail_period_ = std::min(min_avail_period_, available_);
  UDT_LOG(UDT_LOG_VERBOSE, kModule, "AvailChange %d nDelta %d", available_, delta);
}

// Returns the index of the first slot left empty for lack of candidates, or kNoSlot when the slots
// ran out first. With one free slot, a full table and the candidates audio, video, video, count
// becomes 2 and the result is kNoSlot. With nothing available count stays 0, even for leading
// audio.
uint32_t CDWKCongestion::SendData_GetNext(const UDTSendPacketList& packets, int32_t& count) {
  count = 0;
  CheckRunning();
  VAutoLock guard(lock_);
  if (available_ < 1) return kNoSlot;
  uint32_t now = VGetTickCount();
  size_t j = 0;
  // Moves the cursor past audio candidates (they take no slot); false when the candidates run out.
  auto nextNonAudio = [&]() {
    while (j < packets.size() && packets[j]->subType == kUDTSubTypeAudio) {
      ++count;
      ++j;
    }
    return j < packets.size();
  };
  auto take = [&](Slot& slot) {
    tagUDTSendPacket& p = *packets[j];
    slot.busy = 1;
    slot.seq = p.seq;
    p.firstSendTick = now;
    p.lastSendTick = now;
    AvailChange(-1);
    UDT_LOG(UDT_LOG_VERBOSE, kModule, "SendPacket Sender[%u] dwSeq[%u] Available[%d]",
            static_cast<uint32_t>(slots_.size()), p.seq, available_);
    ++count;
    ++j;
  };
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].busy) continue;
    if (!nextNonAudio()) return static_cast<uint32_t>(i);
    take(slots_[i]);
  }
  // The table grows only when packets need it, so it can be shorter than the window.
  while (slots_.size() < cwnd_) {
    if (!nextNonAudio()) return static_cast<uint32_t>(slots_.size());
    slots_.push_back(Slot{0, 0});
    take(slots_.back());
  }
  return kNoSlot;
}

void CDWKCongestion::RecvAck_Congestion(uint32_t seq, uint8_t subType, uint32_t sendTick) {
  // Audio is recorded here before the early return, so it counts towards the loss rate although it
  // holds no slot.
  stat_.RecvPkg(seq, sendTick);
  UDT_LOG(UDT_LOG_VERBOSE, kModule, "RecvAck_Congestion Seq:%u, cSubType:%d", seq, subType);
  if (subType == kUDTSubTypeAudio) return;
  VAutoLock guard(lock_);
  running_ = true;
  ++acks_in_period_;
  for (Slot& slot : slots_) {
    if (slot.busy && slot.seq == seq) {
      slot.busy = 0;
      slot.seq = 0;
      AvailChange(1);
      if (first_ack_) {
        first_ack_ = false;
        UDT_LOG(UDT_LOG_ERROR, kModule, "RecvAck Thread ID:%u", vthread_selfid());
      }
    }
  }
}

uint32_t CDWKCongestion::ReSendData(uint32_t seq, uint8_t, uint32_t resendCount) {
  stat_.RequestResend(seq);
  if (resendCount == kLostRealResendCount) {
    VAutoLock guard(lock_);
    lost_real_ = true;
  }
  return 1;
}

void CDWKCongestion::RemoveDataAddAvail(uint32_t seq) {
  VAutoLock guard(lock_);
  for (Slot& slot : slots_) {
    if (slot.busy && slot.seq == seq) {
      slot.busy = 0;
      slot.seq = 0;
      AvailChange(1);
      // Giving up on a packet that held a slot counts as real loss, so the next loss check takes
      // the shrinking branch unless the flag is cleared first.
      lost_real_ = true;
      return;
    }
  }
  UDT_LOG(UDT_LOG_DEBUG, kModule, "RemoveDataAddAvail Seq[%u] Available[%d]", seq, available_);
}

void CDWKCongestion::ReduceSenderLocked() {
  if (!running_) return;
  // Caller holds lock_. Busy slots stay until they are freed, so a shrunken window is reached
  // gradually. With 12 slots, 4 busy, and a window of 10, two idle slots go and available_ falls
  // from 8 to 6. Walking from the back keeps the indexes still to visit valid after an erase.
  for (size_t i = slots_.size(); i > 0 && slots_.size() > cwnd_; --i) {
    if (!slots_[i - 1].busy) {
      slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i - 1));
      AvailChange(-1);
      UDT_LOG(UDT_LOG_DEBUG, kModule, "Available[%d]", available_);
    }
  }
}

void CDWKCongestion::OnTimer(uint32_t id) {
  if (!encoding_) return;
  if (id == kTimerSendId) {
    int32_t available;
    {
      VAutoLock guard(lock_);
      ReduceSenderLocked();
      available = available_;
    }
    if (!cb_) return;
    if (available >= 1) {
      // Offers half of the free places, rounded up (5 gives 3), which spreads a large opening over
      // several ticks.
      cb_->OnSenderAvailable(static_cast<uint32_t>(available + 1) / 2);
    } else {
      cb_->OnCheckResend();
    }
    return;
  }
  if (id != kTimerCheckId || !running_) return;
  CheckLostRate_AfterACK();
  bool probe = false;
  uint32_t old = 0;
  {
    VAutoLock guard(lock_);
    // One non-audio acknowledgement in the period is enough to end the check here.
    if (acks_in_period_ > 0) {
      acks_in_period_ = 0;
      periods_without_ack_ = 0;
      return;
    }
    ++periods_without_ack_;
    if (available_ == 0) {
      // Nothing acknowledged for a period with the window exhausted: open one probe slot.
      probe = true;
      old = cwnd_;
      // The window is widened just for the callback below: with 12 busy slots it becomes 13 and
      // one place opens, so SendData_GetNext can add a slot. The old window is put back
      // afterwards; a slot that was added remains until ReduceSenderLocked finds it idle.
      cwnd_ = static_cast<uint32_t>(slots_.size()) + 1;
      if (max_cwnd_ < cwnd_) max_cwnd_ = cwnd_;
      if (slots_.size() < cwnd_ && old < cwnd_) AvailChange(1);
      UDT_LOG(UDT_LOG_INFO, kModule, "Congestion is Happened! Available[%d], Sender[%u]", available_,
              static_cast<uint32_t>(slots_.size()));
    } else if (periods_without_ack_ >= kPeriodsWithoutAckToStop &&
               available_ == static_cast<int32_t>(slots_.size())) {
      // Reached after 101 check ticks in a row without an acknowledgement, about 10 s. The next
      // SendData_GetNext or non-audio acknowledgement sets running_ again.
      running_ = false;
      UDT_LOG(UDT_LOG_ERROR, kModule, "Too long time not recv ack, stop it, zero ack[%u]", acks_in_period_);
      acks_in_period_ = 0;
      periods_without_ack_ = 0;
    }
  }
  if (!probe) return;
  if (GetAvailableSender() >= 1 && cb_) cb_->OnSenderAvailable(1);
  uint32_t cwnd;
  {
    VAutoLock guard(lock_);
    // The sender did not use the probe place, so it is taken back before the window is restored.
    if (available_ >= 1 && cwnd_ > slots_.size()) AvailChange(-1);
    cwnd_ = old;
    cwnd = cwnd_;
  }
  CUDTInsideParam::GetInstance()->SetUDTSendCwnd(cwnd);
}

uint32_t CDWKCongestion::CacLostRate(uint32_t& measured) {
  stat_.UpdateStat(kLossWindowMs);
  uint32_t sent, received, resend;
  measured = stat_.GetBeforeARQLossRate(sent, received, resend);
  uint32_t now = VGetTickCount();
  // During the first second there is no history worth smoothing, so both rates follow the
  // measurement directly. Rates are in 1/10000.
  if (now - running_since_ < kFirstRunMs) {
    cur_loss_ = measured;
    base_loss_ = measured;
  } else {
    cur_loss_ = cur_loss_ * 3 / 4 + measured / 4;
    uint32_t cur = cur_loss_;
    uint32_t base = base_loss_;
    // The base follows a rise in small steps and a fall at once, so a burst of loss barely moves
    // it. A current rate of 1500 over a base of 200 lifts the base by 150 to 350; a gap of 300 or
    // less leaves it alone.
    if (cur > base + 3000) {
      base_loss_ = base + 400;
    } else if (cur > base + 2000) {
      base_loss_ = base + 300;
    } else if (cur > base + 1000) {
      base_loss_ = base + 150;
    } else if (cur > base + 500) {
      base_loss_ = base + 50;
    } else if (cur > base + 300) {
      base_loss_ = base + 5;
    } else if (cur < base) {
      base_loss_ = cur;
    }
  }
  CUDTInsideParam::GetInstance()->SetLostRateBeforeArq(measured, sent, received, resend);
  return cur_loss_;
}

uint32_t CDWKCongestion::GrowthStep(uint32_t rtt) {
  // Cubic growth also needs a base loss of at most 499, which is 4.99 %; otherwise the table
  // decides. Callers hold lock_.
  if (use_cubic_ && rtt <= kCubicMaxRttMs && base_loss_ <= kCubicMaxRttMs) {
    uint64_t w = cubic_.CongestionWindowAfterAck(cwnd_, rtt);
    return static_cast<uint32_t>(std::min<uint64_t>(w, UINT32_MAX));
  }
  return AddCwnd();
}

void CDWKCongestion::CheckLostRate_AfterACK() {
  uint32_t now = VGetTickCount();
  // Exact 100 ms ticks reach this interval on the third one; ticks in between skip to the end,
  // where free places are still offered.
  if (now - last_check_tick_ >= kCheckIntervalMs) {
    uint32_t rtt = rtt_ ? rtt_->GetRTT() : 0;
    uint32_t rttd = rtt_ ? rtt_->GetRTTD() : 0;
    uint32_t measured = 0;
    uint32_t cur = CacLostRate(measured);
    if (!running_) {
      last_check_tick_ = now;
      return;
    }
    bool setDouble = false;
    bool clearDouble = false;
    uint32_t cwndReport;
    {
      VAutoLock guard(lock_);
      if (near_exhausted_ == 0) {
        ++periods_without_exhaustion_;
      } else {
        periods_without_exhaustion_ = 0;
      }
      near_exhausted_ = 0;
      if (lost_real_ && cur_loss_after_udt_ < m_wCWndLossRateAfterUDT) {
        lost_real_ = false;
        UDT_LOG(UDT_LOG_VERBOSE, kModule,
                "m_bLostReal set to false because m_uCurLossRateAfterUDT %d is less than "
                "m_wCWndLossRateAfterUDT %d",
                static_cast<int>(cur_loss_after_udt_), static_cast<int>(m_wCWndLossRateAfterUDT));
      }
      // The tolerated margin widens with the base: at a cwnd_loss_rate_ of 500, a base of 200
      // gives 200 + 500 = 700 and a base of 3600 gives 3600 + 1000 = 4600.
      uint32_t threshold = base_loss_ + ((base_loss_ / 1800 + 2) * cwnd_loss_rate_) / 2;
      uint32_t old = cwnd_;
      int32_t slots = static_cast<int32_t>(slots_.size());
      if (cur < threshold && !lost_real_) {
        if (periods_without_exhaustion_ >= kEnoughPeriods) {
          UDT_LOG(UDT_LOG_VERBOSE, kModule, "Cwnd:%d is Enough, not grow up again,AvailMin:%d",
                  static_cast<int>(old), min_avail_period_);
          if (min_avail_period_ > kEnoughFree) {
            // Leaves 40 places free at the lowest point seen: a window of 100 that never had fewer
            // than 60 free becomes 80.
            cwnd_ = static_cast<uint32_t>(static_cast<int32_t>(old) + kEnoughFree - min_avail_period_);
            if (slots > static_cast<int32_t>(cwnd_)) {
              AvailChange(slots - static_cast<int32_t>(old));
            } else {
              AvailChange(kEnoughFree - min_avail_period_);
            }
            cubic_.Reset();
            UDT_LOG(UDT_LOG_DEBUG, kModule, "Cubic is Reset!");
          }
        } else if (rtt_) {
          // The step is evaluated afresh at each comparison, so a table step advances Cwnd10 up to
          // four times per check.
          uint32_t next;
          uint32_t a = GrowthStep(rtt);
          uint32_t b = a >= max_cwnd_ ? max_cwnd_ : GrowthStep(rtt);
          if (b <= min_cwnd_) {
            next = min_cwnd_;
          } else {
            uint32_t c = GrowthStep(rtt);
            next = c >= max_cwnd_ ? max_cwnd_ : GrowthStep(rtt);
          }
          if (next >= old) {
            cwnd_ = next;
            // Slots beyond the old window are already counted in available_. Growing from 20 to 25
            // with 23 slots in the table therefore adds 2, not 5.
            int32_t base = std::max(static_cast<int32_t>(old), slots);
            if (static_cast<int32_t>(cwnd_) > base) AvailChange(static_cast<int32_t>(cwnd_) - base);
            UDT_LOG(UDT_LOG_VERBOSE, kModule, "Cwnd:%u, nTemp:%d, nOldCwnd:%d", cwnd_, static_cast<int>(next),
                    static_cast<int>(old));
          }
        }
        loss_periods_ = 0;
      } else {
        if (loss_periods_ == 0) {
          // Only the first lossy check of a run reports to cubic_, so later cuts do not lower the
          // peak it grows back to. The returned window is not used; the cut below is made with
          // cwnd_down_factor_.
          cubic_.CongestionWindowAfterPacketLoss(std::max(avg_cwnd10_ / 10, cwnd_));
          if (now - running_since_ > kCubicAfterRunMs) use_cubic_ = true;
        }
        // The first three lossy checks each cut the window, at 80 % from 100 to 80, 64 and 51.
        // After that a cut needs the rate to be at least 50 above that of the previous check.
        if (loss_periods_ < 3 || cur >= last_measured_loss_ + 50) {
          ++loss_periods_;
          uint32_t next = std::max<uint32_t>(
              static_cast<uint32_t>(static_cast<uint64_t>(cwnd_) * cwnd_down_factor_ / 100), min_cwnd_);
          if (next < old) {
            cwnd_ = next;
            if (slots < static_cast<int32_t>(old)) {
              // Only places without a slot are withdrawn here. Going from 100 to 80 with 90 slots
              // takes 10 now; ReduceSenderLocked takes the other 10 as it erases idle slots.
              AvailChange(-(static_cast<int32_t>(old) - std::max(static_cast<int32_t>(next), slots)));
            }
          } else if (lost_real_) {
            // The minimum has risen to or above the old window, so the cut turns into a raise.
            cwnd_ = next;
            int32_t grow = static_cast<int32_t>(next) - std::max(static_cast<int32_t>(old), slots);
            if (grow > 0) AvailChange(grow);
          }
        }
        if (lost_real_) {
          UDT_LOG(UDT_LOG_ERROR, kModule, "Trigger Lost Real!");
          lost_real_ = false;
        }
      }
      cwndReport = cwnd_;
      if (cur >= kLargeLoss) {
        small_loss_cnt_ = 0;
        // Stops at 255 so that the byte does not wrap to 0. A change of the flag takes 15 checks
        // in a row on the same side of the limit, which keeps it from flapping.
        if (large_loss_cnt_ < 0xFF) ++large_loss_cnt_;
        if (large_loss_cnt_ >= kDoubleSendDecisionChecks && double_send_) {
          double_send_ = false;
          clearDouble = true;
        }
      } else {
        large_loss_cnt_ = 0;
        if (small_loss_cnt_ < 0xFF) ++small_loss_cnt_;
        if (small_loss_cnt_ >= kDoubleSendDecisionChecks && !double_send_) {
          double_send_ = true;
          setDouble = true;
        }
      }
      // Average in tenths of a packet with a weight of 1/50 for the new value: 1000 and a window
      // of 80 give (800 + 49000) / 50 = 996.
      avg_cwnd10_ = avg_cwnd10_ == 0 ? cwnd_ * 10 : (cwnd_ * 10 + avg_cwnd10_ * 49) / 50;
    }
    CUDTInsideParam::GetInstance()->SetUDTSendCwnd(cwndReport);
    last_measured_loss_ = cur;
    if (cur != 0 && rtt_) {
      UDT_LOG(UDT_LOG_INFO, kModule,
              "CWnd Size:%u CurLR:%u MinLR:%u CwndDownLR:%d CwndLRUDT:%d RTT:%u RTTD:%u Avail:%d MaxCwnd:%u "
              "MinCwnd:%u LargeLossCnt:%u SmallLossCnt:%u DoubleFlag:%d",
              cwndReport, cur, base_loss_, static_cast<int>(cwnd_loss_rate_),
              static_cast<int>(m_wCWndLossRateAfterUDT), rtt, rttd, available_, max_cwnd_, min_cwnd_,
              large_loss_cnt_, small_loss_cnt_, double_send_ ? 1 : 0);
    }
    if (clearDouble && cb_) cb_->SetDoubleSendFlag(false);
    if (setDouble && cb_) cb_->SetDoubleSendFlag(true);
    last_check_tick_ = now;
  } else if (!running_) {
    return;
  }
  int32_t available;
  {
    VAutoLock guard(lock_);
    // The low point starts again from the present count on every call that gets here, also between
    // loss checks.
    min_avail_period_ = available_;
    ReduceSenderLocked();
    available = available_;
  }
  if (available >= 1 && cb_) cb_->OnSenderAvailable(static_cast<uint32_t>(available + 1) / 2);
}

uint32_t CDWKCongestion::AddCwnd() {
  // cwnd10_ holds the window in tenths, so steps below one packet add up across calls; it is
  // realigned when the window has moved away. With a window of 60, bounds 5 and 100 and the
  // default table, the step is 4: 604, 608, then 612, which returns 61. The five steps split the
  // range between the bounds into fifths.
  if (cwnd10_ < cwnd_ * 10 || cwnd10_ > cwnd_ * 10 + 10) cwnd10_ = cwnd_ * 10;
  uint32_t step;
  if (cwnd10_ < 8 * min_cwnd_ + 2 * max_cwnd_) {
    step = cwnd_up_table_[0];
  } else if (cwnd10_ < 6 * min_cwnd_ + 4 * max_cwnd_) {
    step = cwnd_up_table_[1];
  } else if (cwnd10_ < 4 * min_cwnd_ + 6 * max_cwnd_) {
    step = cwnd_up_table_[2];
  } else if (cwnd10_ < 2 * min_cwnd_ + 8 * max_cwnd_) {
    step = cwnd_up_table_[3];
  } else {
    step = cwnd_up_table_[4];
  }
  cwnd10_ += step;
  UDT_LOG(UDT_LOG_DEBUG, kModule, "AddCwnd Cwnd10:%u, AddFactor:%u, MaxCwnd:%u, MinCwnd:%u", cwnd10_, step,
          max_cwnd_, min_cwnd_);
  return cwnd10_ / 10;
}

void CDWKCongestion::ChangeCwndLimit(uint32_t pps) {
  VAutoLock guard(lock_);
  // A higher rate counts at once; a lower one is followed by 5 per call, and only while the gap
  // exceeds 20.
  if (pps > packet_rate_) {
    packet_rate_ = pps;
  } else if (packet_rate_ > pps + 20) {
    packet_rate_ -= 5;
  }
  if (!rtt_) return;
  uint32_t rtt = rtt_->GetRTT();
  low_water_rtt_ = rtt;
  uint64_t r = std::max<uint32_t>(rtt, 50);
  uint64_t n = packet_rate_ * r / 1000;
  uint64_t good = base_loss_ >= 5000 ? 5000 : 10000 - base_loss_;
  // n is the number of packets sent in one RTT, and loss widens both bounds. At 200 packets/s, 100
  // ms and no loss, n is 20 and the bounds are 42 and 10; a base loss of 50 % makes them 84 and
  // 21, unless the configured floors are higher.
  uint64_t maxWnd = std::max<uint64_t>({(n + 1) * 20000 / good, n + 6, min_cwnd_max_});
  uint64_t minWnd = std::max<uint64_t>(((n + 1) * 10000 / 2) / good, cwnd_min_);
  UDT_LOG(UDT_LOG_DEBUG, kModule, "ChangeCwndLimit MaxPkgCount:%u,RTT:%u, Cwnd:%u, MaxCwnd:%u, MinCwnd:%u",
          packet_rate_, rtt, static_cast<uint32_t>(n + 1), static_cast<uint32_t>(maxWnd),
          static_cast<uint32_t>(minWnd));
  // The upper bound never drops below the current window, so a falling rate does not cut it here.
  max_cwnd_ = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(cwnd_, maxWnd), UINT32_MAX));
  min_cwnd_ = static_cast<uint32_t>(std::min<uint64_t>(minWnd, UINT32_MAX));
}
