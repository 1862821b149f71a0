/*
 * Gives byte blocks their storage, singly through Create or for a pool through CreateBlk. Both
 * store the size first and then call Alloc, which reads it. On failure both delete the block
 * before a reference to it exists.
 */
#include "engine/stream/dat_blk.h"

#include <new>

namespace PX {

CDatBlk::~CDatBlk() { delete[] m_pData; }

int CDatBlk::Create(CDatBlk** out, int size) {
  if (!out) return -1;
  *out = nullptr;
  if (size < 0) return -1;
  CDatBlk* blk = new (std::nothrow) CDatBlk();
  if (!blk) return -1;
  blk->m_nSize = size;
  if (blk->Alloc() != 0) {
    delete blk;
    return -1;
  }
  blk->AddRef();
  *out = blk;
  return 0;
}

int CDatBlk::Alloc() {
  delete[] m_pData;
  m_pData = nullptr;
  // Size 0 succeeds without an array, so a result of 0 does not promise a non-null data pointer.
  if (m_nSize <= 0) return 0;
  m_pData = new (std::nothrow) uint8_t[static_cast<size_t>(m_nSize)];
  return m_pData ? 0 : -1;
}

int CDatBlk::SetBlkSize(int size) {
  m_nSize = size;
  return 0;
}

int CDatBlk::GetBuf(uint8_t** data, int* size) const {
  if (data) *data = m_pData;
  if (size) *size = m_nSize;
  return 0;
}

CRefBlk* CDatBlkAlloc::CreateBlk() {
  CDatBlk* blk = new (std::nothrow) CDatBlk();
  if (!blk) return nullptr;
  blk->SetBlkSize(m_nBlkSize);
  if (blk->Alloc() != 0) {
    delete blk;
    return nullptr;
  }
  // No reference is added here, unlike in Create.
  return blk;
}

int CDatBlkAlloc::Init(int /*count*/, bool /*flag*/) { return -1; }

int CDatBlkAlloc::Init(int size, int count) {
  m_nBlkSize = size < 0 ? 0 : size;
  return Init(count);
}

int CDatBlkAlloc::GetBlk(CDatBlk** out) {
  CRefBlk* blk = nullptr;
  // A null out is passed on as null, so the base class decides the result.
  const int r = CRefBlkAlloc::GetBlk(out ? &blk : nullptr);
  if (out) *out = static_cast<CDatBlk*>(blk);
  return r;
}

}  // namespace PX
