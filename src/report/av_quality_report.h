// av_quality_report.h: the quality value board, where the room logic, the room session and the
// context leave the quality figures of the current room: sample slots of the sending transport and
// the encoders, per-member receive, decoder and room-entry slots, interval sums, and the scalars
// (audio sums and times, user-event flags, AV-sync counters, packet statuses, AGC and
// retransmission values). Nothing is sent from here; the node report reads the board when it builds
// its message. The context resets it at every room entry.
// Threads:
// - any thread: every member; the scalars outside the locks are single atomic words, so the
//   per-packet writers (SetHasAudioSendPkg/RecvPkg) never wait.
// Locks: value before interval, value before state; state and interval are never held together.
// - m_valueLock: every slot and the member tables;
// - m_intervalLock: the interval sums;
// - m_stateLock: the audio times and AV-sync values; the (atomic) user-event flags change under it.
// Lifetime: created once on first use and kept until unload; Destroy only empties it, so a writer
// holding the pointer can never reach freed memory.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "report/av_sample_data.h"

namespace nskyz {
namespace av {

class AVQualityReport {
  using SlotPtr = std::unique_ptr<AVSampleData>;

 public:
  enum emUDTSendDataType : int32_t {
    UDT_SEND_LOSS_RATE_RAW = 0,
    UDT_SEND_LOSS_RATE_RESEND = 1,
    UDT_SEND_RESEND_RATE = 2,  // 1/10000
    UDT_SEND_AVG_RTT = 3,
    UDT_SEND_UNSENT_DATA = 4,
    UDT_SEND_AVG_CWND = 5,
    UDT_SEND_TOTAL_SPEED = 6,  // the switch of all the other send values
    UDT_SEND_DROP_VIDEO_TICK = 7,
    UDT_SEND_SKIP_FRAME_RATE = 8,
  };
  enum emVideoEncChnType : int32_t { ENC_CHN_0 = 0, ENC_CHN_1 = 1, ENC_CHN_2 = 2 };
  enum emVideoEncDataType : int32_t {
    ENC_CAPTURE_FPS = 0,
    ENC_BYTES = 1,
    ENC_FPS = 2,
    ENC_RESOLUTION = 3,
    ENC_TIME = 4,  // the channel's switch
  };
  enum emRecvChnType : int32_t { RECV_CHN_0 = 0, RECV_CHN_1 = 1, RECV_CHN_2 = 2, RECV_CHN_3 = 3 };
  enum emRecvDataType : int32_t {
    RECV_LOSS_RATE_RAW = 0,
    RECV_LOSS_RATE_RESEND = 1,
    RECV_RESEND_RATE = 2,
    RECV_P2P_DELAY = 3,  // maximum in the high 16 bits, minimum in the low
    RECV_HELLO_RTT = 4,
    RECV_DELAY_CONFIG = 5,  // maximum high, minimum low
    RECV_CHN_CLEAR = 6,
    RECV_DROP_PKG = 7,
    RECV_TIMESTAMP_ERR = 8,
    RECV_TOTAL_PKG = 9,  // a channel whose total is 0 is left out of the report
    RECV_LOSS_PKG = 10,
    RECV_FAIL_PKG = 11,
  };
  enum emEnterDataType : int32_t {
    ENTER_IFRAME_FIRST_SEQUENCE = 0,
    ENTER_IFRAME_ELAPSE_RECV = 1,
    ENTER_IFRAME_ELAPSE_OUTPUT = 2,
    ENTER_IFRAME_DECODE_FLAG = 3,
  };
  enum emDecDataType : int32_t {
    DEC_BYTES = 0,
    DEC_FRAMES = 1,
    DEC_RESOLUTION = 2,
    DEC_STUCK = 3,
    DEC_TIME = 4,  // the channel's decode switch
    DEC_DELAY = 5,
  };
  enum emVideoResolutionIndex : int32_t {};
  enum emRecvPkgStatusType : int32_t {};
  enum emSendPkgStatusType : int32_t {};
  enum emHasAudioSendPkg : int32_t {};
  enum emHasAudioRecvPkg : int32_t {};
  enum emEncodeDecodeStatus : int32_t {};
  enum tagReportUserEvent : int32_t {
    OWN_MIC_ON = 0,
    OWN_STATE_3_4 = 1,
    OTHER_MIC_ON = 2,
    OTHER_STATE_3_4 = 3,
  };

  static constexpr int kSendDataTypes = 9;
  static constexpr int kEncChannels = 3;
  static constexpr int kEncDataTypes = 5;
  static constexpr int kRecvChannels = 4;
  static constexpr int kRecvDataTypes = 12;
  static constexpr int kDecDataTypes = 6;
  static constexpr int kEnterDataTypes = 4;
  static constexpr int kStatusChannels = 3;  // receive channels with a packet status
  static constexpr int kUserEvents = 4;
  static constexpr int kArqValues = 8;
  static constexpr uint32_t kAgcUnset = 0xFFFFFFFFu;
  static constexpr uint32_t kRecvPkgStatusFinal = 4;
  static constexpr uint32_t kRecvPkgStatusNoChannel = 5;  // GetRecvPkgStatus of a channel above 2
  static constexpr uint32_t kSendPkgStatusKept = 3;

  // The board's slot tables, for PeekSlot.
  enum SlotTable { kSendTable, kEncoderTable, kRecvTable, kDecoderTable, kEnterTable };

  struct AudioSums {
    int64_t sendSum = 0;
    uint64_t sendCount = 0;
    int64_t recvSum = 0;
    uint64_t recvCount = 0;
  };
  struct AVSync {
    std::array<uint32_t, 6> buckets{};  // below 200, 400, 600, 800, 1000 ms, then 1000 or more
    uint32_t count = 0;
    uint32_t duration = 0;
    uint64_t timeRate = 0;
  };

  // The board, created on the first call (thread-safe) and kept until unload.
  static AVQualityReport* GetInstance();
  // Empties the board (slots, tables and scalars); it stays usable.
  static void Destroy();

  // Every slot, member entry and interval sum goes; the scalars stay.
  void ResetAll();
  // Every scalar back to its reset value (AGC 0xFFFFFFFF, all others 0).
  void ResetQualityInfo();

  // Send values (value lock). Types outside 0 to 8 are refused.
  void SetSendValue(emUDTSendDataType type, unsigned v);
  void SetSendValueBool(emUDTSendDataType type, unsigned char b);
  // Encoder values (value lock). Channels outside 0 to 2, types outside 0 to 4 are refused.
  void SetEncValue(emVideoEncChnType ch, emVideoEncDataType type, unsigned v);
  void SetEncValueBool(emVideoEncChnType ch, emVideoEncDataType type, unsigned char b);
  void SetEncResolution(emVideoEncChnType ch, emVideoResolutionIndex r);
  // Per-member values (value lock). Out-of-range receive and room-entry keys are logged and dropped;
  // decoder keys outside channels 0 to 3 and types 0 to 5 are dropped silently.
  void SetRecvReportValue(unsigned long long tinyId, emRecvChnType ch, emRecvDataType type, unsigned v);
  void SetEnterReportValue(unsigned long long tinyId, emRecvChnType ch, emEnterDataType type, unsigned v);
  void SetDecValue(unsigned long long tinyId, emRecvChnType ch, emDecDataType type, unsigned v);
  void SetDecValueBool(unsigned long long tinyId, emRecvChnType ch, emDecDataType type, unsigned char b);
  void SetDecResolution(unsigned long long tinyId, emRecvChnType ch, emVideoResolutionIndex r);
  // Interval sums (interval lock). Channels outside 0 to 3 are refused.
  void SetDecIntervalValue(unsigned long long tinyId, emRecvChnType ch, unsigned t);
  // A tiny id of 0 stands for the own one.
  void SetEncIntervalValue(unsigned long long tinyId, emRecvChnType ch, unsigned t);
  void SetEncIntervalValue(const std::map<int, unsigned>& intervals);  // does nothing
  uint64_t GetIntevalTime(unsigned long long tinyId, emRecvChnType ch, bool encoder);

  // Packet statuses (single words). Channels outside their range are refused.
  void SetRecvPkgStatus(emRecvChnType ch, emRecvPkgStatusType s);
  uint32_t GetRecvPkgStatus(emRecvChnType ch);
  void SetSendPkgStatus(emVideoEncChnType ch, emSendPkgStatusType s);
  uint32_t GetSendPkgStatus(emVideoEncChnType ch);
  // Per audio packet: a single store, 1 is final.
  void SetHasAudioSendPkg(emHasAudioSendPkg v);
  void SetHasAudioRecvPkg(emHasAudioRecvPkg v);
  uint32_t GetHasAudioSendPkg() const;
  uint32_t GetHasAudioRecvPkg() const;
  void SetHasEncodeOrDecode(emEncodeDecodeStatus v);
  uint32_t GetEncodeOrDecode() const;

  // Audio sums: the send side counts while user-event flag 0 is set, the receive side while 2 is.
  void AddAudioSample(int send, int recv);
  AudioSums GetAudioSums() const;
  // State lock.
  void AddAudioTime(unsigned long long send, unsigned long long recv);
  void GetAudioTime(unsigned long long* send, unsigned long long* recv);
  void SetAVSyncInfo(unsigned less200, unsigned less400, unsigned less600, unsigned less800,
                     unsigned less1000, unsigned big1000, unsigned run1, unsigned run2, unsigned run3,
                     unsigned count);
  // Packs the six buckets' shares (bucket x 200 / count) one byte each into the not-in-sync rate.
  void CalcAVSyncTimeRate();
  AVSync GetAVSync();
  // Events 0 to 3; others do nothing (and read false).
  void SetUserState(tagReportUserEvent e, bool on);
  bool GetUserState(tagReportUserEvent e);

  void SetAudioAgc(unsigned enabled, unsigned before, unsigned after);
  std::array<uint32_t, 3> GetAudioAgc() const;
  void SetAudioArqLossBefore(unsigned long long v) { m_arq[0] = v; }
  void SetAudioArqLossAfter(unsigned long long v) { m_arq[1] = v; }
  void SetAudioArqBitrateBefore(unsigned long long v) { m_arq[2] = v; }
  void SetAudioArqBitrateAfter(unsigned long long v) { m_arq[3] = v; }
  void SetAudioArqMaxReqCnt(unsigned long long v) { m_arq[4] = v; }
  void SetAudioArqAvgReqCnt(unsigned long long v) { m_arq[5] = v; }
  void SetAudioArqMaxCostTime(unsigned long long v) { m_arq[6] = v; }
  void SetAudioArqAvgCostTime(unsigned long long v) { m_arq[7] = v; }
  // In the order of the eight setters above.
  std::array<uint64_t, kArqValues> GetAudioArq() const;
  void SetMainDecSuccessTime(unsigned t) { m_mainDecSuccessTime = t; }
  void SetSubDecSuccessTime(unsigned t) { m_subDecSuccessTime = t; }
  uint32_t GetMainDecSuccessTime() const { return m_mainDecSuccessTime; }
  uint32_t GetSubDecSuccessTime() const { return m_subDecSuccessTime; }

  // A copy of a slot (the tiny id counts for the member tables, the channel for all but the send
  // table); false when the slot is absent.
  bool PeekSlot(SlotTable table, unsigned long long tinyId, int ch, int type, AVSampleData* out);
  // Tiny ids of a member table in ascending order.
  std::vector<unsigned long long> Members(SlotTable table);

  // The monotonic millisecond clock of the on-time slots and the wall clock in seconds of the
  // decode-success times; empty for the system's. Set before the board is written.
  void SetClocks(TickSource tickMs, TickSource wallSeconds);

  // The folded key of the interval sums: tiny id + channel x 2^60 + encoder side x 2^62, wrapping.
  static uint64_t FoldIntervalKey(bool encoder, unsigned long long tinyId, int ch);

  // Fills the quality fields 10 to 18 of the node report message at `nodeReport` (a node_report of
  // the node report protocol) under the value lock; `bLog` not 0 asks for the per-item lines. Null
  // does nothing. Changes on the board only the cached bit rates, the not-in-sync rate and
  // receive statuses promoted from 2 to 3 (and 3 to 4 as GetRecvPkgStatus does).
  void ConvertPBQuality(void* nodeReport, unsigned char bLog);

 private:
  // The message steps (av_quality_report_pb.cpp).
  void ReportUDTSend(void* msg, unsigned char bLog) KYZ_REQUIRES(m_valueLock);
  void ReportEncodeInfo(void* msg, unsigned char bLog) KYZ_REQUIRES(m_valueLock);
  void ReportAudioInfo(void* msg, unsigned char bLog) KYZ_REQUIRES(m_valueLock);
  void ReportDecodeInfo(void* msg, unsigned char bLog) KYZ_REQUIRES(m_valueLock);
  void ReportEnterInfo(unsigned long long tinyId, int ch, void* byChannel, unsigned char bLog)
      KYZ_REQUIRES(m_valueLock);
  void ReportDecodeInfo(unsigned long long tinyId, int ch, void* byChannel, unsigned char bLog)
      KYZ_REQUIRES(m_valueLock);
  // A sample into a slot of a member table (m_recv or m_enter), averaged or the latest one; a
  // channel or type out of range is logged and dropped.
  template <class Entry>
  void AddMemberSample(std::map<unsigned long long, Entry> AVQualityReport::*table, unsigned long long tinyId,
                       int ch, int type, int types, bool averaged, unsigned v);
  // A slot's GetResult, 0 when absent.
  uint64_t ResultOf(const SlotPtr* slot, unsigned divisor = 0, unsigned factor = 1) const;

  using RecvEntry = std::array<SlotPtr, kRecvChannels * kRecvDataTypes>;
  using DecEntry = std::array<SlotPtr, kRecvChannels * kDecDataTypes>;
  using EnterEntry = std::array<SlotPtr, kRecvChannels * kEnterDataTypes>;

  AVQualityReport();
  ~AVQualityReport() = delete;  // kept until unload

  uint64_t NowMs() const { return m_tickClock.Now(); }
  uint64_t NowSeconds() const;
  static AVSampleData* Ensure(SlotPtr& slot, AVSampleData::emSampleType type);
  static void AddBool(SlotPtr& slot, unsigned char b, uint64_t nowMs);

  TickSource m_tickClock;
  TickSource m_wallClock;

  CXPLock m_valueLock;
  std::array<SlotPtr, kSendDataTypes> m_send KYZ_GUARDED_BY(m_valueLock);
  std::array<SlotPtr, kEncChannels * kEncDataTypes> m_enc KYZ_GUARDED_BY(m_valueLock);
  std::map<unsigned long long, RecvEntry> m_recv KYZ_GUARDED_BY(m_valueLock);
  std::map<unsigned long long, DecEntry> m_dec KYZ_GUARDED_BY(m_valueLock);
  std::map<unsigned long long, EnterEntry> m_enter KYZ_GUARDED_BY(m_valueLock);

  CXPLock m_intervalLock;
  std::map<uint64_t, uint64_t> m_intervals KYZ_GUARDED_BY(m_intervalLock);

  CXPLock m_stateLock;
  std::array<std::atomic<uint8_t>, kUserEvents> m_userStates{};  // atomic: AddAudioSample reads them
  uint64_t m_audioSendTime KYZ_GUARDED_BY(m_stateLock) = 0;
  uint64_t m_audioRecvTime KYZ_GUARDED_BY(m_stateLock) = 0;
  AVSync m_avSync KYZ_GUARDED_BY(m_stateLock);

  // Single words, each with its own writer.
  std::atomic<uint32_t> m_cachedSendBitRate{0};
  std::atomic<uint32_t> m_cachedRecvBitRate{0};
  std::array<std::atomic<uint32_t>, 3> m_agc;
  std::atomic<int64_t> m_audioSendSum{0};
  std::atomic<uint64_t> m_audioSendCount{0};
  std::atomic<int64_t> m_audioRecvSum{0};
  std::atomic<uint64_t> m_audioRecvCount{0};
  std::atomic<uint32_t> m_mainDecSuccessTime{0};
  std::atomic<uint32_t> m_subDecSuccessTime{0};
  std::array<std::atomic<uint32_t>, kEncChannels> m_sendPkgStatus{};
  std::array<std::atomic<uint32_t>, kStatusChannels> m_nRecvPkgStatus{};
  std::atomic<uint32_t> m_hasAudioSend{0};
  std::atomic<uint32_t> m_hasAudioRecv{0};
  std::atomic<uint32_t> m_encodeDecodeStatus{0};
  std::array<std::atomic<uint64_t>, kArqValues> m_arq{};
};

}  // namespace av
}  // namespace nskyz
