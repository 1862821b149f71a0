#include "signalling/network/recv_stream_table.h"

#include <cinttypes>
#include <utility>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

namespace {}  // namespace

CRecvStreamTable::CRecvStreamTable() {
  m_due.reserve(kMaxStreams);
  m_spare.reserve(kMaxStreams);
}

CScopePtr<tagStreamPacket> CRecvStreamTable::TakeSpare() {
  CScopePtr<tagStreamPacket> p;
  if (!m_spare.empty()) {
    p = std::move(m_spare.back());
    m_spare.pop_back();
  }
  return p;
}

bool CRecvStreamTable::ReadMediaHead(const tagStreamPacket& packet, uint32_t& timeStamp, uint8_t& mediaType) {
  const tag_bi_buf& body = packet.bufBody;
  if (body.data == nullptr || body.len < kMinPayloadBytes) return false;
  // The sender writes its time stamp in its own byte order: little-endian on every platform served.
  timeStamp = uint32_t{body.data[0]} | uint32_t{body.data[1]} << 8 | uint32_t{body.data[2]} << 16 |
              uint32_t{body.data[3]} << 24;
  mediaType = body.data[4];
  return true;
}

const RecvPacketValue* CRecvStreamTable::Find(uint64_t sender, uint8_t mediaType) const {
  auto it = m_streams.find(RecvPacketKey{sender, mediaType});
  return it == m_streams.end() ? nullptr : &it->second;
}

void CRecvStreamTable::Dropped(nskyz::av::LogEvery& log, const char* why) {
  if (log.Due()) KYZ_LOGE("media packet dropped: %s (%u so far)", why, log.Count());
}

RecvPacketValue* CRecvStreamTable::Record(const RecvPacketKey& key) {
  auto it = m_streams.find(key);
  if (it != m_streams.end()) return &it->second;
  if (m_streams.size() >= kMaxStreams) return nullptr;
  return &m_streams.emplace(key, RecvPacketValue(&m_queueNodes)).first->second;
}

bool CRecvStreamTable::OnRecvStream(tagStreamPacket* packet, uint64_t nowMs, IDWKCsSink* sink) {
  uint32_t timeStamp = 0;
  uint8_t mediaType = 0;
  if (packet == nullptr || !ReadMediaHead(*packet, timeStamp, mediaType)) return false;
  if (mediaType == kMediaTypeAudio) {
    OnRecvAudioStream(packet, timeStamp, nowMs, sink);
    return true;
  }
  return OnRecvOtherStream(packet, mediaType, timeStamp, nowMs);
}

void CRecvStreamTable::OnRecvAudioStream(tagStreamPacket* packet, uint32_t timeStamp, uint64_t nowMs,
                                         IDWKCsSink* sink) {
  int delay = 0;
  if (sink != nullptr) sink->OnRecvStream(packet, &delay);
  KYZ_LOG(LOG_LEVEL_DEBUG, "OnRecvAudioStream packetTS[%u] localTS[%" PRIu64 "] AudioDelay[%d] seq[%d]",
          timeStamp, nowMs, delay, static_cast<int>(packet->dwSeq));
  RecvPacketValue* v = Record(RecvPacketKey{packet->ddwTinyId, kMediaTypeAudio});
  if (v == nullptr) {
    // Delivered all the same; only its bookkeeping is left out.
    Dropped(m_droppedFull, "stream table full");
    return;
  }
  v->dwLastTimeStamp = timeStamp;
  v->dwTimeLine = timeStamp;
  v->ddwLastRecvTime = nowMs;
  v->ddwTimeLineUpdate = nowMs;
  v->nAudioDelay = delay;
  if (v->nSmoothAudioDelay < delay) {
    v->nSmoothAudioDelay += kDelayStepMs;
  } else if (v->nSmoothAudioDelay > delay) {
    v->nSmoothAudioDelay -= kDelayStepMs;
  }
}

bool CRecvStreamTable::OnRecvOtherStream(tagStreamPacket* packet, uint8_t mediaType, uint32_t timeStamp,
                                         uint64_t nowMs) {
  KYZ_LOG(LOG_LEVEL_DEBUG, "OnRecvOtherStream packetTS[%u] localTS[%" PRIu64 "] seq[%u]", timeStamp, nowMs,
          packet->dwSeq);
  RecvPacketValue* v = Record(RecvPacketKey{packet->ddwTinyId, mediaType});
  if (v == nullptr) {
    Dropped(m_droppedFull, "stream table full");
    return false;
  }
  v->dwLastTimeStamp = timeStamp;
  v->ddwLastRecvTime = nowMs;
  v->nAudioDelay = 0;
  if (v->queue.count(packet->dwSeq) != 0) return true;  // the first packet of a sequence stays
  const size_t bytes = packet->bufBody.len;
  if (m_queuedBytes + bytes > kMaxQueuedBytes) {
    Dropped(m_droppedBytes, "queued bytes at their limit");
    return false;
  }
  if (v->queue.size() >= kMaxQueuedPerStream) {
    if (packet->dwSeq < v->queue.begin()->first) {
      Dropped(m_droppedQueue, "stream queue full");
      return false;
    }
    Dropped(m_droppedQueue, "stream queue full, oldest packet");
    Unqueue(*v, v->queue.begin());
  }
  v->queue.emplace(packet->dwSeq, CScopePtr<tagStreamPacket>(packet));
  m_queuedBytes += bytes;
  return true;
}

void CRecvStreamTable::Unqueue(RecvPacketValue& value, RecvPacketValue::Queue::iterator it) {
  m_queuedBytes -= it->second->bufBody.len;
  value.queue.erase(it);
}

void CRecvStreamTable::SyncWithAudio(uint64_t sender, RecvPacketValue& value, uint32_t timeStamp,
                                     uint64_t nowMs) {
  auto audio = m_streams.find(RecvPacketKey{sender, kMediaTypeAudio});
  uint32_t& line = value.dwTimeLine;
  if (audio != m_streams.end() && audio->second.dwLastTimeStamp != 0 &&
      nowMs - audio->second.ddwLastRecvTime < kAudioFreshMs) {
    const uint32_t reference =
        audio->second.dwTimeLine - static_cast<uint32_t>(audio->second.nSmoothAudioDelay);
    if (reference > line && reference - line > kSyncWindowMs) {
      line += kSyncStepMs;
      KYZ_LOG(LOG_LEVEL_DEBUG, "DeliverPackets Adjust OutTS+ ts[%u] diff[-%u]", line, reference - line);
    } else if (line > reference && line - reference > kSyncWindowMs) {
      line -= kSyncStepMs;
      KYZ_LOG(LOG_LEVEL_DEBUG, "DeliverPackets Adjust OutTS- ts[%u] diff[%u]", line, line - reference);
    }
  } else if (line < timeStamp) {
    line += 1;
  }
}

void CRecvStreamTable::DeliverPackets(uint64_t nowMs, IDWKCsSink* sink) {
  for (auto& entry : m_streams) {
    if (entry.first.cMediaType == kMediaTypeAudio) continue;
    RecvPacketValue& v = entry.second;
    if (v.queue.empty()) continue;  // nothing to take; the time line waits for the next packet
    auto first = v.queue.begin();
    uint32_t timeStamp = 0;
    uint8_t mediaType = 0;
    ReadMediaHead(*first->second, timeStamp, mediaType);
    if (v.dwTimeLine == 0) {
      v.dwTimeLine = timeStamp;
    } else {
      v.dwTimeLine += static_cast<uint32_t>(nowMs - v.ddwTimeLineUpdate);
    }
    v.ddwTimeLineUpdate = nowMs;
    SyncWithAudio(entry.first.ddwSenderId, v, timeStamp, nowMs);
    const uint32_t distance = timeStamp > v.dwTimeLine ? timeStamp - v.dwTimeLine : v.dwTimeLine - timeStamp;
    if (distance > kSkipWindowMs) {
      KYZ_LOG(LOG_LEVEL_DEBUG, "DeliverPackets Skip Item ts[%u]", timeStamp);
      Unqueue(v, first);
      continue;
    }
    KYZ_LOG(LOG_LEVEL_DEBUG, "DeliverPackets Current Timeline[%u]", v.dwTimeLine);
    if (timeStamp > v.dwTimeLine) {
      KYZ_LOG(LOG_LEVEL_DEBUG, "DeliverPackets Output No Item ts[%u], current[%d]", timeStamp,
              static_cast<int>(v.dwTimeLine));
      continue;
    }
    KYZ_LOG(LOG_LEVEL_DEBUG, "DeliverPackets Output Item ts[%u] current[%u]", timeStamp, v.dwTimeLine);
    m_queuedBytes -= first->second->bufBody.len;
    m_due.push_back(std::move(first->second));
    v.queue.erase(first);
  }
  for (CScopePtr<tagStreamPacket>& packet : m_due) {
    if (sink != nullptr) sink->OnRecvStream(packet.Get(), nullptr);
    // Nobody kept it: the record and its blocks serve a later packet.
    if (packet->GetRefCount() == 1 && m_spare.size() < kMaxStreams) m_spare.push_back(std::move(packet));
  }
  m_due.clear();
}

void CRecvStreamTable::EraseIdle(uint64_t nowMs) {
  for (auto it = m_streams.begin(); it != m_streams.end();) {
    if (nowMs - it->second.ddwLastRecvTime < kIdleMs) {
      ++it;
      continue;
    }
    KYZ_LOG(LOG_LEVEL_INFO,
            "DeliverPackets erase key[%" PRIu64 ",%d], current[%" PRIu64 "], last[%" PRIu64 "]",
            it->first.ddwSenderId, it->first.cMediaType, nowMs, it->second.ddwLastRecvTime);
    for (auto& queued : it->second.queue) m_queuedBytes -= queued.second->bufBody.len;
    it = m_streams.erase(it);
  }
}

void CRecvStreamTable::Clear() {
  m_streams.clear();
  m_queuedBytes = 0;
}

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
