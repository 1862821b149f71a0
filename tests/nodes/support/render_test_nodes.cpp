#include "nodes/support/render_test_nodes.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "nodes/support/device_test_nodes.h"

namespace nodes_test {

namespace {

constexpr auto kGenerousWait = std::chrono::seconds(20);

}  // namespace

// ---- MemoryRender ----

MemoryRender::MemoryRender(int capacityBytes) : CAudRndBase("MemoryRender"), m_nCapacity(capacityBytes) {}

MemoryRender::~MemoryRender() {
  StopParser();
  BeforeStopParser();
}

void MemoryRender::Play(int bytes) {
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    const size_t n = std::min(static_cast<size_t>(bytes), m_dDevice.size()) / 2 * 2;
    for (size_t i = 0; i < n; i += 2) {
      const uint8_t b[2] = {m_dDevice[i], m_dDevice[i + 1]};
      int16_t s;
      memcpy(&s, b, 2);
      m_oDevice.played.push_back(s);
    }
    m_dDevice.erase(m_dDevice.begin(), m_dDevice.begin() + static_cast<std::ptrdiff_t>(n));
    m_oDevice.buffered = static_cast<int>(m_dDevice.size());
    m_cv.notify_all();
  }
  GetRndEvent()->Release();
}

void MemoryRender::SetCapacity(int bytes) {
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_nCapacity = bytes;
  }
  GetRndEvent()->Release();
}

void MemoryRender::SetExtraBuffered(int bytes) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_nExtra = bytes;
}

bool MemoryRender::WaitDevice(const std::function<bool(const Device&)>& pred) {
  std::unique_lock<std::mutex> hold(m_mutex);
  return m_cv.wait_for(hold, kGenerousWait, [&] { return pred(m_oDevice); });
}

MemoryRender::Device MemoryRender::Snapshot() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_oDevice;
}

int MemoryRender::Request() {
  GetRndEvent()->Release();
  PX::CDatBuf* got = nullptr;
  const int r = PullNextFrame(&got);
  PX::CRefPtr<PX::CDatBuf> buf;
  buf.Attach(got);
  if (r == 0 && buf) {
    ApplyDigitalGain(buf.get());
    UpdateMeter(buf.get());
    const std::vector<int16_t> samples = SamplesOf(buf.get());
    std::lock_guard<std::mutex> hold(m_mutex);
    m_oDevice.played.insert(m_oDevice.played.end(), samples.begin(), samples.end());
  }
  return r;
}

int MemoryRender::GetDeviceQueueSize() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_nCapacity;
}

int MemoryRender::InitDevice() {
  ++inits;
  return 0;
}

int MemoryRender::UninitDevice() {
  ++uninits;
  return 0;
}

int MemoryRender::StartDevice() {
  ++starts;
  std::lock_guard<std::mutex> hold(m_mutex);
  m_oDevice.started = true;
  m_cv.notify_all();
  return 0;
}

int MemoryRender::StopDevice() {
  ++stops;
  std::lock_guard<std::mutex> hold(m_mutex);
  m_oDevice.started = false;
  m_cv.notify_all();
  return 0;
}

int MemoryRender::WriteToDevice(const uint8_t* data, int length, int* written) {
  std::lock_guard<std::mutex> hold(m_mutex);
  const int room = std::max(m_nCapacity - static_cast<int>(m_dDevice.size()), 0);
  const int n = std::min(std::max(length, 0), room) / 2 * 2;
  if (data && n > 0) m_dDevice.insert(m_dDevice.end(), data, data + n);
  if (written) *written = n;
  m_oDevice.written += n;
  m_oDevice.buffered = static_cast<int>(m_dDevice.size());
  m_oDevice.writes.push_back(length);
  m_cv.notify_all();
  return 0;
}

int MemoryRender::CanWriteDevice() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return static_cast<int>(m_dDevice.size()) < m_nCapacity ? 1 : 0;
}

int MemoryRender::GetBufferedSize() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return static_cast<int>(m_dDevice.size()) + m_nExtra;
}

int MemoryRender::GetDevCnt(int* count) {
  if (count) *count = 1;
  return 0;
}

int MemoryRender::GetSelDev(int* index) {
  if (index) *index = 0;
  return 0;
}

int FamineRecorder::NotifyParserEvent(uint32_t event, PX::SysGenericType_t a, PX::SysGenericType_t) {
  const int buffered = m_pRender->GetBufferedSize();
  std::lock_guard<std::mutex> hold(m_mutex);
  m_vEntries.push_back(Entry{event, static_cast<int64_t>(a), buffered});
  return 0;
}

std::vector<FamineRecorder::Entry> FamineRecorder::Entries() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_vEntries;
}

}  // namespace nodes_test
