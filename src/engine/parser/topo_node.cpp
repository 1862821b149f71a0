/*
 * Keeps two fixed arrays of link records per vertex and moves buffers by following them. Linking
 * fills in the records at both ends, then settles type, stream mode and pools in that order; a
 * failure at any of these steps resets both records. In a push, Receive feeds the node and
 * ProcessPushOutputs drains it into the next vertex's Receive. In a pull, PullOutput asks the node
 * for data and, while it wants input, goes through PullInput to the PullOutput of the vertex
 * above. Buffers taken on the way come from the link's own pools through TakeBuffer, and whoever
 * takes one releases it.
 */
#include "engine/parser/topo_node.h"

#include <new>
#include <string>

#include "engine/parser/par_ctx.h"
#include "engine/stream/par_strm_type.h"
#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

namespace {

// Blocks and buffer objects each link's pools hold from the start.
constexpr int kPreparedBuffersPerLink = 6;

// Accepts null because a failed link is also logged when one end has no vertex or no node.
const char* NameOf(CParser* parser) { return parser ? parser->GetParserName() : "null"; }
int IdOf(CParser* parser) { return parser ? parser->GetParserId() : -1; }

}  // namespace

CTopoNode::CTopoNode() = default;

// Only the node's pointers back to this vertex are cleared here. Link records in neighbouring
// vertices still point at it, so its links have to be deleted before it is destroyed.
CTopoNode::~CTopoNode() {
  if (m_pParser) {
    m_pParser->SetParserNotify(nullptr);
    m_pParser->SetCtx(nullptr);
  }
}

// A call about a node other than the wrapped one is ignored. Pin counts and link records keep
// their values, which is why the operations test m_pParser as well as the pin number.
void CTopoNode::OnParserDestroyed(CParser* parser) {
  if (parser != m_pParser) return;
  m_pParser = nullptr;
  m_bSelfDriven = false;
}

// The self-driven flag is read once here, so a node that changes its flags later is still treated
// as before. With a null parser both pin counts become 0.
int CTopoNode::SetParser(CParser* parser) {
  m_pParser = parser;
  m_bSelfDriven = false;
  if (parser) {
    parser->SetCtx(m_pCtx);
    m_bSelfDriven = (parser->GetParserFlags() & PARSER_FLAG_SELF_DRIVEN) != 0;
    parser->SetParserNotify(this);
  }
  GetParserOutputs();
  GetParserInputs();
  return 0;
}

// Passes the context on to a node that is already wrapped, so SetCtx and SetParser can be called
// in either order.
int CTopoNode::SetCtx(CParCtx* ctx) {
  m_pCtx = ctx;
  if (m_pParser) m_pParser->SetCtx(ctx);
  return 0;
}

// Clamps the count to 0..kMaxPins so that loops over it stay inside the record arrays: a node
// reporting 30 pins is used with 21, and one reporting -3, or failing the query, with none.
void CTopoNode::GetParserOutputs() {
  int n = 0;
  if (!m_pParser || m_pParser->GetOutputCount(&n) != 0) n = 0;
  m_nOutputs = n < 0 ? 0 : n > kMaxPins ? kMaxPins : n;
}

void CTopoNode::GetParserInputs() {
  int n = 0;
  if (!m_pParser || m_pParser->GetInputCount(&n) != 0) n = 0;
  m_nInputs = n < 0 ? 0 : n > kMaxPins ? kMaxPins : n;
}

bool CTopoNode::IsSrc() { return m_pParser && (m_pParser->GetParserFlags() & PARSER_FLAG_SOURCE) != 0; }

bool CTopoNode::IsRnd() { return m_pParser && (m_pParser->GetParserFlags() & PARSER_FLAG_RENDER) != 0; }

int CTopoNode::GetDownStreamCnt() { return m_nOutputs; }

int CTopoNode::GetDownStream(int index, CTopoNode** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (!ValidPin(index, m_nOutputs)) return -1;
  *out = m_aOutputs[index].pPeer;
  return 0;
}

// Stubbing comes first because the node may ask for buffers as soon as it runs, and
// ProcessPushOutputs gives up at the first output pin that has no pools.
int CTopoNode::Start() {
  if (!m_pParser) return -1;
  StubUnconnected();
  return m_pParser->StartParser();
}

int CTopoNode::Stop() { return m_pParser ? m_pParser->StopParser() : -1; }

int CTopoNode::BeforeStart() { return m_pParser ? m_pParser->BeforeStartParser() : -1; }

int CTopoNode::AfterStop() { return m_pParser ? m_pParser->AfterStopParser() : -1; }

int CTopoNode::AfterStart() { return m_pParser ? m_pParser->AfterStartParser() : -1; }

int CTopoNode::BeforeStop() { return m_pParser ? m_pParser->BeforeStopParser() : -1; }

int CTopoNode::AllowStreaming(bool on) {
  m_bStreaming = on;
  return 0;
}

// Joins a buffer object from one pool to a block from the other, covering the block's full length.
// On failure *out may still hold a buffer without a block, so a caller must release a non-null
// *out even when the answer is -1.
int CTopoNode::TakeBuffer(Link_t& link, CDatBuf** out) {
  *out = nullptr;
  if (!link.pBufAlloc || !link.pBlkAlloc) return -1;
  CDatBlk* blk = nullptr;
  link.pBlkAlloc->GetBlk(&blk);
  link.pBufAlloc->GetBuf(out);
  const bool both = blk && *out;
  if (both) (*out)->SetBlk(blk, 0, blk->GetLen());
  if (blk) blk->Release();  // the buffer holds its own reference
  return both ? 0 : -1;
}

int CTopoNode::GetOutputBuffer(int pin, CDatBuf** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (!ValidPin(pin, m_nOutputs)) return kFWErrInvalidArgument;
  return TakeBuffer(m_aOutputs[pin], out);
}

int CTopoNode::GetInputBuffer(int pin, CDatBuf** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (!ValidPin(pin, m_nInputs)) return kFWErrInvalidArgument;
  return TakeBuffer(m_aInputs[pin], out);
}

// A buffer sent to an unlinked output is dropped and counts as success, so a node need not know
// whether anyone listens.
int CTopoNode::NotifyBuffer(int pin, CDatBuf* buf) {
  if (!ValidPin(pin, m_nOutputs)) return -1;
  const Link_t& link = m_aOutputs[pin];
  return link.pPeer ? link.pPeer->Receive(link.nPeerPin, buf) : 0;
}

int CTopoNode::Receive(int pin, CDatBuf* buf) {
  if (!m_pParser) return -1;
  const int r = m_pParser->ProcessInput(pin, buf);
  if (r < 0) return -1;
  // A held input means there is nothing to produce yet, and a self-driven node hands on its output
  // itself, so neither starts a push here.
  if (r == kParInputHold || m_bSelfDriven) return 0;
  return ProcessPushOutputs();
}

// Drains each push output in turn and delivers every buffer downstream before asking for the next,
// with the push lock held throughout. A node answering "more", "more", 0 on a pin therefore fills
// three separate buffers, and the peer has processed each one before the next is requested.
int CTopoNode::ProcessPushOutputs() {
  CSysAutoLock hold(&m_oPushLock);
  if (!m_pParser) return -1;
  int r = 0;
  for (int i = 0; i < m_nOutputs; ++i) {
    Link_t& link = m_aOutputs[i];
    // The pools are tested before the mode, so a pin without pools ends the whole call even if it
    // is not a push pin, and later pins are not served.
    if (!link.pBufAlloc || !link.pBlkAlloc) return -1;
    // Pull outputs are skipped because PullOutput fills them when the vertex below asks.
    if (link.nMode != STREAM_MODE_PUSH) continue;
    for (int round = 0;; ++round) {
      if (round == kMaxRounds) {
        r = -1;
        break;
      }
      CDatBuf* buf = nullptr;
      // When the pools give nothing, this pin is finished for now; the result gathered so far is
      // kept and the next pin still gets its turn.
      if (TakeBuffer(link, &buf) != 0) {
        if (buf) buf->Release();
        break;
      }
      const int q = m_pParser->ProcessOutput(i, buf);
      if (q < 0 || q == kParOutputNeedInput) {
        r = q;
      } else if (link.pPeer) {
        // OR-ing keeps a failure from an earlier buffer or pin visible after a later delivery
        // succeeds.
        r = link.pPeer->Receive(link.nPeerPin, buf) | r;
      }
      buf->Release();
      if (q != kParOutputMore) break;
    }
  }
  return r;
}

// With process false the filled buffer is left to the caller and the node's ProcessInput is not
// called. With process true the node consumes it, and its push outputs are then drained, so a node
// can pull its input and push its output.
int CTopoNode::PullInput(int pin, CDatBuf* buf, bool process) {
  if (!m_pParser || !ValidPin(pin, m_nInputs)) return -1;
  const Link_t& link = m_aInputs[pin];
  if (link.nMode != STREAM_MODE_PULL || !link.pPeer) return -1;
  int r = link.pPeer->PullOutput(link.nPeerPin, buf);
  if (r != 0 || !process) return r;
  r = m_pParser->ProcessInput(pin, buf);
  if (r < 0) return -1;
  if (r == kParInputHold) return 0;
  return ProcessPushOutputs();
}

// Asks the node first and goes upstream only when it lacks input. A node that needs two input
// buffers for one output answers "need input" twice, so its inputs are pulled twice before the
// third ProcessOutput fills buf.
int CTopoNode::PullOutput(int outPin, CDatBuf* buf) {
  if (!m_pParser || !buf || !ValidPin(outPin, m_nOutputs)) return -1;
  const Link_t& link = m_aOutputs[outPin];
  if (!link.pBufAlloc || !link.pBlkAlloc || link.nMode != STREAM_MODE_PULL) return -1;
  int q = m_pParser->ProcessOutput(outPin, buf);
  for (int round = 0; q == kParOutputNeedInput; ++round) {
    if (round == kMaxRounds) return -1;
    const int r = PullPullInputs(buf);
    // A failed pull ends the request at once, since asking the node again without new input would
    // bring the same answer.
    if (r != 0) return r;
    q = m_pParser->ProcessOutput(outPin, buf);
  }
  return q < 0 ? -1 : 0;
}

// A failing input does not stop the others from being pulled. With no inputs the answer is 0, so a
// node without inputs that keeps asking for some is stopped by the round limit in PullOutput.
int CTopoNode::PullPullInputs(CDatBuf* buf) {
  int r = 0;
  for (int i = 0; i < m_nInputs; ++i) {
    CDatBuf* in = nullptr;
    if (GetInputBuffer(i, &in) != 0) {
      if (in) in->Release();
      r |= -1;
      continue;
    }
    // Copies the requested buffer's properties before the pull, so the vertex above sees them
    // while it fills the input buffer.
    buf->CopyPropertiesTo(in);
    r |= PullInput(i, in, true);
    in->Release();
  }
  return r;
}

// Goes straight to the peer's node, without the push lock, and translates the pin: the peer is
// told its own output number, not the input number given here.
int CTopoNode::SendNotifyUpstream(int pin, int event, SysGenericType_t a, SysGenericType_t b) {
  if (!ValidPin(pin, m_nInputs)) return kFWErrInvalidArgument;
  const Link_t& link = m_aInputs[pin];
  if (!link.pPeer || !link.pPeer->m_pParser) return -1;
  return link.pPeer->m_pParser->HandleDownstreamNotify(link.nPeerPin, event, a, b);
}

int CTopoNode::SendNotifyDownstream(int pin, int event, SysGenericType_t a, SysGenericType_t b) {
  if (!ValidPin(pin, m_nOutputs)) return kFWErrInvalidArgument;
  const Link_t& link = m_aOutputs[pin];
  if (!link.pPeer || !link.pPeer->m_pParser) return -1;
  return link.pPeer->m_pParser->HandleUpstreamNotify(link.nPeerPin, event, a, b);
}

int CTopoNode::GetDownstreamParserStreamType(int pin, int index, CParStrmType** out) {
  // Refreshes the count first, since a node may have changed its number of outputs since it was
  // wrapped. An unlinked pin answers like the end of a list, so a node that enumerates types
  // simply stops.
  GetParserOutputs();
  if (!ValidPin(pin, m_nOutputs)) return kParNoMoreEntries;
  const Link_t& link = m_aOutputs[pin];
  if (!link.pPeer || !link.pPeer->m_pParser) return kParNoMoreEntries;
  return link.pPeer->m_pParser->GetInputType(link.nPeerPin, index, out);
}

int CTopoNode::SetInputType(int pin, CParStrmType* type) {
  return m_pParser ? m_pParser->SetInputType(pin, type) : -1;
}

int CTopoNode::SetOutputType(int pin, CParStrmType* type) {
  return m_pParser ? m_pParser->SetOutputType(pin, type) : -1;
}

// The record is cleared before the node is asked, so a refusal leaves the pin without a mode
// rather than with the previous one. The pin is checked against the array size, not the node's
// current count.
int CTopoNode::SetInputStrmMode(int pin, int mode) {
  if (!m_pParser || !ValidPin(pin, kMaxPins)) return -1;
  m_aInputs[pin].nMode = STREAM_MODE_NONE;
  const int r = m_pParser->SetInputStreamMode(pin, mode);
  if (r == 0) m_aInputs[pin].nMode = mode;
  return r;
}

int CTopoNode::SetOutputStrmMode(int pin, int mode) {
  if (!m_pParser || !ValidPin(pin, kMaxPins)) return -1;
  m_aOutputs[pin].nMode = STREAM_MODE_NONE;
  const int r = m_pParser->SetOutputStreamMode(pin, mode);
  if (r == 0) m_aOutputs[pin].nMode = mode;
  return r;
}

void CTopoNode::LogLinkFailure(int outPin, CTopoNode* peer, int inPin) {
  CParser* other = peer ? peer->m_pParser : nullptr;
  PYXO_LOG(PYXO_LOG_ERROR, "[Error]Link Faild, TopoNode: LINK [%s[%d](%d) ==> %s[%d](%d)]\n",
           NameOf(m_pParser), IdOf(m_pParser), outPin, NameOf(other), IdOf(other), inPin);
}

// Nothing is changed until both pin numbers are known to be in range. After that, every failure
// goes through DelLink, so no half-made link remains at either end.
int CTopoNode::LinkTo(int outPin, CTopoNode* peer, int inPin, CParStrmType* type, int mode) {
  if (!m_pParser) {
    LogLinkFailure(outPin, peer, inPin);
    return -1;
  }
  if (outPin < 0 || inPin < 0 || !peer || outPin >= m_nOutputs || inPin >= peer->m_nInputs) {
    LogLinkFailure(outPin, peer, inPin);
    return kFWErrInvalidArgument;
  }
  int r = -1;
  CRefPtr<CParStrmType> chosen;
  if (peer->m_pParser) {
    // Both ends are recorded before negotiation because a node may look through its link while
    // types are being tried, for example with GetDownstreamParserStreamType.
    m_aOutputs[outPin].pPeer = peer;
    m_aOutputs[outPin].nPeerPin = inPin;
    peer->m_aInputs[inPin].pPeer = this;
    peer->m_aInputs[inPin].nPeerPin = outPin;
    // Type comes before pools because a node can derive its buffer size from the agreed type, as
    // CXFormParserBase does with the frame size.
    r = NegotiateSetType(outPin, peer, inPin, type, &chosen);
    if (r == 0) r = NegotiateSetStrmMode(outPin, peer, inPin, mode);
    if (r == 0) r = NegotiateSetAlloc(outPin, peer, inPin);
  }
  if (r != 0) {
    DelLink(outPin, peer, inPin);
    LogLinkFailure(outPin, peer, inPin);
    return r;
  }
  const std::string text = chosen ? chosen->ToString() : std::string("null");
  PYXO_LOG(PYXO_LOG_INFO, "[INFO] TopoNode: LINK [%s[%d](%d) ==> %s[%d](%d), type=%s]\n", NameOf(m_pParser),
           IdOf(m_pParser), outPin, NameOf(peer->m_pParser), IdOf(peer->m_pParser), inPin, text.c_str());
  return 0;
}

// If the output accepts and the input refuses, the output keeps the refused type for the moment.
// The next attempt overwrites it, or NegotiateSetType clears both sides at the end.
int CTopoNode::TryType(int outPin, CTopoNode* peer, int inPin, CParStrmType* type) {
  if (m_pParser->SetOutputType(outPin, type) != 0) return -1;
  return peer->m_pParser->SetInputType(inPin, type) != 0 ? -1 : 0;
}

// The proposed type first, then each type this output offers, then each the peer's input offers.
int CTopoNode::NegotiateSetType(int outPin, CTopoNode* peer, int inPin, CParStrmType* type,
                                CRefPtr<CParStrmType>* chosen) {
  if (type && TryType(outPin, peer, inPin, type) == 0) {
    *chosen = type;
    return 0;
  }
  for (int side = 0; side < 2; ++side) {
    for (int index = 0; index < kMaxRounds; ++index) {
      CParStrmType* offered = nullptr;
      const int q = side == 0 ? m_pParser->GetOutputType(outPin, index, &offered)
                              : peer->m_pParser->GetInputType(inPin, index, &offered);
      if (q != 0) break;
      CRefPtr<CParStrmType> held;
      // Attach takes over the reference that came with the offer, so a rejected type is released
      // at the end of its round.
      held.Attach(offered);
      if (offered && TryType(outPin, peer, inPin, offered) == 0) {
        *chosen = held;
        return 0;
      }
    }
  }
  m_pParser->SetOutputType(outPin, nullptr);
  peer->m_pParser->SetInputType(inPin, nullptr);
  return -1;
}

// The input is asked before the output. When the output refuses, the input side still carries the
// mode, which the next attempt or the final reset in NegotiateSetStrmMode replaces.
bool CTopoNode::TryMode(int outPin, CTopoNode* peer, int inPin, int mode) {
  if (mode == STREAM_MODE_NONE) return false;
  Link_t& in = peer->m_aInputs[inPin];
  in.nMode = STREAM_MODE_NONE;
  if (peer->m_pParser->SetInputStreamMode(inPin, mode) != 0) return false;
  in.nMode = mode;
  Link_t& out = m_aOutputs[outPin];
  out.nMode = STREAM_MODE_NONE;
  if (m_pParser->SetOutputStreamMode(outPin, mode) != 0) return false;
  out.nMode = mode;
  return true;
}

// The requested mode, then what the peer's input offers, what this output offers, and what the
// peer's input offers once more (after this output's offers, a transform input offers differently).
int CTopoNode::NegotiateSetStrmMode(int outPin, CTopoNode* peer, int inPin, int mode) {
  // Example with two CXFormParserBase nodes, no requested mode and an upstream node already
  // pulling its input: the peer offers push, the upstream output refuses it because it differs
  // from its input, then the peer offers pull at index 1 and both accept.
  if (mode != STREAM_MODE_NONE && TryMode(outPin, peer, inPin, mode)) return 0;
  int last = kParNoMoreEntries;
  for (int index = 0; index < kMaxRounds; ++index) {
    int m = STREAM_MODE_NONE;
    last = peer->m_pParser->GetInputStreamMode(inPin, index, &m);
    if (last != 0 || m == STREAM_MODE_NONE) break;
    if (TryMode(outPin, peer, inPin, m)) return 0;
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int index = 0; index < kMaxRounds; ++index) {
      int m = STREAM_MODE_NONE;
      last = pass == 0 ? m_pParser->GetOutputStreamMode(outPin, index, &m)
                       : peer->m_pParser->GetInputStreamMode(inPin, index, &m);
      if (last != 0 && last != 1) break;
      if (TryMode(outPin, peer, inPin, m)) return 0;
    }
  }
  peer->m_aInputs[inPin].nMode = STREAM_MODE_NONE;
  peer->m_pParser->SetInputStreamMode(inPin, STREAM_MODE_NONE);
  m_aOutputs[outPin].nMode = STREAM_MODE_NONE;
  m_pParser->SetOutputStreamMode(outPin, STREAM_MODE_NONE);
  // The answer that ended the last query becomes the error code. If that query succeeded but no
  // mode was accepted, -1 is returned so that the failure cannot look like 0.
  return last != 0 ? last : -1;
}

// Makes one pair of pools for both ends, large enough for the more demanding side. If the output
// asks for 1 block of 640 and the input for 2 of 320, the pool gets blocks of 640 and, through the
// minimum, 6 of them; a request for 8 would give 8.
int CTopoNode::NegotiateSetAlloc(int outPin, CTopoNode* peer, int inPin) {
  if (!m_pCtx) return -1;
  Link_t& out = m_aOutputs[outPin];
  Link_t& in = peer->m_aInputs[inPin];
  ParBufReq_t outReq{};
  ParBufReq_t inReq{};
  int r = m_pParser->GetOutputBufReq(outPin, &outReq);
  if (r == 0) r = peer->m_pParser->GetInputBufReq(inPin, &inReq);
  CRefPtr<CDatBlkAlloc> blocks;
  CRefPtr<CDatBufAlloc> buffers;
  if (r == 0) {
    blocks = new (std::nothrow) CDatBlkAlloc();
    buffers = new (std::nothrow) CDatBufAlloc();
    if (!blocks || !buffers) r = -1;
  }
  // The pools are filled here, on the control thread, with room for what a loaded machine keeps in
  // flight: a pool that runs dry grows on the thread that asked, which on the render side is the
  // device's callback.
  const int wanted = outReq.nCount > inReq.nCount ? outReq.nCount : inReq.nCount;
  if (r == 0)
    r = blocks->Init(outReq.nSize > inReq.nSize ? outReq.nSize : inReq.nSize,
                     wanted > kPreparedBuffersPerLink ? wanted : kPreparedBuffersPerLink);
  if (r == 0) r = buffers->Init(kPreparedBuffersPerLink);
  if (r != 0) {
    blocks.Reset();
    buffers.Reset();
  }
  // Both records receive the same pools because a push takes its buffers through the output record
  // and a pull through the input record. After a failure all four pointers are null and TakeBuffer
  // refuses the link.
  out.pBlkAlloc = blocks;
  out.pBufAlloc = buffers;
  in.pBlkAlloc = blocks;
  in.pBufAlloc = buffers;
  return r;
}

// Each node is told to drop its type and mode before its record is reset, and resetting the record
// also gives up its references to the pools. Either end may lack a node; its record is cleared all
// the same.
int CTopoNode::DelLink(int outPin, CTopoNode* peer, int inPin) {
  if (peer && ValidPin(inPin, kMaxPins)) {
    if (peer->m_pParser) peer->m_pParser->SetInputType(inPin, nullptr);
    peer->m_aInputs[inPin].nMode = STREAM_MODE_NONE;
    if (peer->m_pParser) peer->m_pParser->SetInputStreamMode(inPin, STREAM_MODE_NONE);
    peer->m_aInputs[inPin] = Link_t();
  }
  if (ValidPin(outPin, kMaxPins)) {
    if (m_pParser) m_pParser->SetOutputType(outPin, nullptr);
    m_aOutputs[outPin].nMode = STREAM_MODE_NONE;
    if (m_pParser) m_pParser->SetOutputStreamMode(outPin, STREAM_MODE_NONE);
    m_aOutputs[outPin] = Link_t();
  }
  return 0;
}

// Visits all kMaxPins records instead of the current count, so links on pins the node no longer
// reports are removed too. Links on the inputs belong to the vertices above and are left to them.
int CTopoNode::UnlinkAllOutputs() {
  for (int i = 0; i < kMaxPins; ++i) {
    if (m_aOutputs[i].pPeer) DelLink(i, m_aOutputs[i].pPeer, m_aOutputs[i].nPeerPin);
  }
  return 0;
}

// Without this, a node with output 0 unlinked and output 1 linked would never push:
// ProcessPushOutputs would stop at pin 0 for want of pools. With stub pools, pin 0 is passed over
// because its mode is not push, and pin 1 is served.
int CTopoNode::StubUnconnected() {
  if (!m_pParser || !m_pCtx) return 0;
  for (int side = 0; side < 2; ++side) {
    const int count = side == 0 ? m_nOutputs : m_nInputs;
    Link_t* links = side == 0 ? m_aOutputs : m_aInputs;
    for (int i = 0; i < count; ++i) {
      Link_t& link = links[i];
      if (link.pPeer) continue;
      // Pools from an earlier start are kept, so repeated starts do not allocate them again.
      if (!link.pBufAlloc) {
        CDatBufAlloc* pool = nullptr;
        m_pCtx->GetBufAlloc(&pool);
        link.pBufAlloc.Attach(pool);
      }
      if (link.pBlkAlloc) continue;
      ParBufReq_t req{};
      const int r = side == 0 ? m_pParser->GetOutputBufReq(i, &req) : m_pParser->GetInputBufReq(i, &req);
      // A pin whose requirement cannot be read is left without a block pool, and the remaining
      // pins are still handled.
      if (r != 0) continue;
      CDatBlkAlloc* blocks = new (std::nothrow) CDatBlkAlloc();
      if (!blocks) continue;
      blocks->Init(req.nSize, 1);
      link.pBlkAlloc = blocks;
      PYXO_LOG(PYXO_LOG_INFO,
               side == 0 ? "[INFO] TopoNode: Stub Unconnected Output [%s] [%d]\n"
                         : "[INFO] TopoNode: Stub Unconnected Input [%s] [%d]\n",
               m_pParser->GetParserName(), i);
    }
  }
  return 0;
}

}  // namespace PX
