// The room logic's media path: the extensions of outgoing audio (accompaniment clock, custom data)
// and the position packets before it; on the way in the per-sender counts and sequence gaps, the
// extension walk with the custom-data rules, the position packets and the audio packets that carry
// a position; and the custom-data events to the host.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/context/i_open_id_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "protocol/groupvideo/groupvideo_messages.h"
#include "roomlogic/logic/dwk_room_logic.h"
#include "roomlogic/logic/room_json.h"
#include "signalling/base/assert_log.h"
#include "transport/binary/bi_pack.h"

using nskyz::av::CBIPack;
using nskyz::av::MainThreadHelp;

namespace {

// Carries media packets between the engine, the processor and the host's sink. SendStream checks
// and counts a packet, lets AddExtensions attach the clock and custom data to audio, sends a due
// position packet first and then the media. CsSink_OnRecvStream counts by sender under
// m_pkgStatLock, reads extensions and positions there, and collects what others must be told in a
// RecvFollowUp that it works off after releasing the lock. SendCustomData only stores the data;
// the audio packets that follow carry it. Where both receive locks are held, m_pkgStatLock is
// taken before m_customSeqLock.
constexpr uint8_t kNetOrder = 1;
constexpr uint32_t kPositionLengthOffset = 6;
constexpr uint32_t kPositionMessageOffset = 7;
// Seven bytes make the type at offset 4 and the position length at offset 6 readable without a
// further check.
constexpr uint32_t kMinProcessedPayload = 7;
constexpr size_t kCustomRecvGrowBytes = 512;
// The accompaniment's played time as the audio logic passes on the engine's -1 ("cannot tell now").
constexpr uint32_t kUnknownPlayedMs = 0xFFFFFFFF;

bool IsVideo(uint8_t type) { return type >= 2 && type <= 5; }

// The sequence that orders one sender's packets: the stream counter of a version 2 packet, the
// packet sequence of a plain one.
uint32_t SenderSeq(const tagStreamPacket& p) { return p.dwStreamCounter != 0 ? p.dwStreamCounter : p.dwSeq; }

std::string CustomDataJson(const char* content, uint64_t sender) {
  Json::Value root(Json::objectValue);
  root["content"] = content;
  root["senderid"] = nskyz::av::util::GetOpenIDManager()->GetOpenID(sender);
  return CompactJson(root);
}

}  // namespace

// What one received packet leaves to do once m_pkgStatLock is released.
struct CDWKRoomLogic::RecvFollowUp {
  bool accompany = false;
  uint32_t accompanyTotalMs = 0;
  uint32_t accompanyCurrentMs = 0;
  std::vector<std::string> events;  // event 404 texts, in order
};

AVScopePtr<IDWKAudioLogic> CDWKRoomLogic::GetAudioLogic() {
  AVScopePtr<IDWKAudioLogic> audio;
  ICoreSession* raw = nullptr;
  if (!GetSession(&raw)) return audio;
  AVScopePtr<ICoreSession> session;
  session.Attach(raw);
  IDWKAudioLogic* logic = nullptr;
  if (session->QueryAudioLogic(&logic) && logic != nullptr) audio.Attach(logic);
  return audio;
}

// ---- sending

bool CDWKRoomLogic::AddExtensions(CTLVCodec& ext) {
  if (AVScopePtr<IDWKAudioLogic> audio = GetAudioLogic()) {
    const uint32_t total = audio->GetAccompanyFileTotalTimeByMs();
    const uint32_t current = audio->GetAccompanyFileCurrentPlayedTimeByMs();
    // The engine answers -1 for a played time it cannot read now (its lock busy): no clock for this
    // packet rather than 4294967295 ms to every listener.
    if ((total != 0 || current != 0) && current != kUnknownPlayedMs) {
      // Eight bytes, total first, in the order WalkExtensions reads them: 180000 and 1000 ms
      // become 00 02 BF 20 00 00 03 E8.
      CBIPack value;
      value.Adduint32(total, kNetOrder);
      value.Adduint32(current, kNetOrder);
      ext.AddTLV(UDTEX_TLV_ACCOMPANY_TIME, value);
    }
  }
  // The first look at the count takes no lock, so audio without custom data does not wait for
  // m_customSendLock. The count is read again under the lock because StopSendCustomData may have
  // cleared the data in between.
  if (m_customRepeatCount.load() != 0) {
    nskyz::av::CXPLockGuard g(m_customSendLock);
    const int32_t count = m_customRepeatCount.load();
    if (count != 0) {
      CBIPack value;
      value.AddBuf(m_customDataPack.data(), static_cast<uint32_t>(m_customDataPack.size()));
      ext.AddTLV(UDTEX_TLV_CUSTOM_DATA, value);
      // A count of 3 goes 3, 2, 1, 0 over three audio packets, after which SendCustomData accepts
      // new data. A count of -1 is left alone, so the data repeats until StopSendCustomData.
      if (count >= 1) m_customRepeatCount.store(count - 1);
    }
  }
  return ext.GetBufferOutLen() != 0;
}

// Builds head, length byte, message, and the length byte again. A 12-byte message puts 12 at
// offset 6, the message at 7 to 18 and 12 at offset 19, and 20 bytes are sent. The head is the
// audio packet's own with only the type at offset 4 changed, so the caller must supply at least
// kMediaHeadBytes.
bool CDWKRoomLogic::SendPositionPacket(ICoreCsProcessor* processor, const uint8_t* head, uint32_t timeStamp) {
  nskyz::im::groupvideo::DataControlExtent message;
  const Position self = GetSelfPosition();
  nskyz::im::groupvideo::SceneCoordinate* c = message.mutable_scene_coordinate();
  c->set_x(self.x);
  c->set_y(self.y);
  c->set_z(self.z);
  uint8_t packet[kMediaHeadBytes + 1 + 255 + 1];
  const int length = message.ByteSize();
  if (length < 0 || length > 255) return KYZ_ASSERT_FAILED();
  if (!message.SerializeToArray(packet + kPositionMessageOffset, length)) return KYZ_ASSERT_FAILED();
  std::memcpy(packet, head, kMediaHeadBytes);
  packet[4] = kMediaPosition;
  packet[kPositionLengthOffset] = static_cast<uint8_t>(length);
  packet[kPositionMessageOffset + length] = static_cast<uint8_t>(length);
  const uint8_t type = GetUDTVersion() == kUdtVersion ? kMediaPosition : 0;
  return processor->SendStream(packet, static_cast<uint32_t>(length) + 8, nullptr, timeStamp, type);
}

uint32_t CDWKRoomLogic::SendStream(const uint8_t* head, uint32_t headLen, const uint8_t* data,
                                   uint32_t dataLen, uint32_t timeStamp, uint8_t mediaType) {
  if (GetRoomState() != EDWKROOM_IN_ROOM) return 0;
  // The engine never passes more; anything else would not fit the packet.
  if ((head == nullptr && headLen != 0) || (data == nullptr && dataLen != 0) ||
      dataLen > kMaxMediaPayloadBytes || headLen > kMediaPacketBytes - dataLen) {
    KYZ_LOGE("SendStream refused: head %u and payload %u bytes", headLen, dataLen);
    return 0;
  }
  if (mediaType == kMediaAudio) {
    m_sendAudPkgCnt.fetch_add(1, std::memory_order_relaxed);
    m_audioSendStat.AddSample(dataLen);
    m_totalSendStat.AddSample(dataLen);
  } else if (mediaType >= 2 && mediaType <= kMediaSubVideo) {
    if (IsVideo(mediaType)) m_sendVidPkgCnt.fetch_add(1, std::memory_order_relaxed);
    if (mediaType == kMediaSubVideo) m_sendSubVidPkgCnt.fetch_add(1, std::memory_order_relaxed);
    m_totalSendStat.AddSample(dataLen);
    m_videoSendStat.AddSample(dataLen);
  }
  CTLVCodec ext;
  // Only audio reaches AddExtensions: a video packet neither carries custom data nor uses up one
  // of its repeats.
  const bool withExt = mediaType == kMediaAudio && AddExtensions(ext);
  m_pHelloInfo->OnSendStream(data, dataLen);
  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  if (!KYZ_CHECK(processor)) return 0;
  if (mediaType == kMediaAudio && m_enable3DVoice.load() && headLen >= kMediaHeadBytes) {
    const uint64_t now = m_pRoomInfo->NowMs();
    if (m_lastPositionPacketTick == 0 || now - m_lastPositionPacketTick >= kPositionPacketIntervalMs) {
      // The tick is set before the send and the send's result is not looked at: a failed position
      // packet is not tried again until the interval has passed, and the audio goes out
      // regardless. Tick 0 means that none was sent yet, so the first audio packet brings one.
      m_lastPositionPacketTick = now;
      SendPositionPacket(processor.get(), head, timeStamp);
    }
  }
  uint8_t packet[kMediaPacketBytes];
  // A null head or payload is allowed with length 0, and memcpy must not be given a null pointer
  // even then.
  if (headLen != 0) std::memcpy(packet, head, headLen);
  if (dataLen != 0) std::memcpy(packet + headLen, data, dataLen);
  const uint8_t type = GetUDTVersion() == kUdtVersion ? mediaType : 0;
  return processor->SendStream(packet, headLen + dataLen, withExt ? &ext : nullptr, timeStamp, type) ? 1 : 0;
}

// ---- custom data

int CDWKRoomLogic::SendCustomData(const char* data, int size, int repeatCount) {
  if (data == nullptr || size == 0) {
    KYZ_LOGE("data is invalid");
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  // -1 repeats without end; a positive value is the number of audio packets that are to carry the
  // data.
  if (repeatCount == 0 || repeatCount < -1) {
    KYZ_LOGE("repeatCout is invalid");
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  if (size < 0 || size > kMaxCustomDataBytes) {
    KYZ_LOGE("data size is beyond max");
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  nskyz::av::CXPLockGuard g(m_customSendLock);
  if (m_customRepeatCount.load() != 0) return nskyz::av::AV_ERR_EXCLUSIVE_OPERATION;
  // The content is the host's: only its size goes to the log.
  KYZ_LOGE("set SendCustomData success size: %d ,repeatCout: %d", size, repeatCount);
  // After 0xFFFFFFFF the count goes on at 1, so 0 is never sent: the receiving side takes uuid 0
  // for a sender with no running data.
  m_customDataUuid = m_customDataUuid == 0xFFFFFFFFu ? 1 : m_customDataUuid + 1;
  // uuid u32, size u16, the bytes (big-endian).
  const uint32_t uuid = m_customDataUuid;
  // Uuid 1 with the bytes abc gives 00 00 00 01 00 03 61 62 63. RecvCustomData reads the fields in
  // this order.
  m_customDataPack = {static_cast<uint8_t>(uuid >> 24), static_cast<uint8_t>(uuid >> 16),
                      static_cast<uint8_t>(uuid >> 8),  static_cast<uint8_t>(uuid),
                      static_cast<uint8_t>(size >> 8),  static_cast<uint8_t>(size)};
  m_customDataPack.insert(m_customDataPack.end(), data, data + size);
  m_customRepeatCount.store(repeatCount);
  return 0;
}

int CDWKRoomLogic::StopSendCustomData() {
  nskyz::av::CXPLockGuard g(m_customSendLock);
  if (m_customRepeatCount.load() == 0) return nskyz::av::AV_ERR_HAS_IN_THE_STATE;
  m_customDataPack.clear();
  m_customRepeatCount.store(0);
  return 0;
}

// Resets the entry instead of erasing it and tells whether data was running. A second call finds
// uuid 0 and returns false, so one ending is reported once.
bool CDWKRoomLogic::ClearCustomSeq(uint64_t tinyId) {
  nskyz::av::CXPLockGuard g(m_customSeqLock);
  auto it = m_customSeqCache.find(tinyId);
  if (it == m_customSeqCache.end()) return false;
  const uint32_t oldUuid = it->second.uuid;
  it->second = CustomDataSeqInfoStruct();
  KYZ_LOGE("user:%s delete,resetCustomSeqCache", LogWriter::LogTrimUin(tinyId).c_str());
  return oldUuid != 0;
}

// The event is raised after ClearCustomSeq has released m_customSeqLock, so a sink that is called
// at once does not run under the lock taken there.
void CDWKRoomLogic::resetCustomSeqCache(uint64_t tinyId) {
  if (ClearCustomSeq(tinyId)) OnAudioCustomEvent(this, 0, CustomDataJson("", tinyId));
}

int CDWKRoomLogic::UpdateCustomData(void* other) {
  auto* from = static_cast<CDWKRoomLogic*>(other);
  // Copying from itself would take the same lock twice, so that case returns early, as null does,
  // with 0.
  if (from == nullptr || from == this) return 0;
  {
    nskyz::av::CXPLockGuard a(from->m_customSendLock);
    nskyz::av::CXPLockGuard b(m_customSendLock);
    m_customDataPack.insert(m_customDataPack.end(), from->m_customDataPack.begin(),
                            from->m_customDataPack.end());
    m_customRepeatCount.store(from->m_customRepeatCount.load());
  }
  nskyz::av::CXPLockGuard a(from->m_customSeqLock);
  nskyz::av::CXPLockGuard b(m_customSeqLock);
  // With the other's uuids taken over, data it has already delivered counts as known here and is
  // not announced again.
  m_customSeqCache = from->m_customSeqCache;
  return 0;
}

void CDWKRoomLogic::OnAudioCustomEvent(AVObject* sender, int result, const std::string& json) {
  MainThreadHelp* main = MainThreadHelp::GetInstance();
  // Off the main thread the call is queued to itself and returns, so the sink hears this event on
  // the main thread only.
  if (!main->IsMainThread()) {
    main->PushTask(MakeAsynCall<tag_ac_CDWKRoomLogicOnAudioCustomEvent>(this, "OnAudioCustomEvent", sender,
                                                                        result, json));
    return;
  }
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink())
    sink->OnRoomEvent(this, kCustomDataEvent, result, const_cast<char*>(json.c_str()));
}

void CDWKRoomLogic::OnAudioRouteEvent(AVObject* sender, int result, const std::vector<uint8_t>& route) {
  MainThreadHelp* main = MainThreadHelp::GetInstance();
  if (!main->IsMainThread()) {
    main->PushTask(MakeAsynCall<tag_ac_CDWKRoomLogicOnAudioRouteEvent>(this, "OnAudioRouteEvent", sender,
                                                                       result, route));
    return;
  }
  std::vector<uint8_t> copy = route;
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink())
    sink->OnRoomEvent(this, kAudioRouteEvent, result, copy.data());
}

// ---- receiving

void CDWKRoomLogic::TrackSeq(SeqTracker& tracker, uint32_t seq, CVjvSampleStat& lost) {
  // Both fields at 0 mean that nothing was seen yet. The first packet sets the start and reports
  // no loss, whatever its number.
  if (tracker.base == 0 && tracker.last == 0) {
    tracker.base = seq - 1;
    tracker.last = seq;
    return;
  }
  if (seq <= tracker.last) return;
  // From 100 to 104 the gap is 3: 101, 102 and 103. The check above keeps the subtraction from
  // wrapping, and a late packet does not take back a gap already counted.
  const uint32_t gap = seq - tracker.last - 1;
  if (gap > 0) lost.AddSample(gap);
  tracker.last = seq;
}

// Returns whether the sender was known. A new entry starts with its count at 1, so the caller must
// not count that packet again. The pointer in out leads into m_pkgStatistics and is good only
// while m_pkgStatLock is held.
bool CDWKRoomLogic::FindOrAddSender(uint64_t tinyId, uint8_t mediaType, tagAVPkgStatistics** out) {
  for (tagAVPkgStatistics& s : m_pkgStatistics) {
    if (s.tinyId == tinyId) {
      *out = &s;
      return true;
    }
  }
  // Only so many senders are kept: the one heard first makes room.
  if (m_pkgStatistics.size() >= kMaxStreamSenders) m_pkgStatistics.erase(m_pkgStatistics.begin());
  tagAVPkgStatistics s;
  s.tinyId = tinyId;
  if (mediaType == kMediaAudio) s.recvAudPkgCnt = 1;
  if (IsVideo(mediaType)) s.recvVidPkgCnt = 1;
  if (mediaType == kMediaSubVideo) s.recvSubVidPkgCnt = 1;
  m_pkgStatistics.push_back(std::move(s));
  *out = &m_pkgStatistics.back();
  return false;
}

// Needs m_customSeqLock held by the caller. False means that the value could not be read and ends
// the extension walk; repeated and stale data return true without an event.
bool CDWKRoomLogic::RecvCustomData(uint64_t sender, uint32_t seq, CBIPack& value, RecvFollowUp& todo) {
  uint32_t uuid = 0;
  uint16_t size = 0;
  if (!value.Getuint32(&uuid, kNetOrder, 1) || !value.Getuint16(&size, kNetOrder, 1)) {
    KYZ_LOGE("get UUID or size failed");
    return false;
  }
  const uint64_t now = m_pRoomInfo->NowMs();
  auto it = m_customSeqCache.find(sender);
  if (it != m_customSeqCache.end()) {
    CustomDataSeqInfoStruct& e = it->second;
    // A repeat moves senderSeq to the packet just read, which is the mark WalkExtensions compares
    // with when a packet comes without data.
    if (e.uuid == uuid) e.senderSeq = seq;
    e.lastTick = now;
    // Counts packets in a row that lie more than kCustomRewindSeqs behind, the sign of a sender
    // whose numbering started again. One nearer packet sets the count back to 0. The sum is 64
    // bits wide so that it cannot wrap near the top of the 32-bit range.
    if (uint64_t{e.senderSeq} > uint64_t{seq} + kCustomRewindSeqs) {
      ++e.rewindCount;
    } else {
      e.rewindCount = 0;
    }
    if (e.uuid == uuid) return true;                                            // the same data again
    // With senderSeq 500, other data at 498 is an overtaken packet and is dropped. Once
    // rewindCount reaches kCustomRewindCount, the lower numbers are believed and the data goes
    // through.
    if (seq <= e.senderSeq && e.rewindCount < kCustomRewindCount) return true;  // stale
  } else if (m_customSeqCache.size() >= kMaxStreamSenders) {
    // Full: the sender idle longest makes room.
    auto oldest =
        std::min_element(m_customSeqCache.begin(), m_customSeqCache.end(),
                         [](const auto& a, const auto& b) { return a.second.lastTick < b.second.lastTick; });
    m_customSeqCache.erase(oldest);
  }
  // Room for the bytes and a closing zero, rounded up to a multiple of 512: size 600 needs 601 and
  // gets 1024. The buffer is reused and does not shrink here.
  if (m_customRecvBuf.size() < size_t{size} + 1) {
    m_customRecvBuf.resize((size_t{size} + 1 + kCustomRecvGrowBytes - 1) / kCustomRecvGrowBytes *
                           kCustomRecvGrowBytes);
  }
  // Kept only once it has been read whole: data never delivered is never reported gone.
  if (size != 0 && !value.GetBuf(reinterpret_cast<unsigned char*>(m_customRecvBuf.data()), size, 1)) {
    KYZ_LOGE("get RawBuf failed");
    return false;
  }
  // CustomDataJson reads up to the zero byte, and the buffer may still hold the end of longer,
  // earlier data.
  m_customRecvBuf[size] = '\0';
  m_customSeqCache[sender] = CustomDataSeqInfoStruct{uuid, seq, 0, now};
  // The content is the sender's: only its size and uuid go to the log.
  KYZ_LOGE("recv custom SenderSeq = %u uuid %u size %u", seq, uuid, size);
  // Queued rather than raised, since both receive locks are held here.
  todo.events.push_back(CustomDataJson(m_customRecvBuf.data(), sender));
  return true;
}

void CDWKRoomLogic::WalkExtensions(tagStreamPacket* packet, RecvFollowUp& todo) {
  const uint64_t sender = packet->ddwTinyId;
  const bool fromSelf = sender == m_pRoomInfo->GetSelfTinyId();
  const uint32_t seq = SenderSeq(*packet);
  bool customSeen = false;
  if (packet->bufExt.len != 0) {
    CTLVCodec ext;
    ext.SetBufferIn(packet->bufExt);
    while (!ext.IsEnd()) {
      UDTExTLVTypes type;
      CBIPack value;
      if (!ext.GetTLV(type, value)) break;
      if (type == UDTEX_TLV_ACCOMPANY_TIME) {
        uint32_t total = 0;
        uint32_t current = 0;
        if (!value.Getuint32(&total, kNetOrder, 1) || !value.Getuint32(&current, kNetOrder, 1)) {
          KYZ_LOGE("get total or cur failed");
          break;
        }
        if (GetAudioLogic()) {
          todo.accompany = true;
          todo.accompanyTotalMs = total;
          todo.accompanyCurrentMs = current;
        }
      } else if (type == UDTEX_TLV_CUSTOM_DATA && !fromSelf) {
        nskyz::av::CXPLockGuard g(m_customSeqLock);
        // Set before the value is read: data that is present but unreadable or stale still means
        // that the sender has not stopped.
        customSeen = true;
        if (!RecvCustomData(sender, seq, value, todo)) break;
      }
    }
  }
  if (customSeen || fromSelf) return;
  // Data last seen at 200 ends with a packet numbered 201 or more, not with a late 199. The lock
  // is released before ClearCustomSeq takes it again; its result decides on the event, so a reset
  // from elsewhere in between does not lead to a second one.
  bool stopped = false;
  {
    nskyz::av::CXPLockGuard g(m_customSeqLock);
    auto it = m_customSeqCache.find(sender);
    stopped = it != m_customSeqCache.end() && it->second.uuid != 0 && seq > it->second.senderSeq;
  }
  // The sender no longer attaches its data.
  if (stopped && ClearCustomSeq(sender)) todo.events.push_back(CustomDataJson("", sender));
}

void CDWKRoomLogic::ApplyPositionPacket(tagStreamPacket* packet) {
  nskyz::av::tag_bi_buf& body = packet->bufBody;
  const uint32_t length = body.data[kPositionLengthOffset];
  // A length that points past the body leaves the packet as it came.
  if (kPositionMessageOffset + length > body.len) return;
  if (!m_bLocalOtherPositions.load()) {
    nskyz::im::groupvideo::DataControlExtent message;
    if (message.ParseFromArray(body.data + kPositionMessageOffset, static_cast<int>(length)) &&
        message.has_scene_coordinate()) {
      const nskyz::im::groupvideo::SceneCoordinate& c = message.scene_coordinate();
      const uint32_t team = message.has_game_audio_setting() && message.game_audio_setting().has_team_id()
                                ? message.game_audio_setting().team_id()
                                : static_cast<uint32_t>(m_nTeamId.load());
      const Position position{c.x(), c.y(), c.z()};
      ApplyReceivedPosition(packet->ddwTinyId, team, position);
      const uint64_t now = m_pRoomInfo->NowMs();
      if (m_lastPositionLogTick == 0 || now - m_lastPositionLogTick >= kPositionLogIntervalMs) {
        m_lastPositionLogTick = now;
        const Position self = GetSelfPosition();
        KYZ_LOGE("position change|selfpos(%d, %d, %d), %s(%d, %d, %d), range=%d, 3DInTeam=%d", self.x, self.y,
                 self.z, LogWriter::LogTrimUin(packet->ddwTinyId).c_str(), position.x, position.y, position.z,
                 GetAudioRecvRange(), m_enableTeam3DVoice.load() ? 1 : 0);
      }
    }
  }
  // Audio that carried a position goes on as plain audio (even when the host supplies positions,
  // the engine takes only plain audio).
  if (body.len > length + 8) {
    body.data[4] = kMediaAudio;
    // With 120 bytes and a length of 12, the 101 bytes from offset 19 move up behind the head and
    // the body shrinks by 13 to 107. The ranges can overlap, hence memmove. A packet built by
    // SendPositionPacket is exactly length + 8 long and does not come here.
    std::memmove(body.data + kMediaHeadBytes, body.data + kPositionMessageOffset + length,
                 body.len - kPositionMessageOffset - length);
    body.len -= length + 1;
  }
}

void CDWKRoomLogic::CsSink_OnRecvStream(uint32_t, tagStreamPacket* packet, int* audioDelay) {
  if (!KYZ_CHECK(packet != nullptr)) return;
  m_pHelloInfo->OnRecvStream(packet);
  RecvFollowUp todo;
  // Shorter bodies skip the counting and parsing but still reach the sink.
  if (packet->bufBody.len >= kMinProcessedPayload && packet->bufBody.data != nullptr) {
    nskyz::av::CXPLockGuard g(m_pkgStatLock);
    const uint8_t type = packet->bufBody.data[4];
    const uint32_t length = packet->bufBody.len;
    tagAVPkgStatistics* sender = nullptr;
    if (!FindOrAddSender(packet->ddwTinyId, type, &sender)) {
      // A new sender: counted, nothing measured, its extensions not read.
      if (type == kMediaAudio) m_pHelloInfo->OnAudioRecvStream(packet);
      if (IsVideo(type) || type == kMediaSubVideo) m_pHelloInfo->OnVideoRecvStream(packet);
    } else if (IsVideo(type)) {
      ++sender->recvVidPkgCnt;
      m_videoRecvStat.AddSample(length);
      m_totalRecvStat.AddSample(length);
      TrackSeq(m_videoSeq, packet->dwSeq, m_videoLostStat);
      m_pHelloInfo->OnVideoRecvStream(packet);
    } else if (type == kMediaSubVideo) {
      // Sub video adds to the sender's count but not to the receive rates or the loss.
      ++sender->recvSubVidPkgCnt;
      m_pHelloInfo->OnVideoRecvStream(packet);
    } else if (type == kMediaAudio) {
      ++sender->recvAudPkgCnt;
      m_audioRecvStat.AddSample(length);
      m_totalRecvStat.AddSample(length);
      TrackSeq(m_audioSeq, packet->dwSeq, m_audioLostStat);
      m_pHelloInfo->OnAudioRecvStream(packet);
      WalkExtensions(packet, todo);
    }
    // Stands outside the chain above, so it also applies to the first packet of a new sender. It
    // uses the type read earlier: once the position is cut out the packet says audio, but it is
    // not counted as audio here.
    if (type == kMediaPosition || type == kMediaAudioWithPosition) ApplyPositionPacket(packet);
  }
  // m_pkgStatLock is free from here on, so the host's code does not run under it. On the main
  // thread the events reach the sink before the packet that brought them.
  for (const std::string& json : todo.events) OnAudioCustomEvent(this, 0, json);
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink()) sink->OnRecvStream(this, packet, audioDelay);
  if (todo.accompany) {
    if (AVScopePtr<IDWKAudioLogic> audio = GetAudioLogic()) {
      char sender[24];
      snprintf(sender, sizeof sender, "%llu", static_cast<unsigned long long>(packet->ddwTinyId));
      // audioDelay is read after the sink was given the same pointer, so a delay written there is
      // the one passed on.
      audio->SetOtherAccompanyTimeByMs(sender, todo.accompanyTotalMs, todo.accompanyCurrentMs,
                                       audioDelay != nullptr ? static_cast<uint32_t>(*audioDelay) : 0);
    }
  }
}
