// engine_types.h: the records and small enumerations the engine facade and its graph hand to the
// client or take from it.
// Threads: plain records.
#pragma once

#include <cstdint>

namespace PX {

// A device's name and identifier texts.
struct DEV_INFO_t {
  static constexpr int kTextBytes = 512;
  char szName[kTextBytes];
  char szId[kTextBytes];
};

// One remote talker's playout quality over the last speech-break window, as the graph keeps it.
struct STSpeechBreakStat {
  uint64_t nReserved0;
  uint8_t nReserved1;
  uint8_t nSevereRate;  // severe breaks per 20 evaluations
  uint8_t nMinorRate;
  uint32_t nAvgDelay;
  uint32_t nReserved2;
  uint32_t uidLow;
  uint32_t uidHigh;
  uint32_t nJitterLast;
  uint32_t nPlcLast;
};

// The same as the client reads it: six words, the first holding the reserved byte (bits 0-7), the
// minor rate (8-15) and the severe rate (16-23).
struct FWSTSpeechBreakStat {
  uint32_t nRates;
  uint32_t nAvgDelay;
  uint32_t uidLow;
  uint32_t uidHigh;
  uint32_t nJitterLast;
  uint32_t nPlcLast;
};

// The graph's jitter statistic record: 16 bytes, two words (the second a count) and the values.
struct FWTJitterStat_t {
  static constexpr int kMaxValues = 20;
  uint8_t head[16];
  uint32_t nWord;
  uint32_t nCount;
  uint32_t aValues[kMaxValues];
};
static_assert(sizeof(FWTJitterStat_t) == 104, "the graph's jitter statistic record is 104 bytes");
// The client's copy of it.
typedef FWTJitterStat_t SEJitterStat_t;

// The graph's engine statistics record.
struct tagEngineStat_t {
  uint32_t nSentPackets;  // the network send node's packet counter
  uint32_t nDecChannels;  // min(channel count, 20)
  uint8_t reserved[8960];
};
static_assert(sizeof(tagEngineStat_t) == 8968, "the engine statistics record is 8968 bytes");

// A report the client asks the engine to fill.
struct SpeechEngineStatReport_t {
  uint32_t aWords[64];
};

enum _PyxoiOSAudioRoute : int32_t {
  PYXO_AUDIO_ROUTE_DEFAULT = 0,
};

// Rate control of the send codec.
enum se_codec_rate_type : int32_t {
  SE_CODEC_RATE_DEFAULT = 0,
};

enum ArqAlgorithmMode : int32_t {
  ARQ_ALGORITHM_DEFAULT = 0,
};

// Kinds of information the client passes to the engine.
enum EInfoType : int32_t {
  E_INFO_TYPE_NONE = 0,
};

}  // namespace PX
