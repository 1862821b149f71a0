/*
 * Packets the engine sends come back to it through a time-ordered queue. SendNetPacket stores a
 * copy in a ring and, when armed and not drawn as lost, schedules it; OnArqRequest looks numbers
 * up in that ring and schedules wrapped copies. Run, on the delivery thread, sleeps until the
 * earliest entry is due and passes it to the engine. Delivery needs both Start and Arm, and the
 * engine must outlive the thread, since only a raw pointer to it is held.
 */
#include "tools/testservice/loop/loop_sink.h"

#include <cstring>

#include "packet/arq/arq_notify.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/net/arq_tick_count.h"
#include "packet/packet_write.h"

namespace kyz_loop {

CLoopSink::CLoopSink(PX::CSpeechEngine* engine, unsigned uidLow, unsigned uidHigh,
                     const Impairment& impairment)
    : m_pEngine(engine),
      m_nUidLow(uidLow),
      m_nUidHigh(uidHigh),
      m_oImpairment(impairment),
      m_oRng(impairment.seed) {}

// Destroying a std::thread that is still joinable terminates the program, so the thread is joined
// first.
CLoopSink::~CLoopSink() { Stop(); }

void CLoopSink::Start() {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (m_bRunning) return;
  m_bRunning = true;
  m_oThread = std::thread([this] { Run(); });
}

void CLoopSink::Stop() {
  {
    // This lock must be released before the join: Run needs the mutex to see m_bRunning cleared
    // and leave its loop.
    std::lock_guard<std::mutex> hold(m_mutex);
    m_bRunning = false;
    m_cv.notify_all();
  }
  if (m_oThread.joinable()) m_oThread.join();
  std::lock_guard<std::mutex> hold(m_mutex);
  while (!m_qDue.empty()) m_qDue.pop();
}

LoopCounts CLoopSink::Counts() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_oCounts;
}

// The caller must hold m_mutex. A negative delay becomes 0, as when base 10 and jitter -30 give
// -20. m_nOrder keeps packets due at the same instant in scheduling order.
void CLoopSink::Schedule(std::vector<unsigned char> bytes, int delayMs, unsigned timeMs, unsigned sequence) {
  Due d{std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs), m_nOrder++,
        std::move(bytes), timeMs, sequence};
  m_qDue.push(std::move(d));
  // The new packet may be due before the one Run is sleeping for, so Run has to look again.
  m_cv.notify_all();
}

int CLoopSink::SendNetPacket(const unsigned char* data, int length, int sequence, unsigned timeMs) {
  if (!data || length <= 0) return 0;
  std::lock_guard<std::mutex> hold(m_mutex);
  ++m_oCounts.sent;
  // The slot is the number modulo 100: packet 205 goes to slot 5 and overwrites 105.
  Kept& k = m_aKept[static_cast<unsigned>(sequence) % kKeptPackets];
  k.sequence = sequence;
  k.timeMs = timeMs;
  k.requests = 0;
  k.bytes.assign(data, data + length);
  // An unarmed packet is still counted and kept, but takes no random draw.
  if (!m_bArmed.load()) return 0;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The draw lies in [0, 1), so a rate of 0 loses nothing and a rate of 1 loses everything.
  const bool lost = unit(m_oRng) < m_oImpairment.lossRate;
  // Jitter is drawn for lost packets too. Base 60 with jitter 20 gives delays from 40 to 80 ms.
  const int spread = m_oImpairment.jitterMs;
  const int delay =
      m_oImpairment.delayMs + (spread ? std::uniform_int_distribution<int>(-spread, spread)(m_oRng) : 0);
  if (lost) {
    ++m_oCounts.lost;
    return 0;
  }
  Schedule(k.bytes, delay, timeMs, static_cast<unsigned>(sequence));
  return 0;
}

int CLoopSink::OnArqRequest(unsigned* uidLow, unsigned* uidHigh, unsigned* count, unsigned* seqs, void*,
                            void* context) {
  CLoopSink* self = static_cast<CLoopSink*>(context);
  if (!self || !uidLow || !uidHigh || !count || !seqs) return -1;
  std::lock_guard<std::mutex> hold(self->m_mutex);
  if (!self->m_bArmed.load()) return 0;
  for (unsigned i = 0; i < *count; ++i) {
    ++self->m_oCounts.requested;
    Kept& k = self->m_aKept[seqs[i] % kKeptPackets];
    // The slot may hold a newer packet: after 205 is sent, a request for 105 finds 205 and goes
    // unanswered.
    if (k.sequence < 0 || static_cast<unsigned>(k.sequence) != seqs[i] || k.bytes.empty()) continue;
    ++k.requests;
    PX::ArqBlock_t block{seqs[i], arq_gettickcount(), PX::kArqBlockAnswer, arq_gettickcount(), k.requests,
                         *count};
    std::vector<unsigned char> payload(PX::kArqBlockBytes);
    PX::MakeArqBlock(block, payload.data());
    payload.insert(payload.end(), k.bytes.begin(), k.bytes.end());
    pyxo_fmt_param_t p = PX::MakePacketParam(FMT_TYPE_ARQ_ACK, FMT_V3_PREFIX16 | FMT_V3_SEQ | FMT_V3_TS,
                                             static_cast<uint16_t>(seqs[i]), k.timeMs);
    // The 32 extra bytes leave room for what the encoder adds around the payload; the buffer is
    // cut to the written length n afterwards. If encoding fails, only this number is skipped.
    std::vector<unsigned char> out(payload.size() + 32);
    pyxo_fmt_enc_t st;
    int n = 0;
    if (pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st) != 0 ||
        pyxo_fmt_enc_payload_v3(&st, payload.data(), static_cast<int>(payload.size())) != 0 ||
        pyxo_fmt_enc_end_v3(&st, &n) != 0)
      continue;
    out.resize(static_cast<size_t>(n));
    ++self->m_oCounts.retransmitted;
    // The answer takes the way back of the request and the way out again.
    self->Schedule(std::move(out), self->m_oImpairment.delayMs, k.timeMs, seqs[i]);
  }
  return 0;
}

void CLoopSink::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (m_bRunning) {
    if (m_qDue.empty()) {
      m_cv.wait(lock);
      continue;
    }
    // The time is copied because the queue can change while the wait has the mutex released.
    const auto at = m_qDue.top().at;
    if (std::chrono::steady_clock::now() < at) {
      m_cv.wait_until(lock, at);
      continue;
    }
    Due d = m_qDue.top();
    m_qDue.pop();
    ++m_oCounts.delivered;
    // The engine is called without the lock. If it called SendNetPacket or OnArqRequest from this
    // thread, the non-recursive mutex would otherwise deadlock.
    lock.unlock();
    int playDelay = 0;
    m_pEngine->ReceiveNetPacket(d.bytes.data(), static_cast<int>(d.bytes.size()), m_nUidLow, m_nUidHigh,
                                &playDelay, d.timeMs, d.sequence);
    lock.lock();
  }
}

}  // namespace kyz_loop
