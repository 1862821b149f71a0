/*
 * Keeps what the media callbacks deliver and lets a test decide the sent flag and run its own
 * functions in reply. Callbacks and accessors share one mutex, and the readers return copies, so a
 * test can inspect a snapshot while more packets arrive.
 */
#include "session/support/recording_sink.h"

namespace kyz_test {

int RecordingSink::OnMESendStreamData(const uint8_t* header, int headerLength, const uint8_t* data,
                                      int length, uint32_t field, bool* sentFlag) {
  Packet p;
  p.header.assign(header, header + headerLength);
  // With a length of zero or less the payload stays empty and data is not touched, so it may be
  // null then. The header has no such test, so headerLength must not be negative.
  if (length > 0) p.payload.assign(data, data + length);
  p.field = field;
  std::function<void(const Packet&)> f;
  {
    std::lock_guard<std::mutex> hold(m_oLock);
    m_vPackets.push_back(p);
    if (sentFlag) *sentFlag = m_bSent;
    // Copied under the lock but called after it: the function may then use Packets() or SetSent(),
    // which would deadlock on this non-recursive mutex.
    f = m_fnPacket;
  }
  if (f) f(p);
  return 0;
}

void RecordingSink::OnMEEvent(uint32_t, uint32_t event, uint32_t, uint64_t) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_vEvents.push_back(event);
}

void RecordingSink::OnMEArqRequest(uint64_t userId, uint32_t, uint32_t*, uint32_t value) {
  std::lock_guard<std::mutex> hold(m_oLock);
  lastArqUser = userId;
  lastArqValue = value;
}

void RecordingSink::OnAsyResumePYXO() {
  std::function<void()> f;
  {
    std::lock_guard<std::mutex> hold(m_oLock);
    ++m_nResumes;
    f = m_fnResume;
  }
  if (f) f();
}

void RecordingSink::SetSent(bool sent) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_bSent = sent;
}

void RecordingSink::OnResume(std::function<void()> f) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_fnResume = std::move(f);
}

void RecordingSink::OnPacket(std::function<void(const Packet&)> f) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_fnPacket = std::move(f);
}

std::vector<RecordingSink::Packet> RecordingSink::Packets() {
  std::lock_guard<std::mutex> hold(m_oLock);
  return m_vPackets;
}

std::vector<uint32_t> RecordingSink::Events() {
  std::lock_guard<std::mutex> hold(m_oLock);
  return m_vEvents;
}

int RecordingSink::Resumes() {
  std::lock_guard<std::mutex> hold(m_oLock);
  return m_nResumes;
}

}  // namespace kyz_test
