/*
 * Owns the vertices of a graph and brings them up and down in dependency order. Start and Stop
 * walk downstream from the source vertices, so a vertex no source reaches is neither started nor
 * stopped. Start readies consumers before their producers and Stop halts producers first; a stage
 * covers the whole path before the next one begins. When a step of Start fails, the stages already
 * done are undone.
 */
#include "engine/parser/topo.h"

#include <new>

#include "engine/parser/rnd_base.h"
#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

CTopo::CTopo() = default;

CTopo::~CTopo() { Uninit(); }

CTopoNode* CTopo::AddParser(CParser* parser) {
  if (!parser) return nullptr;
  CTopoNode* vertex = new (std::nothrow) CTopoNode();
  if (!vertex) return nullptr;
  vertex->SetParser(parser);
  AddNode(vertex);
  return vertex;
}

// Takes ownership: Uninit deletes the vertex. The source and render lists are filled from its
// answers at this moment, which is why AddParser sets the parser first.
int CTopo::AddNode(CTopoNode* vertex) {
  if (!vertex) return 0;
  vertex->SetCtx(&m_oCtx);
  m_vNodes.push_back(vertex);
  if (vertex->IsSrc()) m_vSrcNodes.push_back(vertex);
  if (vertex->IsRnd()) m_vRndNodes.push_back(vertex);
  return 0;
}

int CTopo::Link(CTopoNode* up, CTopoNode* down, CParStrmType* type, int mode) {
  return Link(up, 0, down, 0, type, mode);
}

int CTopo::Link(CTopoNode* up, int outPin, CTopoNode* down, int inPin, CParStrmType* type, int mode) {
  if (!up) return kFWErrNullPointer;
  return up->LinkTo(outPin, down, inPin, type, mode);
}

int CTopo::Init() {
  Uninit();
  m_oCtx.InitCtx();
  m_bStarted = false;
  return 0;
}

int CTopo::Uninit() {
  m_vSrcNodes.clear();
  m_vRndNodes.clear();
  // Links go while every vertex still exists; deleting in the same loop could leave a link to a
  // vertex already gone.
  for (CTopoNode* vertex : m_vNodes) vertex->UnlinkAllOutputs();
  {
    CSysAutoLock hold(&m_oLock);
    for (CTopoNode* vertex : m_vNodes) delete vertex;
    m_vNodes.clear();
    m_oCtx.UninitCtx();
  }
  return 0;
}

int CTopo::SetNotify(CEngineEventSink* sink) { return m_oCtx.SetNotify(sink); }

bool CTopo::IsNodeInPath(const std::vector<CTopoNode*>& path, CTopoNode* vertex) {
  for (CTopoNode* v : path) {
    if (v == vertex) return true;
  }
  return false;
}

void CTopo::ResolvePath(std::vector<CTopoNode*>& path, CTopoNode* vertex, bool appendAfter) {
  std::vector<CTopoNode*> visiting;
  ResolveFrom(path, vertex, appendAfter, visiting);
}

// visiting holds the vertices whose downstream is being resolved, so a cycle ends the walk instead
// of recursing without end.
void CTopo::ResolveFrom(std::vector<CTopoNode*>& path, CTopoNode* vertex, bool appendAfter,
                        std::vector<CTopoNode*>& visiting) {
  if (!vertex || IsNodeInPath(visiting, vertex)) return;
  visiting.push_back(vertex);
  const int outputs = vertex->GetDownStreamCnt();
  for (int i = 0; i < outputs; ++i) {
    CTopoNode* down = nullptr;
    if (vertex->GetDownStream(i, &down) == 0 && down && !IsNodeInPath(path, down)) {
      ResolveFrom(path, down, appendAfter, visiting);
    }
  }
  visiting.pop_back();
  // Catches a source that an earlier walk already placed, which keeps each vertex in the path
  // once.
  if (IsNodeInPath(path, vertex)) return;
  // Downstream vertices are already placed here. For S to A to R, appending yields R, A, S, the
  // start order; inserting in front yields S, A, R, the stop order.
  if (appendAfter) {
    path.push_back(vertex);
  } else {
    path.insert(path.begin(), vertex);
  }
}

CRndBase* CTopo::DetermineClock() {
  for (CTopoNode* vertex : m_vRndNodes) {
    CParser* parser = vertex->GetParser();
    if (!parser || (parser->GetParserFlags() & PARSER_FLAG_CLOCK) == 0) continue;
    // The flag alone does not prove the type: a flagged parser that is no CRndBase is passed over
    // and the search goes on.
    if (CRndBase* clock = dynamic_cast<CRndBase*>(parser)) return clock;
  }
  return nullptr;
}

std::vector<CTopoNode*> CTopo::StartPath() {
  std::vector<CTopoNode*> path;
  for (CTopoNode* src : m_vSrcNodes) ResolvePath(path, src, true);
  return path;
}

int CTopo::Start() {
  CSysAutoLock hold(&m_oLock);
  Stop();
  const std::vector<CTopoNode*> path = StartPath();
  m_oCtx.Start();
  m_oCtx.SetClock(DetermineClock());

  size_t i = 0;
  for (; i < path.size(); ++i) {
    const int r = path[i]->BeforeStart();
    if (r != 0) {
      for (size_t k = 0; k < i; ++k) path[k]->AfterStop();
      m_oCtx.Stop();
      return r;
    }
  }
  for (i = 0; i < path.size(); ++i) {
    const int r = path[i]->Start();
    if (r != 0) {
      for (size_t k = 0; k < i; ++k) path[k]->Stop();
      // The whole path passed BeforeStart by now, so all of it gets AfterStop, while Stop went
      // only to the vertices before the failing one.
      for (CTopoNode* v : path) v->AfterStop();
      m_oCtx.Stop();
      return r;
    }
  }
  for (CTopoNode* v : path) v->AllowStreaming(true);
  for (i = 0; i < path.size(); ++i) {
    const int r = path[i]->AfterStart();
    if (r != 0) {
      for (size_t k = 0; k < i; ++k) path[k]->BeforeStop();
      for (CTopoNode* v : path) v->AllowStreaming(false);
      for (CTopoNode* v : path) v->Stop();
      for (CTopoNode* v : path) v->AfterStop();
      m_oCtx.Stop();
      return r;
    }
  }
  m_bStarted = true;
  return 0;
}

int CTopo::Stop() {
  PYXO_LOG(PYXO_LOG_INFO, "Begin CTopo::Stop\n");
  if (!m_bStarted) return 0;
  std::vector<CTopoNode*> path;
  for (CTopoNode* src : m_vSrcNodes) ResolvePath(path, src, false);
  PYXO_LOG(PYXO_LOG_INFO, "After ResolvePath\n");
  int r = 0;
  // Collecting the answers with OR keeps the shutdown going past a failure; a nonzero result ends
  // as kFWErrStopEngine, and the graph counts as stopped either way.
  for (CTopoNode* v : path) r |= v->BeforeStop();
  for (CTopoNode* v : path) r |= v->AllowStreaming(false);
  for (CTopoNode* v : path) r |= v->Stop();
  for (CTopoNode* v : path) r |= v->AfterStop();
  m_bStarted = false;
  m_oCtx.Stop();
  return r != 0 ? kFWErrStopEngine : 0;
}

}  // namespace PX
