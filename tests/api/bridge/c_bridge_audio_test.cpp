// The C bridge's audio-control functions over a recording audio-control facade: the device list
// text and its cut, the data format's 16 bits, the one audio-data function shared by every type,
// the completions handed to the facade; and, in a room on the real engine, frames of two types
// reaching the last registered function on an engine thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/av_audio_ctrl_host_proxy.h"
#include "api/bridge/audio_data_callback_cs.h"
#include "api/bridge/c_host_records.h"
#include "api/support/host_room_env.h"
#include "foundation/result/av_result_codes.h"
#include "kyz/kyz_c_bridge.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/sched_test_support.h"

namespace {

using bridgetest::CPoll;
using hosttest::HostRoomEnv;
using hosttest::HostTestEnv;
using nskyz::av::AudioFrameDesc;
using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::AVAudioCtrlHostProxy;
using DeviceInfo = IZKWAudioCtrl::ZKWAudioDeviceInfo;

// The yen sign U+00A5 as its two UTF-8 bytes, so a cut of the list text can fall in the middle of
// it.
const std::string kYen = "\xC2\xA5";

// Records what the bridge hands the facade; answers the device list with its own devices.
class RecordingAudio : public AVAudioCtrlHostProxy {
 public:
  // One SetAudioDataCallback call as the facade received it, kept in call order, so tests can
  // replay the engine's side through callback and userData.
  struct Registration {
    AUDIO_DATA_TYPE type;
    KYZAudioDataCallback callback;
    void* userData;
  };

  // Fills at most count records and at most one per entry of mics; further records stay as the
  // caller passed them. The pointers refer to the strings in mics, so they hold only while mics is
  // unchanged.
  int GetMicList(DeviceInfo* records, int count) override {
    if (listResult != 0) return listResult;
    for (int i = 0; i < count && i < static_cast<int>(mics.size()); ++i) {
      records[i].pDeviceID = mics[static_cast<size_t>(i)].first.c_str();
      records[i].pDeviceName = mics[static_cast<size_t>(i)].second.c_str();
    }
    return 0;
  }
  int SetAudioDataFormat(AUDIO_DATA_TYPE type, AudioFrameDesc desc) override {
    formatType = type;
    format = desc;
    return 0;
  }
  int SetAudioDataCallback(AUDIO_DATA_TYPE type, KYZAudioDataCallback callback, void* userData) override {
    registrations.push_back({type, callback, userData});
    return 0;
  }
  // The completion is kept beyond the call, hence the reference taken here; the test that fires it
  // must also release it.
  int StartAccompany(const char*, bool, int, int,
                     nskyz::av::AVAccompanyCompleteCallbackSafe* completion) override {
    completion->AddRef();
    accompany = completion;
    return 0;
  }
  // Completes inside the call itself, so no reference is taken.
  int FetchVoiceChangerList(nskyz::av::AVFetchVoiceChangerListCallbackSafe* completion) override {
    completion->OnComplete(0, 2, {"A", "B"});
    return 0;
  }

  std::vector<std::pair<std::string, std::string>> mics{{"A", "Mic A"}, {"B", "Mic B"}};
  // Any value but 0 makes GetMicList return it before a record is filled.
  int listResult = 0;
  AUDIO_DATA_TYPE formatType = AUDIO_DATA_TYPE_MIC;
  AudioFrameDesc format{};
  std::vector<Registration> registrations;
  nskyz::av::AVAccompanyCompleteCallbackSafe* accompany = nullptr;
};

// Puts the recording facade in place of the process's own for one test, so that the bridge's calls
// end in audio_ and no engine is needed.
class CBridgeAudio : public ::testing::Test {
 protected:
  CBridgeAudio() {
    chost_init();
    AVAudioCtrlHostProxy::Install(&audio_);
  }
  // The facade is taken out in the destructor's body, which runs before audio_ is destroyed, so
  // the bridge is never left with a pointer to a dead object.
  ~CBridgeAudio() override { AVAudioCtrlHostProxy::Install(nullptr); }

  // The whole buffer as bytes.
  std::string List(int entryLength, int count, int* ret) {
    // One byte more than the bridge is told about: the trailing '#' must survive, or the bridge
    // wrote past entryLength * count.
    std::vector<char> buffer(static_cast<size_t>(entryLength) * static_cast<size_t>(count) + 1, '#');
    *ret = DIRUDE_AVAudioCtrl_GetMicList(buffer.data(), entryLength, count);
    // Built with the explicit size, so the NUL bytes and the guard byte stay visible to the
    // comparisons.
    return std::string(buffer.data(), buffer.size());
  }

  HostTestEnv env_;
  RecordingAudio audio_;
};

TEST_F(CBridgeAudio, TheMicListIsIdDollarNameJoinedByYenAndCutToTheBufferOnACharacter) {
  char buffer[8] = "#######";
  EXPECT_EQ(DIRUDE_AVAudioCtrl_GetMicList(nullptr, 10, 2), -1);
  EXPECT_EQ(DIRUDE_AVAudioCtrl_GetMicList(buffer, 4, 0), -1);
  EXPECT_EQ(DIRUDE_AVAudioCtrl_GetMicList(buffer, 0, 2), -1) << "an entry length below 1";
  EXPECT_EQ(DIRUDE_AVAudioCtrl_GetMicList(buffer, -4, 2), -1);
  EXPECT_EQ(buffer[0], '#') << "nothing written";

  const std::string full = "A$Mic A" + kYen + "B$Mic B";
  int ret = -2;
  std::string bytes = List(32, 2, &ret);
  EXPECT_EQ(ret, 0);
  EXPECT_EQ(bytes.substr(0, full.size() + 1), full + '\0');
  // The text is 7 + 2 + 7 = 16 bytes, so of the 64-byte buffer 48 zeros remain, followed by the
  // guard.
  EXPECT_EQ(bytes.substr(full.size(), 64), std::string(64 - full.size(), '\0') + "#")
      << "the buffer is cleared";

  // Room for five devices while the facade has two: the three unfilled records must add neither
  // separators nor empty entries.
  bytes = List(16, 5, &ret);
  EXPECT_EQ(ret, 0);
  EXPECT_EQ(std::string(bytes.c_str()), full) << "only the devices the facade filled";

  bytes = List(5, 2, &ret);  // 10 bytes: the first 9 and a NUL
  EXPECT_EQ(ret, 0);
  // Nine bytes are exactly "A$Mic A" (7) and the whole yen sign (2), so here the cut falls between
  // characters.
  EXPECT_EQ(bytes, full.substr(0, 9) + std::string(1, '\0') + "#");

  // The longer id makes the first entry 8 bytes, so the yen sign takes bytes 9 and 10. Only 9
  // bytes of text fit, so the sign is dropped whole and 8 bytes remain.
  audio_.mics = {{"AB", "Mic A"}, {"B", "Mic B"}};
  bytes = List(5, 2, &ret);  // the 9th byte would split the yen sign
  EXPECT_EQ(ret, 0);
  EXPECT_EQ(std::string(bytes.c_str()), "AB$Mic A");

  audio_.listResult = 1007;
  bytes = List(8, 2, &ret);
  EXPECT_EQ(ret, AV_ERR_NOT_ON_MAIN_THREAD) << "the facade's refusal";
  EXPECT_EQ(bytes, std::string(16, '\0') + "#") << "the buffer stays cleared";
}

TEST_F(CBridgeAudio, TheDataFormatAsksFor16BitsAndOneFunctionServesEveryRegisteredType) {
  EXPECT_EQ(DIRUDE_AVAudioCtrl_SetAudioDataFormat(AUDIO_DATA_TYPE_MIX_TO_PLAY, 48000, 2), 0);
  EXPECT_EQ(audio_.formatType, AUDIO_DATA_TYPE_MIX_TO_PLAY);
  EXPECT_EQ(audio_.format.sampleRate, 48000u);
  EXPECT_EQ(audio_.format.channelNum, 2u);
  EXPECT_EQ(audio_.format.bits, 16u);

  // F and G are two host functions, but the facade gets the same callback and the same userData
  // for both types; only the type argument tells the frames apart.
  EXPECT_EQ(chost_register_audio_f(AUDIO_DATA_TYPE_MIC), 0);
  EXPECT_EQ(chost_register_audio_g(AUDIO_DATA_TYPE_PLAY), 0);
  ASSERT_EQ(audio_.registrations.size(), 2u);
  EXPECT_EQ(audio_.registrations[0].type, AUDIO_DATA_TYPE_MIC);
  EXPECT_EQ(audio_.registrations[1].type, AUDIO_DATA_TYPE_PLAY);
  EXPECT_EQ(audio_.registrations[0].callback, &AudioDataCallbackCshap);
  EXPECT_EQ(audio_.registrations[0].userData, AudioDataCallbackCs::m_audioDataCallback.load());
  EXPECT_EQ(audio_.registrations[1].userData, audio_.registrations[0].userData) << "one holder";

  // The engine's frames of both types, on a thread of their own.
  int16_t samples[480] = {};
  // Each registration gets one real frame and one null frame. The counts of 1 below show that the
  // null one is not passed on to the host's function.
  std::thread engine([&] {
    for (const RecordingAudio::Registration& r : audio_.registrations) {
      nskyz::av::KYZAudioFrame frame{samples, sizeof samples, 48000, 1, 7, 16};
      r.callback(r.type, &frame, r.userData);
      r.callback(r.type, nullptr, r.userData);
    }
  });
  engine.join();
  CHostAudio seen = chost_audio();
  // The first index is the host function, 0 for F and 1 for G; the second is the data type.
  EXPECT_EQ(seen.frames[0][AUDIO_DATA_TYPE_MIC], 0) << "F was replaced for every type";
  EXPECT_EQ(seen.frames[1][AUDIO_DATA_TYPE_MIC], 1);
  EXPECT_EQ(seen.frames[1][AUDIO_DATA_TYPE_PLAY], 1);
  EXPECT_EQ(seen.onMain, 0);
  EXPECT_EQ(seen.badArguments, 0);
  EXPECT_EQ(seen.lastLength, static_cast<int>(sizeof samples));

  // Unregistering reaches the facade as one more registration, with a null callback and null
  // userData for that type alone.
  EXPECT_EQ(DIRUDE_AVAudioCtrl_UnRegisteAudioDataCallback(AUDIO_DATA_TYPE_MIC), 0);
  ASSERT_EQ(audio_.registrations.size(), 3u);
  EXPECT_EQ(audio_.registrations[2].type, AUDIO_DATA_TYPE_MIC);
  EXPECT_EQ(audio_.registrations[2].callback, nullptr);
  EXPECT_EQ(audio_.registrations[2].userData, nullptr);
}

// The host's functions are plain pointers without a user argument, so what they receive is
// collected in globals; a test clears them before use.
std::vector<std::string> g_done;
void OnAccompany(int result, bool finished, const char* path) {
  g_done.push_back(std::to_string(result) + " " + std::to_string(finished) + " " + path);
}
void OnVoices(int result, const char* json) { g_done.push_back(std::to_string(result) + " " + json); }
bool g_muteCalled = false;
void OnMute(bool) { g_muteCalled = true; }
void OnRoute(int) {}

TEST_F(CBridgeAudio, CompletionsCarryTheHostsFunctionsAndThePlatformSwitchesAnswer0) {
  g_done.clear();
  EXPECT_EQ(DIRUDE_AVAudioCtrl_StartAccompany("/tmp/a.mp3", false, 1, 0, &OnAccompany), 0);
  ASSERT_NE(audio_.accompany, nullptr);
  // The facade completes after StartAccompany has returned, so this works only through the
  // reference it took. The bool is recorded as a digit, which gives "0 1 /tmp/a.mp3".
  audio_.accompany->OnComplete(0, true, "/tmp/a.mp3");
  audio_.accompany->Release();  // the facade's own reference; the bridge let go of its one
  EXPECT_EQ(DIRUDE_AVAudioCtrl_FetchVoiceChangerList(&OnVoices), 0);
  EXPECT_EQ(g_done,
            (std::vector<std::string>{"0 1 /tmp/a.mp3", "0 {\"result\":0,\"voice_list\":[\"A\",\"B\"]}\n"}));

  AVAudioCtrlHostProxy::Install(nullptr);  // the process's own facade from here
  EXPECT_EQ(DIRUDE_AVAudioCtrl_SetAudioRouteChangeCallback(&OnRoute), 0);
  EXPECT_EQ(DIRUDE_AVAudioCtrl_SetAudioRouteChangeCallback(nullptr), 0);
  EXPECT_EQ(DIRUDE_AVAudioCtrl_CheckDeviceMuteState(&OnMute), 0);
  // Runs whatever was queued for the main thread, so a late call of OnMute would show in the check
  // below.
  kyz_test::PollAll();
  EXPECT_FALSE(g_muteCalled);
}

TEST(CBridgeAudioDevices, TwoVirtualMicrophonesComeAsOneListText) {
  // The default devices have to go first: the test expects exactly two microphones and no speaker.
  vad::RemoveAllDevices();
  vad::DeviceConfig mic;
  mic.inputChannels = 1;
  mic.name = "Mic A";
  const AudioObjectID a = vad::AddDevice(mic);
  mic.name = "Mic B";
  const AudioObjectID b = vad::AddDevice(mic);
  {
    HostTestEnv env;
    ASSERT_EQ(DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", HostRoomEnv::kSelf), 0);
    ASSERT_TRUE(CPoll([] { return DIRUDE_AVContext_IsContextStarted(); }));
    ASSERT_EQ(DIRUDE_AVAudioCtrl_GetMicListCount(), 2);
    EXPECT_EQ(DIRUDE_AVAudioCtrl_GetSpeakerListCount(), 0);
    char buffer[128];
    // Filled with '#' so that the comparison as a C string also proves the terminating NUL was
    // written.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(DIRUDE_AVAudioCtrl_GetMicList(buffer, 64, 2), 0);
    EXPECT_EQ(std::string(buffer), std::to_string(a) + "$Mic A" + kYen + std::to_string(b) + "$Mic B");
    // The microphone is selected by the id part of its list entry, the device's number in decimal
    // text.
    EXPECT_EQ(DIRUDE_AVAudioCtrl_SelectMic(std::to_string(b).c_str()), 0);
    // The buffer still holds the microphone text, so the empty result shows that it is cleared
    // even when there is no device to list.
    EXPECT_EQ(DIRUDE_AVAudioCtrl_GetSpeakerList(buffer, 64, 1), 0);
    EXPECT_STREQ(buffer, "") << "no speaker";
  }
  // Comes after the inner block, so the host environment is already gone when the virtual devices
  // change.
  vad::Reset();
}

TEST(CBridgeAudioInRoom, FramesOfTwoTypesReachTheLastRegisteredFunctionOnAnEngineThread) {
  HostRoomEnv env;
  chost_init();
  ASSERT_EQ(DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", HostRoomEnv::kSelf), 0);
  ASSERT_TRUE(CPoll([] { return DIRUDE_AVContext_IsContextStarted(); }));
  EXPECT_EQ(chost_register_audio_f(AUDIO_DATA_TYPE_MIC), AV_ERR_ROOM_NOT_EXIST) << "outside a room";
  ASSERT_EQ(DIRUDE_AVContext_EnterRoom(HostRoomEnv::kRoom, "auth", 4, 1), 0);
  ASSERT_TRUE(CPoll([] { return DIRUDE_AVContext_IsRoomEntered(); }));
  ASSERT_EQ(DIRUDE_AVAudioCtrl_EnableAudioCaptureDevice(true), 0);
  ASSERT_EQ(DIRUDE_AVAudioCtrl_EnableAudioPlayDevice(true), 0);
  EXPECT_EQ(DIRUDE_AVAudioCtrl_SetAudioDataFormat(AUDIO_DATA_TYPE_MIC, 48000, 2), 0);
  ASSERT_EQ(chost_register_audio_f(AUDIO_DATA_TYPE_MIC), 0);
  ASSERT_EQ(chost_register_audio_g(AUDIO_DATA_TYPE_PLAY), 0);
  // F may have received microphone frames before G was registered; clearing the counters here lets
  // the zero expected of F below cover only the time after G took over.
  chost_clear_audio();
  // Waits for both types, since frames of one alone would not show that G also took over the
  // microphone, which was registered with F.
  ASSERT_TRUE(CPoll([] {
    const CHostAudio seen = chost_audio();
    return seen.frames[1][AUDIO_DATA_TYPE_MIC] > 0 && seen.frames[1][AUDIO_DATA_TYPE_PLAY] > 0;
  }));
  EXPECT_EQ(DIRUDE_AVAudioCtrl_UnRegisteAudioDataCallback(AUDIO_DATA_TYPE_MIC), 0);
  EXPECT_EQ(DIRUDE_AVAudioCtrl_UnRegisteAudioDataCallback(AUDIO_DATA_TYPE_PLAY), 0);
  const CHostAudio seen = chost_audio();
  EXPECT_EQ(seen.frames[0][AUDIO_DATA_TYPE_MIC] + seen.frames[0][AUDIO_DATA_TYPE_PLAY], 0);
  EXPECT_EQ(seen.onMain, 0) << "frames come on an engine thread";
  EXPECT_EQ(seen.badArguments, 0);
  EXPECT_EQ(seen.lastBits, 16);
}

}  // namespace
