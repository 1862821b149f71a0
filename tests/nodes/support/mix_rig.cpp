/*
 * Wires a mixer between scripted sources and a pulling sink, and runs the graph one pull at a
 * time. The constructor creates the nodes, Build links and starts them, and Pull then fetches
 * single frames.
 */
#include "nodes/support/mix_rig.h"

#include "engine/stat/pyxo_engine_stat.h"

namespace nodes_test {

MixRig::MixRig(int streams, std::vector<Format> sinkAccepts, Format source, bool lowEnd)
    : sink(std::move(sinkAccepts)) {
  // This flag is process-wide and is set before the mixer exists, so the mixer sees it from
  // construction on. The destructor puts it back to false.
  PX::CPYXOEngineStat::GetInstance()->SetLowEndMachine(lowEnd);
  mix = std::make_unique<PX::CMix>();
  mix->SetStrmCnt(streams);
  for (int i = 0; i < streams; ++i)
    sources.push_back(std::make_unique<ScriptedSource>(source.first, source.second));
}

MixRig::~MixRig() {
  // The graph is stopped while the mixer, the sources and the sink all still exist.
  topo.Stop();
  topo.Uninit();
  PX::CPYXOEngineStat::GetInstance()->SetLowEndMachine(false);
}

int MixRig::Build() {
  topo.Init();
  PX::CTopoNode* m = topo.AddParser(mix.get());
  PX::CTopoNode* k = topo.AddParser(&sink);
  int r = topo.Link(m, 0, k, 0, nullptr, 0);
  // Source i goes to mixer input i. The first failing link ends the loop, and its code is
  // returned.
  for (size_t i = 0; r == 0 && i < sources.size(); ++i) {
    r = topo.Link(topo.AddParser(sources[i].get()), 0, m, static_cast<int>(i), nullptr, 0);
  }
  if (r != 0) return r;
  r = topo.Start();
  // Without sources the graph has no path to start; the mixer starts on its own then.
  if (r == 0 && sources.empty()) r = mix->StartParser();
  return r;
}

KeptFrame MixRig::Pull() {
  lastPull = sink.Pull();
  return lastPull == 0 ? sink.Last() : KeptFrame{};
}

// With 1920 samples, a begin of 1900 gives the last 20; a begin at or past the end gives none.
Samples Tail(const KeptFrame& f, size_t begin) {
  return begin < f.samples.size() ? Samples(f.samples.begin() + static_cast<long>(begin), f.samples.end())
                                  : Samples{};
}

}  // namespace nodes_test
