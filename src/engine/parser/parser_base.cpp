/*
 * Supplies the defaults a node inherits: push mode on both sides, start and stop steps that
 * succeed, and notifications relayed to the far side. Traffic to other nodes goes through the
 * vertex set by SetParserNotify, and property requests arrive through the context set by SetCtx.
 * With no vertex the forwarding calls answer -1.
 */
#include "engine/parser/parser_base.h"

#include "engine/parser/par_ctx.h"

namespace PX {

CParserBase::CParserBase(const char* name) : m_pName(name ? name : "") {}

CParserBase::~CParserBase() {
  disconnect_all();
  // Without this the context's registry would keep a pointer to the destroyed node, and
  // SetProperty would call it.
  if (m_pCtx) m_pCtx->UnregisterPropertyHandler(this);
  if (m_pNotify) m_pNotify->OnParserDestroyed(this);
}

int CParserBase::HandleProperty(CPropertyParam* /*param*/) { return 0; }

int CParserBase::GetInputStreamMode(int /*pin*/, int index, int* mode) {
  if (index != 0) return kParNoMoreEntries;
  if (mode) *mode = STREAM_MODE_PUSH;
  return 0;
}

int CParserBase::SetInputStreamMode(int /*pin*/, int mode) { return mode == STREAM_MODE_PUSH ? 0 : -1; }

int CParserBase::GetOutputStreamMode(int pin, int index, int* mode) {
  // The qualified name bypasses virtual dispatch, so a node that overrides the input mode still
  // offers push on its outputs.
  return CParserBase::GetInputStreamMode(pin, index, mode);
}

int CParserBase::SetOutputStreamMode(int pin, int mode) { return CParserBase::SetInputStreamMode(pin, mode); }

int CParserBase::GetInputStrmId(int /*pin*/, CParStrmId* /*id*/) { return -1; }

int CParserBase::SetInputStrmId(int /*pin*/, CParStrmId* /*id*/) { return 0; }

int CParserBase::GetOutputStrmId(int /*pin*/, CParStrmId* /*id*/) { return -1; }

int CParserBase::SetOutputStrmId(int /*pin*/, CParStrmId* /*id*/) { return 0; }

int CParserBase::BeforeStartParser() { return 0; }

int CParserBase::AfterStopParser() { return 0; }

int CParserBase::AfterStartParser() { return 0; }

int CParserBase::BeforeStopParser() { return 0; }

int CParserBase::GetParserFlags() { return 0; }

int CParserBase::SetCtx(CParCtx* ctx) {
  if (m_pCtx && m_pCtx != ctx) m_pCtx->UnregisterPropertyHandler(this);
  m_pCtx = ctx;
  // A context that already lists the node writes no id, so setting the same context again keeps
  // m_nId. A null context leaves the old id in place too.
  if (ctx) ctx->RegisterPropertyHandler(this, m_pName, &m_nId);
  return 0;
}

int CParserBase::HandleDownstreamNotify(int /*pin*/, int event, SysGenericType_t a, SysGenericType_t b) {
  int count = 0;
  if (GetInputCount(&count) != 0) return 0;
  int r = 0;
  // The loop goes on after a failure, and the answers merge bitwise: 0 and -1 give -1, 1 and 2
  // give 3.
  for (int i = 0; i < count; ++i) r |= SendNotifyUpstream(i, event, a, b);
  return r;
}

int CParserBase::HandleUpstreamNotify(int /*pin*/, int event, SysGenericType_t a, SysGenericType_t b) {
  int count = 0;
  if (GetOutputCount(&count) != 0) return 0;
  int r = 0;
  for (int i = 0; i < count; ++i) r |= SendNotifyDownstream(i, event, a, b);
  return r;
}

int CParserBase::SetParserNotify(CParserNotify* notify) {
  m_pNotify = notify;
  return 0;
}

int CParserBase::NotifyBuffer(int pin, CDatBuf* buf) {
  return m_pNotify ? m_pNotify->NotifyBuffer(pin, buf) : -1;
}

int CParserBase::GetOutputBuffer(int pin, CDatBuf** out) {
  // Cleared first so that the caller sees null, not a stale pointer, when there is no vertex.
  if (out) *out = nullptr;
  return m_pNotify ? m_pNotify->GetOutputBuffer(pin, out) : -1;
}

int CParserBase::GetInputBuffer(int pin, CDatBuf** out) {
  if (out) *out = nullptr;
  return m_pNotify ? m_pNotify->GetInputBuffer(pin, out) : -1;
}

int CParserBase::PullInput(int pin, CDatBuf* buf, bool process) {
  return m_pNotify ? m_pNotify->PullInput(pin, buf, process) : -1;
}

int CParserBase::SendNotifyUpstream(int pin, int event, SysGenericType_t a, SysGenericType_t b) {
  return m_pNotify ? m_pNotify->SendNotifyUpstream(pin, event, a, b) : -1;
}

int CParserBase::SendNotifyDownstream(int pin, int event, SysGenericType_t a, SysGenericType_t b) {
  return m_pNotify ? m_pNotify->SendNotifyDownstream(pin, event, a, b) : -1;
}

}  // namespace PX
