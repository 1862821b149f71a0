#include "signalling/push/sc0x23_0x24.h"

#include <cinttypes>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/log/log_writer.h"
#include "signalling/base/assert_log.h"

namespace Sc0x23_0x24 {

using nskyz::av::CScopePtr;
using nskyz::av::tag_bi_buf;
using nskyz::av::roomframing::kNetOrder;

namespace {

// A joined packet that is a multi-part push again would join without end.
bool IsMultiPartPush(const tag_bi_buf& bytes) {
  return bytes.len >= 9 && bytes.data[0] == nskyz::av::roomframing::kBinaryStart &&
         ((bytes.data[7] << 8) | bytes.data[8]) == kSubCmd;
}

}  // namespace

// ---- codec

void CCmdCodec::SetCodeStruct() {
  m_bSuccess = m_packOut.Adduint32(m_pSendST->dwSeq, kNetOrder) &&
               m_packOut.Adduint16(m_pSendST->wIndex, kNetOrder) &&
               m_packOut.Adduint32(m_pSendST->dwValue, kNetOrder);
}

void CCmdCodec::SetDecodeStruct(tagDataReply* /*send*/) {
  tagDataRecv& r = *m_pRecvST;
  uint16_t length = 0;
  m_bSuccess = m_packIn.Getuint32(&r.dwSeq, kNetOrder, 1) && m_packIn.Getuint16(&r.wTotal, kNetOrder, 1) &&
               m_packIn.Getuint16(&r.wIndex, kNetOrder, 1) && m_packIn.Getuint16(&length, kNetOrder, 1) &&
               nskyz::av::roomframing::ReadBytes(m_packIn, length, r.bufPart);
}

// ---- one packet

bool tagMergePacket::AddPart(tagDataRecv* part) {
  if (!KYZ_CHECK(part != nullptr)) return false;
  if (wTotal == 0) {
    wTotal = part->wTotal;
  } else if (part->wTotal != wTotal) {
    return KYZ_ASSERT_FAILED();
  }
  parts[part->wIndex] = part;
  KYZ_LOGE("MergePacket[dwSeq = %u] Recv Part[%u] - Complete:%zu/%u", part->dwSeq, part->wIndex, parts.size(),
           part->wTotal);
  return parts.size() == part->wTotal;
}

bool tagMergePacket::GetAll(tag_bi_buf& out) {
  std::vector<uint8_t> joined;
  for (uint32_t index = 1; index <= wTotal; ++index) {
    auto it = parts.find(static_cast<uint16_t>(index));
    if (it == parts.end()) return KYZ_ASSERT_FAILED();
    const tag_bi_buf& bytes = it->second->bufPart;
    joined.insert(joined.end(), bytes.data, bytes.data + bytes.len);
    parts.erase(it);
  }
  out.assign(joined.data(), static_cast<int>(joined.size()));
  return joined.empty() || out.len == joined.size();
}

bool tagMergePacket::IsTimeOut() { return nLife-- < 2; }

uint64_t tagMergePacket::PartBytes() const {
  uint64_t n = 0;
  for (const auto& entry : parts) n += entry.second->bufPart.len;
  return n;
}

uint64_t tagMergePacket::PartBytesWithout(uint16_t index) const {
  auto it = parts.find(index);
  return PartBytes() - (it == parts.end() ? 0 : it->second->bufPart.len);
}

// ---- the handler

CScPushHandler::CScPushHandler() : nskyz::av::CXPTimer(1) { SetTimerTask(m_task.GetTask()); }

CScPushHandler::~CScPushHandler() = default;

size_t CScPushHandler::PendingCount() {
  nskyz::av::CXPLockGuard g(m_pendingLock);
  return m_mapPending.size();
}

CScPushHandler::Fit CScPushHandler::FitsLocked(const tagMergePacket& packet, const tagDataRecv& part) {
  // A part the packet refuses for its total changes nothing; AddPart says so.
  if (packet.wTotal != 0 && packet.wTotal != part.wTotal) return Fit::kFits;
  if (packet.PartBytesWithout(part.wIndex) + part.bufPart.len > kMaxMergedBytes) {
    KYZ_LOGE("MergePacket[dwSeq = %u] dropped: the joined packet would exceed %" PRIu64 " bytes", part.dwSeq,
             kMaxMergedBytes);
    return Fit::kTooLong;
  }
  // A part that completes its packet frees what the packet holds.
  const size_t others = packet.parts.size() - packet.parts.count(part.wIndex);
  if (others + 1 == part.wTotal) return Fit::kFits;
  uint64_t held = 0;
  for (const auto& entry : m_mapPending) held += entry.second->Cost();
  if (held + part.bufPart.len + kPartCostBytes > kMaxPendingBytes) {
    KYZ_LOGE("MergePacket[dwSeq = %u] Part[%u] dropped: parts waiting hold %" PRIu64 " bytes", part.dwSeq,
             part.wIndex, held);
    return Fit::kOverBudget;
  }
  return Fit::kFits;
}

void CScPushHandler::TakePartLocked(tagDataRecv* part, CScopePtr<tagMergePacket>& complete) {
  auto it = m_mapPending.find(part->dwSeq);
  if (it != m_mapPending.end()) {
    const Fit fit = FitsLocked(*it->second, *part);
    if (fit == Fit::kTooLong) m_mapPending.erase(it);  // it could never be delivered
    if (fit != Fit::kFits) return;
    if (it->second->AddPart(part)) {
      complete = it->second;
      m_mapPending.erase(it);
    }
    return;
  }
  CScopePtr<tagMergePacket> packet;
  packet.Attach(new (std::nothrow) tagMergePacket());
  if (!KYZ_CHECK(packet) || FitsLocked(*packet, *part) != Fit::kFits) return;
  if (packet->AddPart(part)) {
    complete = packet;  // a packet of one part never waits
    return;
  }
  if (m_mapPending.size() >= kMaxPendingPackets) {
    KYZ_LOGE("MergePacket[dwSeq = %u] dropped: %zu packets are being joined", part->dwSeq,
             m_mapPending.size());
    return;
  }
  m_mapPending.emplace(part->dwSeq, packet);
}

void CScPushHandler::Deliver(tagMergePacket& packet) {
  AVScopePtr<IMergePacketSink> sink = GetSink();
  if (!sink) return;
  tag_bi_buf joined;
  if (!packet.GetAll(joined)) return;
  if (IsMultiPartPush(joined)) {
    KYZ_LOGE("MergePacket dropped: the joined packet is a multi-part push itself");
    return;
  }
  sink->OnNotify(joined.data, joined.len);
}

bool CScPushHandler::HandleRecvData(tagDataRecv* recv, tagDataReply* reply) {
  if (!KYZ_CHECK(recv != nullptr && reply != nullptr)) return false;
  reply->dwSeq = recv->dwSeq;
  reply->wIndex = recv->wIndex;
  CScopePtr<tagMergePacket> complete;
  TimerAction action = TimerAction::kNone;
  {
    nskyz::av::CXPLockGuard g(m_pendingLock);
    TakePartLocked(recv, complete);
    if (m_mapPending.size() == 1) action = TimerAction::kRestart;
    if (m_mapPending.empty()) action = TimerAction::kKill;
  }
  if (complete) Deliver(*complete);
  if (action == TimerAction::kRestart) SetTimer(kTimerPeriodMs, kTimerId, 0);
  if (action == TimerAction::kKill) KillTimer(kAllTimers);
  return true;
}

void CScPushHandler::OnTimer(unsigned int /*id*/) {
  // A firing that finds the handler being destroyed touches nothing; the timer base waits for it
  // to leave before the handler is gone. One that holds the handler keeps it whole meanwhile.
  AVScopePtr<CScPushHandler> self;
  if (!GetWeakPtr<CScPushHandler>().GetScopePtr(self)) return;
  bool none = false;
  {
    nskyz::av::CXPLockGuard g(m_pendingLock);
    for (auto it = m_mapPending.begin(); it != m_mapPending.end();) {
      if (it->second->IsTimeOut()) {
        it = m_mapPending.erase(it);
      } else {
        ++it;
      }
    }
    none = m_mapPending.empty();
  }
  if (none) KillTimer(kAllTimers);
}

}  // namespace Sc0x23_0x24
