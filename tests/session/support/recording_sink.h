// recording_sink.h: a media-engine sink for the bridge's tests: it keeps every packet the bridge
// sends (header and payload), counts resume requests and can answer each one the way the session
// does, by starting the engine through the bridge's StartEngineInternal.
// Threads: any thread; everything sits under one mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "session/base/media_engine_sink.h"

namespace kyz_test {

class RecordingSink : public nskyz::av::IMediaEngineSink {
 public:
  struct Packet {
    std::vector<uint8_t> header;
    std::vector<uint8_t> payload;
    uint32_t field = 0;
  };

  int OnMESendStreamData(const uint8_t* header, int headerLength, const uint8_t* data, int length,
                         uint32_t field, bool* sentFlag) override;
  void OnMEEvent(uint32_t, uint32_t event, uint32_t, uint64_t) override;
  void OnMEArqRequest(uint64_t userId, uint32_t count, uint32_t* list, uint32_t value) override;
  void OnAsyResumePYXO() override;

  // Whether packets count as sent (true by default).
  void SetSent(bool sent);
  // What a resume request does besides being counted.
  void OnResume(std::function<void()> f);
  // Where each sent packet also goes (the end-to-end carrier).
  void OnPacket(std::function<void(const Packet&)> f);
  std::vector<Packet> Packets();
  std::vector<uint32_t> Events();
  int Resumes();
  uint64_t lastArqUser = 0;
  uint32_t lastArqValue = 0;

 private:
  std::mutex m_oLock;
  bool m_bSent = true;
  std::function<void()> m_fnResume;
  std::function<void(const Packet&)> m_fnPacket;
  std::vector<Packet> m_vPackets;
  std::vector<uint32_t> m_vEvents;
  int m_nResumes = 0;
};

}  // namespace kyz_test
