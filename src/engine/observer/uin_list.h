// uin_list.h: the data observer's list of remote user ids (two 32-bit words each), kept in the
// order they were added and without duplicates.
// Threads: no lock of its own; the observer uses it under the lock of the source that owns it.
#pragma once

#include <cstdint>
#include <vector>

namespace PX {

struct sEntireUid {
  uint32_t uidHigh;
  uint32_t uidLow;
};

class CUinList {
 public:
  CUinList() = default;
  virtual ~CUinList() = default;

  // Appends the user unless present; 0.
  virtual int AddUin(uint32_t high, uint32_t low);
  // Removes the first equal entry, keeping the order; 0, or -1 when absent.
  virtual int RemoveUin(uint32_t high, uint32_t low);
  // The 64-bit forms split the id into its upper (high) and lower (low) 32 bits.
  virtual int AddUin(uint64_t uin);
  virtual int RemoveUin(uint64_t uin);
  virtual void Clear() { m_list.clear(); }

  bool IsInList(uint32_t high, uint32_t low) const;
  bool IsInList(uint64_t uin) const;
  int GetCount() const { return static_cast<int>(m_list.size()); }
  // -1 for a null out-pointer.
  static int UinTranslate(uint64_t uin, uint32_t* high, uint32_t* low);
  static int UinTranslate(uint32_t high, uint32_t low, uint64_t* uin);

 private:
  std::vector<sEntireUid> m_list;
};

}  // namespace PX
