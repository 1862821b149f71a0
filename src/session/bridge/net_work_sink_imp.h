// net_work_sink_imp.h: the engine's network sink for the media-engine bridge. Each encoded packet
// gets the 6-byte media header (stamp, type 1, flag 1) and goes to the bridge's sink; the packets
// the sink reports as sent drive the payload and packet bit rates.
// Threads: SendNetPacket runs on the engine's network-sink thread under the sink lock; the rate
// getters run on the statistics caller's thread under their own locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/parser/network_sink.h"
#include "enginegraph/speech_engine.h"
#include "foundation/sys/xp_lock.h"
#include "session/base/media_engine_sink.h"
#include "session/qos/bit_rate_stat.h"

namespace nskyz {
namespace av {

// The media header in front of every packet between the engine and the room.
constexpr int kMediaHeaderBytes = 6;
constexpr uint8_t kMediaTypeAudio = 1;
// The largest packet the engine may send.
constexpr int kMaxSendPacketBytes = 2048;

// The bridge's clock in ms (the receive statistics' tick, which tests move).
uint64_t BridgeNowMs();

class CNetWorkSinkImp : public PX::CNetworkSink {
 public:
  // The engine is the one the adapter is registered with; the adapter keeps nothing of it.
  explicit CNetWorkSinkImp(PX::CSpeechEngine* engine);
  ~CNetWorkSinkImp() override;
  // Replaces the sink and starts the send counts afresh.
  void Init(IMediaEngineSink* sink);
  void SetMediaEngineSink(IMediaEngineSink* sink);
  // -1 in every case; only the sink's sent flag says whether the packet went.
  int SendNetPacket(const unsigned char* data, int length, int unused, unsigned stamp) override;
  int SendEOS(int) { return 0; }
  // kbit/s; 0 once nothing was sent for 3001 ms since the last query.
  uint32_t ulGetAudioBr();
  uint32_t ulGetAudioPktBr();

 private:
  void ReplaceSink(IMediaEngineSink* sink) KYZ_REQUIRES(m_oSinkLock);

  std::atomic<uint32_t> m_uPayloadBitRate{0};
  std::atomic<uint32_t> m_uPacketBitRate{0};
  std::unique_ptr<BitRateStat> m_pPayloadWindow KYZ_PT_GUARDED_BY(m_oSinkLock);
  std::unique_ptr<BitRateStat> m_pPacketWindow KYZ_PT_GUARDED_BY(m_oSinkLock);
  std::atomic<uint32_t> m_uSendPacket{0};
  std::atomic<uint64_t> m_uSendPacketTs{0};
  uint32_t m_uLastTimeSendPacket KYZ_GUARDED_BY(m_oPayloadRateLock) = 0;
  uint32_t m_uLastTimeSendPacketPkt KYZ_GUARDED_BY(m_oPacketRateLock) = 0;
  uint64_t m_uLatsetSendPacketTs KYZ_GUARDED_BY(m_oPayloadRateLock) = 0;
  uint64_t m_uLatestSendPacketTsPkt KYZ_GUARDED_BY(m_oPacketRateLock) = 0;
  nskyz::av::CXPLock m_oSinkLock;
  nskyz::av::CXPLock m_oPayloadRateLock;
  nskyz::av::CXPLock m_oPacketRateLock;
  IMediaEngineSink* m_pSink KYZ_GUARDED_BY(m_oSinkLock) = nullptr;  // one reference held
  uint8_t m_aBuffer[kMaxSendPacketBytes] KYZ_GUARDED_BY(m_oSinkLock);
};

}  // namespace av
}  // namespace nskyz
