// i_session_quality_host.h: what the session's quality statistics ask of the session that owns
// them: the session sink's heartbeat hook, the audio logic, the room logic's figures and the
// media engine's bandwidth, status and quality figures. Kept small so that the heartbeat filling
// and the end-of-room figures can run against a test double.
// Threads: the heartbeat operations call from the worker task, the end-of-room ones from the main
// thread; the session answers from its own guarded state on either.
#pragma once

#include <cstdint>

class AVObject;
class ICoreAudioLogic;
struct tagDWKRoomStat;

class ISessionQualityHost {
 public:
  virtual ~ISessionQualityHost() = default;

  // The session sink's RoomLogic_OnHelloBegin, called synchronously on the caller's thread: the
  // wall-clock milliseconds and the process and system CPU load (1/100 %). False, the outputs
  // untouched, when the session has no sink.
  virtual bool QualityHost_OnHelloBegin(uint32_t* clientTimeMs, uint16_t* appCpu, uint16_t* systemCpu) = 0;
  // The session's existing audio logic with one reference in `out` (never creates one); false
  // when there is none.
  virtual bool QualityHost_QueryAudioLogic(ICoreAudioLogic** out) = 0;
  // GetUserCount of the room logic that raised a heartbeat event; 0 when `sender` is null or not
  // a room logic.
  virtual uint32_t QualityHost_GetUserCount(AVObject* sender) = 0;
  // The current room logic's statistics snapshot (its GetStat); false when the session has no
  // room logic.
  virtual bool QualityHost_GetRoomStat(tagDWKRoomStat* out) = 0;
  // The media engine's SetAudioBandwidth and SetAudioNetStatus; false, nothing done, without an
  // engine.
  virtual bool QualityHost_SetAudioBandwidth(uint32_t bitsPerSecond) = 0;
  virtual bool QualityHost_SetAudioNetStatus(uint32_t status) = 0;
  // The media engine's three audio quality words (its GetAudioQuality); false, the outputs
  // untouched, without an engine.
  virtual bool QualityHost_GetAudioQuality(uint64_t& first, uint64_t& second, uint64_t& third) = 0;
  // The two break counters of the engine's audio error record (the session's GetAudioBreakNum);
  // false, the outputs untouched, without an engine.
  virtual bool QualityHost_GetAudioBreakNum(uint32_t& big, uint32_t& small) = 0;
};
