// fec_dec.h: the packet processor of a receive channel's FEC decoder node. Every packet from the
// network enters through Receive: audio packets are passed on at once (the sink drops duplicates)
// and copied for FEC; a FEC packet (type 2) that completes enough of its group rebuilds the lost
// audio packets of the group (the audio packet as sent, zero-padded to the group length); receiver
// reports of the remote side are raised as event 3001 {1, packet}; end of stream resets the
// decoder. Every packet also goes to the retransmission object (arq_notify.h), which turns a
// retransmitted packet (type 14) back into its audio packet, which is then passed on like a
// received one. Kept audio packets feed the receiver-report measurement (fec_dec_rr_stat.h).
// Every length read from a packet is checked against the bytes received before it is used.
// Threads: Receive and the processing run on the thread that pushes the receive graph (the network
// receive thread); the setters come from the control thread and reach atomic words (here, in the
// measurement and in the retransmission object); the error word and the user id are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/parser/arq_param.h"
#include "engine/stream/dat_buf.h"
#include "packet/arq/arq_notify.h"
#include "packet/fec/fec_dec_rr_stat.h"
#include "packet/fec/fec_dec_sink.h"
#include "packet/fec/rs_data_group_receive.h"
#include "packet/fec/rs_decoder.h"
#include "packet/format/pyxo_fmt.h"

namespace PX {

class CFECDec {
 public:
  static constexpr uint32_t kErrUnreadable = 0x2;  // an unreadable packet or FEC block
  static constexpr uint32_t kErrRebuilt = 0x4;     // a rebuilt packet that could not be read
  static constexpr int kMinFecPayload = 11;

  CFECDec();
  virtual ~CFECDec();
  CFECDec(const CFECDec&) = delete;
  CFECDec& operator=(const CFECDec&) = delete;

  virtual int EnablePyxoArq(bool on) { return m_oArq.EnableArq(on); }
  virtual int SetPyxoArqParam(stArqParam* param) { return m_oArq.SetPyxoArqParam(param); }
  virtual int SetPyxoArqMode(int mode);
  virtual int RegisterARQFunc(FECARQ_CBFunction function, void* context);

  int SetSink(CFECDecSink* sink);
  // Every packet; 0. read: the packet's header already read by the caller (null: read here).
  int Receive(CDatBuf* packet, const pyxo_fmt_info_t* read = nullptr);
  int AudioPktProcess(CDatBuf* packet, const pyxo_fmt_info_t& info);
  int FECPktProcess(CDatBuf* packet);
  int ArqPktProcess(CDatBuf* packet);
  int RRPktProcess(CDatBuf* packet);
  void CheckSnEdgeStatus();
  // Decoder and group receiver cleared, the measurement restarts at the next packet, the
  // retransmission statistics reset. 0.
  int Reset();
  int JitterBufferEmptyReset() { return m_oArq.JitterBufferEmptyReset(); }

  // The user id words of the last packet (buffer words A, B).
  int GetUinParam(unsigned int& a, unsigned int& b) const;
  void EnableRRStat(bool on) { m_oRR.EnableRRStat(on); }
  int GetRSFecParam(int& n, int& m) const;
  int GetLossRate(unsigned int& rate) const;
  // The error word; 1 for a missing pointer.
  int GetReturnError(int* error) const;
  uint32_t GetError() const { return m_uError.load(std::memory_order_relaxed); }
  void SetRecvBitRate(unsigned int rate) { m_uRecvBitRate.store(rate, std::memory_order_relaxed); }
  int SetRttValue(unsigned int rtt) { return m_oArq.SetRttValue(rtt); }
  int UpdateLastDecodedPacket(unsigned int seq, unsigned int ts) {
    return m_oArq.UpdateLastDecodedPacket(seq, ts);
  }
  unsigned GetArqDelayValue() const { return m_oArq.GetArqDelayValue(); }
  int StartParser() { return 0; }
  int StopParser() { return 0; }

  // Packets rebuilt and passed on so far.
  uint64_t GetRebuiltCount() const { return m_nRebuilt.load(std::memory_order_relaxed); }
  ARQNotify* GetArqNotify() { return &m_oArq; }
  CFECDecRRStat& RRStat() { return m_oRR; }
  CRSDataGroupReceive& Group() { return *m_pGroup; }

 private:
  void RememberUid(CDatBuf* packet);
  // Copies the group's present packets into the decode list; false when staging failed.
  bool StageGroup(FECHeader& h);
  // Rebuilds and passes on the lost packets; false when one could not be read.
  bool SendRecovered(FECHeader& h);

  std::atomic<CFECDecSink*> m_pSink{nullptr};
  std::unique_ptr<CRSDecoder> m_pDecoder;
  std::unique_ptr<CRSDataGroupReceive> m_pGroup;
  std::atomic<int> m_nN{0};
  std::atomic<int> m_nM{0};
  std::atomic<uint32_t> m_uError{0};
  std::atomic<uint32_t> m_uUidA{0};
  std::atomic<uint32_t> m_uUidB{0};
  std::atomic<unsigned> m_uRecvBitRate{0};
  std::atomic<uint64_t> m_nRebuilt{0};
  CFECDecRRStat m_oRR;
  ARQNotify m_oArq;
  uint8_t m_aCopy[kRSBlockBytes];
};

}  // namespace PX
