// prep_rig.h: the capture pre-processing node in a graph context of its own, with the data observer
// and an event sink, driven one frame at a time as the capture thread drives it (ProcessInput, then
// ProcessOutput), and test signals of its format: a harmonic buzz the speech classifier takes as
// speech, and digital silence.
// Threads: the test's thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/parser/topo.h"
#include "nodes/prep.h"
#include "nodes/support/node_doubles.h"
#include "support/engine_log_capture.h"

namespace nodes_test {

struct PrepStep {
  int answer = 0;
  Samples samples;
  uint32_t flags = 0;
  int rate = 0;  // of the attached type, 0 without one
  int len = 0;
};

// Puts the status board and the two process-wide VAD settings back at their defaults, before the
// node is made and after it is gone.
struct PrepDefaults {
  PrepDefaults();
  ~PrepDefaults();
};

class PrepRig : public PX::CEngineEventSink {
 public:
  // The node with a PCM input of the format, started.
  PrepRig(int rate, int channels);
  ~PrepRig() override;

  Samples Buzz(int frame) const;
  Samples Silence() const { return Samples(static_cast<size_t>(m_nSamples), 0); }
  PX::CRefPtr<PX::CDatBuf> Frame(const Samples& s, uint32_t flags = 0, int typeRate = 0,
                                 int typeChannels = 0);
  int In(const Samples& s, uint32_t flags = 0, int typeRate = 0, int typeChannels = 0);
  PrepStep Out();
  PrepStep Step(const Samples& s, uint32_t flags = 0, int typeRate = 0, int typeChannels = 0);

  std::vector<std::array<uint32_t, 3>> Events() const { return m_vEvents; }
  std::string StatText();
  int HandleEngineEvent(uint32_t event, uint32_t p1, uint32_t p2) override;

  PrepDefaults defaults;
  NodesObserver obs;
  kyz_test::EngineLogCapture logs;
  PX::CPrep prep;
  PX::CTopo topo;
  std::vector<int> eventFrames;  // the frame (0 = first) each event came in

 private:
  int m_nRate;
  int m_nChannels;
  int m_nSamples;
  int m_nFrames = 0;
  std::vector<std::array<uint32_t, 3>> m_vEvents;
};

}  // namespace nodes_test
