// The data observer's sources: the instance count, registration and removal with their fades and
// the push-mode refusal, switches, output formats, per-callback volume in levels, and the queries
// the engine nodes make.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/signal/sigslot.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engine/support/observer_harness.h"

namespace {

using kyz_test::Cb;
using kyz_test::Fmt;
using kyz_test::ObserverHarness;
using kyz_test::Probe;
using PX::CPYXODataObserver;

// CreateInstance and DestroyInstance work as a counted pair: here the count goes 1, 2, 1, 0, and
// the object lives until the last step. The null check at the start needs every earlier test in
// the process to have given its instance back.
TEST(ObserverInstanceTest, TheProcessWideInstanceLivesFromTheFirstCreateToTheLastDestroy) {
  kyz_test::EngineLogCapture logs;
  EXPECT_EQ(CPYXODataObserver::GetDataObServerInstance(), nullptr);
  CPYXODataObserver* a = CPYXODataObserver::CreateInstance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(CPYXODataObserver::CreateInstance(), a);
  // The count is logged after it is raised, so the second create reads 2.
  EXPECT_TRUE(logs.Contains("CPYXODataObserver [CreateInstance] exit, ins_count_: 2"));
  CPYXODataObserver::DestroyInstance();
  EXPECT_EQ(CPYXODataObserver::GetDataObServerInstance(), a);
  CPYXODataObserver::DestroyInstance();
  EXPECT_EQ(CPYXODataObserver::GetDataObServerInstance(), nullptr);
  EXPECT_TRUE(logs.Contains("CPYXODataObserver::~CPYXODataObserver"));
  CPYXODataObserver::DestroyInstance();  // one too many changes nothing
  EXPECT_EQ(CPYXODataObserver::GetDataObServerInstance(), nullptr);
}

TEST(ObserverSourcesTest, TheConstructorLeavesOnlyTheSpeakerLoopbackOnWithItsFormats) {
  ObserverHarness h;
  for (int src = 0; src < CPYXODataObserver::kSrcCount; ++src) {
    SCOPED_TRACE(PX::strArray[src]);
    // Both sides are bools, so this checks every source: true for the speaker loopback, false for
    // the rest.
    EXPECT_EQ(h.obs->isenable(src), src == PX::sSrcSpeakerLoopback);
    // Zeroed before the call, so a getter that returns 0 without filling it in fails the rate
    // check.
    Fmt f{};
    ASSERT_EQ(h.obs->GetOutputFormat(src, &f), 0);
    EXPECT_EQ(f.nSampleRate, src == PX::eLoopback ? 16000 : 48000);
    EXPECT_EQ(f.nChannels, src == PX::eLoopback ? 1 : 2);
    EXPECT_EQ(f.nBitsPerSample, 16);
  }
  // At 48 kHz stereo with 16 bits, 20 ms take 48000 / 50 * 2 * 2 = 3840 bytes, and 46080 is twelve
  // such frames, or 240 ms.
  EXPECT_EQ(h.obs->GetRingbufSize(PX::sSrcSpeakerLoopback), 46080);
  // The trailing blank belongs to the name in the table, so trimming it there breaks this
  // comparison.
  EXPECT_EQ(std::string(PX::strArray[PX::eSrcAACRawStraem]), "eSrcAACRawStraem ");
  // A bad source index fails everywhere with its log line.
  EXPECT_EQ(h.obs->enable(22, true), -1);
  // isenable has no error code: an index out of range looks the same as a source that is off.
  EXPECT_FALSE(h.obs->isenable(-1));
  EXPECT_EQ(h.obs->reg(40, &Cb<0>, nullptr, 0), -1);
  EXPECT_TRUE(h.logs.Contains("[Error][DataObserver]src type  is unkown,40"));
  EXPECT_EQ(CPYXODataObserver::GetMaxFrameSize(), 3840);
  EXPECT_STREQ(CPYXODataObserver::GetParserName(), "D_B");
}

TEST(ObserverSourcesTest, RegisteringTwiceKeepsOneEntryAndTheFirstCallbackSwitchesTheSourceOn) {
  ObserverHarness h;
  Probe p;
  EXPECT_EQ(h.obs->reg(PX::eMic, nullptr, &p, 0), -1);
  EXPECT_TRUE(h.logs.Contains("[Error][DataObserver]src callback is null"));
  ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<0>, &p, 0), 0);
  EXPECT_TRUE(h.obs->isenable(PX::eMic));
  EXPECT_EQ(h.obs->GetRingbufSize(PX::eMic), 46080);
  EXPECT_TRUE(h.logs.Contains("[DataObServer]reg  src = eMic"));
  // The volume marks the entry. A new callback starts at 1.0, so if the second reg replaced the
  // entry, the 0.5 would be gone.
  ASSERT_EQ(h.obs->SetVolume(PX::eMic, &Cb<0>, 0.5f), 0);
  ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<0>, &p, 0), 0);  // unchanged: the volume stays
  float v = 0;
  ASSERT_EQ(h.obs->GetVolume(PX::eMic, &Cb<0>, &v), 0);
  EXPECT_EQ(v, 0.5f);
  // A muted source is unmuted by a new callback.
  ASSERT_EQ(h.obs->mute(PX::eMic, true), 0);
  // It takes a different callback to show this, since repeating Cb<0> would leave the entry as it
  // is.
  ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<1>, &p, 0), 0);
  EXPECT_FALSE(h.obs->ismute(PX::eMic));
  // Removing the callbacks: the last one switches the source off.
  EXPECT_EQ(h.obs->unreg(PX::eMic, &Cb<2>, 0), -1);
  // Cb<1> is still registered, so the source has to stay on after this removal and goes off with
  // the next one.
  ASSERT_EQ(h.obs->unreg(PX::eMic, &Cb<0>, 0), 0);
  EXPECT_TRUE(h.obs->isenable(PX::eMic));
  ASSERT_EQ(h.obs->unreg(PX::eMic, &Cb<1>, 0), 0);
  EXPECT_FALSE(h.obs->isenable(PX::eMic));
  // The volume is kept with the callback's entry, so once the entry is removed there is nothing to
  // read and the call fails.
  EXPECT_EQ(h.obs->GetVolume(PX::eMic, &Cb<1>, &v), -1);
}

TEST(ObserverSourcesTest, RemovingEverythingSwitchesOffExceptTheSpeakerLoopback) {
  ObserverHarness h;
  Probe p;
  ASSERT_EQ(h.obs->reg(PX::sSrcSpeakerLoopback, &Cb<0>, &p, 0), 0);
  ASSERT_EQ(h.obs->reg(PX::ePlay, &Cb<0>, &p, 0), 0);
  ASSERT_EQ(h.obs->reg(PX::ePlay, &Cb<1>, &p, 0), 0);
  // The loopback is on from construction, before any callback, and so losing its last callback
  // does not switch it off. ePlay was switched on by reg and goes off.
  ASSERT_EQ(h.obs->unreg_all(PX::sSrcSpeakerLoopback), 0);
  ASSERT_EQ(h.obs->unreg_all(PX::ePlay), 0);
  EXPECT_TRUE(h.obs->isenable(PX::sSrcSpeakerLoopback));
  EXPECT_FALSE(h.obs->isenable(PX::ePlay));
  EXPECT_TRUE(h.logs.Contains("[DataObServer]UnregAll src = ePlay"));
  // ClearSrcCallback takes no source, so one is registered first to give it something to remove
  // and switch off.
  ASSERT_EQ(h.obs->reg(PX::eMixToPlay, &Cb<0>, &p, 0), 0);
  ASSERT_EQ(h.obs->ClearSrcCallback(), 0);
  EXPECT_FALSE(h.obs->isenable(PX::eMixToPlay));
}

TEST(ObserverSourcesTest, ASourceInPushModeRefusesCallbacks) {
  ObserverHarness h;
  Probe p;
  // Push mode has to be on before the first reg, because it is reg that checks for it.
  ASSERT_EQ(h.obs->enableExternPush(PX::eMixToSend, true), 0);
  EXPECT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &p, 0), -1);
  EXPECT_TRUE(
      h.logs.Contains("[DataObServer]reg  error,ExternPush is enable, you should close it then register"));
  // The float in fourth place selects the overload that takes a volume before the fade time. It
  // has its own check for push mode and must refuse too.
  EXPECT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &p, 1.0f, 0), -1);
  EXPECT_TRUE(h.logs.Contains(
      "[Info][DataObServer]reg  error,ExternPush is enable, you should close it then register"));
}

TEST(ObserverSourcesTest, AFadeOutOnTheSendMixKeepsTheCallbackWhileOnTheMicItGoesAtOnce) {
  ObserverHarness h;
  Probe p;
  ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &p, 0), 0);
  // A return of 0 means here that the fade was accepted, not that the callback is gone. Until the
  // fade ends the entry is still in place, so a caller must not yet treat its callback as
  // released.
  ASSERT_EQ(h.obs->unreg(PX::eMixToSend, &Cb<0>, 5), 0);
  EXPECT_TRUE(
      h.logs.Contains("will will do FaceOut, and delay to unreg client should delay to regnew callback"));
  float v = 0;
  EXPECT_EQ(h.obs->GetVolume(PX::eMixToSend, &Cb<0>, &v), 0);  // still there
  // The 5 ms became one frame: 20 ms.
  EXPECT_NE(std::string(h.obs->GetTips(PX::eMixToSend)).find("FO:20 Lt:20 ms"), std::string::npos);
  ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<0>, &p, 0), 0);
  // The same 5 ms are ignored on the microphone: the entry is removed within the call and, being
  // the last one, takes the source's switch with it.
  ASSERT_EQ(h.obs->unreg(PX::eMic, &Cb<0>, 5), 0);
  EXPECT_EQ(h.obs->GetVolume(PX::eMic, &Cb<0>, &v), -1);
  EXPECT_FALSE(h.obs->isenable(PX::eMic));
}

TEST(ObserverSourcesTest, FadeInAppliesToTheMixSourcesOnlyInThePlainVariant) {
  ObserverHarness h;
  Probe p;
  ASSERT_EQ(h.obs->reg(PX::eMixToPlay, &Cb<0>, &p, 60), 0);
  EXPECT_NE(std::string(h.obs->GetTips(PX::eMixToPlay)).find("FI:60 Lt:60"), std::string::npos);
  // A fade on a source that is not a mix is dropped without an error, so the return value does not
  // tell the caller whether it took effect.
  ASSERT_EQ(h.obs->reg(PX::ePlay, &Cb<0>, &p, 60), 0);
  EXPECT_NE(std::string(h.obs->GetTips(PX::ePlay)).find("FI:0 Lt:0"), std::string::npos);
  // A negative time is taken as no fade and is not refused.
  ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &p, -5), 0);
  EXPECT_NE(std::string(h.obs->GetTips(PX::eMixToSend)).find("FI:0 Lt:0"), std::string::npos);
  // The volume variant sets the volume and leaves the source's fade fields alone.
  ASSERT_EQ(h.obs->reg(PX::eSrcSyncMixtoPlay, &Cb<1>, &p, 2.0f, 40), 0);
  float v = 0;
  ASSERT_EQ(h.obs->GetVolume(PX::eSrcSyncMixtoPlay, &Cb<1>, &v), 0);
  EXPECT_EQ(v, 2.0f);
  EXPECT_NE(std::string(h.obs->GetTips(PX::eSrcSyncMixtoPlay)).find("FI:0 Lt:0"), std::string::npos);
}

TEST(ObserverSourcesTest, VolumesAreClampedAndReadBackAsLevels) {
  ObserverHarness h;
  Probe p;
  ASSERT_EQ(h.obs->reg(PX::ePlay, &Cb<0>, &p, 0), 0);
  struct Case {
    float set;
    float stored;
    const char* warning;
  } cases[] = {
      {5.0f, 3.981072f, "[DataObserver][Warning]max 30db,src = ePlay"},
      {-1.0f, 0.0f, "[DataObserver][Warning] src = ePlay"},
      {0.75f, 0.75f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // Without this, a warning logged by the case before could satisfy the check of this one.
    h.logs.Clear();
    ASSERT_EQ(h.obs->SetVolume(PX::ePlay, &Cb<0>, c.set), 0);
    // Stored volumes start at 0, so a -9 left here would show that GetVolume wrote nothing.
    float v = -9;
    ASSERT_EQ(h.obs->GetVolume(PX::ePlay, &Cb<0>, &v), 0);
    EXPECT_FLOAT_EQ(v, c.stored);
    if (c.warning) {
      EXPECT_TRUE(h.logs.Contains(c.warning));
    }
  }
  int level = -1;
  ASSERT_EQ(h.obs->SetDB(PX::ePlay, &Cb<0>, 100), 0);
  ASSERT_EQ(h.obs->GetDB(PX::ePlay, &Cb<0>, &level), 0);
  EXPECT_EQ(level, 100);
  // Levels stop at 200, so 250 reads back as 200. The volume checked below is the same ceiling
  // that SetVolume has: 3.981072 is 10 to the power 12/20, a gain of 12 dB.
  ASSERT_EQ(h.obs->SetDB(PX::ePlay, &Cb<0>, 250), 0);
  ASSERT_EQ(h.obs->GetDB(PX::ePlay, &Cb<0>, &level), 0);
  EXPECT_EQ(level, 200);
  float v = 0;
  ASSERT_EQ(h.obs->GetVolume(PX::ePlay, &Cb<0>, &v), 0);
  EXPECT_FLOAT_EQ(v, 3.981072f);
  EXPECT_EQ(h.obs->GetDB(PX::ePlay, &Cb<0>, nullptr), -1);
  EXPECT_EQ(h.obs->SetVolume(PX::ePlay, &Cb<3>, 1.0f), -1);
  // A level below zero gives silence and not a value worked out from the curve.
  EXPECT_FLOAT_EQ(CPYXODataObserver::GetDBToLinear(-3), 0.0f);
  // The microphone level registers the built-in callback on the synchronous hook.
  ASSERT_EQ(h.obs->SetMicVolumeDB(90), 0);
  EXPECT_TRUE(h.obs->isenable(PX::eVoiceDispose));
  ASSERT_EQ(h.obs->GetMicVolumeDB(&level), 0);
  EXPECT_EQ(level, 90);
  EXPECT_EQ(h.obs->GetMicVolumeDB(nullptr), -1);
}

TEST(ObserverSourcesTest, OutputFormatsMustBeOfTheTableAndAChangeEmptiesTheRing) {
  ObserverHarness h;
  Probe p;
  ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<0>, &p, 0), 0);
  // 1920 values of 16 bits are 3840 bytes, one 20 ms stereo frame. It is written in the source's
  // own output format, so the ring holds exactly as many bytes as went in.
  std::vector<int16_t> frame = kyz_test::Constant(1920, 100);
  const Fmt stereo{48000, 2, 16};
  ASSERT_EQ(h.obs->WriteData(PX::eMic, kyz_test::Bytes(frame), 3840, &stereo), 0);
  EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMic), 3840);
  Fmt onlyBits{48000, 2, 24};
  ASSERT_EQ(h.obs->SetOutputFormat(PX::eMic, &onlyBits), 0);  // the bit count alone changes nothing
  EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMic), 3840);
  Fmt mono44{44100, 1, 16};
  ASSERT_EQ(h.obs->SetOutputFormat(PX::eMic, &mono44), 0);
  // The ring holds plain bytes with no format of their own, so 48 kHz stereo left in it would be
  // read as 44.1 kHz mono after the change.
  EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMic), 0);
  Fmt got{};
  ASSERT_EQ(h.obs->GetOutputFormat(PX::eMic, &got), 0);
  EXPECT_EQ(got.nSampleRate, 44100);
  EXPECT_EQ(got.nChannels, 1);
  EXPECT_TRUE(h.logs.Contains("[DataObserver]src = eMic,audioparam sr= 44100,ch = 1,bits = 16"));
  // One bad value is enough: the first has a rate outside the table with a good channel count, the
  // second a good rate with three channels.
  for (Fmt bad : {Fmt{11025, 1, 16}, Fmt{48000, 3, 16}}) {
    EXPECT_EQ(h.obs->SetOutputFormat(PX::eMic, &bad), -1);
  }
  EXPECT_TRUE(h.logs.Contains("[DataObserver]setoutput format error,pOutputFormatParam: (11025,1,16)"));
  EXPECT_EQ(h.obs->SetOutputFormat(PX::eMic, nullptr), -1);
  EXPECT_EQ(h.obs->GetOutputFormat(PX::eMic, nullptr), -1);
  // The refused calls must leave the last accepted format in force.
  ASSERT_EQ(h.obs->GetOutputFormat(PX::eMic, &got), 0);
  EXPECT_EQ(got.nSampleRate, 44100);
}

TEST(ObserverSourcesTest, WhilePausedEverySourceReadsAsOff) {
  ObserverHarness h;
  Probe p;
  ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<0>, &p, 0), 0);
  ASSERT_EQ(h.obs->Pause(), 0);
  EXPECT_TRUE(h.obs->IsEnginePause());
  // isenable takes the pause into account, so it answers false even for the two sources that are
  // switched on. Their switches are kept, which is why they read as on again after Resume without
  // another reg.
  for (int src = 0; src < CPYXODataObserver::kSrcCount; ++src) EXPECT_FALSE(h.obs->isenable(src)) << src;
  ASSERT_EQ(h.obs->Resume(), 0);
  EXPECT_TRUE(h.obs->isenable(PX::eMic));
  EXPECT_TRUE(h.obs->isenable(PX::sSrcSpeakerLoopback));
}

// sigslot connects only to classes derived from has_slots, whose destructor drops the connections.
// The receiver is declared after the harness, so it goes first and leaves no dangling slot in the
// signal.
struct BitstreamReceiver : public sigslot::has_slots<> {
  void OnResume() { ++resumes; }
  int resumes = 0;
};

TEST(ObserverSourcesTest, SwitchingABitstreamSourceSignalsTheEngine) {
  ObserverHarness h;
  BitstreamReceiver r;
  h.obs->m_sigResume.connect(&r, &BitstreamReceiver::OnResume);
  EXPECT_FALSE(h.obs->NeedEnableBitStream());
  ASSERT_EQ(h.obs->enable(PX::eSyncMixtosend, true), 0);
  // The signal follows a real change of the switch: on gives 1, on again leaves 1, off gives 2.
  EXPECT_EQ(r.resumes, 1);
  EXPECT_TRUE(h.obs->NeedEnableBitStream());
  EXPECT_TRUE(h.logs.Contains("[DataObServer] emit bitstrem signal"));
  ASSERT_EQ(h.obs->enable(PX::eSyncMixtosend, true), 0);  // already on: nothing
  EXPECT_EQ(r.resumes, 1);
  EXPECT_TRUE(h.logs.Contains("[DataObServer]DataSrc eSyncMixtosend has 1"));
  ASSERT_EQ(h.obs->enable(PX::eSyncMixtosend, false), 0);
  EXPECT_EQ(r.resumes, 2);
  // Switching off leaves a request for a delayed disable, which stays set until
  // SetDelayDisableBitStream(false) clears it.
  EXPECT_TRUE(h.obs->NeedDelayDisableBitStream());
  EXPECT_EQ(h.obs->SetDelayDisableBitStream(false), 1);
  EXPECT_FALSE(h.obs->NeedDelayDisableBitStream());
  EXPECT_TRUE(h.logs.Contains("CPYXODataObserver [SetDelayDisableBitStream]  false"));
  ASSERT_EQ(h.obs->enable(PX::ePlay, true), 0);  // not a bitstream source
  EXPECT_EQ(r.resumes, 2);
  EXPECT_TRUE(CPYXODataObserver::IsRelationwithBitStream(PX::eSrcMixToMic));
  EXPECT_FALSE(CPYXODataObserver::IsRelationwithBitStream(PX::eMixToPlay));
}

TEST(ObserverSourcesTest, TheUserListBelongsToTheNetworkStreamOnly) {
  ObserverHarness h;
  EXPECT_EQ(h.obs->filter_uin(PX::eMic, 1, 2), -1);
  EXPECT_TRUE(h.logs.Contains("[DataObserver]Unspport this src = 0"));
  EXPECT_EQ(h.obs->filter_uin(PX::eNetStream, 1, 2), 0);
  EXPECT_EQ(h.obs->remove_filter_uin(PX::eNetStream, 1, 2), 0);
  // The pair was removed by the call before, so there is nothing to find and this fails, whereas
  // clearing an empty list succeeds.
  EXPECT_EQ(h.obs->remove_filter_uin(PX::eNetStream, 1, 2), -1);
  EXPECT_EQ(h.obs->clear_uinlist(PX::eNetStream), 0);
  EXPECT_EQ(h.obs->clear_uinlist(PX::ePlay), -1);
}

TEST(ObserverSourcesTest, QueriesOfTheNodesAnswerFromTheSourcesAndFlags) {
  ObserverHarness h;
  EXPECT_TRUE(h.obs->IsNeedSendPacket());  // the send mix is off
  EXPECT_FALSE(h.obs->isKaraokMode());
  EXPECT_FALSE(h.obs->IsLoopbackRealEnable());
  ASSERT_EQ(h.obs->enable(PX::eLoopback, true), 0);
  EXPECT_TRUE(h.obs->IsLoopbackRealEnable());
  // The loopback runs at 16 kHz mono, where 20 ms are 640 bytes. Twelve frames make 7680, the same
  // 240 ms as the other rings hold.
  EXPECT_EQ(h.obs->GetRingbufSize(PX::eLoopback), 7680);
  EXPECT_EQ(h.obs->GetRingbufSize(), 0);  // bytes buffered in the loopback ring
  std::vector<unsigned char> zeros(15360, 0);
  // 15360 is the longest length accepted, four frames of 3840 bytes.
  EXPECT_TRUE(CPYXODataObserver::IsSilencFrame(zeros.data(), 15360));
  // The vector ends at 15360 bytes, so the length has to be refused before the bytes are compared,
  // or the compare would read past its end.
  EXPECT_FALSE(CPYXODataObserver::IsSilencFrame(zeros.data(), 15361));
  EXPECT_TRUE(h.logs.Contains("the Len has exceed compare maxLen = 15360"));
  zeros[100] = 1;
  EXPECT_FALSE(CPYXODataObserver::IsSilencFrame(zeros.data(), 3840));
  // The byte set to 1 is at index 100, just past the 100 bytes looked at here, so the frame still
  // counts as mute.
  EXPECT_TRUE(CPYXODataObserver::IsMuteFrame(zeros.data(), 100));
  EXPECT_FALSE(CPYXODataObserver::IsMuteFrame(zeros.data(), 3841));
  ASSERT_EQ(h.obs->muteRealTimeCommnicationSend(true), 0);
  EXPECT_TRUE(h.obs->GetMuteStateOfRealTimeCommnicationSend());
  EXPECT_TRUE(h.logs.Contains("[PYXODataObserver][PTT]muteRealTimeCommnicationSend true"));
  ASSERT_EQ(h.obs->muteRealTimeCommnicationPlay(true), 0);
  EXPECT_TRUE(h.obs->GetMuteStateOfRealTimeCommnicationPlay());
  ASSERT_EQ(h.obs->OpenSpeaker(false), 0);
  EXPECT_FALSE(h.obs->IsOpenSpeaker());
  EXPECT_TRUE(h.logs.Contains("OpenSpeaker speakerOn=0"));
  ASSERT_EQ(h.obs->AllowSwitchSpeaker(true), 0);
  EXPECT_FALSE(h.obs->IsAllowSwitchSpeaker());
  EXPECT_TRUE(h.logs.Contains("AllowSwitchSpeaker allowSpeaker=1"));
  EXPECT_FALSE(h.obs->isVoiceChangeEnable());
  EXPECT_EQ(h.obs->SetVoiceChangeType(3), 0);
  EXPECT_FALSE(h.obs->isVoiceChangeEnable());
  EXPECT_TRUE(CPYXODataObserver::IsPYXOConsumer(PX::eSrcAACRawStraem));
  EXPECT_FALSE(CPYXODataObserver::IsPYXOConsumer(PX::eMic));
  EXPECT_TRUE(CPYXODataObserver::IsNetStream(PX::eNetStream));
  // A send mix with the accompaniment's callback alone: the packets follow the microphone while the
  // accompaniment is not sent.
  Probe p;
  ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &p, 0), 0);
  EXPECT_TRUE(h.obs->isKaraokMode());
  // With the accompaniment kept out of the send mix, karaoke mode ends although its callback is
  // still registered. The microphone state reported next then decides whether packets are needed.
  h.obs->GetAccompanyPlayer()->m_nMuteMixToSend.store(1);
  EXPECT_FALSE(h.obs->isKaraokMode());
  PX::CPYXOEngineStat::GetInstance()->onReportMicStat(false);
  EXPECT_FALSE(h.obs->IsNeedSendPacket());
  PX::CPYXOEngineStat::GetInstance()->onReportMicStat(true);
  EXPECT_TRUE(h.obs->IsNeedSendPacket());
  // EnableSrc mutes the lone send-mix callback when the player is not to be sent.
  ASSERT_EQ(h.obs->EnableSrc(0, 0), 0);
  // Only the mute flag is moved: the callback stays registered, so the next call can bring the
  // source back without a reg.
  EXPECT_TRUE(h.obs->ismute(PX::eMixToSend));
  ASSERT_EQ(h.obs->EnableSrc(0, 1), 0);
  EXPECT_FALSE(h.obs->ismute(PX::eMixToSend));
  // The source line of the status text.
  EXPECT_EQ(std::string(h.obs->GetTips(PX::eMixToSend)),
            "eMixToSend:On  F:48000_2V:1.000 0 0 0 0 0 FI:0 Lt:0 FO:0 Lt:0 ms\n");
}

}  // namespace
