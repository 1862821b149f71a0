// recv_stream_table.h: CRecvStreamTable, the receive side of the room's media streams. A stream is
// one sender's packets of one media type. Audio goes to the sink at once; the table keeps its time
// stamp, arrival and the delay the sink reported (and a smoothed delay). Packets of every other
// type wait in their stream's queue, ordered by sequence, and a delivery pass (every 10 ms) hands
// at most one per stream on when its time stamp is due on the stream's time line, which follows the
// clock and keeps within 40 ms of the same sender's audio. Streams silent for 4001 ms go.
// The table is bounded: at most kMaxStreams streams, kMaxQueuedPerStream packets per queue (the
// lowest sequence makes room for a newer one) and kMaxQueuedBytes of queued payload, so a server
// that sends faster than a stream drains cannot make the client hold unbounded memory.
// Threads: the processor's network task only; no lock. Sink calls are made from the caller's call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "foundation/log/log_every.h"
#include "signalling/framing/stream_packet.h"
#include "signalling/network/i_dwk_cs_sink.h"
#include "transport/command/scope_ptr.h"
#include "transport/rudp/runtime/node_pool.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

// Ordered by sender, then media type.
struct RecvPacketKey {
  uint64_t ddwSenderId = 0;  // the sender's tiny id
  uint8_t cMediaType = 0;    // byte 4 of the payload

  bool operator<(const RecvPacketKey& other) const {
    return ddwSenderId != other.ddwSenderId ? ddwSenderId < other.ddwSenderId : cMediaType < other.cMediaType;
  }
};

struct RecvPacketValue {
  using Queue = std::map<uint32_t, CScopePtr<tagStreamPacket>, std::less<uint32_t>,
                         udtns::NodePoolAllocator<std::pair<const uint32_t, CScopePtr<tagStreamPacket>>>>;
  RecvPacketValue() = default;
  // The queue's nodes come from `nodes`.
  explicit RecvPacketValue(udtns::NodePool* nodes) : queue(Queue::allocator_type(nodes)) {}

  uint32_t dwLastTimeStamp = 0;    // of the last packet received
  uint64_t ddwLastRecvTime = 0;    // its arrival, monotonic ms
  uint32_t dwTimeLine = 0;         // audio: the last time stamp; others: the playout position
  uint64_t ddwTimeLineUpdate = 0;  // audio: the last arrival; others: the last delivery pass
  int32_t nAudioDelay = 0;         // the delay the sink reported for the last audio packet
  int32_t nSmoothAudioDelay = 0;   // moves 3 towards it with each audio packet
  Queue queue;                     // by sequence; other streams only
};

class CRecvStreamTable {
 public:
  static constexpr uint32_t kMediaHeadBytes = 6;
  static constexpr uint32_t kMinPayloadBytes = 7;
  static constexpr uint8_t kMediaTypeAudio = 1;
  static constexpr uint64_t kAudioFreshMs = 121;
  static constexpr uint32_t kSyncWindowMs = 40;
  static constexpr uint32_t kSyncStepMs = 3;
  static constexpr int32_t kDelayStepMs = 3;
  static constexpr uint32_t kSkipWindowMs = 1500;
  static constexpr uint64_t kIdleMs = 4001;
  static constexpr size_t kMaxStreams = 256;
  static constexpr size_t kMaxQueuedPerStream = 200;
  static constexpr size_t kMaxQueuedBytes = 4u << 20;

  CRecvStreamTable();

  // The media head's time stamp (bytes 0 to 3, little-endian) and type (byte 4); false for a
  // payload of fewer than 7 bytes.
  static bool ReadMediaHead(const tagStreamPacket& packet, uint32_t& timeStamp, uint8_t& mediaType);

  // One received packet: audio to the sink at once, the others queued. False when it was dropped
  // (too short, or no room for it).
  bool OnRecvStream(tagStreamPacket* packet, uint64_t nowMs, IDWKCsSink* sink);
  // One delivery pass over the queued streams in key order.
  void DeliverPackets(uint64_t nowMs, IDWKCsSink* sink);
  // Removes the streams whose last packet arrived kIdleMs or more before now.
  void EraseIdle(uint64_t nowMs);
  void Clear();

  size_t StreamCount() const { return m_streams.size(); }
  // A record a delivery pass handed on and nobody kept, with the blocks it holds, for the next
  // received packet; empty when there is none.
  CScopePtr<tagStreamPacket> TakeSpare();
  size_t QueuedBytes() const { return m_queuedBytes; }
  // Null when the stream is unknown.
  const RecvPacketValue* Find(uint64_t sender, uint8_t mediaType) const;

 private:
  using Table = std::map<RecvPacketKey, RecvPacketValue>;

  void OnRecvAudioStream(tagStreamPacket* packet, uint32_t timeStamp, uint64_t nowMs, IDWKCsSink* sink);
  bool OnRecvOtherStream(tagStreamPacket* packet, uint8_t mediaType, uint32_t timeStamp, uint64_t nowMs);
  // The record of `key`, made when missing; null when the table is full.
  RecvPacketValue* Record(const RecvPacketKey& key);
  void Unqueue(RecvPacketValue& value, RecvPacketValue::Queue::iterator it);
  void SyncWithAudio(uint64_t sender, RecvPacketValue& value, uint32_t timeStamp, uint64_t nowMs);
  // Counts a dropped packet; logs the first and every 1000th of each cause.
  void Dropped(nskyz::av::LogEvery& log, const char* why);

  // The queues' nodes: received packets that wait cost no heap allocation once the queues have
  // held as many as they ever do. Declared before the streams, which it outlives.
  udtns::NodePool m_queueNodes;
  Table m_streams;
  size_t m_queuedBytes = 0;
  // Packets due in this pass, handed on after the walk so that the sink cannot change the table
  // under it; sized once.
  std::vector<CScopePtr<tagStreamPacket>> m_due;
  // Records handed on and let go by the sink (at most kMaxStreams; sized once).
  std::vector<CScopePtr<tagStreamPacket>> m_spare;
  nskyz::av::LogEvery m_droppedFull{1000};
  nskyz::av::LogEvery m_droppedBytes{1000};
  nskyz::av::LogEvery m_droppedQueue{1000};
};

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
