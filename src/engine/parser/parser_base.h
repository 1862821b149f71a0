// parser_base.h: the default base of every node. It keeps the node's name, the id its context
// gives it, the context and the vertex, and answers the operations a node need not care about.
// By default a notification travels on through the node: one from downstream goes up every input,
// one from upstream down every output.
// Threads: as parser.h. SetCtx registers the node with the context as a property handler; the
// destructor (or SetCtx with another context) unregisters it and tells the vertex. A vertex being
// destroyed clears the node's links to itself and to the context, so nodes and their graph may go
// in either order (never while the graph runs).
#pragma once

#include "engine/parser/parser.h"
#include "engine/signal/sigslot.h"
#include "engine/stream/dat_buf.h"
#include "engine/stream/par_strm_type.h"

namespace PX {

class CParserBase : public CParser, public sigslot::has_slots<> {
 public:
  // The name is kept by pointer: it must outlive the node (node names are literals).
  explicit CParserBase(const char* name);
  ~CParserBase() override;

  int HandleProperty(CPropertyParam* param) override;
  // Index 0 gives push (mode 1) and 0, other indexes 3.
  int GetInputStreamMode(int pin, int index, int* mode) override;
  // 0 for push, -1 otherwise.
  int SetInputStreamMode(int pin, int mode) override;
  int GetOutputStreamMode(int pin, int index, int* mode) override;
  int SetOutputStreamMode(int pin, int mode) override;
  int GetInputStrmId(int pin, CParStrmId* id) override;   // -1
  int SetInputStrmId(int pin, CParStrmId* id) override;   // 0
  int GetOutputStrmId(int pin, CParStrmId* id) override;  // -1
  int SetOutputStrmId(int pin, CParStrmId* id) override;  // 0
  int BeforeStartParser() override;
  int AfterStopParser() override;
  int AfterStartParser() override;
  int BeforeStopParser() override;
  int GetParserFlags() override;
  int SetCtx(CParCtx* ctx) override;
  const char* GetParserName() override { return m_pName; }
  int GetParserId() override { return m_nId; }
  // SendNotifyUpstream on every input; the OR of the answers, 0 without inputs.
  int HandleDownstreamNotify(int pin, int event, SysGenericType_t a, SysGenericType_t b) override;
  // SendNotifyDownstream on every output.
  int HandleUpstreamNotify(int pin, int event, SysGenericType_t a, SysGenericType_t b) override;
  int SetParserNotify(CParserNotify* notify) override;

  // Forwards to the vertex; -1 without one (the buffer outputs are set to null first).
  int NotifyBuffer(int pin, CDatBuf* buf);
  int GetOutputBuffer(int pin, CDatBuf** out);
  int GetInputBuffer(int pin, CDatBuf** out);
  int PullInput(int pin, CDatBuf* buf, bool process);
  int SendNotifyUpstream(int pin, int event, SysGenericType_t a, SysGenericType_t b);
  int SendNotifyDownstream(int pin, int event, SysGenericType_t a, SysGenericType_t b);
  CParCtx* GetCtx() const { return m_pCtx; }
  CParserNotify* GetParserNotify() const { return m_pNotify; }

 private:
  CParCtx* m_pCtx = nullptr;  // not owned
  const char* m_pName;
  int32_t m_nId = 0;
  CParserNotify* m_pNotify = nullptr;  // the vertex; not owned
};

}  // namespace PX
