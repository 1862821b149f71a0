// parser.h: the contract of every stream node (parser) of the engine graph and of the vertex that
// wraps it, with the records and codes they share.
// Threads: a node's ProcessInput and ProcessOutput run on the thread that pushes into or pulls from
// the graph (a source's or a render's thread); linking, typing, stream modes, buffer requirements
// and start/stop run on the engine's control thread while the graph is stopped.
#pragma once

#include <cstdint>

#include "foundation/result/av_result_codes.h"

namespace PX {

class CDatBuf;
class CParCtx;
class CParser;
class CParStrmType;

// Results shared by nodes and vertices.
constexpr int kParErrGeneric = -1;
constexpr int kParNoMoreEntries = 3;  // an enumeration index past the last entry

// ProcessOutput answers besides a negative error: more output is pending (call again), nothing
// until more input arrives. Any other non-negative answer means the buffer was filled.
constexpr int kParOutputMore = 2;
constexpr int kParOutputLast = 3;
constexpr int kParOutputNeedInput = 4;
// ProcessInput answers besides a negative error: input taken, outputs may be pushed; input taken,
// nothing to push now.
constexpr int kParInputPush = 5;
constexpr int kParInputHold = 6;

// Parser flags.
enum EParserFlags : int {
  PARSER_FLAG_SOURCE = 1,       // no inputs; feeds the graph
  PARSER_FLAG_RENDER = 2,       // consumer at the end of the graph
  PARSER_FLAG_CLOCK = 4,        // its GetClockTime is the graph clock
  PARSER_FLAG_SELF_DRIVEN = 8,  // pushes its outputs itself after it accepts input
};

// Stream modes of a pin.
enum EStreamMode : int {
  STREAM_MODE_NONE = 0,
  STREAM_MODE_PUSH = 1,
  STREAM_MODE_PULL = 2,
};

// A generic 64-bit word handed with notifications: an integer or a pointer.
typedef uint64_t SysGenericType_t;

// Buffer requirement of a pin: buffers to make in advance and bytes per buffer.
struct ParBufReq_t {
  int32_t nCount;
  int32_t nSize;
  int32_t nReserved;  // 0 from the framework bases
};

// Stream identifier of a pin; both parts all ones while unset.
class CParStrmId {
 public:
  static constexpr uint64_t kUnsetId = ~0ull;
  static constexpr uint32_t kUnsetSubId = ~0u;

  CParStrmId() = default;
  CParStrmId(uint64_t id, uint32_t subId) : m_nId(id), m_nSubId(subId) {}
  CParStrmId(const CParStrmId& o) = default;
  CParStrmId& operator=(const CParStrmId& o) {
    if (this != &o) {
      m_nId = o.m_nId;
      m_nSubId = o.m_nSubId;
    }
    return *this;
  }
  bool operator==(const CParStrmId& o) const { return m_nId == o.m_nId && m_nSubId == o.m_nSubId; }
  bool IsSet() const { return m_nId != kUnsetId || m_nSubId != kUnsetSubId; }

  uint64_t m_nId = kUnsetId;
  uint32_t m_nSubId = kUnsetSubId;
};

// A property request. The header names the target node and, with the id 0xFFFFFFFF, every node of
// that name; the property body the target node reads follows the header, and nSize counts the whole
// request (at least kMinSize bytes).
struct CPropertyParam {
  static constexpr uint32_t kMinSize = 532;
  static constexpr int kNameChars = 260;
  static constexpr uint32_t kAllIds = 0xFFFFFFFFu;

  uint32_t nSize;
  char szName[kNameChars];
  uint32_t nId;
};

class CPropertyHandler {
 public:
  virtual int HandleProperty(CPropertyParam* param) = 0;

 protected:
  virtual ~CPropertyHandler() = default;
};

// What a node reaches its vertex through.
class CParserNotify {
 public:
  // Hands a buffer a self-driven node made to the node linked to output pin.
  virtual int NotifyBuffer(int pin, CDatBuf* buf) = 0;
  // A buffer with a fresh block from the pin's pools.
  virtual int GetOutputBuffer(int pin, CDatBuf** out) = 0;
  virtual int GetInputBuffer(int pin, CDatBuf** out) = 0;
  // Fills buf from upstream of a pull input; with process the node's ProcessInput then runs on it.
  virtual int PullInput(int pin, CDatBuf* buf, bool process) = 0;
  virtual int SendNotifyUpstream(int pin, int event, SysGenericType_t a, SysGenericType_t b) = 0;
  virtual int SendNotifyDownstream(int pin, int event, SysGenericType_t a, SysGenericType_t b) = 0;
  // The type at index of the input linked to output pin; 3 when the pin is out of range or unlinked.
  virtual int GetDownstreamParserStreamType(int pin, int index, CParStrmType** out) = 0;
  virtual ~CParserNotify() = default;
  // The node is being destroyed: the vertex forgets it, so either may go first.
  virtual void OnParserDestroyed(CParser* /*parser*/) {}
};

class CParser : public CPropertyHandler {
 public:
  int HandleProperty(CPropertyParam* param) override = 0;
  virtual int GetInputCount(int* count) = 0;
  virtual int GetOutputCount(int* count) = 0;
  // The type at index of the pin's offer list; 3 past the end. The caller releases *out.
  virtual int GetInputType(int pin, int index, CParStrmType** out) = 0;
  virtual int SetInputType(int pin, CParStrmType* type) = 0;
  virtual int GetOutputType(int pin, int index, CParStrmType** out) = 0;
  virtual int SetOutputType(int pin, CParStrmType* type) = 0;
  virtual int GetInputStreamMode(int pin, int index, int* mode) = 0;
  virtual int SetInputStreamMode(int pin, int mode) = 0;
  virtual int GetOutputStreamMode(int pin, int index, int* mode) = 0;
  virtual int SetOutputStreamMode(int pin, int mode) = 0;
  virtual int ProcessInput(int pin, CDatBuf* buf) = 0;
  virtual int ProcessOutput(int pin, CDatBuf* buf) = 0;
  virtual int GetInputStrmId(int pin, CParStrmId* id) = 0;
  virtual int SetInputStrmId(int pin, CParStrmId* id) = 0;
  virtual int GetOutputStrmId(int pin, CParStrmId* id) = 0;
  virtual int SetOutputStrmId(int pin, CParStrmId* id) = 0;
  virtual int GetInputBufReq(int pin, ParBufReq_t* req) = 0;
  virtual int GetOutputBufReq(int pin, ParBufReq_t* req) = 0;
  virtual int StartParser() = 0;
  virtual int StopParser() = 0;
  virtual int BeforeStartParser() = 0;
  virtual int AfterStopParser() = 0;
  virtual int AfterStartParser() = 0;
  virtual int BeforeStopParser() = 0;
  virtual int GetParserFlags() = 0;
  virtual int SetCtx(CParCtx* ctx) = 0;
  virtual const char* GetParserName() = 0;
  virtual int GetParserId() = 0;
  // A notification arriving from downstream of output pin, or from upstream of input pin.
  virtual int HandleDownstreamNotify(int pin, int event, SysGenericType_t a, SysGenericType_t b) = 0;
  virtual int HandleUpstreamNotify(int pin, int event, SysGenericType_t a, SysGenericType_t b) = 0;
  virtual int SetParserNotify(CParserNotify* notify) = 0;
  ~CParser() override = default;
};

}  // namespace PX
