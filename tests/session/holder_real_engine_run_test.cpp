// The real engine held by the holder, running in real time on the virtual device: a data callback
// registered through the holder gets 20 ms frames, and a packet span set through the holder's audio
// parameters reaches the network sink as packets of that length, and the bridge finds a capture
// device by the unique id the engine lists for it. Each test waits on counts, then
// unregisters, detaches its sink and stops the clock before the holder shuts the engine down.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "packet/format/pyxo_fmt_dec.h"
#include "platform/audio/virtual_audio_device.h"
#include "session/bridge/multi_media_engine.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "session/support/holder_fixture.h"
#include "support/log_file_capture.h"
#include "support/thread_test_support.h"

namespace {

using nskyz::av::PyxoSingletonHelper;

// What the callback saw: frame count and the first mismatch of length against format.
struct FrameLog {
  std::mutex lock;
  std::condition_variable cv;
  int frames = 0;
  int wrongLength = 0;
  int rate = 0;
  int channels = 0;
  int bits = 0;
  int length = 0;

  bool WaitFrames(int n) {
    std::unique_lock<std::mutex> hold(lock);
    return cv.wait_for(hold, kyz_test::kGenerousWait, [&] { return frames >= n; });
  }
};

int CountFrames(int, char*, int* len, CPYXODataInterface::audio_param* fmt,
                CPYXODataInterface::usr_data* user) {
  auto* log = static_cast<FrameLog*>(user->pUserData);
  std::lock_guard<std::mutex> hold(log->lock);
  log->rate = fmt->nSampleRate;
  log->channels = fmt->nChannels;
  log->bits = fmt->nBitsPerSample;
  log->length = *len;
  if (*len != fmt->nSampleRate / 50 * fmt->nChannels * fmt->nBitsPerSample / 8) ++log->wrongLength;
  ++log->frames;
  log->cv.notify_all();
  return 0;
}

// Keeps the audio packets the engine sends.
class PacketSink : public PX::CNetworkSink {
 public:
  int SendNetPacket(const unsigned char* data, int length, int, unsigned) override {
    pyxo_fmt_info_t info;
    if (length <= 0 || pyxo_fmt_decode(data, length, &info) != 0 || pyxo_fmt_is_audio(&info) != 1) return 0;
    std::lock_guard<std::mutex> hold(m_oLock);
    m_vSpanMs.push_back(info.duration * pyxo_fmt_payload_cnt(&info) * 20);
    m_oCv.notify_all();
    return 0;
  }
  // The span in ms of each audio packet so far, once at least n arrived.
  std::vector<int> WaitPackets(size_t n) {
    std::unique_lock<std::mutex> hold(m_oLock);
    m_oCv.wait_for(hold, kyz_test::kGenerousWait, [&] { return m_vSpanMs.size() >= n; });
    return m_vSpanMs;
  }

 private:
  std::mutex m_oLock;
  std::condition_variable m_oCv;
  std::vector<int> m_vSpanMs;
};

class HolderRealEngineRun : public ::testing::Test {
 protected:
  HolderRealEngineRun() {
    const std::vector<AudioObjectID> ids = vad::DeviceIds();
    if (!ids.empty()) {
      m_nMic = ids[0];
      vad::SetInputSine(m_nMic, 440.0, 0.3);
    }
    vad::SetClockMode(vad::ClockMode::kRealTime);
    holder->AsynInitPyxo();
    kyz_test::DrainHolder(holder.get());
  }
  ~HolderRealEngineRun() override {
    // The holder's deleter shuts the engine down and joins the clock thread.
    holder.reset();
    vad::SetClockMode(vad::ClockMode::kManual);
    if (m_nMic != 0) vad::SetInputSilence(m_nMic);
  }
  // The microphone on, under the engine lock, as the room's bridge switches it.
  void EnableMic(bool on) {
    holder->lockEnginelock();
    PX::CSpeechEngine* e = holder->GetSpeechEngine();
    if (e) {
      EXPECT_EQ(0, e->EnableMic(on));
    }
    holder->unlockEnginelock();
  }

  kyz_test::LogFileCapture log{"session_real_run"};
  // Outlives the engine: detaching a sink does not wait for a send under way on the send thread.
  PacketSink sink;
  kyz_test::ContextRecorder context;
  AudioObjectID m_nMic = 0;
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(nskyz::av::RealPyxoEngineEntries());
};

TEST_F(HolderRealEngineRun, ADataCallbackGetsTwentyMillisecondFrames) {
  ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  ASSERT_NE(nullptr, holder->GetSpeechEngine());
  FrameLog frames;
  ASSERT_EQ(0, holder->RegAudioDataCb(PX::eMic, &CountFrames, &frames, 0));
  EnableMic(true);
  EXPECT_TRUE(frames.WaitFrames(10)) << "frames reached the callback while the engine ran";
  EnableMic(false);
  EXPECT_EQ(0, holder->UnregAudioDataCb(PX::eMic, &CountFrames, 0));
  // Unregistered under the source's lock: no call is under way any more.
  std::lock_guard<std::mutex> hold(frames.lock);
  EXPECT_EQ(0, frames.wrongLength) << "last: " << frames.length << " bytes at " << frames.rate << " Hz, "
                                   << frames.channels << " channels, " << frames.bits << " bits";
  EXPECT_GT(frames.rate, 0);
  EXPECT_EQ(frames.rate / 50 * frames.channels * frames.bits / 8, frames.length);
}

TEST_F(HolderRealEngineRun, APacketSpanOfSixtyGivesTheNetworkSinkSixtyMillisecondPackets) {
  ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  holder->lockEnginelock();
  PX::CSpeechEngine* engine = holder->GetSpeechEngine();
  ASSERT_NE(nullptr, engine);
  EXPECT_EQ(0, engine->SetNetworkSink(&sink));
  holder->unlockEnginelock();
  tagMEAudParam p;
  p.uCodecValue2 = 48000;
  p.uCodecType = 4129;
  p.uCodecValue3 = 2;
  p.uCodecValue4 = 32000;
  p.uPacketSpan = 60;
  ASSERT_TRUE(holder->SetAudParam(p, -1, -1, -1, -1, -1, -1));
  EXPECT_EQ(0, holder->EnableSend(true));
  EnableMic(true);
  std::vector<int> spans = sink.WaitPackets(6);
  EnableMic(false);
  holder->lockEnginelock();
  EXPECT_EQ(0, engine->SetNetworkSink(nullptr));
  holder->unlockEnginelock();
  ASSERT_GE(spans.size(), 6u);
  // The packet under way when the span changed may still have the old one.
  spans.erase(spans.begin());
  for (int ms : spans) EXPECT_EQ(60, ms);
}

// A second microphone is chosen by the unique id the engine lists for it: the bridge finds its index
// among the capture devices; an id no device has selects nothing.
TEST_F(HolderRealEngineRun, AVirtualInputsUniqueIdSelectsItsIndex) {
  vad::DeviceConfig config;
  config.name = "Second Microphone";
  config.inputChannels = 1;
  const AudioObjectID second = vad::AddDevice(config);
  ASSERT_NE(0u, second);
  uint32_t count = 0;
  ASSERT_TRUE(holder->GetAudioDeviceCount(0, &count));
  int index = -1;
  nskyz::av::xp::strutf16 id;
  for (uint32_t i = 0; i < count; ++i) {
    nskyz::av::xp::strutf16 name;
    nskyz::av::xp::strutf16 uid;
    ASSERT_TRUE(holder->GetAudioDeviceName(0, i, &name, &uid, nullptr));
    if (name == nskyz::av::xp::strutf16(u"Second Microphone")) {
      index = static_cast<int>(i);
      id = uid;
    }
  }
  ASSERT_GT(index, 0) << "the added microphone is listed after the default one";
  ASSERT_FALSE(id.empty());
  nskyz::av::IMultiMediaEngine* bridge = nullptr;
  nskyz::av::CreateMultiMediaEngine(nskyz::av::xp::strutf16(), &bridge, 0, 0, 0, 0, holder.get());
  ASSERT_NE(nullptr, bridge);
  log.Mark();
  EXPECT_EQ(1, bridge->SelectDevice(0, id));
  EXPECT_EQ(1, kyz_test::CountLines(log, "SelectDevice index: " + std::to_string(index) + " 0"));
  EXPECT_EQ(0, bridge->SelectDevice(0, nskyz::av::xp::strutf16(u"no-such-device")));
  bridge->Release();
  EXPECT_TRUE(vad::RemoveDevice(second));
}

}  // namespace
