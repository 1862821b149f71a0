/*
 * Route requests are decoded, logged and answered in a server script, and accepted ones decide
 * which audio the server relays. The script and the relay filter share one State with the public
 * methods, and its mutex guards the answer setting, the request log and the accepted routes. For
 * each packet pair the filter asks State::Relays, which combines the sender's send side with the
 * receiver's recv side.
 */
#include "tools/testservice/room/room_audio_routes.h"

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "tools/testservice/room/room_command_answers.h"

namespace nskyz {
namespace testservice {

namespace access = im::groupvideo::access;

namespace {

RoomAudioRoutes::Side ReadSide(uint32_t all, uint32_t flag,
                               const av::internal::RepeatedPtrField<access::AudioUserInfo>& list) {
  RoomAudioRoutes::Side side;
  side.all = all;
  side.flag = flag;
  for (int i = 0; i < list.size(); ++i) side.members.push_back({list.Get(i).tiny_id(), list.Get(i).flag()});
  return side;
}

// A body that does not decode yields the default request: source 0 and two sides that allow
// everyone.
RoomAudioRoutes::Request ReadRequest(const RoomPacket& packet) {
  RoomAudioRoutes::Request request;
  access::GroupVideoBodyReq body;
  if (!body.ParseFromArray(packet.body.data(), static_cast<int>(packet.body.size())) ||
      !body.has_c2s_audio_ban_or_on_req())
    return request;
  const access::C2SAudioBanOrOnReq& req = body.c2s_audio_ban_or_on_req();
  request.source = req.uint64_src_account();
  request.recv = ReadSide(req.uint32_opr_all(), req.cover_flag(), req.recv_list());
  request.send = ReadSide(req.uint32_send_all_flag(), req.uint32_send_flag(), req.send_list());
  return request;
}

}  // namespace

// The "all" value is checked before the list. With all 0 and member 5 listed, flag 1 blocks 5 and
// allows 6, while flag 2 does the reverse. The flag of a single member plays no part.
bool RoomAudioRoutes::Side::Allows(uint64_t other) const {
  if (all == 1) return false;
  if (all == 2 || (flag != 1 && flag != 2)) return true;
  bool listed = false;
  for (const Member& m : members) listed = listed || m.tinyId == other;
  return flag == 1 ? !listed : listed;
}

// A member with no accepted route restricts nothing on its side. The mutex is taken here, so a
// caller must not already hold it.
bool RoomAudioRoutes::State::Relays(uint64_t from, uint64_t to) const {
  std::lock_guard<std::mutex> g(lock);
  const auto sender = accepted.find(from);
  const auto receiver = accepted.find(to);
  return (sender == accepted.end() || sender->second.send.Allows(to)) &&
         (receiver == accepted.end() || receiver->second.recv.Allows(from));
}

RoomAudioRoutes::RoomAudioRoutes(RoomServer& server) : m_server(server), m_state(std::make_shared<State>()) {
  // The lambdas hold the shared state rather than this object, so the state lives as long as the
  // server keeps either of them.
  std::shared_ptr<State> state = m_state;
  server.SetScript(kRoomAudioRouteSubCmd, [state](RoomReply& r) {
    if (r.packet().kind != RoomPacketKind::kPB) return;
    const Request request = ReadRequest(r.packet());
    Answer answer;
    int32_t refuseResult;
    {
      // The answer is copied out under the lock, and the reply is sent after its release.
      std::lock_guard<std::mutex> g(state->lock);
      state->requests.push_back(request);
      answer = state->answer;
      refuseResult = state->refuseResult;
      // A newer accepted request replaces the whole earlier route of that source; a refused or
      // withheld one leaves it in force.
      if (answer == Answer::kAccept) state->accepted[request.source] = request;
    }
    if (answer == Answer::kAccept) r.RespondPB(0, RoomCommandReplyBody(r.packet()));
    if (answer == Answer::kRefuse) r.RespondPB(refuseResult, RoomCommandReplyBody(r.packet()));
  });
  server.SetRelayFilter([state](uint64_t from, uint64_t to) { return state->Relays(from, to); });
}

// Empty functions replace the script and the filter, so the server must still exist at this point.
RoomAudioRoutes::~RoomAudioRoutes() {
  m_server.SetScript(kRoomAudioRouteSubCmd, RoomScript());
  m_server.SetRelayFilter(RoomServer::RelayFilter());
}

// Both values change under one lock, so a request cannot see a new answer with an old result.
void RoomAudioRoutes::SetAnswer(Answer answer, int32_t refuseResult) {
  std::lock_guard<std::mutex> g(m_state->lock);
  m_state->answer = answer;
  m_state->refuseResult = refuseResult;
}

std::vector<RoomAudioRoutes::Request> RoomAudioRoutes::Requests() const {
  std::lock_guard<std::mutex> g(m_state->lock);
  return m_state->requests;
}

bool RoomAudioRoutes::Relays(uint64_t from, uint64_t to) const { return m_state->Relays(from, to); }

}  // namespace testservice
}  // namespace nskyz
