// node_doubles.h: stand-ins around the send and receive nodes under test: a pulled source that
// plays a script of PCM frames (each with its flags, user id and attached type), a pulling sink that
// accepts a list of PCM formats (or any) and keeps what it pulls or is pushed, the shared audio unit
// with the render format and device state a test sets, and a started data observer installed as the
// process-wide one whose tick does nothing, so a test serves the sources through the nodes alone.
// Threads: driven by the test's thread, as the render pull or the capture thread drives a graph.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "engine/device/audio_unit_generic.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/parser/parser_base.h"
#include "engine/parser/rnd_base.h"
#include "engine/stream/pcm_strm_type.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/support/pcm_toy_nodes.h"

namespace nodes_test {

using Samples = std::vector<int16_t>;
using Format = std::pair<int, int>;  // rate, channels

// One frame of a script: samples with flags, the user id (flag 0x100 set when uid is non-zero) and a
// type attached when rate is non-zero. A missing frame makes the pull fail.
struct ScriptFrame {
  Samples samples;
  uint32_t flags = 0;
  uint64_t uid = 0;
  int rate = 0;
  int channels = 0;
  bool missing = false;
};

// One pulled output of a PCM format; each pull serves the next frame of the script, or repeats the
// last one when Repeat is set.
class ScriptedSource : public PX::CParserBase {
 public:
  ScriptedSource(int rate, int channels);
  void Add(const ScriptFrame& frame) { m_vScript.push_back(frame); }
  // Frames of the source's format at a constant value.
  void AddConstant(int16_t value, int frames = 1, uint64_t uid = 0);
  void AddMissing() { m_vScript.push_back(ScriptFrame{{}, 0, 0, 0, 0, true}); }
  void SetRepeat(bool on) { m_bRepeat = on; }
  int Pulled() const { return m_nPulled; }
  size_t Left() const { return m_vScript.size(); }

  int HandleProperty(PX::CPropertyParam*) override { return 0; }
  int GetParserFlags() override { return PX::PARSER_FLAG_SOURCE; }
  int GetInputCount(int* count) override;
  int GetOutputCount(int* count) override;
  int GetInputType(int, int, PX::CParStrmType**) override { return PX::kFWErrInvalidArgument; }
  int SetInputType(int, PX::CParStrmType*) override { return PX::kFWErrInvalidArgument; }
  int GetOutputType(int pin, int index, PX::CParStrmType** out) override;
  int SetOutputType(int pin, PX::CParStrmType* type) override;
  int GetOutputStreamMode(int pin, int index, int* mode) override;
  int SetOutputStreamMode(int pin, int mode) override;
  int ProcessInput(int, PX::CDatBuf*) override { return PX::kFWErrInvalidArgument; }
  int ProcessOutput(int pin, PX::CDatBuf* buf) override;
  int GetInputBufReq(int, PX::ParBufReq_t*) override { return PX::kFWErrInvalidArgument; }
  int GetOutputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

 private:
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
  std::deque<ScriptFrame> m_vScript;
  bool m_bRepeat = false;
  int m_nPulled = 0;
};

struct KeptFrame {
  Samples samples;
  uint32_t flags = 0;
  int rate = 0;  // of the attached type, 0 without one
  int channels = 0;
  int len = 0;
};

// A render-like sink: accepts the listed formats (any PCM format when the list is empty, and then
// offers none), pulled or pushed as linked; keeps every frame.
class KeepingSink : public PX::CRndBase {
 public:
  explicit KeepingSink(std::vector<Format> accepted = {}, int mode = PX::STREAM_MODE_PULL);
  // One pull through the vertex; its answer. The frame is kept when one came.
  int Pull();
  const std::vector<KeptFrame>& Frames() const { return m_vFrames; }
  const KeptFrame& Last() const { return m_vFrames.back(); }
  void Clear() { m_vFrames.clear(); }

  int HandleProperty(PX::CPropertyParam*) override { return 0; }
  int GetInputType(int pin, int index, PX::CParStrmType** out) override;
  int SetInputType(int pin, PX::CParStrmType* type) override;
  int GetInputStreamMode(int pin, int index, int* mode) override;
  int SetInputStreamMode(int pin, int mode) override;
  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  int GetInputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

 private:
  void Keep(PX::CDatBuf* buf);

  std::vector<Format> m_vAccepted;
  int m_nMode;
  std::vector<KeptFrame> m_vFrames;
};

// The shared audio unit, registered while it lives.
class FakeUnit : public PX::AudioUnitGeneric {
 public:
  FakeUnit();
  ~FakeUnit() override;
  int GetScene() override { return 0; }
  const char* GetMode() override { return "fake"; }
  uint32_t GetIOsubtype() override { return 0; }
  const char* GetTips() override { return ""; }
  int getDevState(PX::DevStat_t*) override { return 0; }
  int SetPlaybackAudioDeviceID(uint32_t) override { return 0; }
  int SetRecordingAudioDeviceID(uint32_t) override { return 0; }
  int AcquireAudioDevice(bool) override { return 0; }
  int GetCapSr() override { return 48000; }
  int GetCapCh() override { return 2; }
  int GetRndSr() override { return rndRate; }
  int GetRndCh() override { return rndChannels; }

  int rndRate = 48000;
  int rndChannels = 2;
};

// The process-wide data observer for the nodes: started, its tick thread idle.
class NodesObserver {
 public:
  NodesObserver();
  ~NodesObserver();
  PX::CPYXODataObserver* operator->() { return m_pObserver.get(); }
  PX::CPYXODataObserver* get() { return m_pObserver.get(); }

 private:
  class Idle;
  std::unique_ptr<PX::CPYXODataObserver> m_pObserver;
};

// The engine status board back at its defaults, for every test that reads or sets it.
void ResetEngineStat();

// A data observer callback's record: what it was handed last, and (with overwrite) the constant it
// writes over the frame in place.
struct Tap {
  int16_t value = 0;
  bool overwrite = false;
  int calls = 0;
  Samples seen;
};
int TapCallback(int src, char* buf, int* len, CPYXODataInterface::audio_param* fmt,
                CPYXODataInterface::usr_data* user);

// A frame of n samples at a constant.
inline Samples Constant(int n, int16_t v) { return Samples(static_cast<size_t>(n), v); }

// A buffer with a block of its own holding the samples, the flags and, for a non-zero rate, an
// attached PCM type.
PX::CRefPtr<PX::CDatBuf> FrameOf(const Samples& s, uint32_t flags = 0, int typeRate = 0,
                                 int typeChannels = 0);

}  // namespace nodes_test
