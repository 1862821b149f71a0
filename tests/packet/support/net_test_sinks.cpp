/*
 * Both sinks use the same gate: a call counts itself as entered, sleeps until the gate is open,
 * and only then records what it was given. This lets a test close the gate, wait until the entered
 * count rises, act while the other thread is parked, and reopen it. The counts, records and gate
 * flag of each sink sit under its one mutex, and the getters return copies, so reading is possible
 * while calls still arrive.
 */
#include "packet/support/net_test_sinks.h"

#include <chrono>
#include <thread>

#include "foundation/result/av_result_codes.h"

namespace packet_test {

int RecordingNetworkSink::SendNetPacket(const unsigned char* data, int length, int sequence,
                                        unsigned timeMs) {
  std::unique_lock<std::mutex> hold(m_mu);
  ++m_nEntered;
  m_cv.notify_all();
  // Waiting releases m_mu, so Entered and OpenGate can still take the lock while this call is
  // parked.
  m_cv.wait(hold, [&] { return !m_bClosed; });
  SentPacket p;
  // A null or empty packet is still recorded, with empty bytes, so Count covers it.
  if (data && length > 0) p.bytes.assign(data, data + length);
  p.sequence = sequence;
  p.timeMs = timeMs;
  m_vSent.push_back(std::move(p));
  m_cv.notify_all();
  return 0;
}

std::vector<SentPacket> RecordingNetworkSink::Sent() {
  std::lock_guard<std::mutex> hold(m_mu);
  return m_vSent;
}

size_t RecordingNetworkSink::Count() {
  std::lock_guard<std::mutex> hold(m_mu);
  return m_vSent.size();
}

size_t RecordingNetworkSink::Entered() {
  std::lock_guard<std::mutex> hold(m_mu);
  return m_nEntered;
}

void RecordingNetworkSink::CloseGate() {
  std::lock_guard<std::mutex> hold(m_mu);
  m_bClosed = true;
}

void RecordingNetworkSink::OpenGate() {
  // A parked call rechecks the flag only when woken, so clearing it without the notify could leave
  // the send thread asleep.
  std::lock_guard<std::mutex> hold(m_mu);
  m_bClosed = false;
  m_cv.notify_all();
}

GatedRecordingSink::GatedRecordingSink() : CRndBase("gatedsink") {}

int GatedRecordingSink::GetInputType(int pin, int index, PX::CParStrmType** out) {
  if (out) *out = nullptr;
  if (pin != 0 || index != 0 || !out) return PX::kParNoMoreEntries;
  *out = PacketStreamType().Detach();
  return 0;
}

int GatedRecordingSink::SetInputType(int pin, PX::CParStrmType* /*type*/) {
  return pin == 0 ? 0 : PX::kFWErrInvalidArgument;
}

int GatedRecordingSink::GetInputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0 || !req) return PX::kFWErrInvalidArgument;
  *req = {1, 512, 0};
  return 0;
}

int GatedRecordingSink::ProcessInput(int /*pin*/, PX::CDatBuf* buf) {
  std::unique_lock<std::mutex> hold(m_mu);
  ++m_nEntered;
  m_cv.notify_all();
  m_cv.wait(hold, [&] { return !m_bClosed; });
  // Null calls pass the gate too, so Entered can run ahead of Got and NullCalls together.
  if (!buf) {
    ++m_nNull;
    return PX::kParInputHold;
  }
  m_vGot.push_back(RecordOf(buf));
  return PX::kParInputHold;
}

std::vector<Received> GatedRecordingSink::Got() {
  std::lock_guard<std::mutex> hold(m_mu);
  return m_vGot;
}

size_t GatedRecordingSink::NullCalls() {
  std::lock_guard<std::mutex> hold(m_mu);
  return m_nNull;
}

size_t GatedRecordingSink::Entered() {
  std::lock_guard<std::mutex> hold(m_mu);
  return m_nEntered;
}

void GatedRecordingSink::CloseGate() {
  std::lock_guard<std::mutex> hold(m_mu);
  m_bClosed = true;
}

void GatedRecordingSink::OpenGate() {
  std::lock_guard<std::mutex> hold(m_mu);
  m_bClosed = false;
  m_cv.notify_all();
}

// The predicate runs on the calling thread with no lock held here, so it may call the sinks'
// locking getters.
bool WaitFor(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace packet_test
