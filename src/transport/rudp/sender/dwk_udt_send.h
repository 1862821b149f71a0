// dwk_udt_send.h: the sending half of the reliable-UDP layer. It keeps every packet the owner hands
// over until it is acknowledged, given up or too old; resends by a time derived from the RTT, sends
// resent audio twice more, paces non-audio packets through the congestion window, measures the loss
// after resending and advises the owner, through the parameters board, how many frames to skip.
// Threads: every operation runs on the owner's network task, and the owner delivers its timers
// (kTimerCheckPacketId, and the controller's kTimerSendId and kTimerCheckId) there through UDTOnTimer. The
// sender lock guards the send buffer and the loss record against re-entry from the controller's callbacks; it
// is taken before the controller's lock, and the owner's UDTSendDataToNet is called with it held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "transport/rudp/runtime/dwk_rtt.h"
#include "transport/rudp/runtime/dwk_speed.h"
#include "transport/rudp/runtime/node_pool.h"
#include "transport/rudp/runtime/v_lock.h"
#include "transport/rudp/runtime/vxp_timer.h"
#include "transport/rudp/sender/dwk_congestion.h"
#include "transport/rudp/sender/udt_send_packet.h"
#include "transport/rudp/udt_interface.h"

struct tagUDTSendLoss {
  uint32_t seq;
  uint32_t sendTick;  // 0 while unsent
  uint8_t acked;
  uint8_t abandoned;  // dropped before it was ever sent
};

class CDWKUdtSend : public VXPTimer, public IUDTSend, public IDWKCongestionCallBack {
 public:
  static constexpr uint32_t kTimerCheckPacketId = 1001;
  static constexpr uint32_t kTimerCheckPacketMs = 100;
  // Loss records made ready at the start: the record keeps each packet for a queue period after it
  // went out (2 s by default, looked at on a timer), some 4 s of packets at voice's 50 a second.
  static constexpr size_t kWarmLossNodes = 512;
  // Packets made ready at the start for those that wait for their acknowledgement: some 10 s of
  // voice, so that acknowledgements late on a loaded network take nothing from the heap.
  static constexpr size_t kWarmPackets = 512;
  static constexpr uint32_t kTimerUnusedId = 1002;
  static constexpr uint32_t kVersion = 1985;
  static constexpr uint32_t kPlatform = 111;

  explicit CDWKUdtSend(IUDTSendEventCallBack* cb);
  ~CDWKUdtSend() override;

  // IUDTSend
  bool Start() override;
  void Stop() override;
  uint32_t UDTSaveRawData(IUDTRawData* data, uint32_t size, uint32_t seq, uint8_t subType) override;
  bool UDTRecvACK(uint32_t* seqs, uint16_t count) override;
  void UDTSetSendParams(const tagUDTSendParams& params) override;
  void UDTSetResendTimeByRTT(uint32_t rttMs) override;
  void UDTCalcSendLoss(uint32_t& lossRate, uint32_t& total, uint32_t& acked, uint32_t& flag) override;
  void UDTEnableResend(uint8_t enable) override { resend_enabled_ = enable != 0; }
  void UDTEnableCongestion(uint8_t enable) override;
  bool OnSenderAvailable(uint32_t count) override;
  bool CheckOverBuffer() override;
  void UDTOnTimer(uint32_t timerId) override;

  // IDWKCongestionCallBack
  bool OnCheckResend() override;
  bool SetDoubleSendFlag(bool flag) override;

  void OnTimer(uint32_t id) override;

  // Read-only views for the owner's diagnostics and tests.
  const tagUDTSendParams& GetSendParams() const { return params_; }
  uint32_t GetResendTime() const { return resend_time_; }
  uint32_t GetUnsentSpan() const { return unsent_span_; }
  size_t GetSendBufferSize();
  size_t GetLossRecordSize();
  bool GetDoubleSendFlag() const { return double_send_; }
  CDWKCongestion& GetCongestion() { return *congestion_; }
  CDWKRTT& GetRTTEstimator() { return *rtt_; }

 private:
  // The maps take their nodes from pools, the packets from a pool too: a packet in flight costs no
  // heap allocation once they have held as many as are ever in flight.
  using SendBuffer = std::map<uint32_t, UDTSendPacketPtr, std::less<uint32_t>,
                              udtns::NodePoolAllocator<std::pair<const uint32_t, UDTSendPacketPtr>>>;
  using LossRecord = std::map<uint32_t, tagUDTSendLoss, std::less<uint32_t>,
                              udtns::NodePoolAllocator<std::pair<const uint32_t, tagUDTSendLoss>>>;

  uint32_t CheckSendData(uint32_t n);
  void OnTimer_CheckPacket();
  void InternalUDTCalcSendLoss();
  // Rules for a packet sent before, shared by the window send and the resend scan. Returns true when
  // the packet was given up (it has left the send buffer; it points at the next packet).
  bool HandleSentPacket(SendBuffer::iterator& it, uint32_t now, bool inScan, uint32_t& takenNonAudio)
      KYZ_REQUIRES(lock_);
  void GiveUp(SendBuffer::iterator& it, bool inScan) KYZ_REQUIRES(lock_);
  void Resend(tagUDTSendPacket& p, uint32_t now, bool inScan);
  void CheckDoubleSendData(tagUDTSendPacket& p, uint32_t now);
  void CheckDataRemoveWhenNoResend(tagUDTSendPacket& p, uint32_t now);
  void ReSendRawData(const uint8_t* buf, uint32_t len);
  void UpdateResendTime();
  void CountTypeBytes(uint8_t subType, uint32_t bytes);

  // Declared before what they serve, so that they outlive it.
  UDTSendPacketPool packet_pool_;
  udtns::NodePool send_nodes_;
  udtns::NodePool loss_nodes_;
  SendBuffer send_buf_ KYZ_GUARDED_BY(lock_){SendBuffer::allocator_type(&send_nodes_)};
  LossRecord loss_ KYZ_GUARDED_BY(lock_){LossRecord::allocator_type(&loss_nodes_)};
  // The window send's candidates, kept between passes so that their array is made once; a pass
  // entered again from the controller uses a list of its own.
  UDTSendPacketList candidates_;
  bool candidates_busy_ = false;
  VLock lock_;  // guards send_buf_ and loss_
  bool started_ = false;
  tagUDTSendParams params_;
  uint32_t resend_time_ = 1100;
  uint32_t double_delta_ms_ = 20;
  uint32_t max_snd_cnt_ = 2;
  bool double_send_ = true;
  bool resend_enabled_ = true;
  uint32_t last_loss_calc_tick_ = 0;
  uint32_t loss_rate_ = 0;
  uint32_t loss_total_ = 0;
  uint32_t loss_acked_ = 0;
  uint32_t loss_flag_ = 0;
  std::unique_ptr<CDWKRTT> rtt_;
  std::unique_ptr<CDWKCongestion> congestion_;
  std::unique_ptr<CDWKSpeed> speed_total_;
  std::unique_ptr<CDWKSpeed> speed_send_;
  std::unique_ptr<CDWKSpeed> speed_audio_;
  std::unique_ptr<CDWKSpeed> speed_video_;
  uint32_t last_check_send_tick_ = 0;
  uint32_t second_count_ = 0;
  uint32_t second_start_ = 0;
  bool congestion_enabled_ = true;
  bool encoding_ = false;
  uint32_t unsent_span_ = 0;
  uint32_t last_rtt_update_ = 0;
  uint32_t resend_log_start_ = 0;
  uint32_t resend_log_count_ = 0;
};
