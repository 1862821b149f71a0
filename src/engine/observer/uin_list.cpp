#include "engine/observer/uin_list.h"

#include "engineos/pyxo_log.h"

namespace PX {

int CUinList::AddUin(uint32_t high, uint32_t low) {
  PYXO_LOG(PYXO_LOG_INFO, " AddUin highid = %u,lowid = %u\n", high, low);
  if (!IsInList(high, low)) m_list.push_back(sEntireUid{high, low});
  return 0;
}

int CUinList::RemoveUin(uint32_t high, uint32_t low) {
  PYXO_LOG(PYXO_LOG_INFO, " RemoveUin highid = %u,lowid = %u\n", high, low);
  for (auto it = m_list.begin(); it != m_list.end(); ++it) {
    if (it->uidHigh == high && it->uidLow == low) {
      m_list.erase(it);
      return 0;
    }
  }
  return -1;
}

int CUinList::AddUin(uint64_t uin) {
  uint32_t high = 0;
  uint32_t low = 0;
  UinTranslate(uin, &high, &low);
  return AddUin(high, low);
}

int CUinList::RemoveUin(uint64_t uin) {
  uint32_t high = 0;
  uint32_t low = 0;
  UinTranslate(uin, &high, &low);
  return RemoveUin(high, low);
}

bool CUinList::IsInList(uint32_t high, uint32_t low) const {
  for (const sEntireUid& e : m_list) {
    if (e.uidHigh == high && e.uidLow == low) return true;
  }
  return false;
}

bool CUinList::IsInList(uint64_t uin) const {
  return IsInList(static_cast<uint32_t>(uin >> 32), static_cast<uint32_t>(uin));
}

int CUinList::UinTranslate(uint64_t uin, uint32_t* high, uint32_t* low) {
  if (!high || !low) return -1;
  *high = static_cast<uint32_t>(uin >> 32);
  *low = static_cast<uint32_t>(uin);
  return 0;
}

int CUinList::UinTranslate(uint32_t high, uint32_t low, uint64_t* uin) {
  if (!uin) return -1;
  *uin = (static_cast<uint64_t>(high) << 32) | low;
  return 0;
}

}  // namespace PX
