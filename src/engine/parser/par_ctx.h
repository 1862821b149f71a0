// par_ctx.h: the context the nodes of one graph share: its buffer pool, the clock, the engine event
// sink, the node-event listeners, the registry of property handlers and the table of named methods
// through which the engine facade reaches individual nodes.
// Threads: the handler registry and the method table each have their own recursive lock (a method
// runs on its caller's thread with the method lock held, so it may call further methods). The
// listener list has no lock: it changes only while the graph starts and stops (and in the nodes'
// start and stop steps), and node threads only read it. The sink and the clock may be replaced
// while nodes read them. The graph clock is monotonic.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/parser/parser.h"
#include "engine/parser/parser_event_notify.h"
#include "engine/stream/dat_buf.h"
#include "engineos/sys_lock.h"

namespace PX {

class CRndBase;

struct PropertyHandlerItem_t {
  static constexpr int kNameChars = 260;

  char name[kNameChars];  // the last one always a terminating zero
  int32_t id;
  CPropertyHandler* handler;
};

// A named method: result = function(object, argument, argument length).
typedef int (*method_func_t)(void* object, void* arg, int len);
struct method_s {
  std::string name;  // a copy of the caller's text
  method_func_t function;
  void* object;
};

class CParCtx {
 public:
  CParCtx();
  ~CParCtx();
  CParCtx(const CParCtx&) = delete;
  CParCtx& operator=(const CParCtx&) = delete;

  // A new buffer pool with two buffers made in advance (any previous one released), clock cleared;
  // 0, or -1 when no memory.
  int InitCtx();
  // Releases the pool; 0.
  int UninitCtx();
  // A buffer (without a block) from the pool; -1 without a pool.
  int AllocBuf(CDatBuf** out);
  // The pool with a reference added, or null; 0 (kFWErrNullPointer for a null out).
  int GetBufAlloc(CDatBufAlloc** out);

  int SetClock(CRndBase* clock);
  CRndBase* GetClock() const { return m_pClock.load(std::memory_order_acquire); }
  int SetNotify(CEngineEventSink* sink);
  // Milliseconds of the monotonic clock (rounded half up), modulo 2^32, in 100-ns units; the second
  // argument is not written. The stored clock node is not consulted. 0 (kFWErrNullPointer for null).
  int GetClockTime(int64_t* time, uint64_t* unused);
  // The sink's answer; -1 without a sink.
  int NotifyEvent(uint32_t event, uint32_t p1, uint32_t p2);

  // Appends {event, listener} (nothing for null); the same listener may be installed several times.
  int InstallParserEventListener(uint32_t event, CParserEventNotify* listener);
  // Removes every entry of the listener; 0.
  int RemoveParserEventListener(CParserEventNotify* listener);
  // Calls the listeners of that event in installation order; 0.
  int NotifyParserEvent(uint32_t event, SysGenericType_t a, SysGenericType_t b);
  // Both empty the listener list; 0.
  int Start();
  int Stop();

  // Gives the handler the next id and writes it to *id; a null or already registered handler
  // changes nothing. The name is cut to 259 characters. 0.
  int RegisterPropertyHandler(CPropertyHandler* handler, const char* name, int* id);
  // Removes the handler's first entry; 0.
  int UnregisterPropertyHandler(CPropertyHandler* handler);
  // Hands p to every handler of its name and id (every one of that name for id 0xFFFFFFFF); their
  // answers are ignored. kFWErrNullPointer for null, kFWErrInvalidArgument for a size below 532, else 0.
  int SetProperty(CPropertyParam* p);

  int SetDebugOutputPath(const char* path);
  std::string GetDebugOutputPath();

  // Appends a method under a copy of its name; -1 (logged) when the name exists, or for a null
  // name or function.
  int add_methods(void* object, const char* name, method_func_t function);
  // The position of the first method of that name, without the lock; 0 when found, -1 otherwise.
  int _unsafe_get_methods_id(const char* name, uint32_t& id);
  // -1 (logged) for an unknown name; otherwise call_method_id.
  int call_method_name(const char* name, void* arg, int len);
  // -1 for an id past the table; otherwise the method's answer.
  int call_method_id(uint32_t id, void* arg, int len);
  int clear_methods();

 private:
  CRefPtr<CDatBufAlloc> m_pBufAlloc;  // control thread only
  std::atomic<CRndBase*> m_pClock{nullptr};
  std::atomic<CEngineEventSink*> m_pNotify{nullptr};
  std::vector<std::pair<uint32_t, CParserEventNotify*>> m_vListeners;  // see the header comment
  int32_t m_nNextHandlerId = 0;                                        // guarded by m_oHandlerLock
  std::vector<PropertyHandlerItem_t> m_vHandlers;                      // guarded by m_oHandlerLock
  CSysLock m_oHandlerLock;
  std::string m_strDebugPath;        // guarded by m_oHandlerLock
  std::vector<method_s> m_vMethods;  // guarded by m_oMethodLock
  CSysLock m_oMethodLock;
};

}  // namespace PX
