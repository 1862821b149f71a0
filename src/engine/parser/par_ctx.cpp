/*
 * Holds what the nodes of one graph share. Property requests reach nodes through a registry
 * searched by name and id, direct calls go through a table of named functions, and node events go
 * to a listener list that Start and Stop both empty. The registry and the table each keep their
 * own lock while they call out, so a handler or method runs inside it. Buffers can be had only
 * between InitCtx and UninitCtx.
 */
#include "engine/parser/par_ctx.h"

#include <cstring>
#include <new>

#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

CParCtx::CParCtx() = default;

CParCtx::~CParCtx() = default;

int CParCtx::InitCtx() {
  CDatBufAlloc* pool = new (std::nothrow) CDatBufAlloc();
  m_pBufAlloc = pool;
  m_pClock.store(nullptr, std::memory_order_release);
  if (!pool) return -1;
  pool->Init(2);
  return 0;
}

int CParCtx::UninitCtx() {
  m_pBufAlloc.Reset();
  return 0;
}

int CParCtx::AllocBuf(CDatBuf** out) {
  if (!m_pBufAlloc) {
    if (out) *out = nullptr;
    return -1;
  }
  return m_pBufAlloc->GetBuf(out);
}

// A missing pool is no error here: the answer is 0 with *out null, so callers test the pointer.
// Otherwise they own the added reference and must release it.
int CParCtx::GetBufAlloc(CDatBufAlloc** out) {
  if (!out) return kFWErrNullPointer;
  *out = m_pBufAlloc.get();
  if (*out) (*out)->AddRef();
  return 0;
}

int CParCtx::SetClock(CRndBase* clock) {
  m_pClock.store(clock, std::memory_order_release);
  return 0;
}

int CParCtx::SetNotify(CEngineEventSink* sink) {
  m_pNotify.store(sink, std::memory_order_release);
  return 0;
}

int CParCtx::GetClockTime(int64_t* time, uint64_t* /*unused*/) {
  if (!time) return kFWErrNullPointer;
  // The arithmetic takes microseconds: 1,234,567 plus 500, divided by 1000, gives 1235 ms, or
  // 12,350,000 units. The 32-bit cast makes the time fall back to 0 after 4,294,967,295 ms, about
  // 49.7 days, so differences must allow for the wrap.
  const uint64_t ms = static_cast<uint64_t>((xc_get_timestamp() + 500) / 1000);
  *time = static_cast<int64_t>(static_cast<uint32_t>(ms)) * 10000;
  return 0;
}

int CParCtx::NotifyEvent(uint32_t event, uint32_t p1, uint32_t p2) {
  // Loaded once, so a sink replaced between the test and the call cannot turn the pointer null.
  CEngineEventSink* sink = m_pNotify.load(std::memory_order_acquire);
  return sink ? sink->HandleEngineEvent(event, p1, p2) : -1;
}

int CParCtx::InstallParserEventListener(uint32_t event, CParserEventNotify* listener) {
  if (listener) m_vListeners.emplace_back(event, listener);
  return 0;
}

int CParCtx::RemoveParserEventListener(CParserEventNotify* listener) {
  for (size_t i = 0; i < m_vListeners.size();) {
    if (m_vListeners[i].second == listener) {
      // The next entry slides into slot i, so i stays put; advancing here would skip the second of
      // two adjacent entries of the same listener.
      m_vListeners.erase(m_vListeners.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return 0;
}

int CParCtx::NotifyParserEvent(uint32_t event, SysGenericType_t a, SysGenericType_t b) {
  for (size_t i = 0; i < m_vListeners.size(); ++i) {
    if (m_vListeners[i].first == event) m_vListeners[i].second->NotifyParserEvent(event, a, b);
  }
  return 0;
}

// Listeners last for one run: CTopo::Start calls this before the BeforeStart steps, so a node
// installs its own from that step on.
int CParCtx::Start() {
  m_vListeners.clear();
  return 0;
}

int CParCtx::Stop() {
  m_vListeners.clear();
  return 0;
}

int CParCtx::RegisterPropertyHandler(CPropertyHandler* handler, const char* name, int* id) {
  if (!handler) return 0;
  CSysAutoLock hold(&m_oHandlerLock);
  for (const PropertyHandlerItem_t& item : m_vHandlers) {
    if (item.handler == handler) return 0;
  }
  PropertyHandlerItem_t item{};
  // The item starts zeroed and at most 259 characters are copied, so the name stays terminated
  // even when cut.
  if (name) strncpy(item.name, name, PropertyHandlerItem_t::kNameChars - 1);
  item.id = m_nNextHandlerId++;
  item.handler = handler;
  m_vHandlers.push_back(item);
  if (id) *id = item.id;
  return 0;
}

int CParCtx::UnregisterPropertyHandler(CPropertyHandler* handler) {
  CSysAutoLock hold(&m_oHandlerLock);
  for (size_t i = 0; i < m_vHandlers.size(); ++i) {
    if (m_vHandlers[i].handler == handler) {
      m_vHandlers.erase(m_vHandlers.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  return 0;
}

int CParCtx::SetProperty(CPropertyParam* p) {
  if (!p) return kFWErrNullPointer;
  if (p->nSize < CPropertyParam::kMinSize) return kFWErrInvalidArgument;
  CSysAutoLock hold(&m_oHandlerLock);
  // By index: a handler may register or unregister others while it runs (the lock is recursive).
  for (size_t i = 0; i < m_vHandlers.size(); ++i) {
    const PropertyHandlerItem_t& item = m_vHandlers[i];
    if (strncmp(item.name, p->szName, CPropertyParam::kNameChars) != 0) continue;
    if (p->nId != CPropertyParam::kAllIds && static_cast<uint32_t>(item.id) != p->nId) continue;
    // The handler may grow the vector and move its items, so item is not read after this call.
    item.handler->HandleProperty(p);
  }
  return 0;
}

int CParCtx::SetDebugOutputPath(const char* path) {
  CSysAutoLock hold(&m_oHandlerLock);
  m_strDebugPath = path ? path : "";
  return 0;
}

std::string CParCtx::GetDebugOutputPath() {
  CSysAutoLock hold(&m_oHandlerLock);
  return m_strDebugPath;
}

int CParCtx::add_methods(void* object, const char* name, method_func_t function) {
  if (!name || !function) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] %s :%p name:%s refused: no name or function", "add_methods", object,
             name ? name : "null");
    return -1;
  }
  CSysAutoLock hold(&m_oMethodLock);
  uint32_t id = 0;
  if (_unsafe_get_methods_id(name, id) == 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] %s :%p name:%s has exist!!!", "add_methods", object, name);
    return -1;
  }
  m_vMethods.push_back(method_s{name, function, object});
  return 0;
}

// The caller holds m_oMethodLock; the position found is good only while that hold lasts, and id
// keeps its value when nothing matches.
int CParCtx::_unsafe_get_methods_id(const char* name, uint32_t& id) {
  if (!name) return -1;
  for (size_t i = 0; i < m_vMethods.size(); ++i) {
    if (m_vMethods[i].name == name) {
      id = static_cast<uint32_t>(i);
      return 0;
    }
  }
  return -1;
}

int CParCtx::call_method_name(const char* name, void* arg, int len) {
  // Held across lookup and call, so clear_methods on another thread cannot invalidate the position
  // in between; call_method_id takes the lock a second time.
  CSysAutoLock hold(&m_oMethodLock);
  uint32_t id = 0;
  if (_unsafe_get_methods_id(name, id) != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] %s method:%s not exist", "call_method_name", name ? name : "null");
    return -1;
  }
  return call_method_id(id, arg, len);
}

int CParCtx::call_method_id(uint32_t id, void* arg, int len) {
  CSysAutoLock hold(&m_oMethodLock);
  if (id >= m_vMethods.size()) return -1;
  // Copied out: the method may add methods (the lock is recursive) and move the table.
  const method_func_t function = m_vMethods[id].function;
  void* object = m_vMethods[id].object;
  return function(object, arg, len);
}

int CParCtx::clear_methods() {
  CSysAutoLock hold(&m_oMethodLock);
  m_vMethods.clear();
  return 0;
}

}  // namespace PX
