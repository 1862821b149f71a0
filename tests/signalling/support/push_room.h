// A small room logic for the push tests: in the room (state 3) it hands each binary push to its
// handler, made at the first push of its kind and linked to the processor, and each
// protocol-message push to the protocol-message router; outside the room it drops them. Its sink
// adapters and the router's host calls write what reaches them into a journal; the joined
// multi-part packet goes back into the processor's receive path.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "foundation/str/strutf8.h"
#include "foundation/task/xp_task_base.h"
#include "signalling/network/i_dwk_cs_processor.h"
#include "signalling/push/sc0x19_0x1a.h"
#include "signalling/push/sc0x23_0x24.h"
#include "signalling/push/sc0x2d_0x2e.h"
#include "signalling/push/sc0x62_0x63.h"
#include "signalling/records/audio_control.h"
#include "signalling/records/kyz_c2c_data.h"
#include "signalling/records/net_control.h"
#include "signalling/records/video_control.h"
#include "signalling/roomstate/room_state.h"
#include "support/io_task.h"

namespace sigtest {

// The member push's handler as the member manager stands: journals "members seq 9 count 2: 4 0x10
// 0x12 3; ..." (kind, tiny id, media state, second state byte per entry) and accepts the push.
class MemberPushHandler : public Sc0x19_0x1A::CScPushHandler {
 public:
  explicit MemberPushHandler(kyztest::Journal& journal) : m_journal(journal) {}
  bool HandleRecvData(Sc0x19_0x1A::tagDataRecv* recv, Sc0x19_0x1A::tagDataReply* reply) override;

 private:
  kyztest::Journal& m_journal;
};

// Journal lines: "kickout 6", "netstate 0x1 3 4; 0x2 5 6", "merged 02 00 ..." (then the bytes go
// to the processor), "qos audio 1 video 0 net 1 udt 0x34 views 34,-,34", "udtparam 0x1234",
// "c2c flag 1 from 0x7 to 0x8,0x9 value5 0 time 10 data 61 62", "redirect 10.0.0.1:80 7 0",
// "pbpush 0x14F dropped" (a protocol-message push the router did not take).
class PushRoom : public IDWKCsSink {
 public:
  PushRoom() = default;

  void SetProcessor(IDWKCsProcessor* processor);
  void SetRoomState(EDWKROOM_STATE state);
  // Without a room sink the QoS push calls no room sink and the redirect is not taken.
  void SetHasRoomSink(bool has);
  // The task the multi-part handler's timer runs on (set before the first 0x23 push).
  void SetMergeTimerTask(nskyz::av::CXPTaskBase* task);
  // The multi-part handler, null before the first 0x23 push.
  AVScopePtr<Sc0x23_0x24::CScPushHandler> MergeHandler();

  // IDWKCsSink
  void OnCsStateChanged(EDWKCS_STATE, EDWKCS_STATE) override {}
  void OnRecvScPush(tagScPushPacketRecv* push) override;
  void OnRecvScPBPush(tagPBCmdPacket* push) override;
  void OnRecvStream(tagStreamPacket*, int*) override {}
  void OnRoomEvent(int, int, void*) override {}

  // The sink adapters' host.
  void ServerKickOut_OnNotify(uint8_t clientType);
  void UserNetState_OnNotify(nskyz::av::bi_array* states);
  void MergePacket_OnNotify(const uint8_t* data, uint32_t length);

  // The protocol-message router's host.
  EDWKROOM_STATE GetRoomState();
  bool HasRoomSink();
  void OnRecvQosPush(tagAudioControl* audio, tagVideoControl* video, tagNetControl* net);
  void OnReceiveUDTParamPb(tagNetControl* net);
  void OnC2CDataEvent(AVObject* sender, int kind, int value, nskyz::av::KYZ_C2CDATA& data);
  void OnRecvIpRedirectScPush(nskyz::av::xp::strutf8 address, uint32_t value, uint32_t zero);
  bool ReplyScPBPush(tagPBCmdPacket* push, tagScPushDataReply* reply, nskyz::av::CBICmdCodec* codec);

  kyztest::Journal journal;

 protected:
  ~PushRoom() override = default;

 private:
  AVScopePtr<IDWKCsProcessor> Processor();
  // The handler of `Handler` kind in `slot`, made and linked at first use.
  template <class Handler, class Adapter>
  AVScopePtr<Handler> Get(AVScopePtr<Handler>& slot);

  std::mutex m_mu;  // guards everything below
  AVWeakPtr<IDWKCsProcessor> m_processor;
  EDWKROOM_STATE m_state = EDWKROOM_IN_ROOM;
  bool m_hasRoomSink = true;
  nskyz::av::CXPTaskBase* m_mergeTask = nullptr;  // not counted: the test's task outlives the room
  AVScopePtr<MemberPushHandler> m_members;
  AVScopePtr<Sc0x23_0x24::CScPushHandler> m_merge;
  AVScopePtr<Sc0x2D_0x2E::CScPushHandler> m_netState;
  AVScopePtr<Sc0x62_0x63::CScPushHandler> m_kickOut;
};

AVScopePtr<PushRoom> NewPushRoom();

}  // namespace sigtest
