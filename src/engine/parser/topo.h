// topo.h: a processing graph. The topology owns the vertices of its nodes (not the nodes), knows
// its sources and renders, links them, and starts and stops the whole graph in a fixed order:
// start runs downstream first (renders first, sources last), stop runs sources first. A start that
// fails undoes what it did and leaves the graph stopped. It embeds the context the nodes share.
// Threads: the engine's control thread builds, starts and stops the graph. Start and Uninit hold
// the topology lock; Stop takes none (the engine serialises start and stop). Linking runs while
// the graph is stopped.
#pragma once

#include <vector>

#include "engine/parser/par_ctx.h"
#include "engine/parser/topo_node.h"
#include "engineos/sys_lock.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

class CTopo {
 public:
  CTopo();
  virtual ~CTopo();
  CTopo(const CTopo&) = delete;
  CTopo& operator=(const CTopo&) = delete;

  // A vertex for the node, added to the graph; null for a null node or no memory.
  virtual CTopoNode* AddParser(CParser* parser);
  virtual int Link(CTopoNode* up, CTopoNode* down, CParStrmType* type, int mode);
  // up's output outPin to down's input inPin; see CTopoNode::LinkTo.
  virtual int Link(CTopoNode* up, int outPin, CTopoNode* down, int inPin, CParStrmType* type, int mode);
  // Uninit, then a fresh context pool; 0.
  virtual int Init();
  // Unlinks and destroys every vertex and releases the context's pool; 0. Stop the graph first.
  virtual int Uninit();
  // 0, or the failing step's code with the graph stopped again.
  virtual int Start();
  // 0, or kFWErrStopEngine when any node complained; every step visits every node. 0 when not started.
  virtual int Stop();
  virtual int SetNotify(CEngineEventSink* sink);

  // Gives the vertex the graph's context and adds it to the lists; nothing for null. 0.
  int AddNode(CTopoNode* vertex);
  CParCtx* GetCtx() { return &m_oCtx; }
  bool IsStarted() const { return m_bStarted; }
  // The vertices reachable from vertex, each once: downstream ones first when appendAfter is true
  // (the vertex is appended after them), the vertex before them when it is false.
  void ResolvePath(std::vector<CTopoNode*>& path, CTopoNode* vertex, bool appendAfter);
  static bool IsNodeInPath(const std::vector<CTopoNode*>& path, CTopoNode* vertex);
  // The node of the first render (in insertion order) whose flags include the clock, or null.
  CRndBase* DetermineClock();

  const std::vector<CTopoNode*>& GetNodes() const { return m_vNodes; }
  const std::vector<CTopoNode*>& GetSrcNodes() const { return m_vSrcNodes; }
  const std::vector<CTopoNode*>& GetRndNodes() const { return m_vRndNodes; }

 private:
  std::vector<CTopoNode*> StartPath();
  void ResolveFrom(std::vector<CTopoNode*>& path, CTopoNode* vertex, bool appendAfter,
                   std::vector<CTopoNode*>& visiting);

  std::vector<CTopoNode*> m_vNodes;  // owned
  std::vector<CTopoNode*> m_vSrcNodes;
  std::vector<CTopoNode*> m_vRndNodes;
  CParCtx m_oCtx;
  bool m_bStarted = false;
  CSysLock m_oLock;  // held by Start and while Uninit destroys the vertices
};

}  // namespace PX
