// scripted_room.h: a room object and an audio control whose answers the test scripts (gmock), for
// the room facade's tests. The room object implements the whole interface; unscripted calls answer
// 0, false, an empty text or null.
#pragma once

#include <gmock/gmock.h>

#include <list>
#include <string>

#include "room/av_core_audio_ctrl.h"
#include "room/av_core_room_multi.h"

namespace roomtest {

// Each method is a gmock mock, so a call has no effect beyond what the test scripts. AddRef and
// Release are not mocked, and reference counting stays with the base class. gmock checks the
// expectations when the object is destroyed, so a reference left over delays that check.
class ScriptedRoom : public nskyz::av::AVCoreRoomMulti {
 public:
  using SendType = nskyz::av::IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE;
  using RecvType = nskyz::av::IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE;
  using Ids = std::list<std::string>;

  MOCK_METHOD(void, Destroy, (), (override));
  MOCK_METHOD(bool, IsInited, (), (override));
  // Unscripted, this returns at once and no enter completion follows. A test that needs one must
  // make the scripted action call the delegate.
  MOCK_METHOD(void, EnterRoom, (), (override));
  MOCK_METHOD(int, ExitRoom, (int), (override));
  MOCK_METHOD(void, EnsureDC, (bool), (override));
  MOCK_METHOD(uint32_t, GetRoomId, (), (override));
  MOCK_METHOD(int, GetEndpointCount, (), (override));
  // An unscripted call returns 0 and leaves the list as the caller passed it. Filling it takes an
  // action such as SetArgReferee<0> together with the return value.
  MOCK_METHOD(int, GetEndpointList, (Ids&), (override));
  MOCK_METHOD(int, GetAudioEndpointList, (Ids&), (override));
  MOCK_METHOD(int, GetNumberofAudioStreams, (), (override));
  MOCK_METHOD(uint32_t, GetAllUserNum, (), (override));
  MOCK_METHOD(uint32_t, GetAccUserNum, (), (override));
  MOCK_METHOD(uint32_t, GetProxyUserNum, (), (override));
  MOCK_METHOD(nskyz::av::AVEndpoint*, GetEndpointByIndex, (int), (override));
  MOCK_METHOD(nskyz::av::AVEndpoint*, GetEndpointById, (const std::string&), (override));
  MOCK_METHOD(nskyz::av::AVEndpoint*, FindEndpoint, (uint64_t), (override));
  MOCK_METHOD(void, EnableTeam3DVoice, (bool), (override));
  MOCK_METHOD(int, UpdateAudioRecvRange, (int), (override));
  MOCK_METHOD(int, UpdateSpatializerRecvRange, (int), (override));
  // The mock sees only the four pointers. Values behind them must be matched or copied during the
  // call, because the caller's arrays may be gone afterwards.
  MOCK_METHOD(int, UpdateSelfPosition, (int*, float*, float*, float*), (override));
  MOCK_METHOD(int, UpdateOtherPosition, (uint64_t, int*), (override));
  // The callback runs only if the scripted action runs it, so code that waits for its completion
  // keeps waiting on an unscripted call.
  MOCK_METHOD(void, ChangeRoomType, (uint32_t, nskyz::av::AVCallback*), (override));
  MOCK_METHOD(int, AddAudioBlackList, (const std::string&), (override));
  MOCK_METHOD(int, RemoveAudioBlackList, (const std::string&), (override));
  MOCK_METHOD(int, IsOpenIdInAudioBlackList, (const std::string&), (override));
  MOCK_METHOD(int, AddSameTeamSpatializer, (const std::string&), (override));
  MOCK_METHOD(int, RemoveSameTeamSpatializer, (const std::string&), (override));
  MOCK_METHOD(int, AddSpatializerBlacklist, (const std::string&), (override));
  MOCK_METHOD(int, RemoveSpatializerBlacklist, (const std::string&), (override));
  MOCK_METHOD(int, ClearSpatializerBlacklist, (), (override));
  MOCK_METHOD(std::string, GetQualityTips, (), (override));
  MOCK_METHOD(int, GetRoomType, (), (override));
  MOCK_METHOD(int, GetQualityParam, (nskyz::av::RoomStatParam*), (override));
  // The default answer is false with the parameter untouched.
  MOCK_METHOD(bool, GetStatisticsParam, (nskyz::av::StatisticsParam&), (override));
  // For const char* arguments a bare literal in an expectation compares addresses; StrEq compares
  // the text. The std::string parameters elsewhere compare by value.
  MOCK_METHOD(int, StartRoomSharing, (const char*, const char*, const char*, int), (override));
  MOCK_METHOD(int, StopRoomSharing, (), (override));
  MOCK_METHOD(int, SetServerAudioRoute, (SendType, Ids&, RecvType, Ids&, int), (override));
  // All four arguments are outputs. A scripted route has to set each one the test reads, since the
  // return value alone changes none of them.
  MOCK_METHOD(int, GetServerAudioRoute, (SendType&, Ids&, RecvType&, Ids&), (override));
  MOCK_METHOD(int, SwitchRoom, (const char*, const char*, int, bool), (override));
  MOCK_METHOD(int, SendCustomData, (const char*, int, int), (override));
  // The function and its user pointer are not kept. A test that wants to deliver stream data has
  // to save both, for example with SaveArg.
  MOCK_METHOD(int, SetCustomStreamDataCallback, (CustomStreamDataCallback, void*), (override));
  MOCK_METHOD(int, StopSendCustomData, (), (override));
  MOCK_METHOD(int, SendCustomStreamData, (const char*, int), (override));
  MOCK_METHOD(int, SendC2CData,
              (int, nskyz::av::KYZ_AV_C2C_DATA_FLAG, std::list<uint64_t>&, const std::string&), (override));
  MOCK_METHOD(int, StartChorus, (const std::string&), (override));
  MOCK_METHOD(int, StopChorus, (), (override));
  MOCK_METHOD(int, StartChorusVocalAccompaniment, (const std::string&), (override));
  MOCK_METHOD(int, StopChorusVocalAccompaniment, (), (override));
  MOCK_METHOD(int, CheckAcceptChorus, (const std::string&), (override));
};

// The audio control holds no state: switching something on does not change what the matching query
// answers.
class ScriptedAudio : public nskyz::av::AVCoreAudioCtrl {
 public:
  MOCK_METHOD(int, EnableAudioCaptureDevice, (bool), (override));
  MOCK_METHOD(int, EnableAudioPlayDevice, (bool), (override));
  MOCK_METHOD(int, EnableAudioSend, (bool), (override));
  MOCK_METHOD(int, EnableAudioRecv, (bool), (override));
  // Stays false after EnableAudioCaptureDevice(true) unless the test scripts it, and the same goes
  // for the other Is... queries.
  MOCK_METHOD(bool, IsAudioCaptureDeviceEnabled, (), (override));
  MOCK_METHOD(bool, IsAudioPlayDeviceEnabled, (), (override));
  MOCK_METHOD(bool, IsAudioRecvEnabled, (), (override));
  MOCK_METHOD(bool, getForbidOperator, (), (override));
  MOCK_METHOD(void, setForbidOperator, (bool), (override));
  MOCK_METHOD(void, ForceSyncMicState, (), (override));
  MOCK_METHOD(void, CheckAudioMicState, (), (override));
  MOCK_METHOD(bool, IsAudioSendEnabled, (), (override));
  // The room mock has a method of the same name. The two count their calls separately, so an
  // expectation on one says nothing about the other.
  MOCK_METHOD(int, StartChorusVocalAccompaniment, (const std::string&), (override));
  MOCK_METHOD(int, StopChorusVocalAccompaniment, (), (override));
};

}  // namespace roomtest
