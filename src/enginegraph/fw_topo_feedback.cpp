// The engine graph's feedback duties: retransmission settings and requests, the statistics events
// of the nodes, the module report and the speech-break records.
#include "enginegraph/fw_eng_err_str.h"
#include "enginegraph/fw_topo.h"
#include "engineos/pyxo_log.h"

namespace PX {

namespace {

// Event arguments are integers that may carry an address. Nothing checks the type, so T has to
// match what the sender of that event code put in.
template <class T>
T* PointerOf(SysGenericType_t value) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(value));
}

}  // namespace

int CFWTopo::SetRttValue(unsigned rtt) {
  for (auto& ch : m_vDecChannels) {
    CFECDecParser* fec = ch ? ch->FECDec() : nullptr;
    if (!fec) continue;
    // Each channel keeps its own running average, three parts old value to one part new: 100
    // followed by 200 gives (300 + 200) / 4 = 125. The division truncates, so a rise of less than
    // 4 has no effect (100 then 103 stays 100). 3ull keeps the sum in 64 bits.
    const uint32_t smoothed = static_cast<uint32_t>((3ull * fec->GetRttValue() + rtt) / 4);
    fec->SetRttValue(smoothed);
    // The retransmission notifier gets the averaged value, not the raw one, so it agrees with its
    // FEC decoder.
    if (ARQNotify* arq = fec->GetArqNotify()) arq->SetRttValue(smoothed);
  }
  return 0;
}

int CFWTopo::EnablePyxoArq(bool on) {
  // The encoder is called, and the line logged, only on a real change. The channels below get the
  // setting on every call.
  if (m_pFECEncParser && m_pFECEncParser->IsPyxoArqEnabled() != on) {
    PYXO_LOG(PYXO_LOG_INFO, "[Received From Server]blEnableArq %s\n", on ? "On" : "Off");
    m_pFECEncParser->EnablePyxoArq(on);
  }
  // By now the encoder has already been switched; -1 says only that there was no decode channel to
  // pass the setting to.
  if (m_vDecChannels.empty()) return -1;
  for (auto& ch : m_vDecChannels) {
    if (!ch) continue;
    if (ch->FECDec()) ch->FECDec()->EnablePyxoArq(on);
    if (ch->Jitter()) ch->Jitter()->EnablePyxoArq(on);
  }
  return 0;
}

int CFWTopo::SetPyxoArqParam(stArqParam* param) {
  if (!param) return -1;
  for (auto& ch : m_vDecChannels) {
    if (!ch) continue;
    if (ch->FECDec()) ch->FECDec()->SetPyxoArqParam(param);
    if (ch->Jitter()) ch->Jitter()->SetPyxoArqParam(param);
  }
  return 0;
}

int CFWTopo::SetPyxoArqMode(ArqAlgorithmMode mode) {
  PYXO_LOG(PYXO_LOG_INFO, "[CFWTopo][Received From Server]enArqMode %d\n", static_cast<int>(mode));
  for (auto& ch : m_vDecChannels) {
    // The mode goes to the FEC decoders alone, whereas the on/off switch and the parameters also
    // go to the jitter buffers.
    if (ch && ch->FECDec()) ch->FECDec()->SetPyxoArqMode(mode);
  }
  return 0;
}

int CFWTopo::RegisterARQFunc(FECARQ_CBFunction function, void* context) {
  // Only channels that exist at the time of the call receive the callback.
  for (auto& ch : m_vDecChannels) {
    if (ch && ch->FECDec()) ch->FECDec()->RegisterARQFunc(function, context);
  }
  return 0;
}

int CFWTopo::SendArqRequestPacket(int length, unsigned char* data, unsigned reserved) {
  // Without a network sink the request is dropped and the result is still 0; the sink's own result
  // isn't passed on either.
  if (m_pNetSink) m_pNetSink->SendArqRequest(length, data, reserved);
  return 0;
}

int CFWTopo::SendArqRequestPacketAck(int length, unsigned char* data, unsigned reserved) {
  if (m_pNetSink) m_pNetSink->SendArqRequestAck(length, data, reserved);
  return 0;
}

// Finds a channel by both halves of its user id, skipping channels whose id can't be read. A
// channel returned here has a FEC decoder, which is why the callbacks below use FECDec() without
// testing it. The channel still belongs to m_vDecChannels, so callers must not delete it.
CFWDecChannel* CFWTopo::ChannelOfUser(uint32_t uidLow, uint32_t uidHigh) {
  for (auto& ch : m_vDecChannels) {
    if (!ch || !ch->FECDec()) continue;
    uint32_t low = 0;
    uint32_t high = 0;
    if (ch->FECDec()->GetChannelUid(&low, &high) == 0 && low == uidLow && high == uidHigh) return ch.get();
  }
  return nullptr;
}

int CFWTopo::JitterUpdateVolume(uint64_t uid) { return GetSpeakerVolumeByOpenID(uid); }

int CFWTopo::JitterBufferEmptyCallBack(uint32_t uidLow, uint32_t uidHigh) {
  CFWDecChannel* ch = ChannelOfUser(uidLow, uidHigh);
  ARQNotify* arq = ch ? ch->FECDec()->GetArqNotify() : nullptr;
  // An unknown user or a decoder without a notifier isn't an error: there is simply nobody to tell
  // that the buffer ran empty.
  if (!arq) return 0;
  arq->NotifyBufferEmpty(uidLow, uidHigh);
  arq->ResetArqStatInfo();
  return 0;
}

int CFWTopo::UpdateLastDecodedPacketCallBack(uint32_t arqSequence, uint32_t playTimestamp, uint32_t uidLow,
                                             uint32_t uidHigh) {
  CFWDecChannel* ch = ChannelOfUser(uidLow, uidHigh);
  ARQNotify* arq = ch ? ch->FECDec()->GetArqNotify() : nullptr;
  if (arq) arq->UpdateLastDecodedPacket(arqSequence, playTimestamp);
  return 0;
}

int CFWTopo::GRRStatProc(void* user, uint32_t event, SysGenericType_t& p1, SysGenericType_t& p2) {
  // user has to be the CFWTopo pointer itself converted to void*; a pointer to one of its base
  // classes could give a wrong address after this cast.
  if (CFWTopo* graph = static_cast<CFWTopo*>(user)) graph->DoRRStatProc(event, p1, p2);
  return 0;
}

int CFWTopo::DoRRStatProc(uint32_t event, SysGenericType_t& p1, SysGenericType_t& p2) {
  switch (event) {
    case kEventRRStat: {
      const RRStatEvent_t* record = PointerOf<RRStatEvent_t>(p1);
      // Only records of kind 0 that carry data are kept, and only while EnableRRStatistics has
      // them switched on. The other events in this switch don't look at that flag.
      if (record && record->nKind == 0 && record->pData && m_bRRStatEnabled.load())
        m_oRRStatDetails.UpdateRRDetails(static_cast<const RReport_t*>(record->pData));
      break;
    }
    case kEventPurge:
      // Here p1 and p2 are plain numbers, not addresses as in the cases that use PointerOf, so 0
      // is passed on too.
      m_oRRStatDetails.PurgeRRDetails(static_cast<unsigned>(p1), static_cast<unsigned>(p2));
      break;
    case kEventJitterInfo:
      if (p1) m_oRRStatDetails.UpdateJitterStatisticInfo(PointerOf<tagJitterInfo>(p1));
      break;
    case kEventArqEcho:
      // The FEC encoder takes no echoed requests: the send side answers retransmission requests
      // through the room session.
      break;
    case kEventArqCommon:
      if (p1) m_oRRStatDetails.UpdateArqStatCommonInfo(PointerOf<tagArqInfo>(p1));
      break;
    case kEventArqSpecial:
      if (p1) m_oRRStatDetails.UpdateArqStatSpecialInfo(PointerOf<tagArqInfo>(p1));
      break;
    default:
      break;
  }
  return 0;
}

int CFWTopo::EnableRRStatistics(bool on) {
  // The flag changes before the records are cleared, so a receive report that checks it after this
  // point can't refill the list once it has been emptied.
  m_bRRStatEnabled = on;
  for (auto& ch : m_vDecChannels) {
    if (ch && ch->FECDec()) ch->FECDec()->SetRRStatisticsEnabled(on);
  }
  if (!on) m_oRRStatDetails.ClearRRDetails();
  return 0;
}

void CFWTopo::UpdateModuleReport() {
  CFWDecChannel* ch = nullptr;
  if (m_pDmx) ch = GetDecChannel(m_pDmx->GetCurChannel());
  // Falls back to channel 0 when there is no demultiplexer or its current channel doesn't exist.
  // ch can still be null, so each value below defaults to 0, meaning no error bits.
  if (!ch) ch = GetDecChannel(0);
  const uint32_t fwDec = ch && ch->FWDec() ? ch->FWDec()->GetError() : 0;
  const uint32_t autoDec = ch && ch->AutoDec() ? static_cast<uint32_t>(ch->AutoDec()->GetError()) : 0;
  const uint32_t codecDec =
      ch && ch->AutoDec() ? static_cast<uint32_t>(ch->AutoDec()->GetCodecDecodeError()) : 0;
  const uint32_t fecDec = ch && ch->FECDec() ? ch->FECDec()->GetError() : 0;
  const uint32_t fwEnc = m_pFWEnc ? m_pFWEnc->GetError() : 0;
  int fecEncError = 0;
  if (m_pFECEncParser) m_pFECEncParser->GetReturnError(&fecEncError);
  const uint32_t fecEnc = static_cast<uint32_t>(fecEncError);
  const uint32_t autoEnc = m_pAutoEnc ? static_cast<uint32_t>(m_pAutoEnc->GetError()) : 0;
  const uint32_t encode = m_pAutoEnc ? static_cast<uint32_t>(m_pAutoEnc->GetEncodeError()) : 0;
  int netSrcError = 0;
  int netSinkError = 0;
  if (m_pNetSrc) m_pNetSrc->GetNetSrcError(netSrcError);
  if (m_pNetSink) m_pNetSink->GetNetSinkError(netSinkError);
  const uint32_t netSrc = static_cast<uint32_t>(netSrcError);
  const uint32_t netSink = static_cast<uint32_t>(netSinkError);
  const uint32_t mix = m_pMix ? m_pMix->GetError() : 0;
  int aecError = 0;
  if (m_pAecmAec) m_pAecmAec->GetNewAecError(aecError);
  const uint32_t aec = static_cast<uint32_t>(aecError);

  // Words 0 and 1 only gather bits: an error seen once stays set here even after the node stops
  // reporting it.
  m_aModuleReport[0] |= _error_info.load();
  // Each node's code is shifted to its own position without a mask. For example, fwEnc 1 and
  // fecDec 2 add 0x100000 and 0x40000, together 0x140000.
  m_aModuleReport[1] |= (fwEnc << 20) | (fecEnc << 14) | (autoEnc << 23) | (fwDec << 21) | (autoDec << 27) |
                        (fecDec << 17) | (netSrc << 30);
  // Only the low 15 bits carry over from earlier calls; the bits above them are rebuilt from the
  // current values each time. Encode error 3 with codec decode error 1 gives 3 | 0x200 = 0x203 in
  // the low part.
  uint32_t w2 = m_aModuleReport[2] & 0x7FFFu;
  w2 |= (encode | (codecDec << 9)) & 0x7FFFu;
  w2 |= (aec & 0xFFFFu) << 16;
  w2 |= (netSink << 25) | (mix << 27);
  m_aModuleReport[2] = w2;
}

// Merges the current errors into the report and hands out the graph's own array, not a copy. The
// caller must not free it, and a later call changes its contents.
int CFWTopo::GetModuleReportInfo(unsigned** out) {
  if (!out) return kFWErrNullPointer;
  if (m_pDetector) {
    // With a detector present, the merge runs under the detector's output lock, so it can't
    // overlap other holders of that lock.
    CSysAutoLock hold(m_pDetector->OutputLock());
    UpdateModuleReport();
  } else {
    UpdateModuleReport();
  }
  *out = m_aModuleReport;
  return 0;
}

int CFWTopo::GetSpeechBreakInfo_Multi(STSpeechBreakStat* out, int capacity, int* count) {
  if (!out || !count) return kFWErrNullPointer;
  // No detector counts as success with no records; out is left untouched, so callers must go by
  // *count.
  if (!m_pDetector) {
    *count = 0;
    return 0;
  }
  return m_pDetector->CopyOutput(out, capacity, count);
}

}  // namespace PX
