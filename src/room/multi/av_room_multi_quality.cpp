// The room object's quality report: the room logic's transport figures with the audio figures of
// the session's engine, as a record and as readable text; and the room quality of each heartbeat.
#include <cstring>
#include <string>

#include "config/host_manager.h"
#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/net/xpnet.h"
#include "foundation/version/version_help.h"
#include "room/multi/av_room_multi_impl.h"

namespace nskyz {
namespace av {

namespace {
constexpr int kEventRoomQuality = 500;
constexpr int kEngineTextBytes = 4096;
// Upper limit for the decoder count that Fill accepts before it uses that count to index the
// engine's arrays.
constexpr uint32_t kMaxDecoders = 6;

// Reads the 32-bit word at a word index, so index 1 covers bytes 4 to 7. memcpy avoids an
// unaligned read through a cast pointer; the bytes are taken in the machine's own order.
uint32_t Word(const uint8_t* bytes, int index) {
  uint32_t w = 0;
  std::memcpy(&w, bytes + index * 4, sizeof w);
  return w;
}

std::string Ip(uint32_t address) {
  char text[32] = {};
  const char* s = xpnet_iptostr(address, text, sizeof text);
  // An address that cannot be turned into text gives an empty string, never a null pointer to the
  // string constructor.
  return s != nullptr ? std::string(s) : std::string();
}
}  // namespace

// Copies the engine's figures into a flat record and derives a few of them. It makes no calls to
// the engine, so both structures must be filled beforehand.
void RoomAudioQuality::Fill(const tagMEAudioStatDef& stat, const tagMEAudParam& param) {
  for (int i = 0; i < 4; ++i) statusH[i] = Word(stat.aEngineH, i);
  vad = param.bVAD;
  statusJ0 = Word(stat.aEngineJ, 0);
  playDelay = Word(stat.aEngineJ, 1);
  jitter = stat.uJitter;
  sendBitRate = stat.uSendBitRate;
  sendPacketBitRate = stat.uSendPktBitRate;
  decoders.clear();
  // A count outside 1 to 6 is taken as no decoders at all, not cut to the limit: 7 gives 0.
  // decoderCount and the size of decoders therefore agree.
  decoderCount =
      stat.uEngineArrayCount >= 1 && stat.uEngineArrayCount <= kMaxDecoders ? stat.uEngineArrayCount : 0;
  for (uint32_t i = 0; i < decoderCount; ++i) {
    Decoder d;
    // The first index selects the figure and the second the decoder, so one decoder's data is a
    // column across the rows.
    d.decodeType = stat.aEngineArrays[0][i];
    d.sampleRate = stat.aEngineArrays[1][i];
    d.channels = stat.aEngineArrays[2][i];
    // The id arrives as two 32-bit halves, the high one in row 4. A high half of 1 and a low half
    // of 5 give 4294967301. The cast must come before the shift, because a 32-bit value cannot be
    // shifted by 32.
    d.tinyId = static_cast<uint64_t>(stat.aEngineArrays[4][i]) << 32 | stat.aEngineArrays[3][i];
    decoders.push_back(d);
  }
  // Whole percent, rounded down: 200 expected and 190 received give 10 * 100 / 200 = 5. The test
  // prevents a division by zero, and also the unsigned wrap-around when more packets came in than
  // were expected.
  recvLossPercent = stat.uExpected != 0 && stat.uExpected >= stat.uReceived
                        ? (stat.uExpected - stat.uReceived) * 100 / stat.uExpected
                        : 0;
  recvBitRate = stat.uRecvBitRate;
  for (int i = 0; i < tagMEAudioStatDef::kArqWords; ++i) arq[i] = stat.aArq[i];
  netStatus = stat.uNetStatus;
  bandwidth = stat.uBandwidth;
  codecValue2 = param.uCodecValue2;
  codecValue3 = param.uCodecValue3;
  codecType = param.uCodecType;
  codecValue4 = param.uCodecValue4;
  aec = param.bAEC;
  agc = param.bAGC;
  ains = param.bAiNS;
  rsFecEnabled = param.uRsFecValue2 != 0 ? 1 : 0;
  packetSpan = param.uPacketSpan;
  rsFecValue1 = param.uRsFecValue1;
  rsFecValue2 = param.uRsFecValue2;
  mtu = param.uMtu;
  jitterMode = param.uJitterMinDelay;
  for (int i = 0; i < 3; ++i) jitterDelays[i] = param.uJitterMaxDelayThreshold[i];
  arqSwitch = param.bArq;
  audioCategory = stat.uEngineA;
}

// Fills the transport figures and, if audio is not null, the audio figures too. It must run on the
// main thread with the room initialised. The audio logic has to be available even when the caller
// wants no audio figures.
bool AVRoomMultiImpl::GetQualityParam(RoomStatParam* out, RoomAudioQuality* audio) {
  if (!MainThreadHelp::GetInstance()->IsMainThread()) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. AV_ERR_NOT_IN_MAIN_THREAD.");
    return false;
  }
  if (!m_inited) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. AV_ERR_ROOM_NOT_EXIST.");
    return false;
  }
  AVScopePtr<CDWKSession> s;
  AVScopePtr<CDWKRoomLogic> logic = RoomLogic();
  ICoreAudioLogic* rawAudio = nullptr;
  // The order counts: the session pointer is set by Session, so it may be used only after that
  // call has succeeded.
  if (out == nullptr || !Session(s) || !logic || !s->QueryCoreAudioLogic(&rawAudio)) return false;
  AVScopePtr<ICoreAudioLogic> audioLogic;
  // The query hands over a reference. It is attached before the next possible return, so it is
  // released there as well.
  audioLogic.Attach(rawAudio);
  if (!logic->GetParas(out)) return false;
  if (audio != nullptr) {
    tagMEAudioStatDef stat;
    tagMEAudParam param;
    audioLogic->GetStat(&stat, false);
    audioLogic->GetPushAudioParam(&param);
    audio->Fill(stat, param);
  }
  return true;
}

int AVRoomMultiImpl::GetQualityParam(RoomStatParam* param) { return GetQualityParam(param, nullptr) ? 1 : 0; }

// The text grows in steps and a failure leaves it shorter: empty off the main thread or without a
// room, just the host line when the figures cannot be read, and no engine text when the audio
// logic is missing.
std::string AVRoomMultiImpl::GetQualityTips() {
  if (!MainThreadHelp::GetInstance()->IsMainThread() || !m_inited) return std::string();
  std::string tips = util::FormatString("ephost:[%s]\n", HostManager::GetInstance()->getChatHost().c_str());
  RoomStatParam stat;
  RoomAudioQuality audio;
  if (!GetQualityParam(&stat, &audio)) return tips;
  const xp::strutf8* version = VersionHelp::GetVersionText();
  const int roomType = GetRoomType();
  IAVRoomContextServices* context = GetAVRoomContextServices();
  const std::string roleName = context != nullptr ? context->GetRoleNameByRoomType(roomType) : std::string();
  // The CPU rates are kept in hundredths of a percent, so 1234 prints as 12.34%. Pointers that may
  // be null are replaced by empty text before they reach a %s.
  tips += util::FormatString(
      "basic info:[tick_count:%llu-%llu]\nAPPID = %u, openID=%s, tinyID=%s\nsdk_version=%s, AppCPU=%0.2f%%, "
      "SYSCPU=%0.2f%%,\nRoomID=%s,RoomType=%d,RoleType=%d,RoleName=%s\n",
      static_cast<unsigned long long>(stat.tick_count_begin),
      static_cast<unsigned long long>(stat.tick_count_end), AVContextInfo::sdkAppId(),
      AVContextInfo::selfOpenID().c_str(), AVContextInfo::selfIdentifier().c_str(),
      version != nullptr ? version->c_str() : "", stat.exe_cpu_rate / 100.0, stat.sys_cpu_rate / 100.0,
      m_roomInfo ? m_roomInfo->GetRelationId().c_str() : "", roomType, static_cast<int>(GetRoleType()),
      roleName.c_str());
  // The room logic keeps no queue or mode figures: they print as 0.
  tips += util::FormatString(
      "net info:\n Send[kbps_send=%u, loss_rate=%u, loss_rate_udt=%u udt_unsend=%u sendq=%d mode=%d] \n "
      "Recv[kbps_recv=%u, loss_rate=%u, loss_rate_udt=%u recvq=%d mode=%d]\n network[clientIP=%s, "
      "interfaceIP=%s:%u, isTcp:%u, isOc:%u, RTT=%u, UDTEnable=%d]\n",
      stat.kbps_send, stat.send.loss_rate, stat.send.loss_rate_udt, stat.udt_unsend, 0, 0, stat.kbps_recv,
      stat.recv.loss_rate, stat.recv.loss_rate_udt, 0, 0, Ip(stat.clientIP).c_str(),
      Ip(stat.interfaceIP).c_str(), stat.interfacePort, stat.isTcp, stat.isOc, stat.RTT, stat.UDTEnable);
  std::string audioPiece = AudioTips(stat, audio);
  AVScopePtr<CDWKSession> s;
  ICoreAudioLogic* rawAudio = nullptr;
  if (Session(s) && s->QueryCoreAudioLogic(&rawAudio)) {
    AVScopePtr<ICoreAudioLogic> audioLogic;
    audioLogic.Attach(rawAudio);
    // The engine writes C text into this zero-filled buffer, and the resize cuts it at the first
    // zero byte. Even a completely filled buffer ends there, as the string keeps its own
    // terminator behind the last character.
    std::string text(kEngineTextBytes, '\0');
    audioLogic->GetEngineStat(&text[0], kEngineTextBytes);
    text.resize(std::strlen(text.c_str()));
    audioPiece += "audio custom:========\n" + text;
  }
  tips += audioPiece;
  // Member ids and addresses are no everyday log content.
  KYZ_LOGD("tips_all = %s.", tips.c_str());
  return tips;
}

// Formats figures already collected by GetQualityParam. The arguments must match the format in
// number and order, so a field added to the text needs its value at the same position.
std::string AVRoomMultiImpl::AudioTips(const RoomStatParam& stat, const RoomAudioQuality& audio) {
  std::string audioPiece = "audio:========\n";
  audioPiece += util::FormatString(
      "audio cap:[AudioCategory = %u, SampleRate = %u, ChannelCount = %u]\n"
      "                         encodec:[EncodeType = %u, EncodeBR = %u, VAD = %u]"
      "                         recv:[RecvBrPkt = %u, Bw: %u k, Net: %u]\n"
      "                         send:[LossRate = %u, FEC = %u, Jitter = %u, SendBR = %u, SendBRPkt = %u]\n"
      "                         qos:[CodecType = %u, SampleRate = %u, BR = %u, VAD = %u, AEC = %u, AGC = %u,"
      "                              AiNS = %u, PackMS = %u, FEC NM = %u+%u, JC = %u[%u, %u], DS = %u],"
      "                         Arq = %u\n",
      audio.audioCategory, audio.statusH[0], audio.statusH[1], audio.statusH[2], audio.statusH[3], audio.vad,
      audio.recvBitRate, audio.bandwidth / 1000, audio.netStatus, stat.send.loss_rate, audio.rsFecEnabled,
      audio.jitter, audio.sendBitRate, audio.sendPacketBitRate, audio.codecType, audio.codecValue2,
      audio.codecValue4, audio.vad, audio.aec, audio.agc, audio.ains, audio.packetSpan, audio.rsFecValue1,
      audio.rsFecValue2, audio.jitterMode, audio.jitterDelays[0], audio.jitterDelays[1],
      audio.jitterDelays[2], audio.arqSwitch);
  // Receive, retransmission and decoder lines appear only while at least one decoder is reported.
  if (audio.decoderCount != 0) {
    // Whole-number ratio of the two counts printed as ReqCnt and RcvCnt: 30 and 12 give 2. A zero
    // divisor gives 0.
    const uint32_t ratio = audio.arq[9] != 0 ? audio.arq[8] / audio.arq[9] : 0;
    audioPiece += util::FormatString(
        "recv:[LossRate=%u, PlayDelay=%u, AudioRecv=%u]\n arq:[LossB=%u, LossA=%u, BitB=%u, BitA=%u, "
        "MaxCnt=%u, "
        "AvgCnt=%u, MaxCost=%u, AvgCost=%u, ReqCnt=%u, RcvCnt=%u, Ratio=%u]\n",
        audio.recvLossPercent, audio.playDelay, audio.recvBitRate, audio.arq[0], audio.arq[1], audio.arq[2],
        audio.arq[3], audio.arq[4], audio.arq[5], audio.arq[6], audio.arq[7], audio.arq[8], audio.arq[9],
        ratio);
    audioPiece += "decodec:\n";
    for (const RoomAudioQuality::Decoder& d : audio.decoders) {
      const std::string id = util::GetOpenIDManager()->GetOpenID(static_cast<unsigned long long>(d.tinyId));
      audioPiece += util::FormatString("ID: %s [DecodeType=%u, SampleRate=%u, ChannelCount=%u]\n", id.c_str(),
                                       d.decodeType, d.sampleRate, d.channels);
    }
  }
  return audioPiece;
}

// Takes fresh figures from the engine and passes the result on to the host. Without a session or
// audio logic, no event is sent for this heartbeat.
void AVRoomMultiImpl::UpdateRoomQuality() {
  AVScopePtr<CDWKSession> s;
  ICoreAudioLogic* rawAudio = nullptr;
  if (!Session(s) || !s->QueryCoreAudioLogic(&rawAudio)) return;
  AVScopePtr<ICoreAudioLogic> audioLogic;
  audioLogic.Attach(rawAudio);
  tagMEAudioStatDef stat;
  audioLogic->GetStat(&stat, false);
  RoomStatParam params;
  AVScopePtr<CDWKRoomLogic> logic = RoomLogic();
  // If the room logic is missing or gives no figures, the connection counts as not reliable, and
  // the loss is worked out from the packet counts.
  const bool reliableUdp = logic && logic->GetParas(&params) && params.UDTEnable != 0;
  ReportRoomQuality(RoomQualityOf(stat, reliableUdp));
}

AVRoomMultiImpl::RoomQuality AVRoomMultiImpl::RoomQualityOf(const tagMEAudioStatDef& stat, bool reliableUdp) {
  RoomQuality quality;
  quality.weight = stat.audio_quality;
  quality.delay = stat.uRtt;
  // Unlike the whole percent in Fill, this keeps fractions: 300 expected and 299 received give
  // about 0.33, where Fill gives 0.
  if (stat.uExpected != 0 && stat.uExpected >= stat.uReceived)
    quality.loss =
        static_cast<float>(stat.uExpected - stat.uReceived) * 100.0f / static_cast<float>(stat.uExpected);
  // Over reliable UDP the loss that counts is the one left after retransmission (1/100 %).
  if (reliableUdp) quality.loss = static_cast<float>(stat.aArq[1]) / 100.0f;
  return quality;
}

void AVRoomMultiImpl::ReportRoomQuality(const RoomQuality& quality) {
  AVScopePtr<IAVCoreRoomMultiDelegate> delegate;
  {
    // The lock covers only the copying of the pointer. The host is called after it is released, so
    // a callback that needs the same lock cannot block itself, and the copied reference keeps the
    // delegate alive during the call.
    CXPLockGuard hold(m_delegateLock);
    delegate = m_delegate;
  }
  // Each heartbeat hands its own copy: the next one may come while the host still reads this.
  m_qualityRecords[m_qualityNext] = quality;
  // The host gets a pointer into the ring inside the room object. The slot is written again after
  // kQualityRecords further reports, so a host that needs the figures longer must copy them.
  RoomQuality* record = &m_qualityRecords[m_qualityNext];
  m_qualityNext = (m_qualityNext + 1) % kQualityRecords;
  if (delegate) delegate->OnRoomEvent(kEventRoomQuality, 0, record);
}

}  // namespace av
}  // namespace nskyz
