// topo_node.h: the graph vertex that wraps one node. It links an output pin of its node to an input
// pin of another vertex's node, negotiating the link's type, stream mode and buffer pools, and moves
// buffers along the links: a push runs synchronously down the graph on the pushing thread, a pull
// runs up it on the pulling thread. Pins that stay unlinked get stub pools when the graph starts.
// Threads: linking, unlinking, stubbing and start/stop run on the control thread while the graph is
// stopped. Pushes through one vertex are serialised by its (recursive) push lock; pulls and
// notifications run on their caller's thread. The vertex does not own its node: it clears the
// node's links to itself and to the context when it is destroyed, and forgets a node destroyed
// before it (its operations then answer -1).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/parser/parser.h"
#include "engine/stream/dat_buf.h"
#include "engineos/sys_lock.h"

namespace PX {

class CParCtx;

class CTopoNode : public CParserNotify {
 public:
  static constexpr int kMaxPins = 21;
  // A node answering "more" (or "need input" while its inputs keep coming) this often in one call
  // is taken as stuck, so a faulty node cannot hang the thread that drives the graph.
  static constexpr int kMaxRounds = 1024;

  struct Link_t {
    CTopoNode* pPeer = nullptr;  // the vertex at the other end, null when unlinked
    int32_t nPeerPin = -1;
    CRefPtr<CDatBufAlloc> pBufAlloc;  // shared by both ends of a link
    CRefPtr<CDatBlkAlloc> pBlkAlloc;
    int32_t nMode = STREAM_MODE_NONE;
  };

  CTopoNode();
  ~CTopoNode() override;
  CTopoNode(const CTopoNode&) = delete;
  CTopoNode& operator=(const CTopoNode&) = delete;

  // CParserNotify.
  int NotifyBuffer(int pin, CDatBuf* buf) override;
  int GetOutputBuffer(int pin, CDatBuf** out) override;
  int GetInputBuffer(int pin, CDatBuf** out) override;
  int PullInput(int pin, CDatBuf* buf, bool process) override;
  int SendNotifyUpstream(int pin, int event, SysGenericType_t a, SysGenericType_t b) override;
  int SendNotifyDownstream(int pin, int event, SysGenericType_t a, SysGenericType_t b) override;
  int GetDownstreamParserStreamType(int pin, int index, CParStrmType** out) override;
  void OnParserDestroyed(CParser* parser) override;

  // Wraps parser: gives it the vertex's context and the vertex, reads its pin counts (at most 21).
  virtual int SetParser(CParser* parser);
  // Links output outPin to peer's input inPin. type may be null; mode 0 means no preference. 0, or
  // the failing step's code (logged "Link Faild"): kFWErrInvalidArgument for a bad pin or peer (nothing
  // changes), -1 without a node on either side or a type both accept, the last mode query's
  // answer when no mode fits, the pool step's answer.
  virtual int LinkTo(int outPin, CTopoNode* peer, int inPin, CParStrmType* type, int mode);
  virtual int UnlinkAllOutputs();
  virtual int GetDownStreamCnt();
  // -1 for an index past the outputs; otherwise 0 with the downstream vertex (null when unlinked).
  virtual int GetDownStream(int index, CTopoNode** out);
  virtual bool IsSrc();
  virtual bool IsRnd();
  // Stubs the unlinked pins, then starts the node. These six answer -1 without a node.
  virtual int Start();
  virtual int Stop();
  virtual int BeforeStart();
  virtual int AfterStop();
  virtual int AfterStart();
  virtual int BeforeStop();
  virtual int AllowStreaming(bool on);
  // A buffer arriving on input pin: the node's ProcessInput and, unless it holds the input or drives
  // its own outputs, a push of its outputs. -1 when the node refuses the buffer.
  virtual int Receive(int pin, CDatBuf* buf);

  // Fills buf from output outPin of a pull link; 0 when a frame was produced, -1 otherwise.
  int PullOutput(int outPin, CDatBuf* buf);
  // Pulls every input once into a buffer with buf's properties; the OR of the answers.
  int PullPullInputs(CDatBuf* buf);
  // Produces and hands on the outputs of every push output pin; -1 when a pin lacks a pool.
  int ProcessPushOutputs();
  int DelLink(int outPin, CTopoNode* peer, int inPin);
  // Gives every unlinked pin the context's buffer pool and a one-block pool of its size.
  int StubUnconnected();

  int SetCtx(CParCtx* ctx);
  CParCtx* GetCtx() const { return m_pCtx; }
  CParser* GetParser() const { return m_pParser; }
  bool IsStreaming() const { return m_bStreaming; }
  int GetInputCnt() const { return m_nInputs; }
  // Forward to the node; the mode helpers clear the record's mode and store it on success.
  int SetInputType(int pin, CParStrmType* type);
  int SetOutputType(int pin, CParStrmType* type);
  int SetInputStrmMode(int pin, int mode);
  int SetOutputStrmMode(int pin, int mode);
  const Link_t* GetOutputLink(int pin) const {
    return ValidPin(pin, m_nOutputs) ? &m_aOutputs[pin] : nullptr;
  }
  const Link_t* GetInputLink(int pin) const { return ValidPin(pin, m_nInputs) ? &m_aInputs[pin] : nullptr; }

 private:
  static bool ValidPin(int pin, int count) { return pin >= 0 && pin < count; }
  static int TakeBuffer(Link_t& link, CDatBuf** out);
  int NegotiateSetType(int outPin, CTopoNode* peer, int inPin, CParStrmType* type,
                       CRefPtr<CParStrmType>* chosen);
  int TryType(int outPin, CTopoNode* peer, int inPin, CParStrmType* type);
  int NegotiateSetStrmMode(int outPin, CTopoNode* peer, int inPin, int mode);
  bool TryMode(int outPin, CTopoNode* peer, int inPin, int mode);
  int NegotiateSetAlloc(int outPin, CTopoNode* peer, int inPin);
  void GetParserInputs();
  void GetParserOutputs();
  void LogLinkFailure(int outPin, CTopoNode* peer, int inPin);

  CParser* m_pParser = nullptr;  // not owned
  CParCtx* m_pCtx = nullptr;     // not owned
  Link_t m_aOutputs[kMaxPins];
  Link_t m_aInputs[kMaxPins];
  // Refreshed from the parser when a node asks for its downstream types, possibly on a processing
  // thread while the control thread walks the graph: atomic words.
  std::atomic<int32_t> m_nOutputs{0};
  std::atomic<int32_t> m_nInputs{0};
  bool m_bSelfDriven = false;
  CSysLock m_oPushLock;  // serialises ProcessPushOutputs
  bool m_bStreaming = false;
};

}  // namespace PX
