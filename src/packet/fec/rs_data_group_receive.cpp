#include "packet/fec/rs_data_group_receive.h"

#include <cstring>

#include "engineos/pyxo_log.h"
#include "packet/fec/rs_data_group_send.h"
#include "packet/format/byte_order.h"
#include "packet/format/pyxo_fmt_dec.h"

namespace PX {

namespace {

constexpr int kLogInfo = 2;

int Min10(int v) { return v > kRSMaxN ? kRSMaxN : v; }

unsigned int Clamp(unsigned int len) { return len > kRSBlockBytes ? kRSBlockBytes : len; }

void LogTooLong(int len) {
  PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Packet of %d bytes too long for a FEC copy.\n", len);
}

}  // namespace

CRSDataGroupReceive::CRSDataGroupReceive() {
  memset(&m_oAudio, 0, sizeof m_oAudio);
  memset(&m_oFec, 0, sizeof m_oFec);
  lReset();
}

CRSDataGroupReceive::~CRSDataGroupReceive() {
  m_oQueue.vQueueDestroy(&m_oAudio);
  m_oQueue.vQueueDestroy(&m_oFec);
}

int CRSDataGroupReceive::CheckRSParameters(FECHeader* header) {
  return CheckFECHeader(header, kLogInfo, __FILE__, __LINE__);
}

int CRSDataGroupReceive::vFmtDecodeHeader(const uint8_t* b, int length, FECHeader* h) {
  if (!h) return 0;
  memset(h, 0, sizeof *h);
  if (!b || length < kFECBlockHeaderBytes) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] RS block of %d bytes too short for its header.\n", length);
    return 0;
  }
  h->ucType = b[0];
  h->usLen = LoadBe16(b + 3);
  h->ucId = b[5];
  h->ucN = b[6];
  h->ucM = b[7];
  h->usSn = LoadBe16(b + 8);
  if (CheckFECHeader(h, kLogInfo, __FILE__, __LINE__) != RS_OK) return 0;
  if (b[1] != 'R' && b[2] != 'S') {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Decode RS sync work fmt error.\n");
    return 0;
  }
  const int len = h->usLen;
  if (length < len + kFECBlockOverhead) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] RS block of %d bytes shorter than its %d.\n", length,
             len + kFECBlockOverhead);
    return 0;
  }
  if (b[kFECBlockHeaderBytes + len] != 'C' && b[kFECBlockHeaderBytes + len + 1] != 'D') {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Decode CD sync work fmt error.\n");
    return 0;
  }
  return 1;
}

int CRSDataGroupReceive::Keep(const uint8_t* data, int len, uint16_t key, signed char isSpeech) {
  const int32_t* w = m_oList.GetWindow(isSpeech);
  int used = 0;
  for (int i = 0; i < RSDataList::kWindow; ++i) {
    if (w[i] == key) return -1;
    used += w[i] != RSDataList::kEmpty ? 1 : 0;
  }
  qnode* q = Queue(isSpeech);
  if (used < RSDataList::kWindow) {
    if (m_oQueue.vQueuePush(q, data, static_cast<unsigned int>(len), key) != RS_OK) return -1;
    int place = 0;
    while (w[place] != RSDataList::kEmpty) ++place;
    m_oList.vAddPktSequence(key, static_cast<unsigned char>(place), isSpeech);
    return 0;
  }
  if (RSDataQueue::HasNodes(q)) vRSShiftPacket(isSpeech);
  m_oList.vUpdateSnList(isSpeech);
  if (m_oQueue.vQueuePush(q, data, static_cast<unsigned int>(len), key) != RS_OK) return -1;
  m_oList.vAddPktSequence(key, RSDataList::kWindow - 1, isSpeech);
  return 0;
}

int CRSDataGroupReceive::lRecv(CDatBuf* packet, signed char isSpeech, const pyxo_fmt_info_t* read) {
  uint8_t* data = nullptr;
  int len = 0;
  pyxo_fmt_info_t info;
  if (!packet || packet->GetBuf(&data, &len) != 0 || !data || !TakeOrReadHeader(data, len, read, &info)) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Decode packet Header fmt error.\n");
    return -1;
  }
  if (!m_bInit) {
    vRSLossDetInit();
    m_bInit = true;
  }
  if (isSpeech == 1) {
    if (len > kRSBlockBytes) {
      LogTooLong(len);
      return -1;
    }
    return Keep(data, len, info.seq, 1);
  }
  const uint8_t* block = nullptr;
  int blockLen = 0;
  if (pyxo_fmt_payload(&info, &block, &blockLen) != 0) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Decode RS payload packet fmt error.\n");
    return -1;
  }
  FECHeader h;
  if (!vFmtDecodeHeader(block, blockLen, &h)) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Decode RS Header packet fmt error.\n");
    return -1;
  }
  if (blockLen > kRSBlockBytes) {
    LogTooLong(blockLen);
    return -1;
  }
  return Keep(block, blockLen, h.usSn, 0);
}

int CRSDataGroupReceive::vRSAddPacket(const uint8_t* data, unsigned int len, signed char isSpeech) {
  uint16_t key = 0;
  if (isSpeech == 1) {
    pyxo_fmt_info_t info;
    if (data && pyxo_fmt_decode(data, static_cast<int>(Clamp(len)), &info) == 0) key = info.seq;
  } else {
    FECHeader h;
    if (vFmtDecodeHeader(data, static_cast<int>(len), &h)) key = h.usSn;
  }
  return m_oQueue.vQueuePush(Queue(isSpeech), data, len, key);
}

int CRSDataGroupReceive::enMonitorGroup(FECHeader* h) {
  if (!h) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: Input parameter pstRSHeader is null. \n");
    return RS_ERR_BAD_HEADER;
  }
  return m_oList.enMonitorGroup(h, &m_oAudio, &m_oFec);
}

int CRSDataGroupReceive::lCalRSRecoveryRate(bool groupOk, FECHeader* h, unsigned int a, unsigned int b) {
  const int r = m_oList.lCalRSRecoveryRate(groupOk, h, a, b);
  vUpdateRSStatistic();
  return r;
}

void CRSDataGroupReceive::vUpdateRSStatistic() { m_oStat = m_oList.GetStatistics(); }

void CRSDataGroupReceive::vRSGetPacket(unsigned short i, uint8_t* out, unsigned int len,
                                       signed char isSpeech) {
  const unsigned int bytes = isSpeech == 1 ? len : len + kFECBlockOverhead;
  const uint16_t key = static_cast<uint16_t>(m_oList.GetSnFromOkList(i));
  m_oQueue.vQueueNoteGet(key, Queue(isSpeech), out, Clamp(bytes));
}

void CRSDataGroupReceive::vRSGetPacket(uint8_t* out, unsigned int len, signed char isSpeech) {
  m_oQueue.vQueueNoteGet(Queue(isSpeech), out, Clamp(len));
}

void CRSDataGroupReceive::vRSPickPacket(unsigned short sn, signed char isSpeech) {
  m_oQueue.vQueuePick(Queue(isSpeech), sn);
}

int CRSDataGroupReceive::vRSShiftPacket(signed char isSpeech) {
  qnode* q = Queue(isSpeech);
  if (!RSDataQueue::HasNodes(q)) return RS_ERR_QUEUE_EMPTY;
  m_oQueue.vQueuePop(q);
  return RS_OK;
}

int CRSDataGroupReceive::AssembleRecoveryMatrix(const uint8_t* packet, unsigned int len,
                                                signed char isSpeech) {
  if (!packet) return RS_ERR_BAD_HEADER;
  return isSpeech == 1 ? vFillSpeechPayload(packet, len) : vFillRsPayload(packet, len);
}

int CRSDataGroupReceive::vFillSpeechPayload(const uint8_t* packet, unsigned int len) {
  len = Clamp(len);
  pyxo_fmt_info_t info;
  if (!packet || pyxo_fmt_decode(packet, static_cast<int>(len), &info) != 0) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Decode Speech Header packet fmt error.\n");
    return RS_ERR_PARSE;
  }
  const int slot = m_nStagedAudio > kRSMaxN ? kRSMaxN : m_nStagedAudio;
  memcpy(m_aStaging[slot], packet, len);
  m_aPresent[slot] = 1;
  m_aSn[slot] = info.seq;
  ++m_nStagedAudio;
  return RS_OK;
}

int CRSDataGroupReceive::vCheckRsIntegrity(const uint8_t* block, unsigned int len) {
  FECHeader h;
  if (!vFmtDecodeHeader(block, static_cast<int>(Clamp(len + kFECBlockOverhead)), &h)) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Decode RS Header packet fmt error.\n");
    return RS_ERR_PARSE;
  }
  const int l = h.usLen;
  if ((block[1] != 'R' && block[2] != 'S') || block[kFECBlockHeaderBytes + l] != 'C' ||
      block[kFECBlockHeaderBytes + l + 1] != 'D') {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Decode RS sync work fmt error.\n");
    return RS_ERR_CONFLICT;
  }
  return RS_OK;
}

int CRSDataGroupReceive::vFillRsPayload(const uint8_t* block, unsigned int len) {
  if (vCheckRsIntegrity(block, len) != RS_OK) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Check the integrity of Rs packet error.\n");
    return RS_ERR_CONFLICT;
  }
  FECHeader h;
  if (!vFmtDecodeHeader(block, static_cast<int>(Clamp(len + kFECBlockOverhead)), &h)) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Decode RS Header packet fmt error.\n");
    return RS_ERR_PARSE;
  }
  const int r = vReconstRsPayload(block, &h);
  if (r != RS_OK) PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Reconstruct RS payload error.\n");
  return r;
}

int CRSDataGroupReceive::vReconstRsPayload(const uint8_t* block, FECHeader* h) {
  if (!block || CheckRSParameters(h) != RS_OK) return RS_ERR_BAD_HEADER;
  const int n = h->ucN;
  const int m = h->ucM;
  const int id = h->ucId;
  const int len = h->usLen;
  const uint16_t first = FECGroupFirstSn(*h);
  m_usFirstSn = first;
  m_aPresent[id] = 1;
  m_aSn[id] = h->usSn;
  memcpy(m_aStaging[id], block + kFECBlockHeaderBytes, static_cast<size_t>(len));

  int32_t present[kRSListSlots];
  int32_t sn[kRSListSlots];
  memcpy(present, m_aPresent, sizeof present);
  memcpy(sn, m_aSn, sizeof sn);
  for (int j = 0; j < n; ++j) {
    present[j] = 1;
    sn[j] = (first + j) & 0xFFFF;
  }
  for (int j = 0; j < n; ++j) {
    bool staged = false;
    for (int s = 0; s < n && !staged; ++s) staged = m_aSn[s] == sn[j];
    if (!staged) {
      present[j] = 0;
      sn[j] = kNoSn;
    }
  }
  int sum = 0;
  for (int i = 0; i < n + m; ++i) sum += present[i];
  if (sum >= n) {
    int e = 0;
    int data = 0;
    for (int i = 0; i < n + m; ++i) {
      if (!present[i]) continue;
      const int slot = e % kRSListSlots;
      m_aDecHeaders[slot] = FECHeader{h->usLen, static_cast<uint8_t>(i), h->ucN, h->ucM, first, h->ucType};
      const uint8_t* src = i < n ? m_aStaging[data++] : m_aStaging[i];
      memcpy(m_aDecBlocks[slot], src, static_cast<size_t>(len));
      ++e;
    }
  }
  m_nStagedAudio = 0;
  memcpy(m_aPresent, present, sizeof present);
  memcpy(m_aSn, sn, sizeof sn);
  return RS_OK;
}

int CRSDataGroupReceive::RSValidationCheck(FECHeader* h) {
  if (!h) return RS_ERR_BAD_HEADER;
  int v = 0;
  for (int i = 0; i < kRSListSlots; ++i) v += m_aPresent[i] ? 1 : 0;
  const int n = h->ucN;
  const int m = h->ucM;
  if (v == n + m) return RS_ERR_COMPLETE;
  if (v < n || v > n + m) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: RSValidationCheck input param error, ucValidNum: %d. \n", v);
    m_oList.vShowListInfo(h);
    return RS_ERR_BAD_COUNT;
  }
  return RS_OK;
}

int CRSDataGroupReceive::RSGetRecoveryPkt(unsigned char /*n*/, uint8_t* out, FECHeader* h,
                                          uint8_t (*recovered)[kRSBlockBytes], int k) {
  if (!out || !h || !recovered || k < 0) return RS_ERR_BAD_HEADER;
  const int n = Min10(h->ucN);
  int missing[kRSMaxN];
  int count = 0;
  for (int j = 0; j < n && count < kRSMaxN; ++j) {
    if (m_aSn[j] == kNoSn) missing[count++] = j;
  }
  const int which = k % kRSMaxN;
  if (which >= count) return RS_ERR_COMPLETE;
  const int len = h->usLen > kRSBlockBytes ? kRSBlockBytes : h->usLen;
  memcpy(out, recovered[missing[which]], static_cast<size_t>(len));
  if (k == count - 1) {
    const int clear = n + h->ucM < kRSMaxIndex ? n + h->ucM : kRSMaxIndex;
    for (int i = 0; i < clear; ++i) {
      m_aPresent[i] = 0;
      m_aSn[i] = kNoSn;
    }
  }
  return RS_OK;
}

void CRSDataGroupReceive::vUpdateGroup(signed char keep) {
  if (keep != 1) {
    m_oQueue.vInitQueue(&m_oAudio, 1);
    m_oQueue.vInitQueue(&m_oFec, 0);
    m_oList.vRSClearSnList();
    m_bInit = false;
    return;
  }
  int speech = 0;
  int rs = 0;
  m_oList.vGetRecPktNum(&speech, &rs);
  for (int i = 0; i < speech + rs && i < RSDataList::kWindow; ++i) {
    const signed char kind = i < speech ? 1 : 0;
    const uint16_t key = static_cast<uint16_t>(m_oList.GetSnFromOkList(static_cast<unsigned short>(i)));
    m_oQueue.vQueuePick(Queue(kind), key);
    m_oList.vRSPickSnList(key, kind);
  }
}

void CRSDataGroupReceive::SnListReset() {
  for (int i = 0; i < kRSListSlots; ++i) {
    m_aPresent[i] = 0;
    m_aSn[i] = kNoSn;
  }
  m_nStagedAudio = 0;
}

void CRSDataGroupReceive::resetPayloadBuff() {
  memset(m_aStaging, 0, sizeof m_aStaging);
  memset(m_aDecBlocks, 0, sizeof m_aDecBlocks);
}

void CRSDataGroupReceive::vRSLossDetInit() {
  m_ucRedunNum = 0;
  m_oList.vInitList();
  m_oQueue.vInitQueue(&m_oAudio, 1);
  m_oQueue.vInitQueue(&m_oFec, 0);
}

int CRSDataGroupReceive::lReset() {
  memset(&m_oStat, 0, sizeof m_oStat);
  memset(m_aDecHeaders, 0, sizeof m_aDecHeaders);
  SnListReset();
  resetPayloadBuff();
  m_usFirstSn = 0;
  m_ucRedunNum = 0;
  m_oQueue.vInitQueue(&m_oAudio, 1);
  m_oQueue.vInitQueue(&m_oFec, 0);
  m_oList.vInitList();
  m_bInit = false;
  return 0;
}

void CRSDataGroupReceive::vGetRecPktNum(int* speech, int* rs) {
  if (!speech || !rs) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: Input parameter plRecSpeechCnt is null. \n");
    return;
  }
  m_oList.vGetRecPktNum(speech, rs);
}

unsigned char CRSDataGroupReceive::ucCalculateRedundantNum(unsigned char n, unsigned char /*reserved*/,
                                                           signed char isSpeech) {
  if (isSpeech != 1) {
    m_ucRedunNum = static_cast<unsigned char>(m_oList.CalcLossPktNum(n));
  } else {
    const int32_t* w = m_oList.GetWindow(1);
    m_ucRedunNum = static_cast<int64_t>(w[9]) - w[0] >= 10 ? 1 : 0;
  }
  return m_ucRedunNum;
}

}  // namespace PX
