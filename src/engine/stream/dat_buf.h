// dat_buf.h: the buffer every piece of audio travels in through the graph: a view (offset, length)
// on a shared byte block, with time stamps, a stream type and per-packet attributes.
// CopyPropertiesTo copies the attributes marked "copied" below; CopyTo also shares the block (no
// bytes are copied). Recycling (the final Release of a pooled buffer) resets the attributes marked
// "reset"; the others keep their values for the next user of the buffer.
// Threads: one thread uses a buffer at a time; the final Release may come from any thread.
#pragma once

#include <cstdint>

#include "engine/stream/dat_blk.h"

namespace PX {

class CParStrmType;

// Flags word of a buffer.
enum EDatBufFlags : uint32_t {
  DATBUF_FLAG_EOS = 0x2,            // end of stream
  DATBUF_FLAG_CODED = 0x4,          // an encoded or FEC packet
  DATBUF_FLAG_FROM_NETWORK = 0x8,   // received from the network
  DATBUF_FLAG_LOST = 0x20,          // a lost frame
  DATBUF_FLAG_NOT_PLAYED = 0x40,    // not to be played
  DATBUF_FLAG_TYPE_CHANGED = 0x80,  // the stream type changed (also 0x400)
  DATBUF_FLAG_UID_VALID = 0x100,    // the user id words are valid
  DATBUF_FLAG_TYPE_CHANGED2 = 0x400,
};

class CDatBuf : public CRefBlk {
 public:
  CDatBuf();
  ~CDatBuf() override;

  // An unpooled buffer with the defaults and one reference for the caller; -1 for a null out or
  // memory that cannot be had.
  static int Create(CDatBuf** out);

  // Resets the recycled attributes and releases the block and the stream type; 0.
  int OnRelease() override;

  // Block and view. SetBlk takes a reference on blk and releases the previous block; a view that
  // does not lie inside the block is refused with -1. GetBlk hands the block out with a reference
  // added (or null); each output may be null.
  int SetBlk(CDatBlk* blk, int offset, int len);
  int GetBlk(CDatBlk** blk, int* offset, int* len);
  // data = block data + offset, len = length; -1 (null, 0) without a block.
  int GetBuf(uint8_t** data, int* len);
  // -1 without a block, or for a length below 0 or past GetMaxLen().
  int SetLen(int len);
  int GetLen() const { return m_nLen; }
  int GetOffset() const { return m_nOffset; }
  // Block size minus offset; 0 without a block.
  int GetMaxLen() const;
  // Drops min(n, length) bytes from the front; a negative n does nothing. 0.
  int ConsumeBytes(int n);

  // Time stamps: TS0 and TS1 in the producing node's units (100 ns on the graph clock), TS2 keeps
  // the low 32 bits of what it is given.
  int SetTS0(int64_t ts) {
    m_nTS0 = ts;
    return 0;
  }
  int64_t GetTS0() const { return m_nTS0; }
  int SetTS1(int64_t ts) {
    m_nTS1 = ts;
    return 0;
  }
  int64_t GetTS1() const { return m_nTS1; }
  int SetTS2(int64_t ts) {
    m_nTS2 = static_cast<uint32_t>(ts);
    return 0;
  }
  int64_t GetTS2() const { return static_cast<int64_t>(m_nTS2); }
  // TS0 += d0, TS1 += d1; 0.
  int AdvanceTS(int d0, int d1);

  int SetFlags(uint32_t flags) {
    m_nFlags = flags;
    return 0;
  }
  uint32_t GetFlags() const { return m_nFlags; }

  // Takes a reference on the new type and releases the old one; 0.
  int SetStrmType(CParStrmType* type);
  // kFWErrNullPointer for a null out; otherwise the type with a reference added (or null), 0.
  int GetStrmType(CParStrmType** out);
  CParStrmType* PeekStrmType() const { return m_pStrmType.get(); }

  // The sender's 64-bit id as words A, B. SetParam/GetParam address the same words as B, A.
  int SetUID(uint32_t a, uint32_t b) {
    m_nUidA = a;
    m_nUidB = b;
    return 0;
  }
  // kFWErrNullPointer when either pointer is null.
  int GetUID(uint32_t* a, uint32_t* b) const;
  int SetParam(uint32_t p1, uint32_t p2) {
    m_nUidB = p1;
    m_nUidA = p2;
    return 0;
  }
  // A null pointer does nothing; 0.
  int GetParam(uint32_t* p1, uint32_t* p2) const;

  int SetFramenum(int maxFramenum, uint16_t seq) {
    m_nMaxFramenum = maxFramenum;
    m_nPacketSeqNum = seq;
    return 0;
  }
  int GetMaxFramenum() const { return m_nMaxFramenum; }
  uint16_t GetPacketSeqNum() const { return m_nPacketSeqNum; }
  int SetPacketSizeInband(int n) {
    m_nPacketSizeInband = n;
    return 0;
  }
  int GetPacketSizeInband() const { return m_nPacketSizeInband; }
  int SetInternalSampleRate(int rate) {
    m_nInternalSampleRate = rate;
    return 0;
  }
  int GetInternalSampleRate() const { return m_nInternalSampleRate; }
  int SetComplexity(int c) {
    m_nComplexity = c;
    return 0;
  }
  int GetComplexity() const { return m_nComplexity; }
  int SetPacketRedundance(int r) {
    m_nPacketRedundance = r;
    return 0;
  }
  int GetPacketRedundance() const { return m_nPacketRedundance; }
  int SetKey(uint32_t key) {
    m_nKey = key;
    return 0;
  }
  uint32_t GetKey() const { return m_nKey; }
  int SetArrivalTS(uint64_t ts) {
    m_nArrivalTS = ts;
    return 0;
  }
  uint64_t GetArrivalTS() const { return m_nArrivalTS; }
  int SetAllFrames(int n) {
    m_nAllFrames = n;
    return 0;
  }
  int GetAllFrames() const { return m_nAllFrames; }
  int SetEchoState(int s) {
    m_nEchoState = s;
    return 0;
  }
  int GetEchoState() const { return m_nEchoState; }
  int SetBitRate(uint32_t r) {
    m_nBitRate = r;
    return 0;
  }
  uint32_t GetBitRate() const { return m_nBitRate; }
  int SetFarVAD(int v) {
    m_nFarVAD = v;
    return 0;
  }
  int GetFarVAD() const { return m_nFarVAD; }
  int SetRSFecParam(int first, int second) {
    m_nRSFecFirst = first;
    m_nRSFecSecond = second;
    return 0;
  }
  int GetRSFecParam(int* first, int* second) const;
  void SetEncTS(int64_t ts) { m_nEncTS = ts; }
  int64_t GetEncTS() const { return m_nEncTS; }
  int SetArqDelayParam(int p) {
    m_nArqDelayParam = p;
    return 0;
  }
  int GetArqDelayParam() const { return m_nArqDelayParam; }
  int SetUdtSeq(uint32_t s) {
    m_nUdtSeq = s;
    return 0;
  }
  uint32_t GetUdtSeq() const { return m_nUdtSeq; }
  int SetFrameEnergy(uint16_t e) {
    m_nFrameEnergy = e;
    return 0;
  }
  uint16_t GetFrameEnergy() const { return m_nFrameEnergy; }
  int SetEnergyReportFlag(bool on) {
    m_bEnergyReportFlag = on;
    return 0;
  }
  bool GetEnergyReportFlag() const { return m_bEnergyReportFlag; }

  // kFWErrNullPointer for a null destination; copies the attributes marked copied (the type shared). 0.
  int CopyPropertiesTo(CDatBuf* dst) const;
  // CopyPropertiesTo, then dst shares this block, offset and length; kFWErrNullPointer for null. 0.
  int CopyTo(CDatBuf* dst) const;

 private:
  //                                            default      copied   reset on release
  int32_t m_nOffset = 0;              // 0            CopyTo   yes
  int32_t m_nLen = 0;                 // 0            CopyTo   yes
  CRefPtr<CDatBlk> m_pBlk;            // null         CopyTo   yes (released)
  int64_t m_nTS0 = 0;                 // 0            yes      yes
  int64_t m_nTS1 = 0;                 // 0            yes      yes
  uint32_t m_nTS2 = 0;                // 0            yes      yes
  uint32_t m_nFlags = 0;              // 0            yes      yes
  CRefPtr<CParStrmType> m_pStrmType;  // null         yes      yes (released)
  uint32_t m_nUidA = 0;               // 0            yes      yes
  uint32_t m_nUidB = 0;               // 0            yes      yes
  int32_t m_nMaxFramenum = 1;         // 1            yes      no
  int32_t m_nPacketSizeInband = 1;    // 1            yes      no
  int32_t m_nInternalSampleRate = 0;  // 0            no       no
  int32_t m_nComplexity = 0;          // 0            no       no
  uint16_t m_nPacketSeqNum = 0;       // 0            yes      no
  int32_t m_nPacketRedundance = 0;    // 0            yes      no
  uint32_t m_nKey = 0xFFFFFFFFu;      // all ones     yes      yes
  uint64_t m_nArrivalTS = 0;          // 0            yes      yes
  int32_t m_nAllFrames = 1;           // 1            yes      no
  int32_t m_nEchoState = 0;           // 0            yes      no
  uint32_t m_nBitRate = 0;            // 0            no       no
  int32_t m_nFarVAD = 0;              // 0            yes      no
  int32_t m_nRSFecSecond = 0;         // 0            no       no
  int32_t m_nRSFecFirst = 1;          // 1            no       no
  int64_t m_nEncTS = 0;               // 0            yes      yes
  int32_t m_nArqDelayParam = 0;       // 0            yes      no
  uint32_t m_nUdtSeq = 0;             // 0            yes      no
  uint16_t m_nFrameEnergy = 0;        // 0            yes      no
  bool m_bEnergyReportFlag = false;   // false        yes      no
};

class CDatBufAlloc : public CRefBlkAlloc {
 public:
  // A buffer with the defaults, or null.
  CRefBlk* CreateBlk() override;
  int GetBuf(CDatBuf** out);
};

}  // namespace PX
