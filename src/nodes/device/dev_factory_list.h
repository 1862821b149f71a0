// dev_factory_list.h: the process-wide list of creator records behind the capture and render node
// factories. Records are the caller's (never copied or freed); the list links them through their
// next field. The first initialisation appends the built-in record, when it has a creator.
// Threads: every operation takes the list's lock, so registration, creation and clearing may come
// from any thread; a creator runs with the lock held and must not wait for another thread that
// uses the factory.
#pragma once

#include "engineos/pyxo_log.h"
#include "engineos/sys_lock.h"

namespace PX {

// Record: { Node* (*creator)(); Record* next; }.
template <class Record, class Node>
class CDevFactoryList {
 public:
  explicit CDevFactoryList(Record* builtin) : m_pBuiltin(builtin) {}
  CDevFactoryList(const CDevFactoryList&) = delete;
  CDevFactoryList& operator=(const CDevFactoryList&) = delete;

  // Appends the record (its next becomes null); 0. -1 for null or a record already listed, which
  // would cut the records behind it off the list.
  int Register(Record* record) {
    CSysAutoLock hold(&m_oLock);
    if (!record) return -1;
    Record** tail = &m_pHead;
    for (; *tail; tail = &(*tail)->next) {
      if (*tail == record) {
        PYXO_LOG(PYXO_LOG_WARNING, "[WARNING][DevFactory] record %p is registered already\n",
                 static_cast<void*>(record));
        return -1;
      }
    }
    record->next = nullptr;
    *tail = record;
    return 0;
  }
  // Once until UnInit: the built-in record. 0.
  int Init() {
    CSysAutoLock hold(&m_oLock);
    if (m_bInit) return 0;
    m_bInit = true;
    if (m_pBuiltin && m_pBuiltin->creator) Register(m_pBuiltin);
    return 0;
  }
  // The first node a creator makes, in list order; null when none does.
  Node* Create() {
    CSysAutoLock hold(&m_oLock);
    Init();
    for (Record* r = m_pHead; r; r = r->next) {
      if (!r->creator) continue;
      if (Node* node = r->creator()) return node;
    }
    return nullptr;
  }
  // Empties the list and forgets the initialisation; 0.
  int UnInit() {
    CSysAutoLock hold(&m_oLock);
    m_pHead = nullptr;
    m_bInit = false;
    return 0;
  }

 private:
  CSysLock m_oLock;  // guards the list and the flag
  Record* m_pHead = nullptr;
  Record* const m_pBuiltin;
  bool m_bInit = false;
};

}  // namespace PX
