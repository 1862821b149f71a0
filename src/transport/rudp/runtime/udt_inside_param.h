// udt_inside_param.h: the process-wide transport parameters board shared by the reliable-UDP layer and
// its owner: skip tables, speed samplers, the send RTT, the send mode and the receiver that answers
// synchronisation requests.
// Threads: the sender and the receiver register their samplers on their own threads; the owner's
// reporting code reads the getters on other threads. The sampler and RTT slots are guarded by one
// small lock held across each getter's read, so a sender that unregisters a sampler and then deletes
// it never races with a getter still reading it. Skip tables are set and read on the owner's network
// task.
#pragma once

#include <atomic>
#include <cstdint>

#include "transport/rudp/runtime/dwk_rtt.h"
#include "transport/rudp/runtime/dwk_speed.h"
#include "transport/rudp/runtime/v_lock.h"
#include "transport/rudp/udt_interface.h"

class CUDTInsideParam : public IUDTParam {
 public:
  static CUDTInsideParam* GetInstance();

  void SetUDTCallback(IUDTParamCallback* cb) { callback_ = cb; }

  void SetSkipInfoTable(tagUDTSkipInfo* table, int32_t n, uint8_t bMic) override;
  tagUDTSkipInfo* GetSkipInfoTable(uint8_t idx) { return idx ? skip_[1] : skip_[0]; }
  uint32_t GetSkipInfoTableLen(uint8_t idx) { return idx ? skip_len_[1] : skip_len_[0]; }

  void SetSpeed(CDWKSpeed* s, emSpeedType t);
  uint32_t GetTotalSendSpeed(uint32_t& speed, uint32_t& packets) override;
  uint32_t GetSendSpeed(uint32_t& speed, uint32_t& packets) override;
  uint32_t GetTotalAudioSendSpeed(uint32_t& speed, uint32_t& packets) override;
  uint32_t GetAudioSendSpeed(uint32_t& speed, uint32_t& packets) override;
  uint32_t GetTotalVideoSendSpeed(uint32_t& speed, uint32_t& packets) override;
  uint32_t GetVideoSendSpeed(uint32_t& speed, uint32_t& packets) override;
  uint32_t GetTotalRecvSpeed(uint32_t& speed, uint32_t& packets) override;
  uint32_t GetRecvSpeed(uint32_t& speed, uint32_t& packets) override;
  uint32_t GetTotalAudioRecvSpeed(uint32_t& speed, uint32_t& packets) override;
  uint32_t GetAudioRecvSpeed(uint32_t& speed, uint32_t& packets) override;
  uint32_t GetTotalVideoRecvSpeed(uint32_t& speed, uint32_t& packets) override;
  uint32_t GetVideoRecvSpeed(uint32_t& speed, uint32_t& packets) override;

  void SetSendRTT(CDWKRTT* r);
  uint32_t GetSendRTT() override;

  void SetUDTMode(uint32_t mode);
  bool GetSendFastFlag() override;
  void ResetParam() override;

  void SetLostRateBeforeArq(uint32_t lossRate, uint32_t total, uint32_t received, uint32_t resend);
  void SetCongestionSkipInfo(uint8_t skip, uint32_t left, uint32_t total);
  void SetUnsendDataInTick(uint32_t ms);
  void SetUDTSendCwnd(uint32_t cwnd);

  void SetUDTRecv(IUDTRecv* r) { recv_ = r; }
  void SetSyncDiff(uint64_t tinyId, int32_t mainDiff, int32_t minDiff, int32_t subDiff) override;
  void DisableSyncTemp(uint64_t tinyId) override;

 private:
  CUDTInsideParam();
  ~CUDTInsideParam();

  // packets = the sampler's packet rate, then the speed (which restarts its counting); 0, 0 without one.
  uint32_t ReadSpeed(emSpeedType t, uint32_t& speed, uint32_t& packets, const char* totalName, int logLevel);

  std::atomic<IUDTParamCallback*> callback_{nullptr};
  tagUDTSkipInfo* skip_[2] = {nullptr, nullptr};
  uint32_t skip_len_[2] = {0, 0};
  VLock slots_lock_;  // guards speeds_ and send_rtt_ and is held while a getter reads them
  CDWKSpeed* speeds_[emSpeedTypeCount] KYZ_GUARDED_BY(slots_lock_) = {};
  CDWKRTT* send_rtt_ KYZ_GUARDED_BY(slots_lock_) = nullptr;
  std::atomic<uint32_t> loss_seen_{0};
  std::atomic<uint32_t> mode_{0};
  std::atomic<IUDTRecv*> recv_{nullptr};
};
