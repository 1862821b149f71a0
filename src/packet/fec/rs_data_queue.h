// rs_data_queue.h: the packet copies the FEC receiver keeps for one stream: two singly linked
// queues (audio packets and FEC blocks), each node holding a zero-filled copy of up to 1024 bytes
// and its 16-bit key (the audio packet's sequence number, or the FEC block's usSn).
// The queue head (qnode) belongs to the caller; its head node is a sentinel held here, one per
// kind. Nodes come from the heap and, once used, are kept on a free list for the next packet, so a
// stream in its steady state allocates nothing; all are freed with the object.
// Threads: belongs to its group receiver (one thread at a time).
#pragma once

#include <cstdint>

#include "packet/fec/fec_header.h"

namespace PX {

struct RSQueueNode {
  uint16_t key;
  uint8_t data[kRSBlockBytes];
  RSQueueNode* next;
};

// A queue head: count, the sentinel, the last node (the sentinel when empty).
struct qnode {
  int32_t count;
  RSQueueNode* head;
  RSQueueNode* tail;
};

class RSDataQueue {
 public:
  // Nodes made at set-up: a receive window (40 packets) for each of the two queues, the audio and the
  // parity, which a lossy stream fills.
  static constexpr int kPreparedNodes = 80;

  RSDataQueue();
  ~RSDataQueue();
  RSDataQueue(const RSDataQueue&) = delete;
  RSDataQueue& operator=(const RSDataQueue&) = delete;

  // Makes the queue of that kind (isSpeech 1 audio, else FEC) empty, its nodes kept for reuse.
  void vInitQueue(qnode* q, signed char isSpeech);
  // Appends a copy of len bytes (zero-filled to 1024) with the key; 0, or 0x800F without memory,
  // for a queue that was not initialised, or for len above 1024.
  int vQueuePush(qnode* q, const uint8_t* data, unsigned int len, uint16_t key);
  // Removes the first node (nothing when empty).
  void vQueuePop(qnode* q);
  // Removes the first node with the key; 0x800C for an empty queue, else 0 (also without a match).
  int vQueuePick(qnode* q, uint16_t key);
  // Copies min(len, 1024) bytes of the first node with the key (nothing without a match).
  void vQueueNoteGet(uint16_t key, qnode* q, uint8_t* out, unsigned int len);
  // Copies min(len, 1024) bytes of the first node (nothing when empty).
  void vQueueNoteGet(qnode* q, uint8_t* out, unsigned int len);
  // Frees every node of the queue; head and tail become null (initialise it again before use).
  void vQueueDestroy(qnode* q);
  // Detaches both sentinels from their nodes (which go to the free list); heads that pointed at
  // them must be initialised again before use.
  void vReset();

  // Nodes of a queue, counted by walking it.
  static int CountNodes(const qnode* q);
  // CountNodes(q) > 0 without walking the list (asked per received packet).
  static bool HasNodes(const qnode* q);

 private:
  RSQueueNode* Sentinel(signed char isSpeech) { return isSpeech == 1 ? &m_oSpeech : &m_oRs; }
  void Recycle(RSQueueNode* first);
  RSQueueNode* TakeNode();

  RSQueueNode m_oSpeech;
  RSQueueNode m_oRs;
  RSQueueNode* m_pFree = nullptr;
};

}  // namespace PX
