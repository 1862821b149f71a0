// The media half of NetworkImpl: the reliable-UDP sender and its timers, media sends, the received
// reliable-UDP and stream packets, the receive stream table and its delivery timer, and loss
// requests for other members' packets.
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/log/log_writer.h"
#include "signalling/base/assert_log.h"
#include "signalling/network/multi_room_network_impl.h"
#include "transport/binary/bi_pack.h"
#include "transport/reporthook/av_report_hook.h"
#include "transport/rudp/runtime/udt_raw_data.h"
#include "transport/rudp/udt_ref_count.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

namespace {

constexpr uint8_t kNetOrder = 1;
constexpr uint32_t kAckHeadBytes = 4;       // resend flag, count
constexpr uint32_t kLossHeadBytes = 2;      // count
constexpr uint32_t kLossEntryV1Bytes = 9;   // u32, u32, u8
constexpr uint32_t kLossEntryV2Bytes = 14;  // u64, u8, u32, u8
constexpr uint8_t kFirstVideoType = 2;
constexpr uint8_t kLastVideoType = 5;

// Decodes one reliable-UDP packet with Codec into a record of its own; null when it does not decode.
template <class Codec, class Record>
CScopePtr<Record> DecodeUDT(const uint8_t* data, uint32_t length) {
  Codec codec;
  tag_pt_obj* raw = nullptr;
  const bool ok = codec.DecodeBuffer(const_cast<uint8_t*>(data), length, &raw, nullptr);
  CScopePtr<Record> record;
  record.Attach(static_cast<Record*>(raw));
  if (!ok) record.Reset();
  return record;
}

// Hands a buffer's block over without copying.
void MoveBuf(tag_bi_buf& from, tag_bi_buf& to) {
  to.empty();
  to.data = from.data;
  to.len = from.len;
  from.data = nullptr;
  from.len = 0;
}

// A loss request body: u16 count, then count entries of `entryBytes`. It is read and dropped.
bool LossRequestFits(const uint8_t* body, uint32_t length, uint32_t entryBytes) {
  if (body == nullptr || length < kLossHeadBytes) return false;
  const uint32_t count = uint32_t{body[0]} << 8 | body[1];
  return uint64_t{kLossHeadBytes} + uint64_t{count} * entryBytes <= length;
}

// Makes `block` hold at least n bytes (C allocator); false when memory is short.
bool Reserve(uint8_t*& block, uint32_t& capacity, uint32_t n) {
  if (n <= capacity) return true;
  free(block);
  block = static_cast<uint8_t*>(malloc(n));
  capacity = block != nullptr ? n : 0;
  return block != nullptr;
}

// After a delivery: a block lent to the record that the record no longer holds was taken or freed
// by the sink, and is no longer ours.
void Settle(const tag_bi_buf& slot, const uint8_t* lent, uint8_t*& block, uint32_t& capacity) {
  if (lent != nullptr && slot.data != lent) {
    block = nullptr;
    capacity = 0;
  }
}

// Takes the block of a spare record as ours (the larger of it and ours stays; its room is at least
// what it holds).
void Adopt(tag_bi_buf& slot, uint8_t*& block, uint32_t& capacity) {
  if (slot.data != nullptr && (block == nullptr || slot.len > capacity)) {
    free(block);
    block = slot.data;
    capacity = slot.len;
    slot.data = nullptr;
    slot.len = 0;
  }
  slot.empty();
}

// Takes a block out of a record we keep: the record holds nothing of ours between deliveries.
void Unlend(tag_bi_buf& slot, const uint8_t* block) {
  if (block != nullptr && slot.data == block) {
    slot.data = nullptr;
    slot.len = 0;
  } else {
    slot.empty();  // whatever the sink put there is the record's
  }
}

bool IsV1Media(uint16_t sub) { return sub == 0xA4 || sub == 0xA8; }
bool IsV2Media(uint16_t sub) { return sub == 0x1A4 || sub == 0x1A8 || sub == 0x1F4 || sub == 0x1F8; }

}  // namespace

// ---- the sender

bool NetworkImpl::CanStartUDT(bool can) {
  const bool old = m_bCanStartUDT.exchange(can);
  if (old == can) return true;
  KYZ_LOGI("set CanStartUDT %d, m_bCanStartUDT %d", can ? 1 : 0, old ? 1 : 0);
  if (can) {
    RunOnTask("AsynStopCheckTimer", [](NetworkImpl& self) { self.AsynStopCheckTimer(); });
  } else {
    RunOnTask("StopUDTSend", [](NetworkImpl& self) { self.StopUDTSend(); });
  }
  return false;
}

void NetworkImpl::EnableUDTSend(bool enable) {
  KYZ_LOGI("set EnableUDTSend %d", enable ? 1 : 0);
  RunOnTask("EnableUDTSend", [enable](NetworkImpl& self) {
    if (enable) {
      self.AsynStartUDTSend();
    } else {
      self.StopUDTSend();
    }
    self.RecordLinkType();
  });
}

void NetworkImpl::AsynStartUDTSend() {
  nskyz::av::CXPLockGuard g(m_udtLock);
  if (!m_bCanStartUDT.load()) return;
  if (m_pUDTSend == nullptr) {
    KYZ_LOGI("start CreateUDTSend...");
    if (!KYZ_CHECK(CreateUDTSend(&m_pUDTSend, this) != 0 && m_pUDTSend != nullptr)) return;
  }
  m_pUDTSend->Start();
  if (m_svrInfo.bTcp != 0) {
    // TCP delivers and paces by itself: the sender only records what went out.
    m_pUDTSend->UDTEnableResend(0);
    m_pUDTSend->UDTEnableCongestion(0);
    KYZ_LOGI("Set UDTEnableResend False");
    m_udtSendParams.bCongestion = 0;
  }
  if ((m_dwUDTParamBits & kUDTParamsSend) != 0) {
    m_pUDTSend->UDTSetSendParams(m_udtSendParams);
    m_dwUDTParamBits &= ~kUDTParamsSend;
  }
}

void NetworkImpl::StopUDTSend() {
  nskyz::av::CXPLockGuard g(m_udtLock);
  if (m_pUDTSend == nullptr) return;
  KYZ_LOGI("NetworkImpl DestroyUDTSend");
  m_pUDTSend->Stop();
  DestroyUDTSend(m_pUDTSend);
  m_pUDTSend = nullptr;
  m_dwUDTParamBits &= ~kUDTParamsSend;
}

void NetworkImpl::RecordLinkType() {
  AVReportHook::SetConnectInfo(kConnectLinkType, IsUDTSend() ? kLinkTypeUDTSend : kLinkTypeRequestChannel);
}

bool NetworkImpl::IsUDTSend() {
  nskyz::av::CXPLockGuard g(m_udtLock);
  return m_pUDTSend != nullptr;
}

void NetworkImpl::SetRTT(uint32_t rttMs) {
  nskyz::av::CXPLockGuard g(m_udtLock);
  m_dwSmoothRTT = SmoothRTT(m_dwSmoothRTT, rttMs);
  if (m_pUDTSend != nullptr) m_pUDTSend->UDTSetResendTimeByRTT(m_dwSmoothRTT);
}

void NetworkImpl::SetUDTParams(tagUDTSendParams* send, tagUDTRecvParams* recv) {
  nskyz::av::CXPLockGuard g(m_udtLock);
  if (send != nullptr) {
    m_udtSendParams = *send;
    m_dwUDTParamBits |= kUDTParamsSend;
  }
  if (recv != nullptr) {
    m_udtRecvParams = *recv;
    m_dwUDTParamBits |= kUDTParamsRecv;
  }
  if (send == nullptr || m_pUDTSend == nullptr) return;
  if (m_svrInfo.bTcp != 0) m_udtSendParams.bCongestion = 0;
  m_pUDTSend->UDTSetSendParams(m_udtSendParams);
  m_dwUDTParamBits &= ~kUDTParamsSend;
}

void NetworkImpl::CalcUDTSendLoss(tagUDTLossRate& loss) {
  nskyz::av::CXPLockGuard g(m_udtLock);
  if (m_pUDTSend != nullptr)
    m_pUDTSend->UDTCalcSendLoss(loss.dwLossRate, loss.dwTotal, loss.dwAcked, loss.dwFlag);
}

void NetworkImpl::UDTSendDataToNet(uint8_t* data, uint32_t length) { SendDatagram(data, length); }

void NetworkImpl::UDTSetTimer(uint32_t elapseMs, uint32_t timerId) { SetTimer(elapseMs, timerId, 0); }

void NetworkImpl::UDTKillTimer(uint32_t timerId) { KillTimer(timerId); }

void NetworkImpl::OnTimer(unsigned int id) {
  if (id == kConnectTimerId) {
    ConnectChannel();
    return;
  }
  if (id == kCheckTimerId) {
    if (!m_bCheckTimerRunning) return;
    const uint64_t now = m_pRoomInfo->NowMs();
    m_recvTable.DeliverPackets(now, m_pSink.get());
    m_recvTable.EraseIdle(now);
    return;
  }
  nskyz::av::CXPLockGuard g(m_udtLock);
  if (m_pUDTSend != nullptr) m_pUDTSend->UDTOnTimer(id);
}

// ---- sending media

uint32_t NetworkImpl::NextStreamSeq() {
  nskyz::av::CXPLockGuard g(m_streamSeqLock);
  return ++m_dwStreamSeq;
}

bool NetworkImpl::FrameMediaV2(uint32_t seq, const uint8_t* data, uint32_t length, const uint8_t* ext,
                               uint32_t extLength, uint8_t mediaType, uint32_t counter,
                               UDTPooledSendData& out) {
  if (!KYZ_CHECK(data != nullptr)) return false;
  UDTCodecBaseEncode_V2 head;
  head.dwSeq = seq;
  head.wSubCmd = kMediaSubCmd;
  head.ddwTinyId = m_pRoomInfo->GetSelfTinyId();
  head.dwRoomId = m_pRoomInfo->GetRoomID();
  head.dwLocation = m_pRoomInfo->GetLocation();
  head.wSendTimeLow = static_cast<uint16_t>(m_pRoomInfo->NowMs());
  head.ddwSendTime = m_pRoomInfo->NowMs();
  head.cStreamType = mediaType;
  head.dwStreamCounter = counter;
  // An extension pointer with length 0 carries no extension.
  const roomframing::ByteSpan extension{extLength != 0 ? ext : nullptr, ext != nullptr ? extLength : 0};
  const uint64_t total = roomframing::UDTPacketV2Bytes(extension.len, length);
  // Too long for its length field: refused (and logged) before the block is touched.
  uint8_t* block =
      total <= roomframing::kMaxBinaryPacketBytes ? out.Resize(static_cast<uint32_t>(total)) : nullptr;
  return roomframing::WriteUDTPacketV2(head, extension, roomframing::ByteSpan{data, length}, block);
}

bool NetworkImpl::SendStream(const uint8_t* data, uint32_t length, CTLVCodec* extensions,
                             uint32_t /*timeStamp*/, uint8_t mediaType) {
  if (!KYZ_CHECK(GetCsState() == EDWKCS_STATE_CONNECTED)) return false;
  // A type above 200 has no counter: refused rather than written past the counters.
  if (!KYZ_CHECK(mediaType < kMediaTypeCount)) return false;
  udtns::VUDTPtr<UDTPooledSendData> holder;  // the packet, from the pool
  {
    nskyz::av::CXPLockGuard g(m_udtLock);
    if (m_bCanStartUDT.load() && m_pUDTSend != nullptr) {
      const uint32_t seq = NextStreamSeq();
      const uint32_t counter = ++m_mediaTypeCounters[mediaType];
      CBIBuffer ext;
      if (extensions != nullptr) extensions->GetBufferOut(ext);
      holder = udtns::VUDTPtr<UDTPooledSendData>(m_pSendPool->Take());
      if (!KYZ_CHECK(m_pPacketCoder && FrameMediaV2(seq, data, length, ext.GetNativeBuf(), ext.GetSize(),
                                                    mediaType, counter, *holder))) {
        return false;
      }
      if (m_pUDTSend->UDTSaveRawData(holder.get(), holder->GetSize(), seq, mediaType) == 0) {
        // Kept: the sender sends it from its timers.
        const uint32_t headTime = length >= 4 ? uint32_t{data[0]} | uint32_t{data[1]} << 8 |
                                                    uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24
                                              : 0;
        KYZ_LOG(LOG_LEVEL_VERBOSE, "NetworkImpl::SendStream UDTSaveRawData SubType:%d, TimeStamp:%u, Seq:%d",
                mediaType, headTime, static_cast<int>(seq));
        return true;
      }
      // Only recorded (no congestion control, as over TCP): it goes out now.
    } else {
      // A stream packet without the sender, written into a pooled block: no heap on this thread.
      const uint32_t seq = NextStreamSeq();
      const uint64_t total = uint64_t{tagStreamPacket::kFixedBytes} + length;
      holder = udtns::VUDTPtr<UDTPooledSendData>(m_pSendPool->Take());
      uint8_t* block = total <= roomframing::kMaxBinaryPacketBytes
                           ? holder->Resize(static_cast<uint32_t>(total))
                           : nullptr;
      if (!KYZ_CHECK(m_pPacketCoder && block != nullptr &&
                     m_pPacketCoder->EncodeStreamPacket(seq, data, length, block))) {
        return false;
      }
    }
  }
  return HandMediaToTask(holder->GetNativeBuf(), holder->GetSize());
}

bool NetworkImpl::HandMediaToTask(const uint8_t* data, uint32_t length) {
  if (!OnNetworkTask() && m_bSendRingWatched && m_sendRing.Put(data, length)) return true;
  // On the task itself, or a packet the ring cannot take: the channel takes over a block of its own.
  auto* block = static_cast<uint8_t*>(malloc(length));
  if (!KYZ_CHECK(block != nullptr)) return false;
  memcpy(block, data, length);
  return SendDatagram(block, length);
}

void NetworkImpl::OnSendRingReady(xpfe* /*table*/, long long /*fd*/, uint32_t /*events*/, void* user) {
  static_cast<NetworkImpl*>(user)->DrainSendRing();
}

void NetworkImpl::DrainSendRing() {
  m_sendRing.Drain([this](const uint8_t* data, uint32_t length) {
    // The channel keeps each datagram until it is out, in a block of its own.
    auto* block = static_cast<uint8_t*>(malloc(length));
    if (block == nullptr) return;
    memcpy(block, data, length);
    SendDatagram(block, length);
  });
}

// ---- receiving media

bool NetworkImpl::RecvMediaPacket(uint16_t sub, const uint8_t* data, uint32_t length) {
  switch (sub) {
    case 0xA2:
    case 0xA4:
    case 0xA6:
    case 0xA8:
    case 0xAA:
      OnUDTRecvHandle(sub, data, length);
      return true;
    case 0x1A2:
    case 0x1A4:
    case 0x1A6:
    case 0x1A8:
    case 0x1AA:
    case 0x1F4:
    case 0x1F8:
      OnUDTRecvHandle_V2(sub, data, length);
      return true;
    case tagStreamPacket::kRecvSubCmd:
      RecvStreamPacket(data, length);
      return true;
    default:
      return false;
  }
}

void NetworkImpl::OnUDTRecvHandle(uint16_t sub, const uint8_t* data, uint32_t length) {
  CScopePtr<UDTCodecBaseDecode> p = DecodeUDT<UDTCodecBase, UDTCodecBaseDecode>(data, length);
  if (!p) return;
  if (sub == 0xA2) {
    RecvUDTAck(p->bufBody.data, p->bufBody.len);
    return;
  }
  if (sub == 0xA6) {
    LossRequestFits(p->bufBody.data, p->bufBody.len,
                    kLossEntryV1Bytes);  // read; nobody here resends for others
    return;
  }
  if (!IsV1Media(sub) && !(sub == 0xAA && !IsUDTSend())) return;
  // The version 2 form of the packet: what version 1 does not carry stays 0.
  CScopePtr<UDTCodecBaseDecode_V2> v2;
  v2.Attach(new UDTCodecBaseDecode_V2());
  v2->cStart = p->cStart;
  v2->wLength = p->wLength;
  v2->dwSeq = p->dwSeq;
  v2->wSubCmd = p->wSubCmd;
  v2->ddwTinyId = p->dwTinyId;
  v2->dwRoomId = p->dwRoomId;
  v2->dwLocation = p->dwLocation;
  v2->wSendTimeLow = p->wSendTimeLow;
  v2->ddwSendTime = p->dwSendTime;
  MoveBuf(p->bufBody, v2->bufBody);
  v2->cEnd = p->cEnd;
  RecvUDTMedia(v2.Get());
}

void NetworkImpl::OnUDTRecvHandle_V2(uint16_t sub, const uint8_t* data, uint32_t length) {
  // Read in place: the head on the stack, extension and body as spans into the datagram.
  UDTCodecBaseDecode_V2 head;
  roomframing::ByteSpan ext;
  roomframing::ByteSpan body;
  if (!roomframing::ReadUDTPacketV2(data, length, head, ext, body)) return;
  if (sub == 0x1A2) {
    RecvUDTAck(body.data, body.len);
    return;
  }
  if (sub == 0x1A6) {
    LossRequestFits(body.data, body.len, kLossEntryV2Bytes);
    return;
  }
  if (!IsV2Media(sub) && !(sub == 0x1AA && !IsUDTSend())) return;
  // The server speaks version 2: the sender may be used.
  CanStartUDT(true);
  if (m_bRecvStreamBusy) {
    // Entered again from a sink while the reusable record is out: a record of its own.
    CScopePtr<UDTCodecBaseDecode_V2> p = DecodeUDT<UDTCodecBase_V2, UDTCodecBaseDecode_V2>(data, length);
    if (p) RecvUDTMedia(p.Get());
    return;
  }
  DeliverUDTMedia(head, ext, body);
}

void NetworkImpl::RecvUDTAck(const uint8_t* body, uint32_t length) {
  if (body == nullptr || length < kAckHeadBytes) return;
  CBIPack in;
  in.SetBufferIn(const_cast<uint8_t*>(body), length, 1);
  uint16_t resend = 0;
  uint16_t count = 0;
  in.Getuint16(&resend, kNetOrder, 1);
  in.Getuint16(&count, kNetOrder, 1);
  if (uint64_t{count} * 4 > in.GetBufferByteLeft()) return;
  m_ackSeqs.resize(count);
  for (uint16_t i = 0; i < count; ++i) in.Getuint32(&m_ackSeqs[i], kNetOrder, 1);
  nskyz::av::CXPLockGuard g(m_udtLock);
  if (m_pUDTSend == nullptr) return;
  if (m_svrInfo.bTcp == 0) m_pUDTSend->UDTEnableResend(resend != 0 ? 1 : 0);
  m_pUDTSend->UDTRecvACK(m_ackSeqs.data(), count);
}

void NetworkImpl::RecvUDTMedia(UDTCodecBaseDecode_V2* record) {
  udtns::VUDTPtr<UDTRecvRawData> raw(new UDTRecvRawData(record));
  OnUDTRecvOutData(raw.get(), nullptr);
}

int32_t NetworkImpl::OnUDTRecvOutData(IUDTRawData* packet, int32_t* /*audioDelay*/) {
  auto* raw = dynamic_cast<UDTRecvRawData*>(packet);
  auto* p = raw != nullptr ? dynamic_cast<UDTCodecBaseDecode_V2*>(raw->GetRecord()) : nullptr;
  if (!KYZ_CHECK(p != nullptr)) return 0;
  if (p->bufBody.len >= CRecvStreamTable::kMinPayloadBytes && p->cStreamType >= kFirstVideoType &&
      p->cStreamType <= kLastVideoType && AVReportHook::ClearRecvFirstVideoUdtPkg()) {
    KYZ_LOGI("OnUDTRecvOutData m_isRecvFirstVideoUdtPkg = false!");
    AVReportHook::SetNode(kNodePathRoomConnection, kNodeFirstVideoUdtPacket, 0);
  }
  CScopePtr<tagStreamPacket> stream;
  stream.Attach(new tagStreamPacket());
  stream->cStart = p->cStart;
  stream->wLength = p->wLength;
  stream->dwSeq = p->dwSeq;
  stream->wSubCmd = p->wSubCmd;
  stream->ddwTinyId = p->ddwTinyId;
  stream->dwRoomId = p->dwRoomId;
  stream->dwLocation = p->dwLocation;
  stream->dwTimeStamp = static_cast<uint32_t>(p->ddwSendTime);
  MoveBuf(p->bufExt, stream->bufExt);
  MoveBuf(p->bufBody, stream->bufBody);
  stream->cEnd = p->cEnd;
  stream->dwStreamCounter = p->dwRecvCounter;
  OnRecvStream(stream.Get());
  return 0;
}

void NetworkImpl::DeliverUDTMedia(const UDTCodecBaseDecode_V2& p, roomframing::ByteSpan ext,
                                  roomframing::ByteSpan body) {
  if (body.len >= CRecvStreamTable::kMinPayloadBytes && p.cStreamType >= kFirstVideoType &&
      p.cStreamType <= kLastVideoType && AVReportHook::ClearRecvFirstVideoUdtPkg()) {
    KYZ_LOGI("OnUDTRecvOutData m_isRecvFirstVideoUdtPkg = false!");
    AVReportHook::SetNode(kNodePathRoomConnection, kNodeFirstVideoUdtPacket, 0);
  }
  if (m_pRecvStream == nullptr) {
    // A record the table let go after handing it on, or a new one.
    CScopePtr<tagStreamPacket> spare = m_recvTable.TakeSpare();
    if (spare) {
      Adopt(spare->bufBody, m_pRecvBody, m_dwRecvBodyCap);
      Adopt(spare->bufExt, m_pRecvExt, m_dwRecvExtCap);
      m_pRecvStream = spare.Detach();
    } else {
      m_pRecvStream = new tagStreamPacket();
    }
  }
  if (!KYZ_CHECK(Reserve(m_pRecvBody, m_dwRecvBodyCap, body.len) &&
                 Reserve(m_pRecvExt, m_dwRecvExtCap, ext.len)))
    return;
  tagStreamPacket* stream = m_pRecvStream;
  stream->cStart = p.cStart;
  stream->wLength = p.wLength;
  stream->dwSeq = p.dwSeq;
  stream->wSubCmd = p.wSubCmd;
  stream->ddwTinyId = p.ddwTinyId;
  stream->dwRoomId = p.dwRoomId;
  stream->dwLocation = p.dwLocation;
  stream->dwTimeStamp = static_cast<uint32_t>(p.ddwSendTime);
  // The bytes are copied into the record's blocks: a sink may rewrite them.
  uint8_t* lentExt = ext.len != 0 ? m_pRecvExt : nullptr;
  uint8_t* lentBody = body.len != 0 ? m_pRecvBody : nullptr;
  if (lentExt != nullptr) memcpy(lentExt, ext.data, ext.len);
  if (lentBody != nullptr) memcpy(lentBody, body.data, body.len);
  stream->bufExt.data = lentExt;
  stream->bufExt.len = ext.len;
  stream->bufBody.data = lentBody;
  stream->bufBody.len = body.len;
  stream->cEnd = p.cEnd;
  stream->dwStreamCounter = p.dwRecvCounter;
  m_bRecvStreamBusy = true;
  OnRecvStream(stream);
  m_bRecvStreamBusy = false;
  Settle(stream->bufExt, lentExt, m_pRecvExt, m_dwRecvExtCap);
  Settle(stream->bufBody, lentBody, m_pRecvBody, m_dwRecvBodyCap);
  if (stream->GetRefCount() != 1) {
    // Kept by the table or a sink: the record and the blocks it holds are theirs now.
    if (m_pRecvExt != nullptr && stream->bufExt.data == m_pRecvExt) {
      m_pRecvExt = nullptr;
      m_dwRecvExtCap = 0;
    }
    if (m_pRecvBody != nullptr && stream->bufBody.data == m_pRecvBody) {
      m_pRecvBody = nullptr;
      m_dwRecvBodyCap = 0;
    }
    m_pRecvStream = nullptr;
    stream->Release();
    return;
  }
  Unlend(stream->bufExt, m_pRecvExt);
  Unlend(stream->bufBody, m_pRecvBody);
}

void NetworkImpl::RecvStreamPacket(const uint8_t* data, uint32_t length) {
  if (!m_bRecvStreamBusy && m_pPacketCoder) {
    // Read in place into the reusable record, as a version 2 packet is.
    tagStreamPacket read;
    const uint8_t* body = nullptr;
    uint32_t bodyLength = 0;
    if (!m_pPacketCoder->ReadStreamPacket(data, length, read, &body, &bodyLength)) {
      KYZ_LOGE("RecvStream Fail");
      return;
    }
    UDTCodecBaseDecode_V2 head;  // a stream packet has no type byte nor counter of its own
    head.cStart = read.cStart;
    head.wLength = read.wLength;
    head.dwSeq = read.dwSeq;
    head.wSubCmd = read.wSubCmd;
    head.ddwTinyId = read.ddwTinyId;
    head.dwRoomId = read.dwRoomId;
    head.dwLocation = read.dwLocation;
    head.ddwSendTime = read.dwTimeStamp;
    head.cEnd = read.cEnd;
    head.cStreamType = 0;
    head.dwRecvCounter = 0;
    DeliverUDTMedia(head, roomframing::ByteSpan{nullptr, 0}, roomframing::ByteSpan{body, bodyLength});
    return;
  }
  // Entered again from a sink while the reusable record is out: a record of its own.
  tagStreamPacket* raw = nullptr;
  const bool decoded = m_pPacketCoder && m_pPacketCoder->DecodeStreamPacket(data, length, &raw);
  CScopePtr<tagStreamPacket> packet;
  packet.Attach(raw);
  if (!decoded) {
    KYZ_LOGE("RecvStream Fail");
    return;
  }
  OnRecvStream(packet.Get());
}

void NetworkImpl::OnRecvStream(tagStreamPacket* packet) {
  m_recvTable.OnRecvStream(packet, m_pRoomInfo->NowMs(), m_pSink.get());
}

// ---- the delivery timer

void NetworkImpl::AsynStartCheckTimer() {
  if (m_bCheckTimerRunning) return;
  m_bCheckTimerRunning = true;
  m_recvTable.Clear();
  KYZ_LOGI("AsynStartCheckTimer");
  SetTimer(kCheckTimerMs, kCheckTimerId, 0);
}

void NetworkImpl::AsynStopCheckTimer() {
  if (!m_bCheckTimerRunning) return;
  KYZ_LOGI("AsynStopCheckTimer");
  KillTimer(kCheckTimerId);
  m_recvTable.Clear();
  m_bCheckTimerRunning = false;
}

// ---- loss requests

int32_t NetworkImpl::UdtRecvHandleEvent(uint16_t event, uint8_t* records, uint32_t count, uint32_t /*extra*/,
                                        uint32_t mode) {
  if (event != kUDTRecvEventLossRequest) return 0;
  if (!KYZ_CHECK(records != nullptr || count == 0)) return 0;
  if (!KYZ_CHECK(count <= kMaxLossRequests)) return 0;
  if (!KYZ_CHECK(m_pChannel.load() != nullptr && m_pPacketCoder)) return 0;
  // The caller's array may sit anywhere: copied byte for byte.
  std::vector<tagLossReqInfo> copy(count);
  if (count != 0) memcpy(copy.data(), records, count * sizeof(tagLossReqInfo));
  // The sequence manager belongs to the network task: the request is framed there.
  const bool v2 = mode != 0;
  RunOnTask("SendLossRequest", [copy = std::move(copy), v2](NetworkImpl& self) mutable {
    self.SendLossRequest(std::move(copy), v2);
  });
  return 1;
}

void NetworkImpl::SendLossRequest(std::vector<tagLossReqInfo> records, bool v2) {
  CBIPack body;
  bool ok = body.Adduint16(static_cast<uint16_t>(records.size()), kNetOrder) != 0;
  for (const tagLossReqInfo& r : records) {
    if (v2) {
      ok = ok && body.Adduint64(r.llAccount, kNetOrder) && body.Adduint8(r.bySubType) &&
           body.Adduint32(r.dwSenerSeq, kNetOrder);
    } else {
      ok = ok && body.Adduint32(static_cast<uint32_t>(r.llAccount), kNetOrder) &&
           body.Adduint32(r.dwSenerSeq, kNetOrder);
    }
  }
  ok = ok && body.Adduint32(0, kNetOrder);
  CBIBuffer bytes;
  if (ok) body.GetBufferOut(bytes);
  const uint16_t subCmd = v2 ? kLossRequestSubCmd : kLossRequestSubCmdV1;
  const uint16_t seq = m_seqMgr.GetNextSendSeq(subCmd);
  CBIBuffer packet;
  const bool framed =
      ok && m_pPacketCoder &&
      (v2 ? m_pPacketCoder->EncodeUDTPacket_V2(subCmd, seq, bytes.GetNativeBuf(), bytes.GetSize(), nullptr, 0,
                                               packet, 0, 0, 0)
          : m_pPacketCoder->EncodeUDTPacket(subCmd, seq, bytes.GetNativeBuf(), bytes.GetSize(), packet));
  if (!KYZ_CHECK(framed)) return;
  const uint32_t size = packet.GetSize();
  SendOnce(packet.Detach(), size);
}

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
