/*
 * Prepares speech input, converts between WAV files and 16-bit samples, and echoes a room member's
 * audio back into the room. RoomEcho::Take queues packets under a lock, and the thread begun by
 * Start sends them through the proxy in arrival order. Stop joins that thread before it drops the
 * proxy, which Run uses without a lock.
 */
#include "session/support/speech_loop.h"

#include <cstring>

#include "engineos/wave_file.h"
#include "support/speech.h"

namespace kyz_test {

// At rate 16000 this gives 32000 silent samples and 80000 of speech, the sentences repeating from
// the first as needed. One missing sentence makes the whole result empty.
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
  // Samples are interleaved, so with 2 channels this picks 0, 2, 4 and so on.
  for (size_t i = 0; i < first.size(); ++i) first[i] = all[i * channels];
  return first;
}

void RoomEcho::Take(tagStreamPacket* packet) {
  // At least 7 bytes means a 6-byte header and some payload, so the size() - 6 in Run cannot wrap.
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
    // Sent with the lock released, so a slow send does not hold up Take on the network task.
    if (m_pProxy->SendStream(p.data(), 6, p.data() + 6, static_cast<uint32_t>(p.size() - 6), stamp, p[4]))
      ++m_nReturned;
  }
}

}  // namespace kyz_test
