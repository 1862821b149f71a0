// hello_info.h: CHelloInfo, what the room logic counts between two heartbeats for the next one:
// packets and bytes sent and received, the range of received sequence numbers with one gap sample
// per hole (the missing packets), and the body sizes of received audio and video packets.
// Threads: the media paths count on the engine's sending thread and the network task while the
// heartbeat job restarts the period on the worker task: every counter is atomic (a restart racing
// a count loses at most that one count), and the sample statistics close their windows under their
// own locks. Counted object; any thread may hold it.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/obj/av_object.h"
#include "foundation/stat/vjv_sample_stat.h"
#include "foundation/sys/tick_source.h"
#include "signalling/framing/stream_packet.h"

class CHelloInfo : public AVObject {
 public:
  // `clock` gives the period start tick of Init (the system's monotonic tick when empty).
  explicit CHelloInfo(nskyz::av::TickSource clock = nskyz::av::TickSource());

  // Period start time 0 and start tick now; the counters are left as they are.
  void Init();
  // A new period from the given start: zeroes the six counters and the statistics' totals.
  void Reset(uint32_t startTime, uint32_t startTick);
  void OnSendStream(const uint8_t* data, uint32_t length);
  // One received stream packet (null is ignored): the sequence range, gaps and totals.
  void OnRecvStream(tagStreamPacket* packet);
  // One body-length sample of a received video or audio packet (null is ignored).
  void OnVideoRecvStream(tagStreamPacket* packet);
  void OnAudioRecvStream(tagStreamPacket* packet);
  // max(last - base (0 when the last is below the base), received packets).
  uint32_t CalcPacketExpectRecv() const;

  uint32_t GetPeriodStartTime() const { return m_dwStartTime.load(std::memory_order_relaxed); }
  uint32_t GetPeriodStartTick() const { return m_dwStartTick.load(std::memory_order_relaxed); }
  uint32_t GetSendPackets() const { return m_dwSendPackets.load(std::memory_order_relaxed); }
  uint32_t GetSendBytes() const { return m_dwSendBytes.load(std::memory_order_relaxed); }
  uint32_t GetRecvPackets() const { return m_dwRecvPackets.load(std::memory_order_relaxed); }
  uint32_t GetRecvBytes() const { return m_dwRecvBytes.load(std::memory_order_relaxed); }
  uint32_t GetBaseSeq() const { return m_dwBaseSeq.load(std::memory_order_relaxed); }
  uint32_t GetLastSeq() const { return m_dwLastSeq.load(std::memory_order_relaxed); }
  // One sample per hole in the received sequence numbers: the number of missing packets. Its
  // average x 100 is the heartbeat's jitter figure.
  CVjvSampleStat& GapStat() { return m_gapStat; }
  CVjvSampleStat& VideoSizeStat() { return m_videoSizeStat; }
  CVjvSampleStat& AudioSizeStat() { return m_audioSizeStat; }

 protected:
  ~CHelloInfo() override = default;

 private:
  const nskyz::av::TickSource m_clock;
  std::atomic<uint32_t> m_dwStartTime{0};
  std::atomic<uint32_t> m_dwStartTick{0};
  std::atomic<uint32_t> m_dwSendPackets{0};
  std::atomic<uint32_t> m_dwSendBytes{0};
  std::atomic<uint32_t> m_dwRecvPackets{0};
  std::atomic<uint32_t> m_dwRecvBytes{0};
  std::atomic<uint32_t> m_dwBaseSeq{0};  // first sequence of the period - 1; 0 while none counted
  std::atomic<uint32_t> m_dwLastSeq{0};
  CVjvSampleStat m_gapStat{true};
  CVjvSampleStat m_videoSizeStat{true};
  CVjvSampleStat m_audioSizeStat{true};
};
