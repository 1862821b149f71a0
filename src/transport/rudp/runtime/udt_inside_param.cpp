/*
 * Keeps one board on which the transport code publishes its figures and from which the owner reads
 * them. Samplers and the RTT object are registered as plain pointers that the board does not own,
 * and the speed getters all go through ReadSpeed, which uses them under the slot lock. Reports are
 * passed on to the installed callback and synchronisation requests to the installed receiver; both
 * are dropped while none is set. The mode bits and a remembered loss together decide the fast-send
 * answer.
 */
#include "transport/rudp/runtime/udt_inside_param.h"

#include <cinttypes>
#include <cstring>

#include "transport/rudp/runtime/udt_entry.h"

namespace {
constexpr const char* kModule = "UDTInsideParam";
}

CUDTInsideParam* CUDTInsideParam::GetInstance() {
  // Never destroyed: a task thread that ends itself may still touch the board while the process exits.
  static CUDTInsideParam* const board = new CUDTInsideParam();
  return board;
}

CUDTInsideParam::CUDTInsideParam() { UDT_LOG(UDT_LOG_ERROR, kModule, "CUDTInsideParam Constructor"); }

CUDTInsideParam::~CUDTInsideParam() {
  UDT_LOG(UDT_LOG_ERROR, kModule, "CUDTInsideParam Destructor");
  delete[] skip_[0];
  delete[] skip_[1];
}

// Copies the caller's table into slot 1 for a nonzero bMic, else into slot 0; a null table or n <=
// 0 leaves the old copy in place. The block is replaced only when the length changes, so a pointer
// from GetSkipInfoTable survives an update of equal length but dangles after one of another
// length.
void CUDTInsideParam::SetSkipInfoTable(tagUDTSkipInfo* table, int32_t n, uint8_t bMic) {
  if (!table || n <= 0) return;
  int idx = bMic ? 1 : 0;
  if (skip_len_[idx] != static_cast<uint32_t>(n)) {
    delete[] skip_[idx];
    skip_[idx] = new tagUDTSkipInfo[n]();
    skip_len_[idx] = static_cast<uint32_t>(n);
  }
  std::memcpy(skip_[idx], table, sizeof(tagUDTSkipInfo) * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    UDT_LOG(UDT_LOG_DEBUG, kModule, "UDTSkipTable DataLen:%ums,LeftFrm:%u,TotalFrm:%u, bMic:%d",
            table[i].DataLen, table[i].LeftFrm, table[i].TotalFrm, bMic);
  }
}

// Null unregisters the slot. ReadSpeed uses the sampler under the same lock, so once this returns
// no getter is still reading the old one and its owner may delete it.
void CUDTInsideParam::SetSpeed(CDWKSpeed* s, emSpeedType t) {
  if (t < 0 || t >= emSpeedTypeCount) return;
  VAutoLock guard(slots_lock_);
  speeds_[t] = s;
}

uint32_t CUDTInsideParam::ReadSpeed(emSpeedType t, uint32_t& speed, uint32_t& packets, const char* totalName,
                                    int logLevel) {
  void* sampler;
  {
    VAutoLock guard(slots_lock_);
    CDWKSpeed* s = speeds_[t];
    sampler = s;
    if (s) {
      // The count has to be taken before CalculateSpeed, or it would describe the window that has
      // just restarted. For the same reason, two callers polling one slot shorten each other's
      // window.
      packets = s->GetPacketCount();
      speed = s->CalculateSpeed();
    } else {
      packets = 0;
      speed = 0;
    }
  }
  // Logged after the lock is released, so the installed log function does not run under it. From
  // here on the sampler may already be deleted; only its address is printed.
  if (totalName) UDT_LOG(logLevel, kModule, "%s:%u,Packet:%u,Speed:%p", totalName, speed, packets, sampler);
  return speed;
}

uint32_t CUDTInsideParam::GetTotalSendSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedTotalSend, speed, packets, "GetTotalSendSpeed", UDT_LOG_ERROR);
}
uint32_t CUDTInsideParam::GetSendSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedSend, speed, packets, nullptr, 0);
}
uint32_t CUDTInsideParam::GetTotalAudioSendSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedTotalAudioSend, speed, packets, "GetTotalAudioSendSpeed", UDT_LOG_DEBUG);
}
uint32_t CUDTInsideParam::GetAudioSendSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedAudioSend, speed, packets, nullptr, 0);
}
uint32_t CUDTInsideParam::GetTotalVideoSendSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedTotalVideoSend, speed, packets, "GetTotalVideoSendSpeed", UDT_LOG_DEBUG);
}
uint32_t CUDTInsideParam::GetVideoSendSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedVideoSend, speed, packets, nullptr, 0);
}
uint32_t CUDTInsideParam::GetTotalRecvSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedTotalRecv, speed, packets, "GetTotalRecvSpeed", UDT_LOG_ERROR);
}
uint32_t CUDTInsideParam::GetRecvSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedRecv, speed, packets, nullptr, 0);
}
uint32_t CUDTInsideParam::GetTotalAudioRecvSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedTotalAudioRecv, speed, packets, "GetTotalAudioRecvSpeed", UDT_LOG_DEBUG);
}
uint32_t CUDTInsideParam::GetAudioRecvSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedAudioRecv, speed, packets, nullptr, 0);
}
uint32_t CUDTInsideParam::GetTotalVideoRecvSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedTotalVideoRecv, speed, packets, "GetTotalVideoRecvSpeed", UDT_LOG_DEBUG);
}
uint32_t CUDTInsideParam::GetVideoRecvSpeed(uint32_t& speed, uint32_t& packets) {
  return ReadSpeed(emSpeedVideoRecv, speed, packets, nullptr, 0);
}

void CUDTInsideParam::SetSendRTT(CDWKRTT* r) {
  VAutoLock guard(slots_lock_);
  send_rtt_ = r;
}

// The lock covers the GetRTT call, so the object cannot be unregistered and deleted halfway
// through it. A result of 0 may also mean that none is registered.
uint32_t CUDTInsideParam::GetSendRTT() {
  VAutoLock guard(slots_lock_);
  return send_rtt_ ? send_rtt_->GetRTT() : 0;
}

void CUDTInsideParam::SetUDTMode(uint32_t mode) {
  mode_ = mode;
  UDT_LOG(UDT_LOG_DEBUG, kModule, "SetUDTMode UDTMode:%" PRIu32, mode);
}

// Bit 0 asks for fast sending until a loss is seen, bit 2 for fast sending regardless. After a
// loss, mode 1 gives false while modes 4 and 5 still give true.
bool CUDTInsideParam::GetSendFastFlag() {
  uint32_t mode = mode_.load();
  if ((mode & 1u) && !loss_seen_.load()) return true;
  return (mode & 4u) != 0;
}

// Clears the remembered loss as well as the mode; SetUDTMode alone leaves the loss in force, so
// setting bit 0 again would not bring fast sending back.
void CUDTInsideParam::ResetParam() {
  mode_ = 0;
  loss_seen_ = 0;
}

void CUDTInsideParam::SetLostRateBeforeArq(uint32_t lossRate, uint32_t total, uint32_t received,
                                           uint32_t resend) {
  // The flag sticks: a later report with a rate of 0 does not clear it.
  if (lossRate != 0) loss_seen_ = 1;
  // The pointer is loaded once, so the null test and the call see the same callback even if
  // another thread replaces it in between.
  if (IUDTParamCallback* cb = callback_.load()) cb->OnSetLostRateBeforeArq(lossRate, total, received, resend);
}

void CUDTInsideParam::SetCongestionSkipInfo(uint8_t skip, uint32_t left, uint32_t total) {
  if (IUDTParamCallback* cb = callback_.load()) cb->OnSetSkipInfo(skip, left, total);
}

void CUDTInsideParam::SetUnsendDataInTick(uint32_t ms) {
  if (IUDTParamCallback* cb = callback_.load()) cb->OnSetUnsendDataInTick(ms);
}

void CUDTInsideParam::SetUDTSendCwnd(uint32_t cwnd) {
  if (IUDTParamCallback* cb = callback_.load()) cb->OnSetUDTSendCwnd(cwnd);
}

void CUDTInsideParam::SetSyncDiff(uint64_t tinyId, int32_t mainDiff, int32_t minDiff, int32_t subDiff) {
  IUDTRecv* recv = recv_.load();
  if (!recv) return;
  recv->SetSyncDiff(tinyId, mainDiff, minDiff, subDiff);
  if (mainDiff || minDiff || subDiff) {
    UDT_LOG(UDT_LOG_INFO, kModule, "SetSyncDiff TinyId:%" PRIu64 " MainDiff:%d MinDiff:%d SubDiff:%d", tinyId,
            mainDiff, minDiff, subDiff);
  }
}

void CUDTInsideParam::DisableSyncTemp(uint64_t tinyId) {
  if (IUDTRecv* recv = recv_.load()) recv->DisableSyncTemp(tinyId);
}
