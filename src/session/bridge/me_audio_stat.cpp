/*
 * Copies statistics records so that a snapshot can leave the bridge without sharing storage with
 * it. The large copy saves what must survive, resets the destination, then fills it field by
 * field.
 */
#include "session/bridge/me_audio_stat.h"

#include <algorithm>
#include <cstring>

namespace nskyz {
namespace av {

void MEReportDef::CopyFrom(const MEReportDef& other) { std::copy(other.w, other.w + 18, w); }

void tagMEAudioStatDef::CopyFrom(const tagMEAudioStatDef& o) {
  // Copying a record onto itself must stop here, because the reset below would wipe the source
  // before it is read.
  if (this == &o) return;
  uint32_t arrays[kEngineArrays][kEngineArrayWords];
  std::memcpy(arrays, aEngineArrays, sizeof(arrays));
  // The list is copied whole, all 44 words of each report, while the destination is still
  // untouched, so a failed allocation leaves it as it was.
  std::vector<MEReportDef> list = o.reports;
  *this = tagMEAudioStatDef();
  uExpected = o.uExpected;
  uReceived = o.uReceived;
  uRoomType = o.uRoomType;
  uRecvBitRate = o.uRecvBitRate;
  uJitter = o.uJitter;
  audio_quality = o.audio_quality;
  audio_qualityeva = o.audio_qualityeva;
  reports = std::move(list);
  bQualityValid = o.bQualityValid;
  uQualityLow = o.uQualityLow;
  std::memcpy(aThreshold1, o.aThreshold1, sizeof(aThreshold1));
  std::memcpy(aThreshold2, o.aThreshold2, sizeof(aThreshold2));
  uRtt = o.uRtt;
  bAlert = o.bAlert;
  uSendBitRate = o.uSendBitRate;
  uSendPktBitRate = o.uSendPktBitRate;
  uEngineA = o.uEngineA;
  uEngineB = o.uEngineB;
  uEngineC = o.uEngineC;
  uEngineD = o.uEngineD;
  uEngineE = o.uEngineE;
  uEngineF = o.uEngineF;
  std::memcpy(aEngineG, o.aEngineG, sizeof(aEngineG));
  std::memcpy(aEngineH, o.aEngineH, sizeof(aEngineH));
  uEngineI = o.uEngineI;
  std::memcpy(aEngineJ, o.aEngineJ, sizeof(aEngineJ));
  // Entries past the count keep what the destination held.
  std::memcpy(aEngineArrays, arrays, sizeof(arrays));
  // With a count of 4, entries 0 to 3 of all five arrays are replaced and entries 4 and 5 stay.
  if (o.uEngineArrayCount >= 1 && o.uEngineArrayCount <= kEngineArrayWords) {
    uEngineArrayCount = o.uEngineArrayCount;
    for (int a = 0; a < kEngineArrays; ++a)
      std::copy(o.aEngineArrays[a], o.aEngineArrays[a] + uEngineArrayCount, aEngineArrays[a]);
  } else {
    uEngineArrayCount = 0;
  }
  std::memcpy(aArq, o.aArq, sizeof(aArq));
  uBandwidth = o.uBandwidth;
  uNetStatus = o.uNetStatus;
}

}  // namespace av
}  // namespace nskyz
