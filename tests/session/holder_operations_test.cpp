// The engine holder's control and data-observer operations: every row's result before the engine
// is initialised (N), with the engine's interface missing (M) and with it present (S, where
// "engine" is the engine's own answer), then the cases with more to them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "session/support/holder_fixture.h"
#include "session/support/recording_engine.h"
#include "support/command_output.h"
#include "support/log_file_capture.h"

namespace {

using kyz_test::RecordingEngine;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_UNKNOWN;
using nskyz::av::PyxoSingletonHelper;

// 7 differs from the literal results 0, 1, -1, -7 and 255 in the table, so a row that shows it has
// passed the engine's answer through. It is a double to compare directly with the results in Row.
constexpr double kEngine = 7;  // what every call of the test engine answers

// Stands in as the callback argument of the custom-audio operations, where its address identifies
// the registration. It ignores what it is given and returns 0.
int DataCb(int, char*, int*, CPYXODataInterface::audio_param*, CPYXODataInterface::usr_data*) { return 0; }

// One operation with its three expected results. Everything is held as double, so that bools,
// error codes, counts and volumes share one table; false becomes 0 and true 1, and the integers
// used are represented exactly.
struct Row {
  const char* name;
  std::function<double(PyxoSingletonHelper&)> op;
  double n;
  double m;
  double s;
};

// Builds the table afresh for each pass. The operations run after this function has returned, so
// the buffers they write to are static; this also lets the lambdas use them without a capture.
// Values written by one pass are still there in the next, and the rows check return values, not
// these buffers.
std::vector<Row> Rows() {
  static uint32_t u = 0;
  static int i = 0;
  static float f = 0;
  static nskyz::av::xp::strutf16 text;
  static CPYXODataInterface::audio_param format;
  static nskyz::av::stForceAudioDevInfo force;
  // As large as the length of 512 given to GetEngineStat.
  static char stat[512];
  static float eq[11];
  static float reverb[7];
  // Two entries in each array, matching the count of 2 passed to WhiteListClearAudioRecvState.
  static uint32_t lows[2] = {1, 2};
  static uint32_t highs[2] = {0, 0};
  const double U = AV_ERR_UNKNOWN;
  using H = PyxoSingletonHelper;
  // A new operation needs its own row, since the fallbacks follow no single rule. EnableAEC gives
  // -1, -1, 0: success is 0 even though the engine answered 7. GetSendDynamicVolume tells the
  // first two states apart with -1 and 0, and GetEngineStat with 255 and 0. StopAccompany falls
  // back to -7, and SetVolumn reports 1 in all three states, so its result does not show whether
  // the engine was reached.
  return {
      {"SetAudEncArg", [](H& h) { return h.SetAudEncArg(1, 48000, 2, 32000); }, 1, 1, 1},
      {"SetAudFecArg", [](H& h) { return h.SetAudFecArg(1, 2, 3); }, 1, 1, 1},
      {"SetSpeechMixCount", [](H& h) { return h.SetSpeechMixCount(4); }, U, U, kEngine},
      {"GetRRStatisticsSize", [](H& h) { return h.GetRRStatisticsSize(&i); }, U, U, kEngine},
      {"GetRRStatistics", [](H& h) { return h.GetRRStatistics(nullptr, &i); }, U, U, kEngine},
      {"EnableAEC", [](H& h) { return h.EnableAEC(true); }, -1, -1, 0},
      {"EnableAGC", [](H& h) { return h.EnableAGC(true); }, -1, -1, 0},
      {"EnableNS", [](H& h) { return h.EnableNS(true); }, -1, -1, 0},
      {"EnableAiNS", [](H& h) { return h.EnableAiNS(true); }, -1, -1, 0},
      {"EnableVAD", [](H& h) { return h.EnableVAD(true); }, -1, -1, 0},
      {"EnableSend", [](H& h) { return h.EnableSend(true); }, -1, -1, kEngine},
      {"EnableMixPlayout", [](H& h) { return h.EnableMixPlayout(true); }, -1, -1, kEngine},
      {"RestJitterBuffer", [](H& h) { return h.RestJitterBuffer(); }, -1, -1, kEngine},
      {"SetSpeakerVolumeByOpenID", [](H& h) { return h.SetSpeakerVolumeByOpenID(5, 50); }, U, U, kEngine},
      {"GetSpeakerVolumeByOpenID", [](H& h) { return h.GetSpeakerVolumeByOpenID(5, &i); }, 0, 0, 1},
      {"GetVolumn", [](H& h) { return h.GetVolumn(0, &u); }, 0, 0, 1},
      {"SetVolumn", [](H& h) { return h.SetVolumn(0, 50); }, 1, 1, 1},
      {"GetDeviceVolumn", [](H& h) { return h.GetDeviceVolumn(1, &u); }, 0, 0, 1},
      {"SetDeviceVolumn", [](H& h) { return h.SetDeviceVolumn(1, 50); }, 1, 1, 1},
      {"GetDynamicVolumn(1)", [](H& h) { return h.GetDynamicVolumn(1, &u); }, 0, 0, 1},
      {"GetAudioDeviceCount", [](H& h) { return h.GetAudioDeviceCount(0, &u); }, 0, 0, 1},
      {"GetAudioDeviceName", [](H& h) { return h.GetAudioDeviceName(1, 0, &text, &text, nullptr); }, 0, 0, 1},
      {"GetAudioMetrics(7)", [](H& h) { return h.GetAudioMetrics(nskyz::av::kMEAudioMetricsMicId, &text); },
       0, 0, 1},
      {"SelectDevice", [](H& h) { return h.SelectDevice(1, 2); }, 0, 0, 0},
      {"SetForceAudioDev", [](H& h) { return h.SetForceAudioDev(force); }, -1, -1, -1},
      {"GetDynamicVolume", [](H& h) { return h.GetDynamicVolume(5); }, -1, -1, kEngine},
      {"GetSendDynamicVolume", [](H& h) { return h.GetSendDynamicVolume(); }, -1, 0, kEngine},
      {"GetEngineStat", [](H& h) { return h.GetEngineStat(stat, 512); }, 255, 0, 1},
      {"GetRecvMixStreamCount", [](H& h) { return h.GetRecvMixStreamCount(); }, 0, 0, kEngine},
      {"GetCapPlayDelay", [](H& h) { return h.GetCapPlayDelay(); }, 0, 0, kEngine},
      {"EnableRecv", [](H& h) { return h.EnableRecv(true); }, 0, 0, 0},
      {"UpdateAudioDeviceStatistic", [](H& h) { return h.UpdateAudioDeviceStatistic(nullptr); }, -1, -1, 0},
      {"EnableHowling", [](H& h) { return h.EnableHowling(true); }, -1, -1, kEngine},
      {"GetDSPParameter", [](H& h) { return h.GetDSPParameter("howlingOn", &f, 4); }, -1, -1, kEngine},
      {"InitSpatializer", [](H& h) { return h.InitSpatializer("/tmp/hrtf"); }, U, U, kEngine},
      {"EnableSpatializer", [](H& h) { return h.EnableSpatializer(true); }, U, U, kEngine},
      {"IsEnableSpatializer", [](H& h) { return h.IsEnableSpatializer(); }, 0, 0, 1},
      {"UpdateSpatializer", [](H& h) { return h.UpdateSpatializer(5, 1, 2, 3); }, U, U, kEngine},
      {"WhiteListClearAudioRecvState", [](H& h) { return h.WhiteListClearAudioRecvState(lows, highs, 2); }, 0,
       0, 1},
      {"EnableLoopback", [](H& h) { return h.EnableLoopback(true); }, 0, 0, kEngine},
      {"GetAecInfoStatistic", [](H& h) { return h.GetAecInfoStatistic(nullptr); }, -1, -1, kEngine},
      {"GetRSGroupFail", [](H& h) { return h.GetRSGroupFail(); }, 0, 0, kEngine},
      {"GetPyxoArqInfoSize", [](H& h) { return h.GetPyxoArqInfoSize(&i); }, -1, -1, kEngine},
      {"GetPyxoArqStat", [](H& h) { return h.GetPyxoArqStat(nullptr, &i); }, -1, -1, kEngine},
      // Custom audio.
      {"RegAudioDataCb", [](H& h) { return h.RegAudioDataCb(0, &DataCb, nullptr, 0); }, -1, -1, kEngine},
      {"UnregAudioDataCb", [](H& h) { return h.UnregAudioDataCb(0, &DataCb, 0); }, -1, -1, kEngine},
      {"UnregAudioDataCb(all)", [](H& h) { return h.UnregAudioDataCb(0); }, -1, -1, kEngine},
      {"SetAudioDataFormat", [](H& h) { return h.SetAudioDataFormat(7, &format); }, -1, -1, kEngine},
      {"GetAudioDataFormat", [](H& h) { return h.GetAudioDataFormat(0, &format); }, -1, -1, kEngine},
      {"SetAudioDataVolume", [](H& h) { return h.SetAudioDataVolume(0, &DataCb, 0.5f); }, -1, -1, kEngine},
      {"GetAudioDataVolume", [](H& h) { return h.GetAudioDataVolume(0, &DataCb, &f); }, -1, 0, kEngine},
      {"SetAudioDataDBVolume", [](H& h) { return h.SetAudioDataDBVolume(0, &DataCb, 3); }, -1, -1, kEngine},
      {"GetAudioDataDBVolume", [](H& h) { return h.GetAudioDataDBVolume(0, &DataCb, &i); }, 0, 0, kEngine},
      {"FillExternalAudioFrame", [](H& h) { return h.FillExternalAudioFrame(stat, 4, 1, 2, 3); }, -1, -1,
       kEngine},
      {"ExternalPullRndBuffer", [](H& h) { return h.ExternalPullRndBuffer(stat, 4, 1, 2, 3); }, -1, -1,
       kEngine},
      {"EnableExternalCap", [](H& h) { return h.EnableExternalCap(true); }, -1, -1, kEngine},
      {"IsEnableExternalCap", [](H& h) { return h.IsEnableExternalCap(); }, 0, 0, 1},
      {"EnableExternalRnd", [](H& h) { return h.EnableExternalRnd(true); }, -1, -1, kEngine},
      {"IsEnableExternalRnd", [](H& h) { return h.IsEnableExternalRnd(); }, 0, 0, 1},
      {"SetVoiceChangeType", [](H& h) { return h.SetVoiceChangeType(2); }, -1, -1, kEngine},
      {"SetKaraokeType", [](H& h) { return h.SetKaraokeType(2); }, -1, -1, kEngine},
      {"SetKaraokeType(eq,reverb)", [](H& h) { return h.SetKaraokeType(eq, reverb); }, -1, -1, kEngine},
      {"OpenSpeaker", [](H& h) { return h.OpenSpeaker(true); }, -1, -1, 0},
      // Accompaniment.
      {"SetAccompanyKey", [](H& h) { return h.SetAccompanyKey(2); }, -1, -1, 0},
      {"StartAccompany", [](H& h) { return h.StartAccompany("a.wav", true, 1, 0, 9); }, -1, -1, kEngine},
      {"StopAccompany", [](H& h) { return h.StopAccompany(0); }, -7, -7, kEngine},
      {"PauseAccompany", [](H& h) { return h.PauseAccompany(); }, -1, -1, kEngine},
      {"ResumeAccompany", [](H& h) { return h.ResumeAccompany(); }, -1, -1, kEngine},
      {"EnableAccompanyPlay", [](H& h) { return h.EnableAccompanyPlay(true); }, -1, -1, kEngine},
      {"EnableAccompanyLoopBack", [](H& h) { return h.EnableAccompanyLoopBack(false); }, -1, -1, kEngine},
      {"SetAccompanyVolume", [](H& h) { return h.SetAccompanyVolume(0.5); }, -1, -1, kEngine},
      {"GetAccompanyVolume", [](H& h) { return h.GetAccompanyVolume(); }, -1, 0, kEngine},
      {"GetAccompanyFileTotalTimeByMs", [](H& h) { return h.GetAccompanyFileTotalTimeByMs(); }, 0, 0,
       kEngine},
      {"GetAccompanyFileCurrentPlayedTimeByMs",
       [](H& h) { return h.GetAccompanyFileCurrentPlayedTimeByMs(); }, -1, -1, kEngine},
      {"SetAccompanyFileCurrentPlayedTimeByMs",
       [](H& h) { return h.SetAccompanyFileCurrentPlayedTimeByMs(5); }, -1, -1, kEngine},
      {"IsAccompanyPlayEnd", [](H& h) { return h.IsAccompanyPlayEnd(); }, 1, 1, 1},
      {"StartChorusVocalAccompaniment", [](H& h) { return h.StartChorusVocalAccompaniment("12"); }, U, U,
       kEngine},
      {"StopChorusVocalAccompaniment", [](H& h) { return h.StopChorusVocalAccompaniment(); }, U, U, kEngine},
      {"ChorusVocalBufferNeedReset", [](H& h) { return h.ChorusVocalBufferNeedReset(); }, -1, -1, kEngine},
      {"StartRecordForHardwareDelayTest", [](H& h) { return h.StartRecordForHardwareDelayTest(); }, U, U,
       kEngine},
      {"StopRecordForHardwareDelayTest", [](H& h) { return h.StopRecordForHardwareDelayTest(); }, U, U,
       kEngine},
      {"SetHardWareDelay", [](H& h) { return h.SetHardWareDelay(40); }, -1, -1, kEngine},
      {"StartPreviewDelayTest", [](H& h) { return h.StartPreviewDelayTest(); }, U, U, kEngine},
      {"StopPreviewDelayTest", [](H& h) { return h.StopPreviewDelayTest(); }, U, U, kEngine},
      {"IsHardWareDelayRecordOverFlow", [](H& h) { return h.IsHardWareDelayRecordOverFlow(); }, 1, 1, 1},
      {"IsPreviewDelayTestEnd", [](H& h) { return h.IsPreviewDelayTestEnd(); }, 1, 1, 1},
      // Effects.
      {"PlayEffect", [](H& h) { return h.PlayEffect(1, "fx.wav", false, 1, 0, 1); }, -1, -1, kEngine},
      {"PauseEffect", [](H& h) { return h.PauseEffect(1); }, -1, -1, kEngine},
      {"ResumeEffect", [](H& h) { return h.ResumeEffect(1); }, -1, -1, kEngine},
      {"StopEffect", [](H& h) { return h.StopEffect(1); }, -1, -1, kEngine},
      {"PauseAllEffects", [](H& h) { return h.PauseAllEffects(); }, -1, -1, kEngine},
      {"ResumeAllEffects", [](H& h) { return h.ResumeAllEffects(); }, -1, -1, kEngine},
      {"StopAllEffects", [](H& h) { return h.StopAllEffects(); }, -1, -1, kEngine},
      {"GetEffectsVolume", [](H& h) { return h.GetEffectsVolume(); }, 1, 1, kEngine},
      {"SetEffectsVolume", [](H& h) { return h.SetEffectsVolume(0.5); }, -1, -1, kEngine},
      {"GetEffectVolume", [](H& h) { return h.GetEffectVolume(1); }, 1, 1, kEngine},
      {"SetEffectVolume", [](H& h) { return h.SetEffectVolume(1, 0.5); }, -1, -1, kEngine},
      {"EnableEffectSend", [](H& h) { return h.EnableEffectSend(1, true); }, -1, -1, kEngine},
      {"SetEffectFileCurrentPlayedTimeByMs", [](H& h) { return h.SetEffectFileCurrentPlayedTimeByMs(1, 5); },
       -1, -1, kEngine},
      {"GetEffectFileCurrentPlayedTimeByMs", [](H& h) { return h.GetEffectFileCurrentPlayedTimeByMs(1); }, 0,
       0, kEngine},
      // Recording.
      {"StartRecord", [](H& h) { return h.StartRecord("r.wav", 48000, 2, true, true, false); }, -1, -1,
       kEngine},
      {"StopRecord", [](H& h) { return h.StopRecord(); }, -1, -1, kEngine},
      {"PauseRecord", [](H& h) { return h.PauseRecord(); }, -1, -1, kEngine},
      {"ResumeRecord", [](H& h) { return h.ResumeRecord(); }, -1, -1, kEngine},
      {"EnableRecordLocalMic", [](H& h) { return h.EnableRecordLocalMic(true); }, -1, -1, kEngine},
      {"EnableRecordAccompany", [](H& h) { return h.EnableRecordAccompany(true); }, -1, -1, kEngine},
      {"EnableRecordRemote", [](H& h) { return h.EnableRecordRemote(true); }, -1, -1, kEngine},
      {"SetUserID", [](H& h) { return h.SetUserID(5, 0); }, U, U, kEngine},
  };
}

// The names taken away for the pass with missing interfaces. An interface left off this list would
// stay present, and its rows would then give the engine's answer instead of the M result. The
// speech engine itself is among them as pyxo_fw.
const char* const kAllFaces[] = {"pyxo_fw",
                                 "pyxo_engine_stat_interface_id",
                                 "pyxo_do",
                                 "pyxo_fileAccompany",
                                 "pyxo_EFFECT",
                                 "pyxo_fileRecord",
                                 "pyxo_arq",
                                 "pyxo_methods",
                                 "pyxo_DSPctrl",
                                 "pyxo_spatializer",
                                 "pyxo_enable_speaker_by_id",
                                 "pyxo_loopback",
                                 "pyxo_AecInfo",
                                 "pyxo_rsfec",
                                 "pyxo_fecconfig",
                                 "pyxo_JitterInfo"};

class HolderOperations : public ::testing::Test {
 protected:
  // The engine is left unstarted, because the first pass needs the holder before initialisation
  // and other tests set answers or remove interfaces first.
  HolderOperations() { RecordingEngine::Install(&engine); }
  ~HolderOperations() override {
    // Destroyed by hand so that the test engine is still installed while the holder shuts down.
    holder.reset();
    RecordingEngine::Install(nullptr);
  }
  // Brings the engine up and waits for it. It returns void because ASSERT_EQ needs that, and a
  // failure there leaves this function but not the calling test.
  void Init() {
    holder->AsynInitPyxo();
    kyz_test::DrainHolder(holder.get());
    ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  }

  kyz_test::LogFileCapture log{"session_ops"};
  kyz_test::ContextRecorder context;
  RecordingEngine engine;
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(RecordingEngine::Entries());
};

TEST_F(HolderOperations, NotInitialisedMissingAndPresentResults) {
  // The rows run in table order on one holder, so an operation that leaves something behind is
  // followed by the rest. The row's name in the message identifies the failing one.
  for (const Row& r : Rows()) EXPECT_EQ(r.n, r.op(*holder)) << "N " << r.name;
  // A lower bound, which leaves room for rows that answer without writing this line.
  EXPECT_GE(kyz_test::CountLines(log, "Pyxo is not inited"), 100);
  // The refusals above were decided in the holder; no operation touched the engine.
  EXPECT_TRUE(engine.Journal().empty());

  // Removed before the start, so that the holder cannot pick any of them up while initialising.
  // Init still has to reach the initialised status, which is what separates these results from
  // those of the first pass.
  for (const char* face : kAllFaces) engine.Remove(face);
  Init();
  for (const Row& r : Rows()) EXPECT_EQ(r.m, r.op(*holder)) << "M " << r.name;
  holder->AsynUninitPyxo();
  kyz_test::DrainHolder(holder.get());
}

TEST_F(HolderOperations, PresentInterfacesAnswerTheirResult) {
  // Set before the start, so the start-up calls are answered with 7 as well, and the holder must
  // still end up initialised.
  engine.DefaultAnswer(kEngine);
  Init();
  for (const Row& r : Rows()) EXPECT_EQ(r.s, r.op(*holder)) << "S " << r.name;
  // After a shutdown every operation is refused again.
  holder->AsynUninitPyxo();
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(nullptr, holder->GetSpeechEngine());
  // The N column is used again: after a shutdown the holder must behave as if it had never been
  // started, with no interface pointer left in use from the earlier engine.
  for (const Row& r : Rows()) EXPECT_EQ(r.n, r.op(*holder)) << "N after shutdown " << r.name;
}

TEST_F(HolderOperations, EngineCallsCarryTheirArguments) {
  Init();
  // Drops the start-up calls, so that the complete journal can be compared below.
  engine.Clear();
  // Becomes three engine calls in a fixed order, format, bit rate, codec, and the arguments are
  // spread over them: 48000 and 2 go to the format, 32000 to the bit rate and 4129 to the codec.
  holder->SetAudEncArg(4129, 48000, 2, 32000);
  holder->SetAudFecArg(20, 3, 4);
  holder->EnableSend(true);
  // This and the next call both end in EnableSrc and differ in the arguments alone: (1,1) for
  // playing on, (0,0) for loopback off.
  holder->EnableAccompanyPlay(true);
  holder->EnableAccompanyLoopBack(false);
  // The engine's call takes one argument more than the holder's, so a further 0 appears among the
  // numbers in the journal.
  holder->StartAccompany("song.wav", true, 3, 0, 9);
  holder->EnableEffectSend(2, true);
  // The text is converted to a number and a 0x prefix is understood, so "0x10" arrives as 16.
  holder->StartChorusVocalAccompaniment("0x10");
  // The 64-bit id is split into two halves with the low one first: 0x0000000500000007 becomes
  // (7,5).
  holder->GetDynamicVolume(0x0000000500000007ull);
  // The path goes with its length, counted without the terminating zero, so "abc" is passed with
  // 3.
  holder->InitSpatializer("abc");
  holder->EnableHowling(false);
  const std::vector<std::string> calls = {
      "CSpeechEngine.SetAudioFormat(48000,2)",
      "CSpeechEngine.SetBitRate(32000,0)",
      "CSpeechEngine.SetCodec(4129,0)",
      "CSpeechEngine.SetPacketRedundance(20,0)",
      "CSpeechEngine.SetRSPacketRedundance(3,4,0)",
      "CSpeechEngine.EnableMic(1)",
      "CPYXOFileAccompyInterface.EnableSrc(1,1)",
      "CPYXOFileAccompyInterface.EnableSrc(0,0)",
      "CPYXOFileAccompyInterface.StartAccompany(song.wav,1,3,0,0,9)",
      "CPYXOEffectInterface.enableEffectSrc(2,0,1)",
      "CPYXOFileAccompyInterface.StartChorusVocalAccompaniment(16)",
      "CPYXOEngieStatInterface.GetDynamicVolume(7,5)",
      "CPYXOSpatializer.SetSpatializerResourcePath(abc,3)",
      "CPYXODSPCtrl.SetDSPParameter(DSP1.0,howlingOn,0,0)",
  };
  EXPECT_EQ(calls, engine.Journal());
  // This text has a space in "Close Howling", unlike the line SetAudParam writes, so the two can
  // be counted separately.
  EXPECT_EQ(1, kyz_test::CountLines(log, "Close Howling with rst = 0"));
}

// Each bad argument must be turned away before the engine is involved. The engine answers 7 here,
// so a call that slipped through would show in the result as well as in the journal.
TEST_F(HolderOperations, ArgumentChecksBeforeTheLock) {
  Init();
  // Set after the start, unlike in the table test, so start-up runs with the engine's ordinary
  // answers.
  engine.DefaultAnswer(kEngine);
  engine.Clear();
  int db = 5;
  float volume = 0;
  CPYXODataInterface::audio_param format{};
  uint32_t level = 0;
  nskyz::av::xp::strutf16 id("unchanged");
  // The table uses stream number 7 successfully with SetAudioDataFormat; 8 here and -1 in the next
  // check are refused. The two getters answer 0 and the setter -1, so a refused read looks the
  // same as an ordinary 0.
  EXPECT_EQ(0, holder->GetAudioDataDBVolume(8, &DataCb, &db));
  EXPECT_EQ(-1, holder->SetAudioDataFormat(-1, &format));
  EXPECT_EQ(0, holder->GetAudioDataVolume(8, &DataCb, &volume));
  // A null callback is refused both when registering and when unregistering. Dropping every
  // callback of a stream is done by the overload that takes the stream number alone.
  EXPECT_EQ(-1, holder->RegAudioDataCb(0, nullptr, nullptr, 0));
  EXPECT_EQ(-1, holder->UnregAudioDataCb(0, nullptr, 0));
  // The whole text has to be a number. "12ab" is rejected and not cut down to 12, in contrast to
  // the start-up parameters, where a leading number is enough.
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, holder->StartChorusVocalAccompaniment("12ab"));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, holder->StartChorusVocalAccompaniment(nullptr));
  EXPECT_FALSE(holder->GetVolumn(0, nullptr));
  EXPECT_FALSE(holder->GetDynamicVolumn(0, nullptr));
  // 9 is not one of the metrics handled, so the call fails and must leave the caller's text as it
  // was, which the next check confirms.
  EXPECT_FALSE(holder->GetAudioMetrics(static_cast<nskyz::av::emMEAudioMetrics>(9), &id));
  EXPECT_EQ(std::u16string(u"unchanged"), std::u16string(id.c_str()));
  // Arguments that look usual and a result of 0, yet nothing is sent: the empty journal below
  // covers this call too.
  EXPECT_EQ(0, holder->SelectDevice(1, 2));
  EXPECT_TRUE(engine.Journal().empty());
  // The microphone's meter is the status interface's pre-processing volume, doubled.
  engine.Answer("CPYXOEngieStatInterface.GetPrepDynamicVolume", 37);
  EXPECT_TRUE(holder->GetDynamicVolumn(0, &level));
  EXPECT_EQ(74u, level);
}

TEST_F(HolderOperations, GroupFailuresAreReadWithTheRecordsTheEngineReports) {
  Init();
  // These two names stand for what the test engine reports through its output pointers: the number
  // of records, and the number of failed groups.
  engine.Answer("CPYXORsFEC.records", 0);
  engine.Answer("CPYXORsFEC.failures", 3);
  engine.Clear();
  EXPECT_EQ(3, holder->GetRSGroupFail());
  // The size is asked for first and decides what the second call is given. With 0 records there is
  // no array to fill, so a null pointer is passed, and the failure count of 3 still comes back.
  const std::vector<std::string> calls = {"CPYXORsFEC.records()", "CPYXORsFEC.GetFECStatisticsSize(p)",
                                          "CPYXORsFEC.failures()", "CPYXORsFEC.GetFECStatistics(null,p,p)"};
  EXPECT_EQ(calls, engine.Journal());
}

TEST_F(HolderOperations, DeviceNamesAndMetricsComeFromTheDescription) {
  Init();
  // Both texts start out non-empty, so finding them empty afterwards proves that the call wrote to
  // them.
  nskyz::av::xp::strutf16 name("x");
  nskyz::av::xp::strutf16 id("y");
  // Kind 0 selects the microphone control, and the index 3 is passed on to it unchanged, as the
  // DescribeDevice entry below shows.
  EXPECT_TRUE(holder->GetAudioDeviceName(0, 3, &name, &id, nullptr));
  // The test engine describes nothing: both texts come back empty.
  EXPECT_TRUE(name.empty());
  EXPECT_TRUE(id.empty());
  EXPECT_EQ(1u, engine.Matching("CMicControl.DescribeDevice(3,p)").size());
  // The result is true although the description is empty: success depends on the control's answer,
  // not on there being any text.
  EXPECT_TRUE(holder->GetAudioMetrics(nskyz::av::kMEAudioMetricsSpeakerId, &id));
  EXPECT_EQ(1u, engine.Matching("CSpeakerControl.GetCurrentDeviceInfo(p)").size());
  PX::DEV_INFO_t info;
  // A non-zero answer makes the microphone query fail. The answer is tied to that one method, so
  // the speaker query after it still succeeds.
  engine.Answer("CMicControl.GetCurrentDeviceInfo", 1);
  EXPECT_FALSE(holder->GetCurrentMic(info));
  EXPECT_TRUE(holder->GetCurrentSpeakder(info));
}

// The system-audio hook reports its outcome to the host as room event 2001 or 2002.
TEST_F(HolderOperations, SystemAudioHookEvents) {
  Init();
  // The negative answer -3 reaches the host as 6003.
  engine.Answer("CPYXOEngieStatInterface.EnableSystemAudioHook", -3);
  holder->EnableSystemAudioHook(true);
  // Each event is awaited before the engine's answer is changed. Otherwise an operation still in
  // progress could pick up the answer meant for the next one.
  ASSERT_TRUE(context.WaitEvents(1));
  engine.Answer("CPYXOEngieStatInterface.EnableSystemAudioHook", 0);
  holder->EnableSystemAudioHook(false);
  ASSERT_TRUE(context.WaitEvents(2));
  // The shutdown is requested but not drained. The last event's 1201 depends on the hook call
  // being carried out behind it, when the status interface is gone.
  holder->AsynUninitPyxo();
  holder->EnableSystemAudioHook(false);  // no engine: no status interface
  ASSERT_TRUE(context.WaitEvents(3));
  // The first number follows the request, 2001 for switching on and 2002 for switching off,
  // whether or not it worked. The second carries the outcome: 6003 for the engine's -3, 0 for
  // success and 1201 when there is no status interface.
  const std::vector<std::pair<int, int>> events = {{2001, 6003}, {2002, 0}, {2002, 1201}};
  EXPECT_EQ(events, context.Events());
  EXPECT_EQ(3, kyz_test::CountLines(log, "EnableSystemAudioHook start"));
}

TEST_F(HolderOperations, DeviceChangesReachTheStatusInterfaceOnTheTask) {
  Init();
  engine.Clear();
  // Both notifications are handed to the holder's task and run there in the order given. The drain
  // is what makes the journal complete before it is compared.
  holder->OnReselectDevice(3, 4);
  holder->OnDefaultDeviceChanged(true);
  kyz_test::DrainHolder(holder.get());
  const std::vector<std::string> calls = {"CPYXOEngieStatInterface.NeedReselectDevice(3,4)",
                                          "CPYXOEngieStatInterface.ResetDefautlForSystemAudioHook(1)"};
  EXPECT_EQ(calls, engine.Journal());
}

// The same operations over the real engine: its interfaces exist; its device controls do not
// until a capture and a render device are registered.
TEST(HolderOperationsRealEngine, FixedResultsOverTheRealEngine) {
  kyz_test::LogFileCapture log("session_ops_real");
  kyz_test::ContextRecorder context;
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(nskyz::av::RealPyxoEngineEntries());
  // Before the start the answers must be those of the table's N column, since the engine behind
  // the entries plays no part yet.
  EXPECT_EQ(-1, holder->EnableAEC(true));
  EXPECT_EQ(AV_ERR_UNKNOWN, holder->SetSpeechMixCount(4));
  char text[512];
  EXPECT_EQ(255, holder->GetEngineStat(text, 512));
  EXPECT_TRUE(holder->IsAccompanyPlayEnd());
  EXPECT_EQ(-1.0, holder->GetAccompanyVolume());
  EXPECT_EQ(1.0, holder->GetEffectsVolume());
  EXPECT_EQ(-7, holder->StopAccompany(0));
  EXPECT_EQ(AV_ERR_UNKNOWN, holder->StopChorusVocalAccompaniment());
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  EXPECT_EQ(0, holder->EnableAEC(true));
  EXPECT_EQ(0, holder->EnableNS(false));
  EXPECT_EQ(1, holder->SetAudEncArg(4129, 48000, 2, 32000));
  // The table's S column holds here as well: 1 with an engine running, against 255 above.
  EXPECT_EQ(1, holder->GetEngineStat(text, 512));
  EXPECT_EQ(0, holder->EnableRecv(true));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, holder->StartChorusVocalAccompaniment("12ab"));
  // Still true with an engine present, because no accompaniment has been started.
  EXPECT_TRUE(holder->IsAccompanyPlayEnd());
  EXPECT_EQ(0, holder->OpenSpeaker(false));
  EXPECT_EQ(12, holder->GetRecvMixStreamCount());
  // Asked twice on purpose: reading the count must not change it.
  EXPECT_EQ(12, holder->GetRecvMixStreamCount());
  EXPECT_EQ(0, holder->EnableHowling(true));
  holder->AsynUninitPyxo();
  kyz_test::DrainHolder(holder.get());
}

}  // namespace

namespace {

// A WAV accompaniment on the real engine's player reports its length; a recording reads back.
TEST(HolderOperationsRealEngine, AWavAccompanimentReportsItsLength) {
  // Declared before the holder and therefore destroyed after it. The song and the recording both
  // live under its root directory.
  kyz_test::LogFileCapture log("session_accompany");
  kyz_test::ContextRecorder context;
  const std::string wav = log.Root() + "/song.wav";
  // Makes the input with the sox command: 1.5 seconds of a 440 Hz tone, 48000 Hz, two channels, 16
  // bits. The test cannot go on without the file, hence the ASSERT.
  ASSERT_EQ(0,
            kyz_test::RunCommand("sox -n -r 48000 -c 2 -b 16 " + wav + " synth 1.5 sine 440 2>&1").exitCode);
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(nskyz::av::RealPyxoEngineEntries());
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(0, holder->StartAccompany(wav.c_str(), true, 1, 0, 0));
  // 1.5 seconds are 72000 frames at 48000 Hz, which is 1500 ms. The length is available straight
  // after the start, before anything has been played.
  EXPECT_EQ(1500, holder->GetAccompanyFileTotalTimeByMs());
  // Turns false as soon as an accompaniment has been started, while without one the holder answers
  // true.
  EXPECT_FALSE(holder->IsAccompanyPlayEnd());
  holder->StopAccompany(0);
  // A local recording the recorder finishes reads back as a WAV file.
  const std::string rec = log.Root() + "/rec.wav";
  ASSERT_EQ(0, holder->StartRecord(rec.c_str(), 48000, 2, true, true, true));
  // Stopping comes before the file is inspected, since it is the step that completes the recording
  // on disk.
  EXPECT_EQ(0, holder->StopRecord());
  const kyz_test::CommandResult info = kyz_test::RunCommand("soxi " + rec + " 2>&1");
  EXPECT_EQ(0, info.exitCode) << info.out;
  // The spaces before the colon are part of what soxi prints, so they must match exactly. This and
  // the next check confirm that the channel count and rate given to StartRecord are in the file's
  // header.
  EXPECT_NE(std::string::npos, info.out.find("Channels       : 2"));
  EXPECT_NE(std::string::npos, info.out.find("Sample Rate    : 48000"));
  // Callbacks register on the real observer; frames reach them only while a graph with capture and
  // render devices runs.
  EXPECT_EQ(0, holder->RegAudioDataCb(0, &DataCb, nullptr, 0));
  // Unregistering uses the same stream and callback as the registration, and it is done before the
  // engine is shut down.
  EXPECT_EQ(0, holder->UnregAudioDataCb(0, &DataCb, 0));
  holder->AsynUninitPyxo();
  kyz_test::DrainHolder(holder.get());
}

}  // namespace
