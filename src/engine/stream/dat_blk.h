// dat_blk.h: a reference-counted byte block, and the pool of blocks of one size.
// Threads: a block's bytes belong to whoever holds it; see ref_blk_alloc.h for the pool.
#pragma once

#include <cstdint>

#include "engine/stream/ref_blk_alloc.h"

namespace PX {

class CDatBlk : public CRefBlk {
 public:
  CDatBlk() = default;
  ~CDatBlk() override;

  // An unpooled block of size bytes with one reference for the caller; 0, or -1 for a null out, a
  // negative size or memory that cannot be had.
  static int Create(CDatBlk** out, int size);

  // Replaces the data with a new array of the current size (contents undefined); 0, or -1 when the
  // memory cannot be had (the block then holds no data).
  int Alloc();
  // Sets the size field only; the data is not reallocated. 0.
  int SetBlkSize(int size);
  int GetLen() const { return m_nSize; }
  // Both outputs may be null; 0.
  int GetBuf(uint8_t** data, int* size) const;
  uint8_t* GetData() const { return m_pData; }

 private:
  int32_t m_nSize = 0;
  uint8_t* m_pData = nullptr;
};

class CDatBlkAlloc : public CRefBlkAlloc {
 public:
  CDatBlkAlloc() = default;
  ~CDatBlkAlloc() override = default;

  // A block of the pool's block size, or null.
  CRefBlk* CreateBlk() override;
  using CRefBlkAlloc::Init;
  // Not supported: -1.
  int Init(int count, bool flag);
  // Sets the block size (below 0 counts as 0), then makes count blocks; 0.
  int Init(int size, int count);
  int GetBlk(CDatBlk** out);
  int GetBlkSize() const { return m_nBlkSize; }

 private:
  int32_t m_nBlkSize = 0;
};

}  // namespace PX
