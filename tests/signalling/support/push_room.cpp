/*
 * Plays the room's part in the push tests: it takes pushes from the processor, passes each to the
 * handler for its sub-command and journals what the handlers report. Binary pushes are switched on
 * here, with handlers made on first use; protocol-message pushes go through the router.
 * Notifications come back through the methods of PushRoom, and merged packets are fed into the
 * processor again. m_mu guards the state, the processor link and the handler slots, and is not
 * recursive, so handlers are called with it released.
 */
#include "signalling/support/push_room.h"

#include <cstdio>
#include <string>

#include "signalling/push/sc_pb_push_router.h"
#include "signalling/support/hex.h"

namespace sigtest {

namespace {

std::string HexNumber(uint64_t v) {
  char text[24];
  // The longest text is "0x", sixteen digits and the terminating null, 19 characters in all.
  snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

bool MemberPushHandler::HandleRecvData(Sc0x19_0x1A::tagDataRecv* recv, Sc0x19_0x1A::tagDataReply* reply) {
  if (recv == nullptr || reply == nullptr) return false;
  std::string line =
      "members seq " + std::to_string(recv->dwNewSeq) + " count " + std::to_string(recv->wCount) + ":";
  for (const tagUserInfo& u : recv->users) {
    line += " " + std::to_string(u.wUpdateKind) + " " + HexNumber(u.u64Uin) + " " + HexNumber(u.cFlag) + " " +
            std::to_string(u.cFlag2) + ";";
  }
  m_journal.Add(line);
  return true;
}

AVScopePtr<PushRoom> NewPushRoom() {
  AVScopePtr<PushRoom> room;
  room.Attach(new PushRoom());
  return room;
}

void PushRoom::SetProcessor(IDWKCsProcessor* processor) {
  std::lock_guard<std::mutex> g(m_mu);
  // Only a weak link is kept, so the room does not keep the processor alive. The argument must not
  // be null.
  m_processor = processor->GetWeakPtr<IDWKCsProcessor>();
}

void PushRoom::SetRoomState(EDWKROOM_STATE state) {
  std::lock_guard<std::mutex> g(m_mu);
  m_state = state;
}

void PushRoom::SetHasRoomSink(bool has) {
  std::lock_guard<std::mutex> g(m_mu);
  m_hasRoomSink = has;
}

void PushRoom::SetMergeTimerTask(nskyz::av::CXPTaskBase* task) {
  std::lock_guard<std::mutex> g(m_mu);
  m_mergeTask = task;
}

AVScopePtr<Sc0x23_0x24::CScPushHandler> PushRoom::MergeHandler() {
  std::lock_guard<std::mutex> g(m_mu);
  // Null until the first merge push has created the handler.
  return m_merge;
}

AVScopePtr<IDWKCsProcessor> PushRoom::Processor() {
  AVWeakPtr<IDWKCsProcessor> link;
  {
    std::lock_guard<std::mutex> g(m_mu);
    // The link is copied under the lock and resolved after it; the result is null once the
    // processor is gone.
    link = m_processor;
  }
  AVScopePtr<IDWKCsProcessor> processor;
  link.GetScopePtr(processor);
  return processor;
}

template <class Handler, class Adapter>
AVScopePtr<Handler> PushRoom::Get(AVScopePtr<Handler>& slot) {
  // Processor locks m_mu itself, so it has to be called before the guard below or the thread would
  // deadlock.
  AVScopePtr<IDWKCsProcessor> processor = Processor();
  std::lock_guard<std::mutex> g(m_mu);
  // The handler is made once and bound to the processor of that moment; a later SetProcessor does
  // not reach a handler that already exists.
  if (!slot) {
    slot.Attach(new Handler());
    slot->SetCsProcessor(processor.get());
    AVScopePtr<Adapter> sink;
    sink.Attach(new Adapter(this));
    slot->SetSink(sink.get());
  }
  return slot;
}

void PushRoom::OnRecvScPush(tagScPushPacketRecv* push) {
  // Outside the room a binary push is dropped without a journal line.
  if (GetRoomState() != EDWKROOM_IN_ROOM) return;
  switch (push->wSubCmd) {
    case Sc0x19_0x1A::kSubCmd: {
      AVScopePtr<MemberPushHandler> members;
      {
        std::lock_guard<std::mutex> g(m_mu);
        if (!m_members) {
          m_members.Attach(new MemberPushHandler(journal));
          AVScopePtr<IDWKCsProcessor> processor;
          // The link is resolved directly here because m_mu is already held and Processor would
          // lock it again.
          m_processor.GetScopePtr(processor);
          m_members->SetCsProcessor(processor.get());
        }
        members = m_members;
      }
      members->RecvScPush(push);
      return;
    }
    case Sc0x23_0x24::kSubCmd: {
      bool made = false;
      {
        std::lock_guard<std::mutex> g(m_mu);
        // Noted before Get fills the slot, so the timer task is set for the push that creates the
        // handler. SetMergeTimerTask therefore has to come before the first merge push.
        made = !m_merge;
      }
      auto handler = Get<Sc0x23_0x24::CScPushHandler, Sc0x23_0x24::CMergePacketSink<PushRoom>>(m_merge);
      if (made) {
        std::lock_guard<std::mutex> g(m_mu);
        if (m_mergeTask != nullptr) handler->SetTimerTask(m_mergeTask);
      }
      // Called without m_mu: the merged packet comes back through MergePacket_OnNotify, which
      // locks it in Processor.
      handler->RecvScPush(push);
      return;
    }
    case Sc0x2D_0x2E::kSubCmd:
      Get<Sc0x2D_0x2E::CScPushHandler, Sc0x2D_0x2E::CUserNetStateSink<PushRoom>>(m_netState)
          ->RecvScPush(push);
      return;
    case Sc0x62_0x63::kSubCmd:
      Get<Sc0x62_0x63::CScPushHandler, Sc0x62_0x63::CServerKickOutSink<PushRoom>>(m_kickOut)->RecvScPush(
          push);
      return;
    default:
      journal.Add("push " + HexNumber(push->wSubCmd) + " other");
  }
}

void PushRoom::OnRecvScPBPush(tagPBCmdPacket* push) {
  // The room state is not checked on this path before routing; a push the router does not take
  // leaves a "dropped" line.
  if (!CScPBPushRouter<PushRoom>::Route(*this, push))
    journal.Add("pbpush " + HexNumber(push->dwSubCmd) + " dropped");
}

void PushRoom::ServerKickOut_OnNotify(uint8_t clientType) {
  journal.Add("kickout " + std::to_string(clientType));
}

void PushRoom::UserNetState_OnNotify(nskyz::av::bi_array* states) {
  std::string line = "netstate";
  for (int i = 0; i < states->get_size(); ++i) {
    nskyz::av::bi_object* object = nullptr;
    if (!states->get_object1(i, object) || object == nullptr) continue;
    auto* s = static_cast<tagDWKUserNetState*>(object);
    line += (i == 0 ? " " : "; ") + HexNumber(s->u64Uin) + " " + std::to_string(s->wUpLoss) + " " +
            std::to_string(s->dwUpDelay);
    // get_object1 hands out a reference with the object, which is given back once the line has its
    // values.
    object->Release();
  }
  journal.Add(line);
}

void PushRoom::MergePacket_OnNotify(const uint8_t* data, uint32_t length) {
  journal.Add("merged " + ToHex(data, length));
  // The bytes are journaled first, so "merged" stands ahead of whatever lines the packets inside
  // cause. Without a processor the journal line is all that happens.
  if (AVScopePtr<IDWKCsProcessor> processor = Processor()) processor->RecvMergedPacket(data, length);
}

EDWKROOM_STATE PushRoom::GetRoomState() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_state;
}

bool PushRoom::HasRoomSink() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_hasRoomSink;
}

void PushRoom::OnRecvQosPush(tagAudioControl* audio, tagVideoControl* video, tagNetControl* net) {
  // Each comparison prints as 1 or 0, so a push with only audio control gives "qos audio 1 video 0
  // net 0".
  std::string line = "qos audio " + std::to_string(audio != nullptr) + " video " +
                     std::to_string(video != nullptr) + " net " + std::to_string(net != nullptr);
  if (video != nullptr) {
    line += " views ";
    for (int i = 0; i < tagVideoControl::kViewCount; ++i) {
      if (i > 0) line += ",";
      const tagViewStruct* view = video->pView[i].get();
      // An absent view is written as "-" to keep the positions: flags 1 and 0 around a gap read
      // "0x1,-,0x0".
      line += view != nullptr ? HexNumber(view->dwField[tagViewStruct::kUdtFlagIndex]) : "-";
    }
  }
  journal.Add(line);
}

void PushRoom::OnReceiveUDTParamPb(tagNetControl* net) {
  journal.Add("udtparam " + HexNumber(net->dwEnable));
}

void PushRoom::OnC2CDataEvent(AVObject* /*sender*/, int kind, int value, nskyz::av::KYZ_C2CDATA& data) {
  std::string to;
  // Ids are joined by commas, as in "0x1,0x2"; an empty list is shown as "-" below.
  for (uint64_t id : data.dstUins) to += (to.empty() ? "" : ",") + HexNumber(id);
  journal.Add("c2c " + std::to_string(kind) + " " + std::to_string(value) + " flag " +
              std::to_string(data.flag) + " from " + HexNumber(data.u64SrcUin) + " to " +
              (to.empty() ? "-" : to) + " value5 " + std::to_string(data.u64Value5) + " time " +
              std::to_string(data.u64SendTime) + " data " +
              ToHex(reinterpret_cast<const uint8_t*>(data.data.data()), data.data.size()));
}

void PushRoom::OnRecvIpRedirectScPush(nskyz::av::xp::strutf8 address, uint32_t value, uint32_t zero) {
  journal.Add("redirect " + std::string(address.c_str()) + " " + std::to_string(value) + " " +
              std::to_string(zero));
}

bool PushRoom::ReplyScPBPush(tagPBCmdPacket* push, tagScPushDataReply* reply, nskyz::av::CBICmdCodec* codec) {
  AVScopePtr<IDWKCsProcessor> processor = Processor();
  // False when the processor is gone, as well as when it refuses the reply.
  return processor && processor->ReplyScPBPush(push, reply, codec);
}

}  // namespace sigtest
