// mix_rig.h: the mixer node in a receive graph of its own: scripted sources on its inputs, a pulling
// sink on its output that accepts the formats a test names, the shared audio unit and the data
// observer; each Pull is one render pull through the graph.
// Threads: the test's thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/parser/topo.h"
#include "nodes/mix.h"
#include "nodes/support/node_doubles.h"
#include "nodes/support/prep_rig.h"
#include "support/engine_log_capture.h"

namespace nodes_test {

class MixRig {
 public:
  // streams sources of the given format (48 kHz stereo unless set) on as many inputs; the sink takes
  // the listed formats.
  explicit MixRig(int streams, std::vector<Format> sinkAccepts = {{48000, 2}}, Format source = {48000, 2},
                  bool lowEnd = false);
  ~MixRig();
  // Links and starts the graph; 0 or the failing step's code.
  int Build();
  // One pull of the render side: the frame the sink got (an empty one when the pull failed).
  KeptFrame Pull();
  ScriptedSource& Source(int i) { return *sources[static_cast<size_t>(i)]; }

  PrepDefaults defaults;
  FakeUnit unit;
  NodesObserver obs;
  kyz_test::EngineLogCapture logs;
  std::unique_ptr<PX::CMix> mix;
  std::vector<std::unique_ptr<ScriptedSource>> sources;
  KeepingSink sink;
  PX::CTopo topo;
  int lastPull = 0;
};

// Samples of a frame from index begin on.
Samples Tail(const KeptFrame& f, size_t begin);

}  // namespace nodes_test
