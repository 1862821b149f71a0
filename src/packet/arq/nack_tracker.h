// nack_tracker.h: the list of missing packets of one remote user that retransmission requests are
// made from. It follows the sequence numbers of the received and of the played packets and keeps,
// for each number missing between them, its estimated time stamp and the time left until it would
// be played; GetNackList answers those missing numbers whose time to play exceeds the round trip.
// A number not yet older than the newest received one minus the NACK threshold is only late (it may
// still arrive reordered); older, it is missing.
// Sequence numbers are 32-bit values compared modulo 65536 (IsNewerSeq); an entry is found by any
// number equal to it in the low 16 bits.
// Threads: the receive thread (received packets, request rounds) and the thread that pulls the
// jitter node (played packets, request rounds) both call in; every operation holds the tracker's
// lock, which guards the list and the scalars alike.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engineos/sys_lock.h"

namespace PyxoARQ {

// a is newer than b: they differ in the low 16 bits and a - b, as a signed 16-bit number, is not
// negative.
inline bool IsNewerSeq(uint32_t a, uint32_t b) {
  return static_cast<uint16_t>(a) != static_cast<uint16_t>(b) &&
         static_cast<int16_t>(static_cast<uint16_t>(a - b)) >= 0;
}

class IPyxoArq {
 public:
  virtual void Reset() = 0;
  virtual void UpdateSampleRate(int hz) = 0;
  virtual void SetNackThreshold(int packets) = 0;
  virtual void SetMaxNackListSize(unsigned long size) = 0;
  virtual std::vector<uint32_t> GetNackList(long long rttMs) = 0;
  virtual void UpdateLastDecodedPacket(unsigned sequence, unsigned timestamp) = 0;
  virtual void UpdateLastReceivedPacket(unsigned sequence, unsigned timestamp) = 0;
  virtual ~IPyxoArq() = default;

  // A NackTracker with that threshold (null when memory runs out).
  static IPyxoArq* Create(int threshold);
};

// Deletes a tracker made by Create; null is ignored.
void DestroyPyxoArq(IPyxoArq* p);

struct NackElement {
  int64_t llTimeToPlayMs;
  uint32_t ulEstimatedTimestamp;
  bool bMissing;
};

class NackTracker : public IPyxoArq {
 public:
  static constexpr int kDefaultSampleRateKhz = 48;
  static constexpr uint32_t kDefaultSamplesPerPacket = 960;
  static constexpr unsigned long kDefaultMaxListSize = 500;

  explicit NackTracker(int threshold);

  void Reset() override;
  // Sample rate in kHz = hz / 1000.
  void UpdateSampleRate(int hz) override;
  void SetNackThreshold(int packets) override;
  // Stores the size and limits the list at once.
  void SetMaxNackListSize(unsigned long size) override;
  // The missing numbers whose time to play is above rttMs, oldest first.
  std::vector<uint32_t> GetNackList(long long rttMs) override;
  // Into out (at most capacity numbers); the count written. The request rounds use this form so
  // that they need no allocation.
  int GetNackList(long long rttMs, uint32_t* out, int capacity);
  // A timestamp of 0 is ignored. The same or an older number than the last one played moves the
  // play-out estimate on by 20 ms; a newer one drops every entry up to it.
  void UpdateLastDecodedPacket(unsigned sequence, unsigned timestamp) override;
  void UpdateLastReceivedPacket(unsigned sequence, unsigned timestamp) override;

  // For inspection: the entries, oldest first.
  std::vector<std::pair<uint32_t, NackElement>> GetEntries();
  int GetNackThreshold();
  int GetSampleRateKhz();

 private:
  struct SeqLess {
    bool operator()(uint32_t a, uint32_t b) const { return IsNewerSeq(b, a); }
  };
  // The list's nodes, kept for reuse once made: a loss adds entries on the receive thread, which
  // then take a node from here instead of the heap. Single-node requests only; others go to the heap.
  class NodeStore {
   public:
    NodeStore() = default;
    NodeStore(const NodeStore&) = delete;
    NodeStore& operator=(const NodeStore&) = delete;
    ~NodeStore();
    void* Take(size_t bytes);
    void Give(void* p, size_t bytes);

   private:
    struct Free {
      Free* next;
    };
    Free* m_pFree = nullptr;
    size_t m_uBytes = 0;  // the size of the nodes kept, set by the first
  };
  template <class T>
  struct NodeAllocator {
    using value_type = T;
    explicit NodeAllocator(NodeStore* s) : store(s) {}
    template <class U>
    NodeAllocator(const NodeAllocator<U>& o) : store(o.store) {}  // NOLINT: rebinding converts
    T* allocate(size_t n) {
      return static_cast<T*>(n == 1 ? store->Take(sizeof(T)) : ::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) {
      if (n == 1) {
        store->Give(p, sizeof(T));
      } else {
        ::operator delete(p);
      }
    }
    template <class U>
    bool operator==(const NodeAllocator<U>& o) const {
      return store == o.store;
    }
    template <class U>
    bool operator!=(const NodeAllocator<U>& o) const {
      return store != o.store;
    }
    NodeStore* store;
  };
  using NackList =
      std::map<uint32_t, NackElement, SeqLess, NodeAllocator<std::pair<const uint32_t, NackElement>>>;

  void UpdateSamplesPerPacket(uint32_t sequence, uint32_t timestamp);
  void UpdateList(uint32_t sequence);
  void ChangeFromLateToMissing(uint32_t sequence);
  void AddToList(uint32_t sequence);
  void UpdateEstimatedPlayoutTimeBy10ms();
  void LimitNackListSize();
  uint32_t EstimateTimestamp(uint32_t sequence) const;
  int64_t TimeToPlay(uint32_t timestamp) const;

  PX::CSysLock m_oLock;  // guards everything below
  int m_nThreshold;
  uint32_t m_ulLastRecvSeq = 0;
  uint32_t m_ulLastRecvTs = 0;
  bool m_bAnyRecv = false;
  uint32_t m_ulLastDecSeq = 0;
  uint32_t m_ulLastDecTs = 0;
  bool m_bAnyDec = false;
  int m_nSampleRateKhz = kDefaultSampleRateKhz;
  uint32_t m_ulSamplesPerPacket = kDefaultSamplesPerPacket;
  unsigned long m_ulMaxListSize = kDefaultMaxListSize;
  NodeStore m_oNodes;  // outlives the list
  NackList m_oList{SeqLess(), NodeAllocator<std::pair<const uint32_t, NackElement>>(&m_oNodes)};
};

}  // namespace PyxoARQ
