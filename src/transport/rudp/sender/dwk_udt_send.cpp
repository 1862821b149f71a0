/*
 * Packets move through a buffer ordered by sequence number, and a firstSendTick of 0 marks those
 * not yet transmitted. With congestion control on, saving a packet only queues it; CheckSendData
 * later picks candidates, lets the controller decide how many go out, and stamps them. From then
 * on both CheckSendData and the OnCheckResend scan pass the packet to HandleSentPacket, which
 * resends it or gives it up. Acknowledgements remove packets and feed the RTT estimate, which sets
 * the resend time both passes use. A separate loss record outlives the buffer entry, so a late
 * acknowledgement still counts when the loss rate is worked out.
 */
#include "transport/rudp/sender/dwk_udt_send.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "transport/rudp/runtime/udt_entry.h"
#include "transport/rudp/runtime/udt_inside_param.h"
#include "transport/rudp/runtime/v_thread.h"

namespace {
constexpr const char* kModule = "DWKUdtSend";
constexpr uint32_t kSpeedWeight = 10;
// Compared with <=, so a second pass 9 ms after the last is dropped and one 10 ms after it runs.
constexpr uint32_t kCheckSendMinGapMs = 9;
constexpr uint32_t kMaxAudioPerCheck = 11;
constexpr uint32_t kSecondMs = 1001;
constexpr uint32_t kRTTSampleAfterResendMs = 1001;
constexpr uint32_t kRTTRefreshMs = 2001;
constexpr uint32_t kRTTRefreshAddMs = 200;
// Added to CongestinLen: at 4000 ms a packet is dropped once it is more than 7000 ms old, counted
// from its creation.
constexpr uint32_t kStaleExtraMs = 3000;
constexpr uint32_t kResendLogPeriodMs = 2000;

// a is after b on the wrapping 32-bit tick.
bool After(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }
}  // namespace

// The controller keeps using the estimator through a raw pointer. The member order in the class
// creates rtt_ first and destroys it last, and has to stay that way.
CDWKUdtSend::CDWKUdtSend(IUDTSendEventCallBack* cb)
    : rtt_(std::make_unique<CDWKRTT>(4, 4)), congestion_(std::make_unique<CDWKCongestion>(this)) {
  SetUDTCallback(cb);
  congestion_->SetUDTCallback(cb);
  congestion_->SetRTT(rtt_.get());
}

// Running Stop here takes the samplers and the estimator off the parameters board before they are
// destroyed, even when the owner did not stop the sender itself.
CDWKUdtSend::~CDWKUdtSend() { Stop(); }

// Samplers are created only where missing, so a repeated call while running keeps their history
// and merely registers them again.
bool CDWKUdtSend::Start() {
  UDT_LOG(UDT_LOG_ERROR, kModule, "CDWKUdtSend:Start() m_bStart: %d, ver %d, platform %d", started_ ? 1 : 0,
          static_cast<int>(kVersion), static_cast<int>(kPlatform));
  if (!started_) {
    KillTimer(kTimerCheckPacketId);
    SetTimer(kTimerCheckPacketMs, kTimerCheckPacketId);
    congestion_->Start();
    // Counting from now makes the first loss calculation wait a full wCalcSendLossTime.
    last_loss_calc_tick_ = VGetTickCount();
    packet_pool_.Reserve(kWarmPackets);
    VAutoLock guard(lock_);
    udtns::WarmNodePool(loss_, kWarmLossNodes);
    udtns::WarmNodePool(send_buf_, kWarmPackets);
  }
  if (!speed_total_) speed_total_ = std::make_unique<CDWKSpeed>(kSpeedWeight);
  if (!speed_send_) speed_send_ = std::make_unique<CDWKSpeed>(kSpeedWeight);
  if (!speed_audio_) speed_audio_ = std::make_unique<CDWKSpeed>(kSpeedWeight);
  if (!speed_video_) speed_video_ = std::make_unique<CDWKSpeed>(kSpeedWeight);
  CUDTInsideParam* board = CUDTInsideParam::GetInstance();
  board->SetSpeed(speed_total_.get(), emSpeedTotalSend);
  board->SetSpeed(speed_send_.get(), emSpeedSend);
  board->SetSpeed(speed_audio_.get(), emSpeedTotalAudioSend);
  board->SetSpeed(speed_video_.get(), emSpeedTotalVideoSend);
  board->SetSendRTT(rtt_.get());
  started_ = true;
  return true;
}

// Only the parameters listed here go back to fixed values; Mode, bCongestion and wCalcSendLossTime
// keep what was last set.
void CDWKUdtSend::Stop() {
  UDT_LOG(UDT_LOG_ERROR, kModule, "DWKUDTSend::Stop... ver %d, platform %d", static_cast<int>(kVersion),
          static_cast<int>(kPlatform));
  congestion_->Stop();
  params_.wQueuePeriod = 2000;
  params_.wResendMin = 200;
  params_.wResendMax = 2000;
  params_.wRTTDelta = 150;
  params_.RTOFactor = 4;
  params_.CongestinLen = 4000;
  params_.wMaxResendCnt = 5;
  resend_time_ = 200;
  unsent_span_ = 0;
  encoding_ = false;
  KillTimer(kTimerCheckPacketId);
  KillTimer(kTimerUnusedId);
  // Unregister before deleting: the board's getters read the samplers under its own lock.
  CUDTInsideParam* board = CUDTInsideParam::GetInstance();
  board->SetSpeed(nullptr, emSpeedTotalSend);
  board->SetSpeed(nullptr, emSpeedSend);
  board->SetSpeed(nullptr, emSpeedTotalVideoSend);
  board->SetSpeed(nullptr, emSpeedTotalAudioSend);
  board->SetSendRTT(nullptr);
  speed_total_.reset();
  speed_send_.reset();
  speed_audio_.reset();
  speed_video_.reset();
  VAutoLock guard(lock_);
  send_buf_.clear();
  loss_.clear();
}

// Any subtype other than audio is counted as video. The samplers are null before Start and after
// Stop, and the bytes then go uncounted.
void CDWKUdtSend::CountTypeBytes(uint8_t subType, uint32_t bytes) {
  CDWKSpeed* s = subType == kUDTSubTypeAudio ? speed_audio_.get() : speed_video_.get();
  if (s) s->AddSample(bytes);
}

// Returns 0 when the packet is queued for a later window send. Returns 1 when congestion control
// is off: nothing is transmitted here, no payload is kept, and the packet is recorded as sent at
// this moment. Null data also gives 0, with nothing recorded.
uint32_t CDWKUdtSend::UDTSaveRawData(IUDTRawData* data, uint32_t size, uint32_t seq, uint8_t subType) {
  if (!data) return 0;
  UDT_LOG(UDT_LOG_VERBOSE, kModule, "UDTSaveRawData Seq:%u,SubType:%d,Size:%u,ThreadID:%u", seq, subType,
          size, vthread_selfid());
  VAutoLock guard(lock_);
  uint32_t now = VGetTickCount();
  UDTSendPacketPtr packet = packet_pool_.Take();
  packet->seq = seq;
  packet->createTick = now;
  packet->subType = subType;
  if (congestion_enabled_) {
    // The payload is needed after this call returns, for the first send and for resends, so a
    // reference is taken for the packet.
    data->AddRef();
    packet->data = data;
  } else {
    packet->firstSendTick = now;
    packet->lastSendTick = now;
    if (speed_total_) speed_total_->AddSample(size);
    CountTypeBytes(subType, size);
  }
  // Read before the move below, which leaves packet null. It is 0 when the packet is only queued.
  uint32_t firstSend = packet->firstSendTick;
  // A sequence number saved twice replaces the earlier packet, and its loss entry is started
  // afresh below.
  send_buf_[seq] = std::move(packet);
  if (!encoding_) {
    encoding_ = true;
    congestion_->SetEncoding(1);
  }
  // Counts non-audio packets over spans of at least 1001 ms. If the first is saved at tick 5000
  // and the 30th at 6001, the controller gets 30, and the next span starts at 6001 with a count of
  // 0.
  if (subType != kUDTSubTypeAudio) {
    if (second_start_ == 0) second_start_ = now;
    ++second_count_;
    if (now - second_start_ >= kSecondMs) {
      congestion_->ChangeCwndLimit(second_count_);
      second_count_ = 0;
      second_start_ = now;
    }
    congestion_->CheckRunning();
  }
  loss_[seq] = tagUDTSendLoss{seq, firstSend, 0, 0};
  return congestion_enabled_ ? 0 : 1;
}

// Used for first transmissions as well as resends. The bytes are copied into a malloc block that
// is not freed here, so ownership passes to the callback; the packet keeps its own payload for
// further resends.
void CDWKUdtSend::ReSendRawData(const uint8_t* buf, uint32_t len) {
  if (!buf || len == 0) {
    UDT_LOG(UDT_LOG_ERROR, kModule, "UDT ReSendRawData Empty buf");
    return;
  }
  if (!callback_) return;
  auto* block = static_cast<uint8_t*>(std::malloc(len));
  if (!block) return;
  std::memcpy(block, buf, len);
  callback_->UDTSendDataToNet(block, len);
  if (speed_total_) speed_total_->AddSample(len);
}

// Leaves the iterator on the next packet, so the caller must not advance it again. The loss entry
// stays and counts as lost unless an acknowledgement still arrives. With wMaxResendCnt at 0, the
// RemoveDataAddAvail call is left to CheckDataRemoveWhenNoResend.
void CDWKUdtSend::GiveUp(SendBuffer::iterator& it, bool inScan) {
  uint32_t seq = it->first;
  it = send_buf_.erase(it);
  if (!inScan || congestion_enabled_) congestion_->RemoveTimeOutData(seq);
  if (params_.wMaxResendCnt != 0) congestion_->RemoveDataAddAvail(seq);
}

// Needs p.data to be set, which the caller checks. firstSendTick is left alone, so the queue
// period keeps running from the first transmission however often the packet is resent.
void CDWKUdtSend::Resend(tagUDTSendPacket& p, uint32_t now, bool inScan) {
  p.resent = 1;
  uint32_t size = p.data->GetSize();
  UDT_LOG(UDT_LOG_DEBUG, kModule,
          "udt resend size[%u] seq:[%u] resendcnt:[%u] dwTimeNow[%u] LastTime[%u] ResendTime[%u]", size,
          p.seq, p.resendCount, now, p.lastSendTick, resend_time_);
  // Reported before the count goes up, so the controller sees 0 for the first resend.
  if (congestion_enabled_) congestion_->ReSendData(p.seq, p.subType, p.resendCount);
  p.lastSendTick = now;
  ++p.resendCount;
  ReSendRawData(p.data->GetNativeBuf(), size);
  CountTypeBytes(p.subType, size);
  if (inScan) {
    ++resend_log_count_;
    if (now - resend_log_start_ >= kResendLogPeriodMs) {
      UDT_LOG(UDT_LOG_ERROR, kModule, "udt resend numbers:[%u]  ResendTime[%u] From:[%u] to [%u]",
              resend_log_count_, resend_time_, resend_log_start_, now);
      resend_log_start_ = now;
      resend_log_count_ = 0;
    }
  }
}

void CDWKUdtSend::CheckDoubleSendData(tagUDTSendPacket& p, uint32_t now) {
  // A copy is stamped with a fresh tick that can be later than the pass's now. Without this test
  // the unsigned difference below would wrap: now 1000 and last send 1001 give 4294967295, which
  // passes the 20 ms gap check.
  if (After(p.lastSendTick, now)) {
    UDT_LOG(UDT_LOG_VERBOSE, kModule,
            "udt doublesend  cancel seq:[%u] type:%u resendcnt:[%u] doubleSndcnt:[%u] dwTimeNow[%u] "
            "LastTime[%u]  "
            "doubleSndDeltaTime[%u] MaxSndCnt[%u]",
            p.seq, p.subType, p.resendCount, p.doubleSendCount, now, p.lastSendTick, double_delta_ms_,
            max_snd_cnt_);
    return;
  }
  // Only packets already resent qualify. A resend made in this same visit has a gap of 0, so its
  // copy waits for a later pass. The copy count is not reset by further resends, so max_snd_cnt_
  // limits copies over the packet's whole life.
  if (!p.resent || p.doubleSendCount >= max_snd_cnt_ || now - p.lastSendTick < double_delta_ms_ || !p.data)
    return;
  ++p.doubleSendCount;
  uint32_t tick = VGetTickCount();
  uint32_t size = p.data->GetSize();
  UDT_LOG(
      UDT_LOG_DEBUG, kModule,
      "udt doublesend size[%u] seq:[%u] type:%u resendcnt:[%u] doubleSndcnt:[%u] dwTimeNow[%u] LastTime[%u] "
      "dwTickNow[%u] delta[%u] doubleSndDeltaTime[%u] MaxSndCnt[%u]",
      size, p.seq, p.subType, p.resendCount, p.doubleSendCount, now, p.lastSendTick, tick,
      now - p.lastSendTick, double_delta_ms_, max_snd_cnt_);
  // Moving the last send time also pushes back the next ordinary resend, while resendCount is
  // unchanged.
  p.lastSendTick = tick;
  ReSendRawData(p.data->GetNativeBuf(), size);
  if (speed_audio_) speed_audio_->AddSample(size);
}

// For packets that will not be resent, waits about 1.2 resend times after the first send before
// calling RemoveDataAddAvail. The packet itself stays in the buffer, so a later acknowledgement
// can still find it.
void CDWKUdtSend::CheckDataRemoveWhenNoResend(tagUDTSendPacket& p, uint32_t now) {
  uint32_t x = 12 * resend_time_;
  // A resend time of 40 gives x = 480 and a wait of 98 ms; 200 gives 2400 and 240 ms. With a queue
  // period of 2000, a resend time of 900 is cut from 1080 to 1000 ms.
  uint32_t wait = x <= 499 ? x / 10 + 50 : std::min<uint32_t>(x / 10, params_.wQueuePeriod / 2);
  if (After(now, p.firstSendTick + wait)) {
    congestion_->RemoveDataAddAvail(p.seq);
    UDT_LOG(UDT_LOG_DEBUG, kModule,
            "CheckDataRemoveWhenNoResend Seq[%u] Now[%u] FirstTime[%u] QueuePeriod[%d] ReSendCnt[%u] "
            "maxResendCnt[%u] "
            "LastTime[%u] ResendTime[%u] dwWaitTime %d",
            p.seq, now, p.firstSendTick, params_.wQueuePeriod, p.resendCount, params_.wMaxResendCnt,
            p.lastSendTick, resend_time_, static_cast<int>(wait));
  }
}

// Giving up is tested before resending, so an expired packet is not transmitted once more.
bool CDWKUdtSend::HandleSentPacket(SendBuffer::iterator& it, uint32_t now, bool inScan,
                                   uint32_t& takenNonAudio) {
  tagUDTSendPacket& p = *it->second;
  if (params_.wMaxResendCnt == 0 && params_.bCongestion) CheckDataRemoveWhenNoResend(p, now);
  bool queueOver = After(now, p.firstSendTick + params_.wQueuePeriod);
  // After the last permitted resend the packet stays another 1.5 resend times, leaving its
  // acknowledgement time to arrive: last sent at 10000 with a resend time of 200, it is given up
  // after 10300.
  bool resendsUsed = params_.wMaxResendCnt != 0 && p.resendCount >= params_.wMaxResendCnt &&
                     static_cast<double>(now) > static_cast<double>(p.lastSendTick) + 1.5 * resend_time_;
  if (queueOver || resendsUsed) {
    if (inScan) {
      UDT_LOG(UDT_LOG_DEBUG, kModule,
              "RemoveData Seq[%u] Now[%u] FirstTime[%u] QueuePeriod[%d] ReSendCnt[%u]", p.seq, now,
              p.firstSendTick, params_.wQueuePeriod, p.resendCount);
    } else {
      UDT_LOG(
          UDT_LOG_ERROR, kModule,
          "RemoveDataAddAvail Seq[%u] Now[%u] FirstTime[%u] QueuePeriod[%d] ReSendCnt[%u] maxResendCnt[%u] "
          "LastTime[%u] ResendTime[%u]",
          p.seq, now, p.firstSendTick, params_.wQueuePeriod, p.resendCount, params_.wMaxResendCnt,
          p.lastSendTick, resend_time_);
    }
    // The erase drops the buffer's reference to the packet, so p must not be used past this point.
    GiveUp(it, inScan);
    return true;
  }
  // A wMaxResendCnt of 0 makes the count test fail at once, which turns resending off.
  if (resend_enabled_ && now - p.lastSendTick >= resend_time_ && p.resendCount < params_.wMaxResendCnt) {
    if (!p.data) {
      // Saved while congestion control was off: nothing to resend, so the packet is given up.
      UDT_LOG(UDT_LOG_DEBUG, kModule, "UDT resend without data, given up Seq[%u] ReSendCnt[%u]", p.seq,
              p.resendCount);
      GiveUp(it, inScan);
      return true;
    }
    Resend(p, now, inScan);
    // Non-audio resends use up the same quota as first sends in CheckSendData; audio resends do
    // not.
    if (p.subType != kUDTSubTypeAudio) ++takenNonAudio;
  }
  // The mask asks for bit 0 set and bit 2 clear: modes 1 and 3 pass, mode 5 does not.
  if (double_send_ && (params_.Mode & 5) == 1 && p.subType == kUDTSubTypeAudio && resend_enabled_) {
    CheckDoubleSendData(p, now);
  }
  return false;
}

// Returns the count the controller reported, or 0 when the pass was skipped or congestion control
// is off. In the latter case there are no queued first sends to pace, so only the resend scan
// runs.
uint32_t CDWKUdtSend::CheckSendData(uint32_t n) {
  if (!congestion_enabled_) {
    OnCheckResend();
    return 0;
  }
  uint32_t tick = VGetTickCount();
  if (tick - last_check_send_tick_ <= kCheckSendMinGapMs) {
    UDT_LOG(UDT_LOG_VERBOSE, kModule, "CheckSendData:%u is called to much", n);
    return 0;
  }
  last_check_send_tick_ = tick;
  VAutoLock guard(lock_);
  uint32_t now = VGetTickCount();
  uint32_t limit = n;
  // With no count given, half of the available window is used, rounded up: 3 gives 2, 8 gives 4, 9
  // gives 5. Below 3, even when negative, the limit is 1, so a pass can still offer a packet.
  if (limit == 0) {
    int32_t avail = congestion_->GetAvailableSender();
    limit = avail < 3 ? 1 : static_cast<uint32_t>(avail + 1) / 2;
  }
  UDTSendPacketList spare;
  // A nested pass must not touch the shared list while the outer one is filling or sending it, so
  // it works on the local list and leaves the busy flag to the outer pass.
  const bool own = !candidates_busy_;
  UDTSendPacketList& candidates = own ? candidates_ : spare;
  candidates_busy_ = true;
  uint32_t taken = 0;
  uint32_t audio = 0;
  // Only non-audio packets count towards the limit. Unsent audio has its own cap, and reaching it
  // ends the pass.
  for (auto it = send_buf_.begin(); it != send_buf_.end() && taken < limit;) {
    tagUDTSendPacket& p = *it->second;
    if (p.firstSendTick == 0) {
      candidates.push_back(it->second);
      ++it;
      if (p.subType == kUDTSubTypeAudio) {
        if (++audio >= kMaxAudioPerCheck) break;
      } else {
        ++taken;
      }
      continue;
    }
    if (!HandleSentPacket(it, now, false, taken)) ++it;
  }
  int32_t count = 0;
  // The first count candidates are sent. The others keep a firstSendTick of 0 and are collected
  // again by a later pass.
  congestion_->SendData_GetNext(candidates, count);
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(candidates.size()); ++i) {
    tagUDTSendPacket& p = *candidates[i];
    uint32_t size = p.data ? p.data->GetSize() : 0;
    ReSendRawData(p.data ? p.data->GetNativeBuf() : nullptr, size);
    UDT_LOG(UDT_LOG_DEBUG, kModule, "UDT Send Data dwSeq:[%u] cSubType[%d]", p.seq, p.subType);
    if (speed_send_) speed_send_->AddSample(size);
    CountTypeBytes(p.subType, size);
    // Leaving 0 is what hands the packet over to the resend and give-up rules from the next pass
    // on.
    p.firstSendTick = now;
    p.lastSendTick = now;
    auto loss = loss_.find(p.seq);
    // Starts the queue period for the loss record. An unacknowledged entry left at 0 would hold up
    // the walk in InternalUDTCalcSendLoss.
    if (loss != loss_.end()) loss->second.sendTick = now;
  }
  candidates.clear();  // the references go, the array stays
  if (own) candidates_busy_ = false;
  return static_cast<uint32_t>(count);
}

// Walks the whole buffer without a limit. Packets not yet sent are left for CheckSendData unless
// they have grown too old.
bool CDWKUdtSend::OnCheckResend() {
  VAutoLock guard(lock_);
  uint32_t now = VGetTickCount();
  uint32_t taken = 0;
  for (auto it = send_buf_.begin(); it != send_buf_.end();) {
    tagUDTSendPacket& p = *it->second;
    // Age runs from creation, not from the first send, so this also clears packets the window
    // never let out.
    if (After(now, p.createTick + params_.CongestinLen + kStaleExtraMs)) {
      UDT_LOG(UDT_LOG_ERROR, kModule, "RemoveData Seq[%u] Now[%u] UDTTime[%u] QueuePeriod[%d] ReSendCnt[%u]",
              p.seq, now, p.createTick, params_.wQueuePeriod, p.resendCount);
      // These values are copied because the erase may end the packet's life.
      uint32_t seq = p.seq;
      bool neverSent = p.firstSendTick == 0;
      bool audio = p.subType == kUDTSubTypeAudio;
      it = send_buf_.erase(it);
      if (neverSent) {
        auto loss = loss_.find(seq);
        // Lets the loss walk settle an entry that will get no send tick; without an
        // acknowledgement it is counted as lost.
        if (loss != loss_.end()) loss->second.abandoned = 1;
      } else if (!audio && congestion_enabled_) {
        congestion_->RemoveTimeOutData(seq);
        congestion_->RemoveDataAddAvail(seq);
      }
      continue;
    }
    if (p.firstSendTick == 0) {
      ++it;
      continue;
    }
    if (!HandleSentPacket(it, now, true, taken)) ++it;
  }
  return true;
}

// Sending comes first, then the loss figures are renewed if wCalcSendLossTime has passed. The
// unsigned difference stays right when the tick wraps.
bool CDWKUdtSend::OnSenderAvailable(uint32_t count) {
  CheckSendData(count);
  uint32_t now = VGetTickCount();
  if (now - last_loss_calc_tick_ >= params_.wCalcSendLossTime) {
    InternalUDTCalcSendLoss();
    last_loss_calc_tick_ = now;
  }
  return true;
}

// An RTO of 300 plus a delta of 150 gives 450 ms; an RTO of 20 gives 170, raised to a minimum of
// 200. The upper bound is applied last, so it wins if the two bounds ever cross.
void CDWKUdtSend::UpdateResendTime() {
  uint32_t t = rtt_->GetRTO() + params_.wRTTDelta;
  t = std::max<uint32_t>(t, params_.wResendMin);
  t = std::min<uint32_t>(t, params_.wResendMax);
  resend_time_ = t;
}

// A batch yields at most one RTT sample, the largest, so the resend time follows the slowest
// packet in it. Unknown or repeated numbers find no buffer entry and add no sample.
bool CDWKUdtSend::UDTRecvACK(uint32_t* seqs, uint16_t count) {
  if (!seqs || count == 0) return false;
  uint32_t now = VGetTickCount();
  uint32_t maxSample = 0;
  uint32_t samples = 0;
  for (uint16_t i = 0; i < count; ++i) {
    VAutoLock guard(lock_);
    auto it = send_buf_.find(seqs[i]);
    if (it != send_buf_.end()) {
      tagUDTSendPacket& p = *it->second;
      // An acknowledgement does not tell which copy of a resent packet it answers, and measuring
      // from the first send may overstate the RTT. Such samples are taken only when the estimate
      // has not been updated for 1001 ms.
      if (p.firstSendTick != 0 && (!p.resent || now - last_rtt_update_ >= kRTTSampleAfterResendMs)) {
        maxSample = std::max(maxSample, now - p.firstSendTick);
        ++samples;
      }
      congestion_->RecvAck_Congestion(p.seq, p.subType, p.firstSendTick);
      send_buf_.erase(it);
    }
    // Done even when the packet has already left the buffer, so one given up and then acknowledged
    // late is not counted as lost.
    auto loss = loss_.find(seqs[i]);
    if (loss != loss_.end()) loss->second.acked = 1;
  }
  if (samples > 0) {
    rtt_->AddRTT(maxSample);
    last_rtt_update_ = now;
    UpdateResendTime();
    UDT_LOG(UDT_LOG_DEBUG, kModule, "uRTTCount %d, RTO [%u], ResendTime [%u], wRTTDelta[%u]",
            static_cast<int>(samples), rtt_->GetRTO(), resend_time_, params_.wRTTDelta);
  }
  // With no usable sample for 2001 ms the estimate is pushed up, which slows resending: an RTT of
  // 100 is fed back as 300. A sample taken just above resets the clock and prevents this.
  if (now - last_rtt_update_ >= kRTTRefreshMs) {
    rtt_->AddRTT(rtt_->GetRTT() + kRTTRefreshAddMs);
    last_rtt_update_ = now;
    UpdateResendTime();
    UDT_LOG(UDT_LOG_DEBUG, kModule, "RTO [%u],ResendTime [%u],wRTTDelta[%u]", rtt_->GetRTO(), resend_time_,
            params_.wRTTDelta);
  }
  congestion_->CheckLostRate_AfterACK();
  return true;
}

// Measures the backlog as the creation time between the oldest unsent packet and the newest one,
// then turns it into skip advice. The span is zeroed first, so CheckOverBuffer sees no backlog
// when the method returns early.
void CDWKUdtSend::OnTimer_CheckPacket() {
  unsent_span_ = 0;
  uint32_t sentBefore = 0;
  uint32_t total = 0;
  {
    VAutoLock guard(lock_);
    total = static_cast<uint32_t>(send_buf_.size());
    auto oldest = send_buf_.begin();
    for (; oldest != send_buf_.end() && oldest->second->firstSendTick != 0; ++oldest) ++sentBefore;
    if (send_buf_.empty() || oldest == send_buf_.end() || send_buf_.rbegin()->second->firstSendTick != 0)
      return;
    CUDTInsideParam* board = CUDTInsideParam::GetInstance();
    // The signed difference survives a tick wrap and turns a newest packet created before the
    // oldest unsent one into a negative span, taken as 0.
    int32_t span = static_cast<int32_t>(send_buf_.rbegin()->second->createTick - oldest->second->createTick);
    unsent_span_ = span > 0 ? static_cast<uint32_t>(span) : 0;
    board->SetUnsendDataInTick(unsent_span_);
    uint8_t table = static_cast<uint8_t>(params_.Mode & 1);
    const tagUDTSkipInfo* skip = board->GetSkipInfoTable(table);
    uint32_t len = board->GetSkipInfoTableLen(table);
    uint8_t doSkip = 0;
    uint32_t left = 0;
    uint32_t frames = 0;
    uint32_t s = unsent_span_;
    if (!skip || len == 0) {
      struct Rule {
        uint32_t fromMs;
        uint32_t left;
        uint32_t total;
      };
      // Ordered from the longest span down, because the first match wins. Packets created at 1000
      // and 2600 give a span of 1600, which matches 1501 and publishes 1 left of 7.
      static constexpr Rule kBuiltIn[] = {{3501, 1, 12}, {1501, 1, 7}, {1251, 1, 5}, {1001, 1, 4},
                                          {751, 1, 3},   {501, 1, 2},  {251, 2, 3}};
      for (const Rule& r : kBuiltIn) {
        if (s >= r.fromMs) {
          doSkip = 1;
          left = r.left;
          frames = r.total;
          break;
        }
      }
    } else {
      // Searched from the end, so the table must be in ascending DataLen order for the highest
      // threshold passed to win.
      for (uint32_t i = len; i > 0; --i) {
        if (skip[i - 1].DataLen < s) {
          doSkip = 1;
          left = skip[i - 1].LeftFrm;
          frames = skip[i - 1].TotalFrm;
          UDT_LOG(UDT_LOG_DEBUG, kModule, "Skip Here! DataLen:%u, BufLenInTick:%u", s, skip[i - 1].DataLen);
          break;
        }
      }
    }
    // Also called when no rule matched, with zeros, so that a shorter backlog withdraws earlier
    // advice.
    board->SetCongestionSkipInfo(doSkip, left, frames);
  }
  UDT_LOG(UDT_LOG_VERBOSE, kModule, "OnTimer_CheckPacket uCount:%u, uTotal:%u,", sentBefore, total);
}

// Walks the record in sequence order and stops at the first entry still open. Settled entries are
// erased as they are counted, so each one enters a single calculation.
void CDWKUdtSend::InternalUDTCalcSendLoss() {
  VAutoLock guard(lock_);
  uint32_t now = VGetTickCount();
  uint32_t counted = 0;
  uint32_t noAck = 0;
  for (auto it = loss_.begin(); it != loss_.end();) {
    const tagUDTSendLoss& e = it->second;
    // An entry acknowledged before it was ever sent (early, or forged) is settled too: with no send
    // tick it would otherwise stop the walk for good and the record grow with every packet. A sent
    // one still waits out its queue period, so that each figure covers the packets of one span.
    bool done = e.abandoned || (e.sendTick == 0 ? e.acked != 0 : now - e.sendTick >= params_.wQueuePeriod);
    if (!done) break;
    ++counted;
    if (!e.acked) ++noAck;
    it = loss_.erase(it);
  }
  // The rate is in ten-thousandths: 3 unacknowledged out of 200 give 150, or 1.5 %. The product is
  // 64-bit because 32 bits would overflow above 429496 losses. With nothing settled the rate is 0.
  loss_rate_ = counted ? static_cast<uint32_t>(static_cast<uint64_t>(noAck) * 10000 / counted) : 0;
  loss_total_ = counted;
  loss_acked_ = counted - noAck;
  loss_flag_ = loss_rate_ ? 100 : 0;
  congestion_->SetLossRateAfterUDT(loss_rate_);
  if (loss_rate_ != 0) {
    UDT_LOG(UDT_LOG_ERROR, kModule, "UDTS CalcSendLoss dwNoAckNum[%u] dwSendTotalNum[%u] dwSendLossRate[%u]",
            noAck, counted, loss_rate_);
  }
}

// Hands out the figures of the last calculation and does not start a new one.
void CDWKUdtSend::UDTCalcSendLoss(uint32_t& lossRate, uint32_t& total, uint32_t& acked, uint32_t& flag) {
  lossRate = loss_rate_;
  total = loss_total_;
  acked = loss_acked_;
  flag = loss_flag_;
}

// The corrected copy, not the caller's input, is what the estimator, the controller and the board
// receive. The resend time itself changes only at the next RTT update in UDTRecvACK.
void CDWKUdtSend::UDTSetSendParams(const tagUDTSendParams& in) {
  params_ = in;
  tagUDTSendParams& p = params_;
  // In this mode only three zero fields are filled in, so a wMaxResendCnt of 0 survives and turns
  // resending off.
  if (p.Mode & kUDTModeKeepZeroParams) {
    if (p.wQueuePeriod == 0) p.wQueuePeriod = 2000;
    if (p.wResendMin == 0) p.wResendMin = 50;
    if (p.wResendMax == 0) p.wResendMax = 2000;
  } else {
    // Outside that mode these are lower bounds: a queue period of 500 becomes 2000. The caller's
    // RTOFactor is replaced by 2.
    p.wQueuePeriod = std::max<uint16_t>(p.wQueuePeriod, 2000);
    p.wResendMin = std::max<uint16_t>(p.wResendMin, 50);
    p.wResendMax = std::max<uint16_t>(p.wResendMax, 2000);
    p.RTOFactor = 2;
    if (p.wMaxResendCnt == 0) p.wMaxResendCnt = 5;
    if (p.wTimerResendCnt == 0) p.wTimerResendCnt = 10;
    if (p.wCalcSendLossTime == 0) p.wCalcSendLossTime = 2000;
  }
  UDT_LOG(UDT_LOG_INFO, kModule,
          "UDT send, wQueuePeriod[%u] wResendMin[%u] wResendMax[%u] wRTTDelta[%u] wMaxResendCnt[%u] "
          "wTimerResendCnt[%u] wCalcSendLossTime[%u] UdtMode %d Congestion %d CwndLossRate %d "
          "CwndLossRateAfterUDT %d "
          "CWndDownFactor %d",
          p.wQueuePeriod, p.wResendMin, p.wResendMax, p.wRTTDelta, p.wMaxResendCnt, p.wTimerResendCnt,
          p.wCalcSendLossTime, p.Mode, p.bCongestion, p.CwndLossRate, p.CwndLossRateAfterUDT,
          p.CwndDownFactor);
  rtt_->SetRTOFactor(p.RTOFactor);
  UDTEnableCongestion(p.bCongestion);
  congestion_->SetSendParams(p);
  CUDTInsideParam::GetInstance()->SetUDTMode(p.Mode);
}

void CDWKUdtSend::UDTSetResendTimeByRTT(uint32_t rttMs) { rtt_->SetHelloRTT(rttMs); }

void CDWKUdtSend::UDTEnableCongestion(uint8_t enable) {
  bool on = enable != 0;
  if (on != congestion_enabled_) UDT_LOG(UDT_LOG_ERROR, kModule, "UDTEnableCongestion %d", on ? 1 : 0);
  congestion_enabled_ = on;
}

// Uses the span from the last packet check, so the answer can lag behind the buffer. With
// CongestinLen at 4000, a span of 4000 is not over and 4001 is.
bool CDWKUdtSend::CheckOverBuffer() { return unsent_span_ > params_.CongestinLen; }

// Each id goes to both this class and the controller, so their timer ids must stay distinct.
void CDWKUdtSend::UDTOnTimer(uint32_t timerId) {
  OnTimer(timerId);
  congestion_->UDTOnTimer(timerId);
}

// Checks start only after the first packet has been saved, which sets encoding_.
void CDWKUdtSend::OnTimer(uint32_t id) {
  if (id == kTimerCheckPacketId && encoding_) OnTimer_CheckPacket();
}

bool CDWKUdtSend::SetDoubleSendFlag(bool flag) {
  UDT_LOG(UDT_LOG_INFO, kModule, "Reset DoubleSendFlag:%d To %d ", double_send_ ? 1 : 0, flag ? 1 : 0);
  double_send_ = flag;
  return true;
}

size_t CDWKUdtSend::GetSendBufferSize() {
  VAutoLock guard(lock_);
  return send_buf_.size();
}

// Can exceed the send buffer size, since acknowledged and given-up packets stay in the record
// until the loss walk reaches them.
size_t CDWKUdtSend::GetLossRecordSize() {
  VAutoLock guard(lock_);
  return loss_.size();
}
