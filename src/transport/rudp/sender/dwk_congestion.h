// dwk_congestion.h: the congestion window controller of the reliable-UDP sender. It decides how many
// non-audio packets may be in flight, grows and shrinks the window by the measured loss, decides when
// audio resends are double-sent, and drives the sender through timers kTimerSendId and
// kTimerCheckId.
// Threads: every entry point runs on the owner's network task. The controller lock guards the slot
// table, the window and the counters, because the packet hand-over and the acknowledgement path can
// interleave with the timer path; the sender takes its own lock before this one, and the controller
// never holds its lock while it calls the sender back.
#pragma once

#include <cstdint>
#include <vector>

#include "transport/rudp/runtime/dwk_rtt.h"
#include "transport/rudp/runtime/v_lock.h"
#include "transport/rudp/runtime/vxp_timer.h"
#include "transport/rudp/sender/cubic.h"
#include "transport/rudp/sender/dwk_pkg_stat.h"
#include "transport/rudp/sender/udt_send_packet.h"

class CDWKCongestion : public VXPTimer {
 public:
  static constexpr uint32_t kTimerSendId = 1003;
  static constexpr uint32_t kTimerSendMs = 20;
  static constexpr uint32_t kTimerCheckId = 1004;
  static constexpr uint32_t kTimerCheckMs = 100;
  static constexpr uint32_t kInitialCwnd = 12;
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

  explicit CDWKCongestion(IDWKCongestionCallBack* cb);
  ~CDWKCongestion() override = default;

  void SetRTT(CDWKRTT* rtt) { rtt_ = rtt; }
  bool Start();
  void Stop();
  void SetEncoding(uint8_t encoding) { encoding_ = encoding != 0; }
  void SetSendParams(const tagUDTSendParams& params);
  void CheckRunning();
  int32_t GetAvailableSender();
  // Assigns slots to the leading candidates (sequence order, never sent); count receives how many of
  // them the caller may send now, audio ones included.
  uint32_t SendData_GetNext(const UDTSendPacketList& packets, int32_t& count);
  void RecvAck_Congestion(uint32_t seq, uint8_t subType, uint32_t sendTick);
  uint32_t ReSendData(uint32_t seq, uint8_t subType, uint32_t resendCount);
  void RemoveTimeOutData(uint32_t seq) { stat_.RemoveTimeoutData(seq); }
  void RemoveDataAddAvail(uint32_t seq);
  void ChangeCwndLimit(uint32_t packetsPerSecond);
  void OnTimer(uint32_t id) override;
  void CheckLostRate_AfterACK();
  void SetLossRateAfterUDT(uint32_t rate) { cur_loss_after_udt_ = rate; }

  // The table-driven growth step; advances Cwnd10.
  uint32_t AddCwnd();

  uint32_t GetCwnd() const { return cwnd_; }
  uint32_t GetMaxCwnd() const { return max_cwnd_; }
  uint32_t GetMinCwnd() const { return min_cwnd_; }
  uint32_t GetCwnd10() const { return cwnd10_; }
  uint32_t GetBaseLossRate() const { return base_loss_; }
  uint32_t GetCurLossRate() const { return cur_loss_; }
  bool IsLostReal() const { return lost_real_; }
  bool IsRunning() const { return running_; }
  bool GetDoubleSendFlag() const { return double_send_; }
  bool IsUsingCubic() const { return use_cubic_; }
  size_t GetSlotCount() const { return slots_.size(); }
  CDWKPkgStat& GetPkgStat() { return stat_; }

  // Test hook: places the window and its bounds directly.
  void TEST_SetWindow(uint32_t cwnd, uint32_t minCwnd, uint32_t maxCwnd);

 private:
  struct Slot {
    uint32_t seq;
    uint8_t busy;
  };

  void AvailChange(int32_t delta);  // with lock_ held
  void ReduceSenderLocked();
  uint32_t CacLostRate(uint32_t& measured);
  uint32_t GrowthStep(uint32_t rtt);
  void StartRunning(uint32_t now);

  IDWKCongestionCallBack* cb_;
  std::vector<Slot> slots_;
  CDWKPkgStat stat_;
  net::Cubic cubic_;
  bool running_ = false;
  uint32_t cwnd_ = kInitialCwnd;
  bool first_ack_ = true;
  uint32_t last_check_tick_ = 0;
  uint32_t base_loss_ = 10000;  // MinLR
  uint32_t cur_loss_ = 0;       // CurLR
  VLock lock_;                  // guards slots_, cwnd_, available_ and the period counters
  uint32_t packet_rate_ = 0;
  int32_t available_ = 0;
  uint32_t acks_in_period_ = 0;
  uint32_t periods_without_ack_ = 0;
  uint32_t loss_periods_ = 0;
  uint32_t last_measured_loss_ = 0;
  bool double_send_ = true;
  uint8_t large_loss_cnt_ = 0;
  uint8_t small_loss_cnt_ = 0;
  CDWKRTT* rtt_ = nullptr;
  uint32_t near_exhausted_ = 0;
  uint32_t periods_without_exhaustion_ = 0;
  int32_t min_avail_period_ = 100;
  bool lost_real_ = false;
  bool use_cubic_ = false;
  uint32_t running_since_ = 0;
  uint32_t max_cwnd_ = 100;
  uint32_t min_cwnd_ = 5;
  uint32_t avg_cwnd10_ = 0;
  uint32_t cwnd10_ = 0;
  uint16_t cwnd_loss_rate_ = 500;
  uint16_t cwnd_down_factor_ = 80;
  uint8_t cwnd_up_table_[8] = {20, 10, 4, 1, 1, 0, 0, 0};
  uint16_t cwnd_min_ = 5;
  uint16_t min_cwnd_max_ = 20;
  uint32_t low_water_rtt_ = 0;
  bool encoding_ = false;
  uint16_t m_wCWndLossRateAfterUDT = 0;
  uint32_t cur_loss_after_udt_ = 0;  // m_uCurLossRateAfterUDT, written by the sender
};
