#include "session/support/speech_loop.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/os/wave_file.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/speech.h"
#include "support/thread_test_support.h"

namespace kyz_test {

std::vector<int16_t> LoopSpeech(int rate) {
  std::vector<int16_t> speech;
  for (int k = 0; speech.size() < static_cast<size_t>(5 * rate); k = (k + 1) % kSentenceCount) {
    const std::vector<int16_t>& s = SpokenSentence(k, rate);
    if (s.empty()) return {};
    speech.insert(speech.end(), s.begin(), s.end());
  }
  speech.resize(static_cast<size_t>(5 * rate));
  std::vector<int16_t> in(static_cast<size_t>(2 * rate), 0);
  in.insert(in.end(), speech.begin(), speech.end());
  return in;
}

bool WriteMonoWav(const std::string& path, const std::vector<int16_t>& mono, int rate) {
  PX::CWaveFile wav;
  PX::WaveFileFormat_t format{1, rate};
  if (wav.OpenWrite(path.c_str(), format) != 0) return false;
  wav.Write(mono.data(), static_cast<int>(mono.size() * 2));
  return wav.WriteFinish() == 0;
}

std::vector<int16_t> ReadFirstChannel(const std::string& path) {
  PX::CWaveFile wav;
  if (wav.OpenRead(path.c_str()) != 0) return {};
  PX::WaveFileFormat_t format{};
  wav.GetFormat(&format);
  std::vector<int16_t> all(static_cast<size_t>(wav.GetDataLength()) / 2);
  const int got = wav.Read(all.data(), static_cast<int>(all.size() * 2));
  all.resize(got > 0 ? static_cast<size_t>(got) / 2 : 0);
  const size_t channels = format.nChannels > 0 ? static_cast<size_t>(format.nChannels) : 1;
  std::vector<int16_t> first(all.size() / channels);
  for (size_t i = 0; i < first.size(); ++i) first[i] = all[i * channels];
  return first;
}

void RoomEcho::Take(tagStreamPacket* packet) {
  if (packet->bufBody.len < 7 || packet->bufBody.data[4] != 1) return;
  std::lock_guard<std::mutex> hold(m_oLock);
  m_qPackets.emplace_back(packet->bufBody.data, packet->bufBody.data + packet->bufBody.len);
  m_oCv.notify_all();
}

void RoomEcho::Start(CDWKRoomLogicProxy* proxy) {
  m_pProxy = proxy;
  m_oThread = std::thread([this] { Run(); });
}

void RoomEcho::Stop() {
  {
    std::lock_guard<std::mutex> hold(m_oLock);
    m_bStop = true;
    m_oCv.notify_all();
  }
  if (m_oThread.joinable()) m_oThread.join();
  m_pProxy.reset();
}

void RoomEcho::Run() {
  for (;;) {
    std::vector<uint8_t> p;
    {
      std::unique_lock<std::mutex> hold(m_oLock);
      m_oCv.wait(hold, [&] { return m_bStop || !m_qPackets.empty(); });
      if (m_bStop) return;
      p.swap(m_qPackets.front());
      m_qPackets.pop_front();
    }
    uint32_t stamp;
    std::memcpy(&stamp, p.data(), 4);
    if (m_pProxy->SendStream(p.data(), 6, p.data() + 6, static_cast<uint32_t>(p.size() - 6), stamp, p[4]))
      ++m_nReturned;
  }
}

bool StepPaced(const std::function<uint64_t()>& allowed, const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(1000000LL * vad::GetPeriodFrames() / vad::GetClockRate());
  uint64_t steps = 0;
  auto progress = Clock::now();
  auto next = progress;
  while (!done()) {
    const auto now = Clock::now();
    if (now >= next && steps < allowed()) {
      if (!vad::Step(1)) return false;
      ++steps;
      progress = now;
      // A late period is not made up for with a burst of periods.
      next = std::max(next + period, now);
      continue;
    }
    if (now - progress > kGenerousWait) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(period / 4, std::chrono::milliseconds(1)));
  }
  return true;
}

}  // namespace kyz_test
