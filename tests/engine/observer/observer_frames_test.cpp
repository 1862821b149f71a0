// The data observer's frame paths, one row per case: queued writes and reads with their frame
// sizes, empty and muted reads, what the tick hands producer callbacks and takes from pull
// callbacks (untouched, another format, a wrong length, a fade-out), the synchronous hook with 10
// and 15 ms frames, per-user frames, loopback samples and encoded records. The last cases show
// that the steady frame paths allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/support/alloc_counter.h"
#include "engine/support/observer_harness.h"
#include "pcm/mix_api.h"

namespace {

using kyz_test::Bytes;
using kyz_test::Cb;
using kyz_test::Constant;
using kyz_test::Fmt;
using kyz_test::ObserverHarness;
using kyz_test::Probe;
using kyz_test::Usr;

// The format most cases hand in. One 20 ms frame of it is 960 sample frames, 1920 samples or 3840
// bytes, the sizes used throughout.
const Fmt kStereo48{48000, 2, 16};

// Reads one frame of fmt from src; the result, the samples in out.
int Read(ObserverHarness& h, int src, const Fmt& fmt, std::vector<int16_t>* out) {
  // Bytes in 20 ms of 16-bit samples: rate / 50 sample frames times 2 bytes is rate / 25 per
  // channel. 48 kHz stereo gives 3840, 16 kHz mono 640.
  const int bytes = fmt.nSampleRate * fmt.nChannels / 25;
  // Filled with a marker value, so a read that reports success without writing the buffer cannot
  // pass for silence.
  out->assign(static_cast<size_t>(bytes / 2), 12345);
  return h.obs->ReadData(src, Bytes(*out), bytes, &fmt);
}

// A loud tone, above the mixer's knee on every other run of frames, different in every frame.
std::vector<int16_t> Tone(int frame, int16_t amplitude) {
  std::vector<int16_t> v(1920);
  // Frames 0 and 1 are at full amplitude, 2 and 3 at an eighth of it, then the pattern repeats:
  // 30000 alternates with 3750. The mixer's gain thus has to move both ways.
  const double a = frame % 4 < 2 ? amplitude : amplitude / 8.0;
  for (size_t i = 0; i < v.size(); ++i) {
    // The phase counts sample frames from the start of frame 0, so the sine continues across frame
    // borders; i / 2 gives both channels the same value.
    v[i] =
        static_cast<int16_t>(a * std::sin(0.01 * static_cast<double>(frame * 960 + static_cast<int>(i / 2))));
  }
  return v;
}

// The two-input weighted mixer, run as each pull callback's own mixer must run it.
class ReferenceMixer {
 public:
  // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot be
  // used in a constructor.
  ReferenceMixer() {
    EXPECT_EQ(MIXCreate_API(&m_state), 0);
    const float weights[2] = {1.0f, 1.0f};
    EXPECT_EQ(MIXCalcu_API(m_state, 48000, 2, 2, weights), 0);
  }
  ~ReferenceMixer() { MIXFree_API(m_state); }
  // The state carries gain and look-ahead from one call to the next, so the result depends on the
  // earlier frames. Use one instance per callback and feed it every frame in order. The length
  // comes from a, so b must be at least as long.
  std::vector<int16_t> Mix(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    std::vector<int16_t> out(a.size());
    const int16_t* in[2] = {a.data(), b.data()};
    KYZ_NatureMixRun_API(m_state, in, static_cast<int>(out.size()), out.data(), nullptr);
    return out;
  }

 private:
  // Owned: created in the constructor and freed in the destructor.
  KYZ_NatureMix_memory* m_state = nullptr;
};

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct FrameCase {
  const char* name;
  std::function<void(ObserverHarness&)> run;
};

const FrameCase kCases[] = {
    {"WriteDataTakesOneFrameOfTheCallersFormatOnly",
     [](ObserverHarness& h) {
       // Registering the callback is what switches eMic on; eSend has none and refuses its write
       // below.
       Probe p;
       ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<0>, &p, 0), 0);
       struct Row {
         Fmt fmt;
         int bytes;
         int result;
       } rows[] = {{{48000, 2, 16}, 3840, 0},
                   {{16000, 1, 16}, 640, 0},
                   {{22050, 1, 16}, 882, 0},
                   {{22050, 1, 16}, 880, -1},
                   {{11025, 1, 16}, 441, -1}};
       // A frame is exactly 20 ms: at 22050 Hz mono that is 441 samples, 882 bytes, so 880 is
       // refused. At 11025 Hz it would be 220.5 samples, so 441 bytes cannot be a whole number of
       // samples.
       for (const Row& r : rows) {
         SCOPED_TRACE(testing::Message() << r.fmt.nSampleRate << "/" << r.fmt.nChannels << " " << r.bytes);
         std::vector<int16_t> frame = Constant(1920, 1000);
         // Nothing drains the ring here, so it grows from row to row and only the difference tells
         // what this write added.
         const int before = h.obs->GetRingbufBuffedSize(PX::eMic);
         EXPECT_EQ(h.obs->WriteData(PX::eMic, Bytes(frame), r.bytes, &r.fmt), r.result);
         // Accepted frames are queued in the source format: one 48 kHz stereo frame each.
         EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMic) - before, r.result == 0 ? 3840 : 0);
       }
       std::vector<int16_t> frame = Constant(1920, 0);
       EXPECT_EQ(h.obs->WriteData(PX::eSend, Bytes(frame), 3840, &kStereo48), -1);  // not on
       EXPECT_EQ(h.obs->WriteData(PX::eMic, nullptr, 3840, &kStereo48), -1);
       EXPECT_EQ(h.obs->WriteData(PX::eMic, Bytes(frame), 3840, nullptr), -1);
     }},
    {"TheTickHandsEachProducerCallbackTheFrameAtItsOwnVolume",
     [](ObserverHarness& h) {
       Probe a, b;
       ASSERT_EQ(h.obs->reg(PX::ePlay, &Cb<0>, &a, 0), 0);
       ASSERT_EQ(h.obs->reg(PX::ePlay, &Cb<1>, &b, 0), 0);
       ASSERT_EQ(h.obs->SetVolume(PX::ePlay, &Cb<1>, 0.5f), 0);
       // With two frames in the tick, a's second frame comes after b has already written over its
       // first, so a leak between the callbacks would show in a.lastFrame.
       b.Overwrite(-1);  // what a callback writes is not seen by the next one
       std::vector<int16_t> frame = Constant(1920, 8000);
       ASSERT_EQ(h.obs->WriteData(PX::ePlay, Bytes(frame), 3840, &kStereo48), 0);
       ASSERT_EQ(h.obs->WriteData(PX::ePlay, Bytes(frame), 3840, &kStereo48), 0);
       ASSERT_EQ(h.obs->WriteData(PX::ePlay, Bytes(frame), 3840, &kStereo48), 0);
       h.obs->Tick();  // two frames per tick
       EXPECT_EQ(a.calls, 2);
       EXPECT_EQ(b.calls, 2);
       EXPECT_EQ(a.lastLen, 3840);
       EXPECT_EQ(a.lastFmt.nSampleRate, 48000);
       EXPECT_EQ(a.lastFrame, Constant(1920, 8000));
       EXPECT_EQ(b.lastFrame, Constant(1920, 4000));
       // Three frames were queued and the tick took two, so one stays for the next tick.
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::ePlay), 3840);
     }},
    {"AnEmptySendMixWithoutCallbacksReadsSilenceAndSwitchesItselfOff",
     [](ObserverHarness& h) {
       // Switched on without a callback, so nothing will ever fill the ring.
       ASSERT_EQ(h.obs->enable(PX::eMixToSend, true), 0);
       std::vector<int16_t> out;
       EXPECT_EQ(Read(h, PX::eMixToSend, kStereo48, &out), 0);
       EXPECT_EQ(out, Constant(1920, 0));
       EXPECT_FALSE(h.obs->isenable(PX::eMixToSend));
       EXPECT_TRUE(h.logs.Contains("[Info][DataObserver] src = eMixToSend setDataEnableTofalse"));
       // With a callback the empty read fails and the source stays on.
       Probe p;
       // Registering switches the source on again. An empty ring is now reported as a failure
       // instead of being answered with silence.
       ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &p, 0), 0);
       EXPECT_EQ(Read(h, PX::eMixToSend, kStereo48, &out), -1);
       EXPECT_TRUE(h.obs->isenable(PX::eMixToSend));
     }},
    {"AMutedSourceReadsSilenceWhileItsRingAdvances",
     [](ObserverHarness& h) {
       Probe p;
       p.Deliver(5000, 48000, 2);
       ASSERT_EQ(h.obs->reg(PX::eMixToPlay, &Cb<0>, &p, 0), 0);
       // One tick pulls two frames from the callback, 7680 bytes.
       h.obs->Tick();
       ASSERT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToPlay), 7680);
       ASSERT_EQ(h.obs->mute(PX::eMixToPlay, true), 0);
       std::vector<int16_t> out;
       EXPECT_EQ(Read(h, PX::eMixToPlay, kStereo48, &out), 0);
       EXPECT_EQ(out, Constant(1920, 0));
       // The muted read consumed a frame like any other, so after unmuting the reader goes on with
       // the second frame rather than with held-back audio.
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToPlay), 3840);
       ASSERT_EQ(h.obs->mute(PX::eMixToPlay, false), 0);
       EXPECT_EQ(Read(h, PX::eMixToPlay, kStereo48, &out), 0);
       EXPECT_EQ(out[1000], 5000);
     }},
    {"ReadDataConvertsToTheReadersFormat",
     [](ObserverHarness& h) {
       Probe p;
       p.Deliver(6000, 48000, 2);
       ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &p, 0), 0);
       // Three ticks queue six frames. The five good reads below use five of them, so the last,
       // refused read fails on its length and not on an empty ring.
       for (int i = 0; i < 3; ++i) h.obs->Tick();
       const Fmt mono16{16000, 1, 16};
       std::vector<int16_t> out;
       for (int i = 0; i < 4; ++i) ASSERT_EQ(Read(h, PX::eMixToSend, mono16, &out), 0);
       EXPECT_EQ(out.size(), 320u);
       EXPECT_NEAR(out[160], 6000, 60);
       // The same format passed in a different object: what counts is its values.
       EXPECT_EQ(Read(h, PX::eMixToSend, Fmt{16000, 1, 16}, &out), 0);
       std::vector<int16_t> small(320);
       // 638 bytes is one sample short of the 640 that 20 ms of 16 kHz mono takes.
       EXPECT_EQ(h.obs->ReadData(PX::eMixToSend, Bytes(small), 638, &mono16), -1);
     }},
    {"APullCallbackThatWritesNothingContributesNothing",
     [](ObserverHarness& h) {
       Probe p;  // returns 0 and leaves the 0x7F bytes
       ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &p, 0), 0);
       // Two pulls per tick make 1200 calls. The callback is asked again each time although it
       // never delivers, and the ring stays empty instead of filling with silence.
       for (int i = 0; i < 600; ++i) h.obs->Tick();
       EXPECT_EQ(p.calls, 1200);
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToSend), 0);
       EXPECT_TRUE(h.logs.Contains(
           "[Warning]Pull One Frame Invaild Data,may be client not fill data,src = eMixToSend"));
     }},
    {"EachPullCallbacksFrameIsMixedIntoTheSumByItsOwnTwoInputMixer",
     [](ObserverHarness& h) {
       // One callback is mixed with silence, not passed through: the limiter and its look-ahead
       // still act on it. A second callback's mixer takes the first one's sum.
       for (int callbacks = 1; callbacks <= 2; ++callbacks) {
         SCOPED_TRACE(testing::Message() << callbacks << " callbacks");
         // The callbacks of the previous round hold pointers to probes that no longer exist, so
         // they must go before the next tick. The new registrations must also start with cleared
         // mixers, because the reference mixers below are new in each round. In the first round
         // there is nothing to remove and the call still returns 0.
         ASSERT_EQ(h.obs->unreg_all(PX::eMixToSend), 0);
         Probe a, b;
         int pulledA = 0, pulledB = 0;
         a.act = [&](int, char* buf, int*, Fmt*, Usr*) {
           const std::vector<int16_t> v = Tone(pulledA++, 30000);
           memcpy(buf, v.data(), 3840);
           return 0;
         };
         // One frame ahead of a, so loud and quiet frames of the two overlap differently: in frame
         // 1, a is at 30000 while b is already down to 2500.
         b.act = [&](int, char* buf, int*, Fmt*, Usr*) {
           const std::vector<int16_t> v = Tone(pulledB++ + 1, 20000);
           memcpy(buf, v.data(), 3840);
           return 0;
         };
         ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &a, 0), 0);
         if (callbacks == 2) {
           ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<1>, &b, 0), 0);
         }
         ReferenceMixer first, second;
         const std::vector<int16_t> silence(1920, 0);
         bool limited = false;
         for (int f = 0; f < 8; ++f) {
           // A tick pulls two frames and each pass reads one, so ticking on every other pass keeps
           // the ring from running empty or growing. After eight reads it is empty for the next
           // round.
           if (f % 2 == 0) h.obs->Tick();
           std::vector<int16_t> out;
           ASSERT_EQ(Read(h, PX::eMixToSend, kStereo48, &out), 0) << f;
           // The order matters: the running sum is the first input and the callback's frame the
           // second. The first callback meets silence, and the second meets what the first mixer
           // put out.
           std::vector<int16_t> expected = first.Mix(silence, Tone(f, 30000));
           if (callbacks == 2) expected = second.Mix(expected, Tone(f + 1, 20000));
           ASSERT_EQ(out, expected) << f;
           // The output lags by ten sample frames, twenty samples, so output 1000 belongs to input
           // 980. In frame 0 that input is about 29473 in size, and an output below 28473 shows
           // the limiter at work. Without this check the comparison would also hold for a tone
           // that never reached it.
           limited = limited || std::abs(out[1000]) < std::abs(Tone(f, 30000)[980]) - 1000;
         }
         EXPECT_TRUE(limited);
       }
     }},
    {"APullCallbackAtFortyFourPointOneMonoIsConvertedToTheSourceFormat",
     [](ObserverHarness& h) {
       Probe p;
       p.Deliver(9000, 44100, 1);  // 1764 bytes
       ASSERT_EQ(h.obs->reg(PX::eMixToPlay, &Cb<0>, &p, 0), 0);
       // Two ticks make four pulls. Each 1764-byte frame is queued as a full 3840-byte frame of
       // the source format.
       h.obs->Tick();
       h.obs->Tick();
       EXPECT_EQ(p.lastLen, 3840);  // first asked for a frame of the source format
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToPlay), 4 * 3840);
       std::vector<int16_t> out;
       for (int i = 0; i < 4; ++i) ASSERT_EQ(Read(h, PX::eMixToPlay, kStereo48, &out), 0);
       // Checked on the last of the four frames, when the converter has long settled; the
       // tolerance is one percent.
       EXPECT_NEAR(out[960], 9000, 90);
       EXPECT_EQ(out[960], out[961]);  // the mono frame on both sides
     }},
    {"APullCallbackReportingAWrongLengthAbortsThePull",
     [](ObserverHarness& h) {
       Probe good, bad;
       good.Deliver(1000, 48000, 2);
       // Claims a 48 kHz stereo frame but reports 1000 bytes where that format needs 3840.
       bad.Deliver(1000, 48000, 2, 1000);
       ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &good, 0), 0);
       ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<1>, &bad, 0), 0);
       h.obs->Tick();
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToSend), 0);  // not even the good one's
       EXPECT_TRUE(h.logs.Contains("[DataObserver] The buf Len Is Not match,fcb = "));
       EXPECT_TRUE(h.logs.Contains("bufLen = 1000,ap:(48000,2)"));
       // A fade of 0 removes the callback at once, so the next tick works with the good one alone
       // and queues its two frames.
       ASSERT_EQ(h.obs->unreg(PX::eMixToSend, &Cb<1>, 0), 0);
       h.obs->Tick();
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMixToSend), 7680);
     }},
    {"AHundredMillisecondFadeOutRunsOverFiveFramesThenTheSourceGoesOff",
     [](ObserverHarness& h) {
       Probe p;
       p.Deliver(10000, 48000, 2);
       ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<0>, &p, 0), 0);
       std::vector<int16_t> out;
       // The two frames of this tick are read at once, so the ring is empty when the fade begins
       // and every frame read after it belongs to the fade.
       h.obs->Tick();
       ASSERT_EQ(Read(h, PX::eMixToSend, kStereo48, &out), 0);
       ASSERT_EQ(Read(h, PX::eMixToSend, kStereo48, &out), 0);
       EXPECT_EQ(out[1919], 10000);
       // 100 ms is five 20 ms frames, so the gain drops by 0.2 in each. The callback stays
       // registered and goes on being pulled until the fade has ended.
       ASSERT_EQ(h.obs->unreg(PX::eMixToSend, &Cb<0>, 100), 0);
       for (int i = 0; i < 3; ++i) h.obs->Tick();  // asks for six, the fade gives five
       EXPECT_EQ(p.calls, 2 + 5);
       float v = 0;
       EXPECT_EQ(h.obs->GetVolume(PX::eMixToSend, &Cb<0>, &v), -1);  // removed
       // The callback is gone but its five faded frames are still queued, so the source has to
       // stay on until they are read.
       EXPECT_TRUE(h.obs->isenable(PX::eMixToSend));
       // Just above full level, so the first frame passes the falling check too.
       int previous = 10001;
       for (int f = 0; f < 5; ++f) {
         ASSERT_EQ(Read(h, PX::eMixToSend, kStereo48, &out), 0) << f;
         // The gain falls across each frame: 0.8, 0.6, 0.4, 0.2 and 0 at the frame ends (the
         // mixer's look-ahead holds the last ten sample frames back).
         const int end = out[1899];
         // Index 1899 is sample frame 949, which carries input frame 939 because of the
         // look-ahead. In the first frame the gain there is about 1 - 0.2 * 940 / 960 = 0.804, or
         // 8042, within 100 of the 8000 at the frame's end.
         EXPECT_NEAR(end, 10000 * (0.8 - 0.2 * f), 100) << f;
         EXPECT_LT(end, previous) << f;
         previous = end;
       }
       EXPECT_TRUE(h.obs->isenable(PX::eMixToSend));
       EXPECT_EQ(Read(h, PX::eMixToSend, kStereo48, &out), 0);  // empty, no callbacks: off
       EXPECT_EQ(out, Constant(1920, 0));
       EXPECT_FALSE(h.obs->isenable(PX::eMixToSend));
     }},
    {"AFadeInRisesOverItsTime",
     [](ObserverHarness& h) {
       Probe p;
       p.Deliver(10000, 48000, 2);
       // 40 ms is two frames, so the gain gains 0.5 in each and the third frame is at full level.
       ASSERT_EQ(h.obs->reg(PX::eMixToPlay, &Cb<0>, &p, 40), 0);
       h.obs->Tick();
       h.obs->Tick();
       std::vector<int16_t> out;
       const double ends[] = {0.5, 1.0, 1.0};
       for (double e : ends) {
         ASSERT_EQ(Read(h, PX::eMixToPlay, kStereo48, &out), 0);
         // The ramp is steeper than in the fade-out case, so the tolerance is wider: the sample
         // read sits at a gain of about 0.49, or 4896, some 104 below the frame's end value.
         EXPECT_NEAR(out[1899], 10000 * e, 150) << e;
       }
       EXPECT_NE(std::string(h.obs->GetTips(PX::eMixToPlay)).find("FI:40 Lt:0"), std::string::npos);
     }},
    {"TheHookConvertsATenMillisecondFrameRunsTheCallbacksAndWritesItBack",
     [](ObserverHarness& h) {
       Probe p;  // changes nothing; its volume halves the frame in place
       ASSERT_EQ(h.obs->reg(PX::eVoiceDispose, &Cb<0>, &p, 0), 0);
       ASSERT_EQ(h.obs->SetVolume(PX::eVoiceDispose, &Cb<0>, 0.5f), 0);
       const Fmt mono44{44100, 1, 16};
       std::vector<int16_t> frame;
       // Several frames in a row let the converters in both directions settle; the level is
       // checked on the last one.
       for (int i = 0; i < 6; ++i) {
         // Filled anew each time because the hook writes its result into this buffer. Otherwise
         // the second pass would halve 4000 to 2000, and so on.
         frame = Constant(441, 8000);
         h.obs->UserDefinedVoiceDispose(PX::eVoiceDispose, Bytes(frame), 882, &mono44);
       }
       EXPECT_EQ(p.lastLen, 1920);  // 10 ms of the source's 48 kHz stereo
       EXPECT_EQ(p.lastFmt.nSampleRate, 48000);
       EXPECT_NEAR(frame[220], 4000, 80);
       // 15 ms is neither a frame nor half of one: logged, the frame left as it was.
       std::vector<int16_t> odd = Constant(662, 8000);
       // 15 ms at 44.1 kHz is 661.5 samples, 1323 bytes, so the buffer is rounded up to 662
       // samples. The accepted lengths here are 1764 bytes and half of that, 882.
       h.obs->UserDefinedVoiceDispose(PX::eVoiceDispose, Bytes(odd), 1323, &mono44);
       EXPECT_EQ(odd, Constant(662, 8000));
       EXPECT_TRUE(
           h.logs.Contains("[DataObserver] Only Support 10ms or 20ms process,nbytelen = 1323,nrlen = 1764"));
     }},
    {"AMixInHookWithNoCallbackContributingLeavesTheCallersFrame",
     [](ObserverHarness& h) {
       Probe silent;
       silent.act = [](int, char*, int*, Fmt*, Usr*) { return -1; };
       ASSERT_EQ(h.obs->reg(PX::eSrcSyncMixtoPlay, &Cb<0>, &silent, 0), 0);
       // A value other than zero, so that silence written over the frame would be noticed.
       std::vector<int16_t> frame = Constant(1920, 321);
       h.obs->UserDefinedVoiceDispose(PX::eSrcSyncMixtoPlay, Bytes(frame), 3840, &kStereo48);
       EXPECT_EQ(frame, Constant(1920, 321));
       EXPECT_EQ(silent.lastLen, 3840);  // offered the whole buffer
       // A contributing callback replaces it with the mix of what the callbacks supply.
       Probe loud;
       loud.Deliver(700, 48000, 2);
       ASSERT_EQ(h.obs->reg(PX::eSrcSyncMixtoPlay, &Cb<1>, &loud, 0), 0);
       h.obs->UserDefinedVoiceDispose(PX::eSrcSyncMixtoPlay, Bytes(frame), 3840, &kStereo48);
       // 700 and not 1021: the caller's own 321 is replaced, not added to. The first callback is
       // still registered and still contributes nothing.
       EXPECT_EQ(frame[1000], 700);
     }},
    {"ObservingHooksSeeTheFrameInTheSourceFormatAndNeverChangeIt",
     [](ObserverHarness& h) {
       Probe p;
       // The callback tries to blank the frame, which must not reach the caller.
       p.Overwrite(0);
       ASSERT_EQ(h.obs->reg(PX::eSrcSyncMic, &Cb<0>, &p, 0), 0);
       const Fmt mono16{16000, 1, 16};
       Fmt srcFmt{16000, 1, 16};
       // The source takes the caller's format, so the frame the callback sees can be compared
       // exactly, with no conversion in between.
       ASSERT_EQ(h.obs->SetOutputFormat(PX::eSrcSyncMic, &srcFmt), 0);
       std::vector<int16_t> frame = Constant(320, 2222);
       h.obs->UserDefinedVoiceDispose(PX::eSrcSyncMic, Bytes(frame), 640, &mono16);
       EXPECT_EQ(p.lastFrame, Constant(320, 2222));
       EXPECT_EQ(frame, Constant(320, 2222));
     }},
    {"PerUserFramesCarryTheUserAndComeBackChanged",
     [](ObserverHarness& h) {
       Probe first, second;
       first.Overwrite(3000);
       ASSERT_EQ(h.obs->reg(PX::eNetStream, &Cb<0>, &first, 0), 0);
       ASSERT_EQ(h.obs->reg(PX::eNetStream, &Cb<1>, &second, 0), 0);
       const Fmt mono16{16000, 1, 16};
       std::vector<int16_t> frame;
       // Repeated so that the converters settle before the returned level is checked. The frame is
       // reset because each call overwrites it.
       for (int i = 0; i < 4; ++i) {
         frame = Constant(320, 100);
         ASSERT_EQ(h.obs->WriteDataWithUin(PX::eNetStream, Bytes(frame), 640, &mono16, 7, 42), 0);
       }
       EXPECT_EQ(first.lastUser.uidHigh, 7u);
       EXPECT_EQ(first.lastUser.uidLow, 42u);
       // The 640 bytes of 16 kHz mono reach the callbacks as one 48 kHz stereo frame and are
       // converted back afterwards.
       EXPECT_EQ(first.lastLen, 3840);
       EXPECT_EQ(second.lastFrame, Constant(1920, 3000));  // it sees the first one's result
       EXPECT_NEAR(frame[160], 3000, 30);
       // eMic takes no per-user frames, and 600 bytes is not 20 ms of 16 kHz mono.
       EXPECT_EQ(h.obs->WriteDataWithUin(PX::eMic, Bytes(frame), 640, &mono16, 7, 42), -1);
       EXPECT_EQ(h.obs->WriteDataWithUin(PX::eNetStream, Bytes(frame), 600, &mono16, 7, 42), -1);
       // A failing callback ends the pass; the call still succeeds.
       first.act = [](int, char*, int*, Fmt*, Usr*) { return 5; };
       // The second callback comes after the failing one, so its count must stand still.
       const int seen = second.calls;
       EXPECT_EQ(h.obs->WriteDataWithUin(PX::eNetStream, Bytes(frame), 640, &mono16, 7, 42), 0);
       EXPECT_EQ(second.calls, seen);
       EXPECT_TRUE(h.logs.Contains("[DataObserver] Notify BufWithUin Something Wrong"));
     }},
    {"LoopbackSamplesNeedTheSourceRateAndFoldChannels",
     [](ObserverHarness& h) {
       ASSERT_EQ(h.obs->enable(PX::eLoopback, true), 0);
       Fmt stereo16{16000, 2, 16};
       ASSERT_EQ(h.obs->SetOutputFormat(PX::eLoopback, &stereo16), 0);
       std::vector<int16_t> in(1920);
       for (int i = 0; i < 960; ++i) {
         // Left and right differ, so folding to mono has to give their mean, 2000, and picking one
         // side would show.
         in[2 * i] = 1000;
         in[2 * i + 1] = 3000;
       }
       const Fmt stereo48{48000, 2, 16};
       // This path does not resample, so a rate other than the source's 16000 is refused.
       EXPECT_EQ(h.obs->WriteDataBySamplesWithoutresample(PX::eLoopback, Bytes(in), 1920, &stereo48), -1);
       EXPECT_TRUE(h.logs.Contains(
           "WriteSamples must match samplerate, the buf sr is = 16000,your request sr is = 48000"));
       // The count is in samples over both channels: 1920 samples are 960 stereo sample frames,
       // 3840 bytes.
       ASSERT_EQ(h.obs->WriteDataBySamplesWithoutresample(PX::eLoopback, Bytes(in), 1920, &stereo16), 0);
       ASSERT_EQ(h.obs->GetRingbufBuffedSize(PX::eLoopback), 3840);
       const Fmt mono16{16000, 1, 16};
       std::vector<int16_t> out(960);
       EXPECT_EQ(h.obs->ReadDataBySamplesWithoutresample(PX::eLoopback, Bytes(out), 960, &stereo48), -1);
       // Here 960 counts mono samples in the reader's format. Each one uses up a stereo pair,
       // which empties the ring.
       ASSERT_EQ(h.obs->ReadDataBySamplesWithoutresample(PX::eLoopback, Bytes(out), 960, &mono16), 0);
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eLoopback), 0);  // 3840 bytes consumed
       EXPECT_EQ(out, Constant(960, 2000));
       EXPECT_EQ(h.obs->ReadDataBySamplesWithoutresample(PX::eLoopback, Bytes(out), 960, &mono16), -1);
       EXPECT_TRUE(h.logs.Contains("[DataObserver] src = eLoopback ringbuf is empty"));
       // A ring write that does not fit whole reports -1; the part that fitted stays.
       std::vector<int16_t> big(3000, 1);
       EXPECT_EQ(h.obs->WriteDataBySamplesWithoutresample(PX::eLoopback, Bytes(big), 3000, &stereo16), 0);
       // The first write took 6000 of the ring's 7680 bytes. Of these 2000 bytes only 1680 fit,
       // and they remain although the call fails.
       EXPECT_EQ(h.obs->WriteDataBySamplesWithoutresample(PX::eLoopback, Bytes(big), 1000, &stereo16), -1);
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eLoopback), 7680);
       // Asking for the size the ring already has keeps its contents; a new size, as below,
       // empties it.
       EXPECT_EQ(h.obs->ReInitRingbufSize(PX::eLoopback, 7680), 0);
       EXPECT_TRUE(h.logs.Contains("ReInit SameSize"));
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eLoopback), 7680);
       EXPECT_EQ(h.obs->ReInitRingbufSize(PX::eLoopback, 38400), 0);
       EXPECT_TRUE(h.logs.Contains(" ReInitRingbufSize = 38400,src = eLoopback"));
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eLoopback), 0);
     }},
    {"AnEncodedRecordTakesEightBytesMoreAndReadsBackWithItsStamp",
     [](ObserverHarness& h) {
       ASSERT_EQ(h.obs->enable(PX::eSrcAACRawStraem, true), 0);
       std::vector<unsigned char> payload(100);
       for (int i = 0; i < 100; ++i) payload[i] = static_cast<unsigned char>(i);
       ASSERT_EQ(h.obs->WriteRawStreamData(PX::eSrcAACRawStraem, payload.data(), 100, 0xABCD1234u), 0);
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eSrcAACRawStraem), 108);
       std::vector<unsigned char> out(200);
       // In and out: the room in the buffer before the call, the payload's length after it. It has
       // to be set again before every read.
       int len = 200;
       uint32_t stamp = 0;
       ASSERT_EQ(h.obs->ReadRawStreamData(PX::eSrcAACRawStraem, out.data(), &len, &stamp), 0);
       EXPECT_EQ(len, 100);
       EXPECT_EQ(stamp, 0xABCD1234u);
       EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 100), payload);
       len = 200;
       EXPECT_EQ(h.obs->ReadRawStreamData(PX::eSrcAACRawStraem, out.data(), &len, &stamp), -1);
       EXPECT_TRUE(h.logs.Contains("[Warning][DataObserver] src = eSrcAACRawStraem  ringbuf is empty"));
       // A record is never copied past the caller's length: it is dropped instead.
       ASSERT_EQ(h.obs->WriteRawStreamData(PX::eSrcAACRawStraem, payload.data(), 100, 1), 0);
       ASSERT_EQ(h.obs->WriteRawStreamData(PX::eSrcAACRawStraem, payload.data(), 10, 2), 0);
       std::vector<unsigned char> small(50, 0xEE);
       len = 50;
       // The 100-byte record does not fit into 50 bytes. It is taken out of the ring whole, so the
       // next read starts cleanly at the 10-byte record.
       EXPECT_EQ(h.obs->ReadRawStreamData(PX::eSrcAACRawStraem, small.data(), &len, &stamp), -1);
       EXPECT_EQ(len, 0);
       EXPECT_EQ(small, std::vector<unsigned char>(50, 0xEE));
       len = 50;
       ASSERT_EQ(h.obs->ReadRawStreamData(PX::eSrcAACRawStraem, small.data(), &len, &stamp), 0);
       EXPECT_EQ(len, 10);
       EXPECT_EQ(stamp, 2u);
       // A record larger than the work buffer is refused whole.
       std::vector<unsigned char> huge(7677, 1);
       EXPECT_EQ(h.obs->WriteRawStreamData(PX::eSrcAACRawStraem, huge.data(), 7677, 3), -1);
       // The largest record: 7676 bytes and the four-byte stamp make 7680. In the ring it takes
       // eight more than the payload, 7684.
       EXPECT_EQ(h.obs->WriteRawStreamData(PX::eSrcAACRawStraem, huge.data(), 7676, 3), 0);
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eSrcAACRawStraem), 7684);
       // The tick hands whole records to the callbacks, two per tick.
       Probe p;
       ASSERT_EQ(h.obs->reg(PX::eSrcAACRawStraem, &Cb<0>, &p, 0), 0);
       // Queued behind the large record that is still in the ring, so the tick's two calls are
       // that one and then this one.
       ASSERT_EQ(h.obs->WriteRawStreamData(PX::eSrcAACRawStraem, payload.data(), 100, 4), 0);
       h.obs->Tick();
       EXPECT_EQ(p.calls, 2);
       EXPECT_EQ(p.lastLen, 104);  // the stamp and the payload
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eSrcAACRawStraem), 0);
       // Not the encoded source: a write fails, a read answers 0 and reads nothing.
       ASSERT_EQ(h.obs->enable(PX::ePlay, true), 0);
       EXPECT_EQ(h.obs->WriteRawStreamData(PX::ePlay, payload.data(), 100, 0), -1);
       len = 200;
       EXPECT_EQ(h.obs->ReadRawStreamData(PX::ePlay, out.data(), &len, &stamp), 0);
     }},
    {"FramePathsFailWhileStoppedOrPaused",
     [](ObserverHarness& h) {
       Probe p;
       ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<0>, &p, 0), 0);
       std::vector<int16_t> frame = Constant(1920, 1);
       ASSERT_EQ(h.obs->Pause(), 0);
       EXPECT_EQ(h.obs->WriteData(PX::eMic, Bytes(frame), 3840, &kStereo48), -1);
       ASSERT_EQ(h.obs->Resume(), 0);
       // This frame stays queued, so the empty ring after Stop shows that stopping cleared it.
       EXPECT_EQ(h.obs->WriteData(PX::eMic, Bytes(frame), 3840, &kStereo48), 0);
       ASSERT_EQ(h.obs->Stop(), 0);
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMic), 0);  // stop empties the rings
       EXPECT_EQ(h.obs->WriteData(PX::eMic, Bytes(frame), 3840, &kStereo48), -1);
       EXPECT_TRUE(h.obs->isenable(PX::eMic));  // registrations survive
     }},
    {"ACallbackThatPushesAgainGetsTheNextFramesInOrder",
     [](ObserverHarness& h) {
       Probe p;
       std::vector<int16_t> seen;
       p.act = [&](int, char* buf, int*, Fmt*, Usr*) {
         int16_t first;
         memcpy(&first, buf, 2);
         seen.push_back(first);
         // Pushes from inside the callback, on the first frame only, so the nesting ends there. A
         // lock held across the callback that cannot be taken twice would hang here.
         if (seen.size() == 1) h.obs->PushData(PX::eMic);
         return 0;
       };
       ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<0>, &p, 0), 0);
       for (int16_t v : {1, 2, 3}) {
         std::vector<int16_t> frame = Constant(1920, v);
         ASSERT_EQ(h.obs->WriteData(PX::eMic, Bytes(frame), 3840, &kStereo48), 0);
       }
       // This push and the one made inside the callback together hand out the three frames, with
       // none repeated or skipped.
       h.obs->PushData(PX::eMic);
       EXPECT_EQ(seen, (std::vector<int16_t>{1, 2, 3}));
       EXPECT_EQ(p.lastFrame, Constant(1920, 3));
       EXPECT_EQ(h.obs->GetRingbufBuffedSize(PX::eMic), 0);
     }},
    {"SteadyFramePathsAllocateNothing",
     [](ObserverHarness& h) {
       Probe mic, mix, hook, net;
       // A format other than the source's, so the conversion of pulled frames is covered by the
       // count as well.
       mix.Deliver(100, 44100, 1);
       ASSERT_EQ(h.obs->reg(PX::eMic, &Cb<0>, &mic, 0), 0);
       ASSERT_EQ(h.obs->reg(PX::eMixToSend, &Cb<1>, &mix, 0), 0);
       ASSERT_EQ(h.obs->reg(PX::eSrcSyncMixtoPlay, &Cb<2>, &hook, 0), 0);
       ASSERT_EQ(h.obs->reg(PX::eNetStream, &Cb<3>, &net, 0), 0);
       hook.Deliver(50, 16000, 1);
       const Fmt mono16{16000, 1, 16};
       std::vector<int16_t> frame = Constant(1920, 10);
       std::vector<int16_t> out(1920);
       // One round over the frame paths. The tick pulls two frames for the mix and the two reads
       // take them out again, so no ring fills up over the rounds. The hook runs with a 20 ms and
       // a 10 ms frame.
       const auto pass = [&] {
         h.obs->WriteData(PX::eMic, Bytes(frame), 640, &mono16);
         h.obs->Tick();
         h.obs->ReadData(PX::eMixToSend, Bytes(out), 640, &mono16);
         h.obs->ReadData(PX::eMixToSend, Bytes(out), 640, &mono16);
         h.obs->UserDefinedVoiceDispose(PX::eSrcSyncMixtoPlay, Bytes(frame), 3840, &kStereo48);
         h.obs->UserDefinedVoiceDispose(PX::eSrcSyncMixtoPlay, Bytes(frame), 1920, &kStereo48);
         h.obs->WriteDataWithUin(PX::eNetStream, Bytes(frame), 640, &mono16, 1, 2);
       };
       pass();  // the first user takes a converter entry
       // Created after the first round, so that one-time setup is not counted.
       kyz_test::AllocCounter allocs;
       for (int i = 0; i < 20; ++i) pass();
       EXPECT_EQ(allocs.Count(), 0u);
       // An allocation count of zero would mean nothing if the callbacks had not run.
       EXPECT_GT(mic.calls, 0);
       EXPECT_GT(net.calls, 0);
     }},
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class FramePathTest : public testing::TestWithParam<FrameCase> {};

TEST_P(FramePathTest, Case) {
  // A new harness for every case, so registrations, queued frames and captured logs do not carry
  // over. A failed ASSERT in a case leaves only its lambda, and the harness is still torn down.
  ObserverHarness h;
  GetParam().run(h);
}

INSTANTIATE_TEST_SUITE_P(FramePaths, FramePathTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FrameCase>& info) {
                           // Names each test after its row instead of its index, so a filter goes
                           // on selecting the same case when rows are added.
                           return std::string(info.param.name);
                         });

}  // namespace
