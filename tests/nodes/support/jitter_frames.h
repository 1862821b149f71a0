// jitter_frames.h: what the jitter and decoder node tests feed and pull: coded frames as the packet
// decoder node hands them over, output buffers as a graph pool gives them, a scripted decoder whose
// PCM frames carry the marker of the coded frame they came from (so a test can follow which frame
// played, and which loss was concealed), and a recording stand-in for the graph's delegate.
// Threads: the test's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "codecs/dec_base.h"
#include "engine/parser/jitter_nack_delegate.h"
#include "engine/stream/dat_buf.h"
#include "engine/stream/ref_obj.h"
#include "nodes/support/device_test_nodes.h"  // SamplesOf

namespace nodes_test {

constexpr uint32_t kUidHigh = 7;
constexpr uint32_t kUidLow = 42;
constexpr uint64_t kUid = (uint64_t{kUidHigh} << 32) | kUidLow;
constexpr uint32_t kFrameFlags = 0x238C;  // as the packet decoder node marks its frames
constexpr int16_t kLostMarker = -1111;    // what the scripted decoder conceals a loss with

struct CodedFrame {
  uint16_t seq = 0;
  uint32_t ts = 0;               // samples of the stream
  int16_t marker = 0;            // the scripted decoder plays it back as every sample
  std::vector<uint8_t> payload;  // when set, sent instead of the marker (real codecs)
  int codec = 4129;
  int rate = 16000;
  int channels = 1;
  uint32_t captureMs = 0;
  int arqDelayMs = 0;
  uint32_t udtSeq = 0;
  int fecN = 0;
  int fecM = 0;
  uint32_t flags = kFrameFlags;
  uint32_t uidHigh = kUidHigh;
  uint32_t uidLow = kUidLow;
};

// A buffer with a block of the frame's bytes, its coded type, sequence and time stamps.
PX::CRefPtr<PX::CDatBuf> MakeFrame(const CodedFrame& f);
// An empty end-of-stream buffer.
PX::CRefPtr<PX::CDatBuf> MakeEos();
// A buffer with a block of bytes, as a pool hands one out.
PX::CRefPtr<PX::CDatBuf> MakeOutBuffer(int bytes = 3840);

// Decodes a frame into PCM whose every sample is the frame's marker; a loss gives kLostMarker frames
// flagged as concealed. Every decoded frame and loss is logged.
class ScriptedDecoder : public PX::CDecBase {
 public:
  struct Log {
    std::vector<int16_t> decoded;  // markers in decoding order, kLostMarker for losses
    int created = 0;
    std::function<void(int16_t marker)> onDecode;
  };
  ScriptedDecoder(Log* log, int frameBytes) : m_pLog(log), m_nFrameBytes(frameBytes) { ++log->created; }
  int DecodeFrame(uint8_t* data, int len) override;
  int GetDecoded(uint8_t* out, int len, int* remainingFrames, char* lost) override;
  int GetDecodeDelay() override { return 0; }
  int ResetDecoder() override { return 0; }
  int Geterror() override { return 0; }

 private:
  Log* m_pLog;
  int m_nFrameBytes;
  int16_t m_nValue = 0;
  int m_nHeld = 0;
  char m_bLost = 0;
};

// Records what the jitter node tells the graph; answers a settable volume.
class RecordingDelegate : public PX::IJitterNackDelegate {
 public:
  struct Decoded {
    uint32_t arqSeq;
    uint32_t playTs;
    uint32_t uidHigh;
    uint32_t uidLow;
  };
  int JitterUpdateVolume(uint64_t uid) override {
    lookups.push_back(uid);
    return volume;
  }
  int JitterBufferEmptyCallBack(uint32_t uidLow, uint32_t uidHigh) override {
    empties.push_back((uint64_t{uidHigh} << 32) | uidLow);
    return 0;
  }
  int UpdateLastDecodedPacketCallBack(uint32_t arqSeq, uint32_t playTs, uint32_t uidLow,
                                      uint32_t uidHigh) override {
    decoded.push_back({arqSeq, playTs, uidHigh, uidLow});
    return 0;
  }

  int volume = 100;
  std::vector<uint64_t> lookups;
  std::vector<uint64_t> empties;
  std::vector<Decoded> decoded;
};

}  // namespace nodes_test
