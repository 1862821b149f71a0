// engine_topo.h: the base of the engine's graph: a topology (CTopo) that also offers the engine
// statistics, jitter-control, echo-control and retransmission faces the facade hands out. The
// engine builds one concrete graph, CFWTopo (fw_topo.h).
// Threads: see fw_topo.h.
#pragma once

#include "engine/parser/topo.h"
#include "enginegraph/engine_faces.h"

namespace PX {

class CEngineTopo : public CTopo,
                    public CEngineStat,
                    public CPYXOJitterCtrl,
                    public CPYXOAecCtrl,
                    public CPYXOArq {
 public:
  ~CEngineTopo() override = default;
};

}  // namespace PX
