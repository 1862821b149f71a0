/*
 * Keeps copies of received packets in two singly linked lists, oldest first, each hanging from a
 * sentinel node inside the object. A qnode becomes usable through vInitQueue; pushes append at its
 * tail, and popped or picked nodes go to a shared free list that TakeNode draws on before it
 * allocates. Packet lengths are not stored.
 */
#include "packet/fec/rs_data_queue.h"

#include <cstring>
#include <new>

namespace PX {

namespace {

unsigned int Clamp(unsigned int len) { return len > kRSBlockBytes ? kRSBlockBytes : len; }

bool Ready(const qnode* q) { return q && q->head && q->tail; }

}  // namespace

RSDataQueue::RSDataQueue() {
  memset(&m_oSpeech, 0, sizeof m_oSpeech);
  memset(&m_oRs, 0, sizeof m_oRs);
  // A loss on the receive thread then takes its nodes from the free list.
  for (int i = 0; i < kPreparedNodes; ++i) {
    RSQueueNode* n = new (std::nothrow) RSQueueNode;
    if (n == nullptr) break;
    n->next = m_pFree;
    m_pFree = n;
  }
}

RSDataQueue::~RSDataQueue() {
  vReset();
  while (m_pFree) {
    RSQueueNode* next = m_pFree->next;
    delete m_pFree;
    m_pFree = next;
  }
}

void RSDataQueue::Recycle(RSQueueNode* first) {
  while (first) {
    RSQueueNode* next = first->next;
    first->next = m_pFree;
    m_pFree = first;
    first = next;
  }
}

RSQueueNode* RSDataQueue::TakeNode() {
  if (m_pFree) {
    RSQueueNode* n = m_pFree;
    m_pFree = n->next;
    return n;
  }
  return new (std::nothrow) RSQueueNode;
}

bool RSDataQueue::HasNodes(const qnode* q) { return Ready(q) && q->head->next != nullptr; }

int RSDataQueue::CountNodes(const qnode* q) {
  if (!Ready(q)) return 0;
  int n = 0;
  for (const RSQueueNode* p = q->head->next; p; p = p->next) ++n;
  return n;
}

void RSDataQueue::vInitQueue(qnode* q, signed char isSpeech) {
  RSQueueNode* s = Sentinel(isSpeech);
  // Nodes still linked go back to the free list before the sentinel is wiped, or they would be
  // lost.
  Recycle(s->next);
  memset(s, 0, sizeof *s);
  if (!q) return;
  q->count = 0;
  q->head = s;
  q->tail = s;
}

int RSDataQueue::vQueuePush(qnode* q, const uint8_t* data, unsigned int len, uint16_t key) {
  if (!Ready(q) || len > kRSBlockBytes || (!data && len > 0)) return RS_ERR_RANGE;
  RSQueueNode* n = TakeNode();
  if (!n) return RS_ERR_RANGE;
  n->key = key;
  if (len) memcpy(n->data, data, len);
  // A recycled node still holds an older packet; the zeros keep its bytes out of reads longer than
  // the new one.
  memset(n->data + len, 0, kRSBlockBytes - len);
  n->next = nullptr;
  q->tail->next = n;
  q->tail = n;
  ++q->count;
  return RS_OK;
}

void RSDataQueue::vQueuePop(qnode* q) {
  if (!Ready(q) || !q->head->next) return;
  RSQueueNode* n = q->head->next;
  q->head->next = n->next;
  // When the last node goes, the tail returns to the sentinel; otherwise the next push would link
  // onto a recycled node.
  if (q->tail == n) q->tail = q->head;
  --q->count;
  n->next = m_pFree;
  m_pFree = n;
}

int RSDataQueue::vQueuePick(qnode* q, uint16_t key) {
  if (!Ready(q) || !q->head->next) return RS_ERR_QUEUE_EMPTY;
  for (RSQueueNode* prev = q->head; prev->next; prev = prev->next) {
    RSQueueNode* n = prev->next;
    if (n->key != key) continue;
    prev->next = n->next;
    if (q->tail == n) q->tail = prev;
    --q->count;
    n->next = m_pFree;
    m_pFree = n;
    break;
  }
  // Also the answer when no node has the key; the error above only tells of an empty or unprepared
  // queue.
  return RS_OK;
}

void RSDataQueue::vQueueNoteGet(uint16_t key, qnode* q, uint8_t* out, unsigned int len) {
  if (!Ready(q) || !out) return;
  for (const RSQueueNode* n = q->head->next; n; n = n->next) {
    if (n->key == key) {
      memcpy(out, n->data, Clamp(len));
      return;
    }
  }
}

void RSDataQueue::vQueueNoteGet(qnode* q, uint8_t* out, unsigned int len) {
  if (!Ready(q) || !out || !q->head->next) return;
  memcpy(out, q->head->next->data, Clamp(len));
}

void RSDataQueue::vQueueDestroy(qnode* q) {
  if (!q) return;
  if (q->head) {
    RSQueueNode* n = q->head->next;
    // Unhooked before the deletes, so that a later vReset does not recycle freed nodes. With head
    // null, the other calls leave q alone until vInitQueue.
    q->head->next = nullptr;
    while (n) {
      RSQueueNode* next = n->next;
      delete n;
      n = next;
    }
  }
  q->count = 0;
  q->head = nullptr;
  q->tail = nullptr;
}

// The qnodes are not touched and a tail may still point into the free list, so vInitQueue has to
// run before the next push.
void RSDataQueue::vReset() {
  Recycle(m_oSpeech.next);
  m_oSpeech.next = nullptr;
  Recycle(m_oRs.next);
  m_oRs.next = nullptr;
}

}  // namespace PX
