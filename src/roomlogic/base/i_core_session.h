// i_core_session.h: what the room logic asks of the session that owns it (the session implements
// these): the audio logic, the room type and scene of the enter request, the role type the role
// configuration gives for a room type, the ability option of an enter request, the three user
// counts of the heartbeat, and the tiny id its room logics enter with. The room logic reaches the
// session only through the session's CRefObjectProxy, so a session that is gone is never called.
// Threads: every operation may be called from the room logic's worker task and the processor's
// network task; the session guards its own state.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/obj/av_object.h"
#include "foundation/obj/ref_object_proxy.h"
#include "signalling/ability/dwk_ability_option.h"

// The session's audio logic as the room logic and the layers above the session reach it: starting
// the engine for the room, the capture switch, the speaking check, the audio black list, the 3D
// spatializer and the accompaniment clock the media extensions carry. The session's own interface
// extends it with the operations whose records live above the room logic.
class IDWKAudioLogic : public AVObject {
 public:
  // Prepares the engine for the room (after a successful entry).
  virtual void InitAudEngine() = 0;
  virtual bool IsRecDeviceEnabled() = 0;
  // Starts the periodic speaking check when both values are non-zero, else stops it.
  virtual void SetCheckTimer(uint32_t periodMs, uint32_t count) = 0;
  virtual void Blacklist_Clear() = 0;
  // -1 when there is no media engine.
  virtual int UpdateSpatializer(uint64_t tinyId, float azimuthDegrees, float elevationDegrees,
                                float distance) = 0;
  virtual uint32_t GetAccompanyFileTotalTimeByMs() = 0;
  virtual uint32_t GetAccompanyFileCurrentPlayedTimeByMs() = 0;
  // Another member's accompaniment clock; `senderId` is its open id text.
  virtual void SetOtherAccompanyTimeByMs(const char* senderId, uint32_t totalMs, uint32_t currentMs,
                                         uint32_t audioDelayMs) = 0;

 protected:
  ~IDWKAudioLogic() override = default;
};

class ICoreSession : public AVObject {
 public:
  // Whether the audio category keeps the media volume type while the microphone is on (the
  // context's advanced parameter "SetForceUseMediaVol"); false until set. Defined by the session.
  static std::atomic<bool> isForceUseMediaVolumeType1;
  static std::atomic<bool> isForceUseMediaVolumeType2;
  static std::atomic<bool> isForceUseMediaVolumeRecord;

  // The audio logic with one reference in `out`; false when there is none.
  virtual bool QueryAudioLogic(IDWKAudioLogic** out) = 0;
  // The room type and scene passed with every enter request.
  virtual int GetRoomType() = 0;
  virtual int GetTarnScene() = 0;
  // The role type the role configuration gives for `roomType` (the room logic passes 1).
  virtual uint32_t GetTarnRoleTypeFromRoomType(int roomType, uint8_t flag) = 0;
  // Fills the ability option of an enter request from the session's settings; true on success.
  virtual bool FillAbilityOption(tagDWKAbilityOption* option) = 0;
  // Store the user counts of a heartbeat reply; true when the value changed.
  virtual bool SetallUserNum(uint32_t count) = 0;
  virtual bool SetaccUserNum(uint32_t count) = 0;
  virtual bool SetproxyUserNum(uint32_t count) = 0;
  // The tiny id this session's room logics enter with (the running context's own id); 0 leaves
  // the context's id in the room record.
  virtual uint64_t GetSelfTinyId() = 0;

 protected:
  ~ICoreSession() override = default;
};

using CSessionProxy = nskyz::av::CRefObjectProxy<ICoreSession>;
