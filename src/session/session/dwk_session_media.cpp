// The session's media path (engine to room logic and back, the custom stream callback), the
// engine's retransmission requests, the server's QoS push, the custom data operations and the
// ability option of the enter request.
#include <cinttypes>
#include <cstring>

#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_time.h"
#include "platform/sysinfo/client_info.h"
#include "session/session/dwk_session.h"
#include "signalling/base/assert_log.h"
#include "signalling/framing/stream_packet.h"
#include "signalling/records/audio_control.h"
#include "signalling/records/net_control.h"
#include "transport/reporthook/av_report_hook.h"

namespace {

uint32_t HeaderTimeStamp(const uint8_t* header) {
  uint32_t stamp;
  std::memcpy(&stamp, header, sizeof stamp);
  return stamp;
}

// The engine's processor description into the ability option's record of it.
void CopyCpuLimit(const nskyz::av::tagCPULimit& from, tagCPULimit& to) {
  to.dwMHz = from.clock;
  to.u64ID = from.family;
  to.dwCount = from.cores;
  to.u64InstSet = from.instructionSet;
  to.dwCacheL2 = from.l2CacheBytes;
  to.dwCacheL3 = from.l3CacheBytes;
  to.strName = from.brand;
  to.strText8 = from.text2;
  to.strDeviceName = from.text3;
  to.strText10 = from.text4;
  to.strText11 = from.text5;
  to.strText12 = from.text6;
}

}  // namespace

// ---- send path (the engine's network-sink thread)

int CDWKSession::OnMESendStreamData(const uint8_t* header, int headerLength, const uint8_t* data, int length,
                                    uint32_t field, bool* sentFlag) {
  if (length <= 5 || header == nullptr || headerLength < static_cast<int>(kMediaHeaderBytes)) {
    if (sentFlag) *sentFlag = false;
    return 0;
  }
  // A strong hold: the main thread may drop the proxy while the packet is on its way.
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  if (!proxy) {
    KYZ_ASSERT_FAILED();
    if (sentFlag) *sentFlag = false;
    return 0;
  }
  const uint8_t type = header[4];
  const bool sent = proxy->SendStream(header, static_cast<uint32_t>(headerLength), data,
                                      static_cast<uint32_t>(length), field, type);
  if (sent && type == kStreamAudio) nskyz::av::AVReportHook::SetHasAudioSendPkg(1);
  if (sentFlag) *sentFlag = sent;
  return sent ? 1 : 0;
}

// ---- receive path (the room connection's network task)

void CDWKSession::RoomLogic_OnRecvStream(AVObject*, tagStreamPacket* packet, int* engineOut) {
  if (packet == nullptr) return;
  const uint8_t* body = packet->bufBody.data;
  const uint32_t length = packet->bufBody.len;
  if (body == nullptr || length <= kMediaHeaderBytes) return;
  const uint8_t type = body[4];
  if (type == kStreamCustom) {
    CustomStreamCallback callback = m_pCustomStreamCallback.load();
    if (callback == nullptr) return;
    _tag_KYZCustomStreamFrame frame;
    frame.userId = packet->ddwTinyId;
    frame.data = body + kMediaHeaderBytes;
    frame.size = length - kMediaHeaderBytes;
    frame.timeStamp = HeaderTimeStamp(body);
    callback(&frame, m_pCustomStreamUser.load());
    return;
  }
  if (type != kStreamAudio) return;
  SessionRef hold(this);
  ReceiveAudio(packet, body, length, engineOut);
}

void CDWKSession::ReceiveAudio(tagStreamPacket* packet, const uint8_t* body, uint32_t length,
                               int* engineOut) {
  const uint64_t tinyId = packet->ddwTinyId;
  AVScopePtr<CDWKAudioLogic> logic = AudioLogic();
  bool play = true;
  if (logic && logic->Blacklist_Exist(tinyId)) {
    logic->CheckUserAudio(tinyId);
    play = false;
  }
  if (m_bInterceptReceiveData.load()) play = false;
  if (play) {
    const uint32_t stamp = HeaderTimeStamp(body);
    // Taken before the engine lock: the destructor nests the room lock outside the engine lock.
    AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
    const uint64_t start = xp_gettickcount();
    nskyz::av::CXPLockGuard engineHold(m_engineLock);
    if (m_pMMEngine) {
      nskyz::av::AVReportHook::SetHasAudioRecvPkg(1);
      // The engine copies what it keeps; the body stays the room logic's.
      m_pMMEngine->ReceiveNetData(tinyId, packet->dwSeq, packet->dwStreamCounter, const_cast<uint8_t*>(body),
                                  length, engineOut);
      m_oQuality.OnRecvAudioKalman(length, stamp, VJV_GetTickCount());
      uint32_t first = 0;
      uint32_t second = 0;
      m_pMMEngine->GetTATimeStamp(tinyId, &first, &second);
      if (first != 0 && second != 0) {
        if (proxy) {
          tagAVSpecialInfoTA info;
          info.tinyId = tinyId;
          info.dwTimeStampA = first;
          info.dwTimeStampB = second;
          proxy->SetSpecialInfo(EAVSPECIAL_INFO_TA_TIMESTAMP, &info);
        }
      }
    }
    const uint64_t cost = xp_gettickcount() - start;
    if (cost >= kSlowReceiveMs)
      KYZ_LOGE("CDWKSession::RoomLogic_OnRecvStream ,ReceiveNetData cost Long time: %" PRIu64, cost);
    if (logic) logic->AudioStampAccount(tinyId, stamp - static_cast<uint32_t>(engineOut ? *engineOut : 0));
  }
  {
    nskyz::av::CXPLockGuard stat(m_recvStatLock);
    m_oQuality.RecvStat().AddSample(length);
  }
  m_nRecvAudioPackets.fetch_add(1);
  m_nRecvAudioBytes.fetch_add(length);
}

// ---- retransmission requests and QoS pushes

void CDWKSession::OnMEArqRequest(uint64_t userId, uint32_t count, uint32_t* sequences, uint32_t flag) {
  if (AVScopePtr<CDWKRoomLogic> logic = CurrentRoomLogic()) logic->ARQRequest(userId, flag, sequences, count);
}

void CDWKSession::RoomLogic_OnRecvQosPush(AVObject*, tagAudioControl* audio, tagVideoControl*,
                                          tagNetControl* net) {
  if (AVScopePtr<CDWKAudioLogic> logic = AudioLogic()) logic->OnRecvQosPush(audio);
  nskyz::av::CXPLockGuard hold(m_engineLock);
  if (m_pMMEngine && net != nullptr) m_pMMEngine->SetUdtSwitch(net->dwEnable != 0 ? 1 : 0);
}

// ---- custom data and custom stream

int CDWKSession::SendCustomData(const char* data, int length, int repeatCount) {
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  return proxy ? proxy->SendCustomData(data, length, repeatCount) : nskyz::av::AV_ERR_ROOM_NOT_EXIST;
}

void CDWKSession::resetCustomSeqCache(uint64_t tinyId) {
  if (AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy()) proxy->resetCustomSeqCache(tinyId);
}

int CDWKSession::StopSendCustomData() {
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  return proxy ? proxy->StopSendCustomData() : nskyz::av::AV_ERR_ROOM_NOT_EXIST;
}

int CDWKSession::SendCustomStreamData(const char* data, int length) {
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  if (!proxy) return nskyz::av::AV_ERR_ROOM_NOT_EXIST;
  if (length < 0) return kUnknownError;
  return static_cast<int>(
      proxy->SendCustomStreamData(reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(length)));
}

int CDWKSession::SetCustomStreamDataFps(int fps) {
  m_nCustomStreamFps.store(fps);
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  return proxy ? proxy->SetCustomStreamDataFps(static_cast<uint32_t>(fps)) : nskyz::av::AV_ERR_ROOM_NOT_EXIST;
}

int CDWKSession::SetCustomStreamDataCallback(CustomStreamCallback callback, void* user) {
  m_pCustomStreamUser.store(user);
  m_pCustomStreamCallback.store(callback);
  return 0;
}

// ---- ability option

bool CDWKSession::FillAbilityOption(tagDWKAbilityOption* option) {
  if (option == nullptr) {
    KYZ_ASSERT_FAILED();
    return false;
  }
  stMediaEngineAbilityDef table;
  {
    nskyz::av::CXPLockGuard hold(m_engineLock);
    if (!m_pMMEngine) {
      KYZ_ASSERT_FAILED();
      return false;
    }
    m_pMMEngine->GetLocalAbilityTable(&table);
  }
  option->generalLimit.dwGeneralRoleType = GetTarnRoleTypeFromRoomType(m_nRoomType.load(), 1);
  FillGeneralLimit(&table, option);
  ICoreAudioLogic* logic = nullptr;
  if (GetCoreAudioLogic(&logic)) {
    logic->FillAudioLimit(&table, option);
    logic->Release();
  }
  if (AVScopePtr<CDWKRoomLogic> room = CurrentRoomLogic()) room->FillUDTLimit(option);
  return true;
}

bool CDWKSession::FillGeneralLimit(stMediaEngineAbilityDef* table, tagDWKAbilityOption* option) {
  if (table == nullptr || option == nullptr) {
    KYZ_ASSERT_FAILED();
    return false;
  }
  tagGeneralLimit& limit = option->generalLimit;
  const ClientInfo* info = ClientInfo::GetInstance();
  CopyCpuLimit(table->cpu, limit.cpuLimit);
  option->dwMask |= tagDWKAbilityOption::kMaskPeer;
  limit.cPeer = static_cast<uint8_t>(info->getNetworkInfo().type);
  option->dwMask |= tagDWKAbilityOption::kMaskClientType;
  limit.cClientType = static_cast<uint8_t>(nskyz::av::AVContextInfo::terminalType());
  limit.strOS = (info->getOSTypeString() + " " + info->getOSVersion()).c_str();
  limit.dwDevice = info->getOSType();
  limit.cpuLimit.strDeviceName = info->getDeviceName().c_str();
  return true;
}
