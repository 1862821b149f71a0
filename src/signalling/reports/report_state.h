// report_state.h: the quality figures of one heartbeat period that the heartbeat request carries:
// the audio report state with the media engine's per-channel reports (MEReportDef), the video
// report state with its encoder and decoder lists, and the (empty) report result of the reply.
// Threads: plain records owned by the heartbeat send or reply record that holds them.
#pragma once

#include <cstdint>
#include <vector>

// The media engine's report of one receive channel. Fields that the converter bounds below 0
// are signed.
struct MEReportDef {
  uint32_t dwId0 = 0;  // the two values that identify the channel
  uint32_t dwId1 = 0;
  int32_t nJitterms = 0;
  int32_t ucLossCnt = 0;
  int32_t ucLossTimes = 0;
  uint32_t audio_quality = 0;
  uint32_t audio_qualityeva = 0;
  uint32_t nAudQualityLow = 0;
  int32_t nEstJitterMs = 0;
  int32_t nTgtJitterMs = 0;
  int32_t nCurBufferMs = 0;
  int32_t nAcceRate = 0;
  int32_t nPreemRate = 0;
  int32_t nPlcRate = 0;
  int32_t nLossRate = 0;
  int32_t nFECOkRate = 0;
  int32_t nFECUseRate = 0;
  int32_t nFECLossRate = 0;
};

struct tagAudioReportState {
  uint32_t dwRecvExpect = 0;
  uint32_t dwRecved = 0;
  uint32_t dwLossTime = 0;
  uint32_t dwLossModel = 0;
  uint32_t dwDelay = 0;
  uint32_t dwBytes = 0;
  uint32_t dwJitter = 0;
  uint32_t dwMicStatus = 0;
  uint32_t dwQuality0 = 0;
  uint32_t dwQuality1 = 0;
  std::vector<MEReportDef> channels;  // one per receive channel
  uint32_t dwEncBr = 0;
  uint32_t dwEncPktBr = 0;
  uint32_t dwField14 = 0;  // sent as field 14, never checked
  uint32_t dwInDevMeterVal = 0;
  uint32_t dwOutDevMeterVal = 0;
  uint32_t dwField17 = 0;  // sent as field 17, never checked
  uint32_t dwLossRateBeforeArq = 0;
  uint32_t dwLossRateAfterArq = 0;
  uint32_t dwBitRateBeforeArq = 0;
  uint32_t dwBitRateAfterArq = 0;
  uint32_t dwArqMaxReqCounts = 0;
  uint32_t dwArqAvgReqCounts = 0;
  uint32_t dwArqMaxCostTime = 0;
  uint32_t dwArqAvgCostTime = 0;
  uint32_t dwArqRequestCount = 0;
  uint32_t dwArqReceiveCount = 0;
};

// Nothing in the system makes these two; the video report's lists stay empty.
struct tagVideoEncState {
  uint32_t values[20] = {};
};
struct tagVideoDecState {
  uint32_t values[23] = {};
};

struct tagVideoReportState {
  uint32_t dwValues1To7[7] = {};
  uint32_t uint32_up_lost = 0;
  std::vector<tagVideoEncState> encStates;
  std::vector<tagVideoDecState> decStates;
  uint32_t dwValues11To14[4] = {};  // the room logic keeps transport figures here
  uint32_t uint32_send_total_pkg = 0;
  uint32_t uint32_send_real_pkg = 0;
};

// One entry of the heartbeat reply's report results; it carries nothing.
struct tagReportRes {};
