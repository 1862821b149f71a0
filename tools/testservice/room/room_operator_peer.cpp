/*
 * Plays a room member that answers a client's peer-data requests. Answer replies to the request
 * first, then pushes an acknowledgement if the request was addressed to this member, then pushes
 * the queued messages. The queue and the stamp are shared between threads under m_lock, which
 * Answer holds while it builds and sends the pushes. PeerDataReceived stands apart and reads the
 * payloads back from the server's record.
 */
#include "tools/testservice/room/room_operator_peer.h"

#include <set>
#include <string>
#include <utility>

#include "json/json_reader.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "tools/testservice/room/room_command_answers.h"

namespace nskyz {
namespace testservice {

namespace access = im::groupvideo::access;

namespace {

constexpr uint32_t kSignalTransfer = 0x199;
constexpr uint32_t kToReceivers = 1;

bool ParseObject(const std::string& text, Json::Value& out) { return av::ReadJsonObject(text, &out); }

std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, v);
}

}  // namespace

std::vector<Json::Value> PeerDataReceived(const RoomServer& server) {
  std::vector<Json::Value> out;
  std::set<std::pair<int, uint32_t>> seen;
  for (const RoomPacket& p : server.Received()) {
    // The insertion doubles as the repeat test: peer 3 sending sequence 10 twice gives one entry.
    // The sub-command is tested first, so other packets do not use up a key.
    if (p.subCmd != kSignalTransfer || !seen.emplace(p.peer, p.seq).second) continue;
    access::GroupVideoBodyReq req;
    Json::Value v;
    // A request that does not parse, or whose payload is not a JSON object, is left out, so the
    // result can be shorter than the number of requests.
    if (req.ParseFromArray(p.body.data(), static_cast<int>(p.body.size())) &&
        req.has_c2c_signal_transfer_req() && ParseObject(req.c2c_signal_transfer_req().payload(), v))
      out.push_back(v);
  }
  return out;
}

RoomOperatorPeer::RoomOperatorPeer(uint64_t tinyId, bool answerValue)
    : m_tinyId(tinyId), m_answerValue(answerValue) {}

void RoomOperatorPeer::QueueRequest(int operateType, bool value, const std::string& uuid) {
  // "ReceiverID" and "VoiceRoomID" are not set here because they are only known from the client's
  // request; Answer fills them in before sending.
  Json::Value request(Json::objectValue);
  request["eventID"] = 1;
  request["OperateType"] = operateType;
  request["SenderID"] = std::to_string(m_tinyId);
  request["OperateValue"] = value;
  request["Result"] = 0;
  request["isACK"] = false;
  request["UUID"] = uuid;
  std::lock_guard<std::mutex> guard(m_lock);
  m_queued.push_back(request);
}

RoomScript RoomOperatorPeer::Script(std::shared_ptr<RoomOperatorPeer> peer) {
  return [peer](RoomReply& r) { peer->Answer(r); };
}

// Call with m_lock held, since it advances m_stamp. The increment comes before the use, so the
// first push carries 1001 and each later one a higher stamp.
std::vector<uint8_t> RoomOperatorPeer::PushBody(uint64_t to, const Json::Value& message) {
  access::GroupVideoBodyReq body;
  access::C2CSignalTransferReq* signal = body.mutable_c2c_signal_transfer_req();
  signal->set_event_id(kToReceivers);
  signal->set_src_tiny_id(m_tinyId);
  signal->add_dst_tiny_ids(to);
  signal->set_field_5(++m_stamp);
  signal->set_payload(Compact(message));
  const std::string text = body.SerializeAsString();
  return std::vector<uint8_t>(text.begin(), text.end());
}

void RoomOperatorPeer::Answer(RoomReply& r) {
  if (r.packet().kind != RoomPacketKind::kPB || r.packet().subCmd != kSignalTransfer) return;
  access::GroupVideoBodyReq req;
  const std::vector<uint8_t>& in = r.packet().body;
  if (!req.ParseFromArray(in.data(), static_cast<int>(in.size())) || !req.has_c2c_signal_transfer_req())
    return;
  const access::C2CSignalTransferReq& signal = req.c2c_signal_transfer_req();
  // Sent before the payload is looked at, so a request whose JSON cannot be used still gets its
  // reply; the queue then waits for the next request.
  r.RespondPB(0, EncodeSignalTransferReplyBody(RoomSignalAnswer(), signal.random()));
  Json::Value sent;
  if (!ParseObject(signal.payload(), sent)) return;
  const uint64_t client = signal.src_tiny_id();
  const std::string self = std::to_string(m_tinyId);
  std::lock_guard<std::mutex> guard(m_lock);
  // The type tests come before the conversions: a missing key reads as null and fails them.
  // Messages that are themselves acknowledgements are not acknowledged, which keeps the two sides
  // from answering each other endlessly.
  if (sent["isACK"].isBool() && !sent["isACK"].asBool() && sent["ReceiverID"].isString() &&
      sent["ReceiverID"].asString() == self) {
    // Starts from a copy so that keys not overwritten below, such as "UUID", go back as the client
    // sent them.
    Json::Value ack = sent;
    ack["SenderID"] = self;
    ack["ReceiverID"] = sent["SenderID"];
    ack["isACK"] = true;
    ack["Result"] = 0;
    ack["OperateValue"] = m_answerValue;
    r.PushPB(kSignalTransfer, PushBody(client, ack));
  }
  // Runs for any request with a JSON object payload, even one addressed to someone else, so queued
  // messages do not depend on an acknowledgement.
  for (Json::Value& request : m_queued) {
    request["ReceiverID"] = sent["SenderID"];
    request["VoiceRoomID"] = sent["VoiceRoomID"];
    r.PushPB(kSignalTransfer, PushBody(client, request));
  }
  m_queued.clear();
}

}  // namespace testservice
}  // namespace nskyz
