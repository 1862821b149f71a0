/*
 * Keeps running totals for one heartbeat period and derives from them how many packets should have
 * arrived. Receiving a packet extends a sequence range and samples its holes; the expected count
 * is later read from that range and the received total. Reset closes a period by zeroing both
 * together, so the figures must be read before it runs.
 */
#include "signalling/hello/hello_info.h"

CHelloInfo::CHelloInfo(nskyz::av::TickSource clock) : m_clock(clock) {}

void CHelloInfo::Init() {
  m_dwStartTime.store(0, std::memory_order_relaxed);
  m_dwStartTick.store(static_cast<uint32_t>(m_clock.Now()), std::memory_order_relaxed);
}

void CHelloInfo::Reset(uint32_t startTime, uint32_t startTick) {
  m_dwStartTime.store(startTime, std::memory_order_relaxed);
  m_dwStartTick.store(startTick, std::memory_order_relaxed);
  m_dwSendPackets.store(0, std::memory_order_relaxed);
  m_dwSendBytes.store(0, std::memory_order_relaxed);
  m_dwRecvPackets.store(0, std::memory_order_relaxed);
  m_dwRecvBytes.store(0, std::memory_order_relaxed);
  // With the base at 0 the next packet opens a new range, so packets missing across the period
  // boundary give no gap sample.
  m_dwBaseSeq.store(0, std::memory_order_relaxed);
  m_dwLastSeq.store(0, std::memory_order_relaxed);
  m_gapStat.ResetAcc();
  m_videoSizeStat.ResetAcc();
  m_audioSizeStat.ResetAcc();
}

void CHelloInfo::OnSendStream(const uint8_t* /*data*/, uint32_t length) {
  m_dwSendPackets.fetch_add(1, std::memory_order_relaxed);
  m_dwSendBytes.fetch_add(length, std::memory_order_relaxed);
}

void CHelloInfo::OnRecvStream(tagStreamPacket* packet) {
  if (packet == nullptr) return;
  const uint32_t seq = packet->dwSeq;
  if (m_dwBaseSeq.load(std::memory_order_relaxed) == 0) {
    // Base 0 means "none yet", so a period whose first packet is 1 starts again with the second.
    m_dwBaseSeq.store(seq - 1, std::memory_order_relaxed);
    m_dwLastSeq.store(seq, std::memory_order_relaxed);
  } else {
    const uint32_t last = m_dwLastSeq.load(std::memory_order_relaxed);
    // A late or duplicate packet leaves the range and earlier gap samples alone but still counts
    // as received below.
    if (seq > last) {
      const uint32_t gap = seq - last - 1;
      if (gap != 0) m_gapStat.AddSample(gap);
      m_dwLastSeq.store(seq, std::memory_order_relaxed);
    }
  }
  m_dwRecvPackets.fetch_add(1, std::memory_order_relaxed);
  m_dwRecvBytes.fetch_add(packet->wLength, std::memory_order_relaxed);
}

void CHelloInfo::OnVideoRecvStream(tagStreamPacket* packet) {
  if (packet != nullptr) m_videoSizeStat.AddSample(packet->bufBody.len);
}

void CHelloInfo::OnAudioRecvStream(tagStreamPacket* packet) {
  if (packet != nullptr) m_audioSizeStat.AddSample(packet->bufBody.len);
}

uint32_t CHelloInfo::CalcPacketExpectRecv() const {
  const uint32_t base = m_dwBaseSeq.load(std::memory_order_relaxed);
  const uint32_t last = m_dwLastSeq.load(std::memory_order_relaxed);
  const uint32_t span = last >= base ? last - base : 0;
  const uint32_t received = m_dwRecvPackets.load(std::memory_order_relaxed);
  // Sequences 10, 11, 14 give base 9, last 14, span 5 against 3 received, so 5; duplicates can
  // push received above the span.
  return span > received ? span : received;
}
