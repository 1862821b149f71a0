/*
 * Turns a POST into an answer in stages: Handle deciphers the SSO frame, notes its fields in the
 * request record, and either passes application commands to HandleEnter or looks up the service's
 * handler. HandleEnter parses the inner packet and body, then lets CheckTicket and AnswerFor
 * settle a script and an answer between them, in that order. The setters and the connection
 * threads share the answer settings under m_mu. Ticket checks and service handlers are copied out
 * and run without that lock. Parsed values are noted as soon as they are known, so a request
 * refused later still shows how far it got.
 */
#include "tools/testservice/app/app_server.h"

#include <cstdio>

#include "config/sso_cipher_key.h"
#include "protocol/im_quality_report/im_quality_report_messages.h"
#include "protocol/kyz_report/kyz_report_messages.h"
#include "protocol/quality_report/quality_report_messages.h"
#include "tools/testservice/app/wire_reader.h"

namespace nskyz {
namespace testservice {

namespace {

// The constructor gives these names a default answer. The three constants below repeat the same
// strings to pick the matching Note function in Handle, so a name changed in one place must change
// in the other.
constexpr const char* kReportServices[] = {"AVQualityReportSvc.C2S", "QualityReport_c2s.pb2dc",
                                           "FuncReport_c2s"};
constexpr const char* kQualityReportService = "AVQualityReportSvc.C2S";
constexpr const char* kFuncReportService = "FuncReport_c2s";
constexpr const char* kPttReportService = "QualityReport_c2s.pb2dc";
constexpr uint32_t kQualityStatisticsType = 1;

// The quality-report request body: its report type (1 quality statistics, 2 node report) and the
// report it carries, noted as "report.type" and "report.data" (hex); "report.error" when it does
// not decode.
void NoteQualityReport(HttpRequestRecord& request, const std::string& body) {
  // An input can parse and still carry no content, so has_content is tested too before content()
  // is read.
  nskyz::av::im::quality::report::ReqBody req;
  if (!req.ParseFromString(body) || !req.has_content()) {
    request.fields["report.error"] = "no quality-report request body";
    return;
  }
  // Noted before the inner report is decoded, so type and raw bytes stay in the record even when
  // the statistics turn out unreadable.
  request.fields["report.type"] = std::to_string(req.content().report_type());
  request.fields["report.data"] = HexOf(req.content().data());
  if (req.content().report_type() == kQualityStatisticsType) {
    nskyz::av::quality::report::AllReportContent content;
    if (content.ParseFromString(req.content().data())) {
      request.fields["quality.kind"] = std::to_string(content.report_type());
    } else {
      request.fields["report.error"] = "no quality statistics";
    }
  }
}

// Needs at + 3 < s.size(); the callers check the frame's size first. The step through uint8_t
// matters where char is signed: a byte of 0xFF would otherwise widen to 0xFFFFFFFF and overwrite
// the higher bytes. Bytes 00 00 01 02 give 258.
uint32_t BigEndian32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

// The function-usage report's frame: "(", the big-endian lengths of head and report, the head, the
// report, ")". Noted as "func.head" and "func.report" (hex), the head's service type as
// "func.service", the number of function records as "func.count"; "func.error" when the frame or a
// message does not read.
void NoteFuncReport(HttpRequestRecord& request, const std::string& body) {
  // Ten bytes are the two brackets and two four-byte lengths. The size test comes first because
  // front() and back() need a non-empty string and the length reads need bytes 1 to 8.
  if (body.size() < 10 || body.front() != '(' || body.back() != ')') {
    request.fields["func.error"] = "not a usage report frame";
    return;
  }
  // Held in 64 bits so that two large lengths cannot wrap around to a sum that happens to match.
  // With a head of 3 and a report of 4 the frame is 17 bytes: head at 9, report at 12, the closing
  // bracket at 16.
  const uint64_t headSize = BigEndian32(body, 1);
  const uint64_t reportSize = BigEndian32(body, 5);
  if (headSize + reportSize + 10 != body.size()) {
    request.fields["func.error"] = "frame lengths disagree with its size";
    return;
  }
  const std::string head = body.substr(9, headSize);
  const std::string report = body.substr(9 + headSize, reportSize);
  request.fields["func.head"] = HexOf(head);
  request.fields["func.report"] = HexOf(report);
  nskyz::av::quality::report::Head headMessage;
  nskyz::av::quality::report::kyz::KYZFuncReport reportMessage;
  if (!headMessage.ParseFromString(head) || !reportMessage.ParseFromString(report)) {
    request.fields["func.error"] = "the head or the report does not parse";
    return;
  }
  request.fields["func.service"] = std::to_string(headMessage.service_type());
  request.fields["func.count"] = std::to_string(reportMessage.funcs_size());
}

// The voice-message usage report's packet, framed like the function-usage report: noted whole as
// "ptt.packet" (hex) for the report's own reader; "ptt.error" when the frame does not hold.
void NotePttReport(HttpRequestRecord& request, const std::string& body) {
  if (body.size() < 10 || body.front() != '(' || body.back() != ')') {
    request.fields["ptt.error"] = "not a usage report frame";
    return;
  }
  // The first operand is widened so the whole sum is done in 64 bits; two plain uint32_t lengths
  // could wrap.
  if (uint64_t{BigEndian32(body, 1)} + BigEndian32(body, 5) + 10 != body.size()) {
    request.fields["ptt.error"] = "frame lengths disagree with its size";
    return;
  }
  request.fields["ptt.packet"] = HexOf(body);
}

// The key, fetched for one request and wiped after it.
struct RequestKey {
  RequestKey() { nskyz::av::GetSsoCipherKey(bytes); }
  ~RequestKey() {
    // Written through a volatile pointer because the compiler may drop ordinary stores to an
    // object whose lifetime is ending.
    volatile unsigned char* p = bytes;
    for (size_t i = 0; i < sizeof(bytes); ++i) p[i] = 0;
  }
  unsigned char bytes[nskyz::av::kSsoCipherKeyBytes];
};

}  // namespace

AppServer::AppServer() {
  m_enter.roomKey = "loopback-room-key";
  m_enter.servers.push_back(RoomServerEntry());
  for (const char* name : kReportServices) {
    // One zero byte is the default reply; SetServiceHandler or SetServiceAnswer under the same
    // name replaces it.
    m_services[name] = [](const SsoRequest&) { return std::string(1, '\0'); };
  }
  SetHandler("/", [this](HttpRequestRecord& request) { return Handle(request); });
}

AppServer::~AppServer() { Stop(); }  // before the handler's state goes

void AppServer::SetEnterAnswer(const EnterAnswer& answer) {
  std::lock_guard<std::mutex> g(m_mu);
  m_enter = answer;
}

EnterAnswer AppServer::GetEnterAnswer() const {
  std::lock_guard<std::mutex> g(m_mu);
  return m_enter;
}

// Starts from the current default answer, so its result, message, hash type and remaining fields
// are kept. A room set for the request's relation id still takes precedence over the key and
// server given here.
void AppServer::AnswerWithTcpRoom(uint16_t port, const std::string& roomKey) {
  EnterAnswer answer = GetEnterAnswer();
  RoomServerEntry entry;
  entry.port = port;
  entry.flags = 0x01;
  answer.servers = {entry};
  answer.roomKey = roomKey;
  SetEnterAnswer(answer);
}

// Setting an id again replaces the whole room, redirect servers included. The id is compared byte
// for byte with the value of TLV 36.
void AppServer::SetRoom(const std::string& relationId, const AppRoom& room) {
  std::lock_guard<std::mutex> g(m_mu);
  m_rooms[relationId] = room;
}

void AppServer::ClearRooms() {
  std::lock_guard<std::mutex> g(m_mu);
  m_rooms.clear();
}

void AppServer::QueueEnterScript(const EnterScript& script) {
  std::lock_guard<std::mutex> g(m_mu);
  m_scripts.push_back(script);
}

void AppServer::ClearEnterScripts() {
  std::lock_guard<std::mutex> g(m_mu);
  m_scripts.clear();
}

// Works in layers: the default answer, then the room's values over it, then the script's changes.
// `script` goes both ways: it arrives with CheckTicket's verdict, and a queued script overwrites
// it, a refusal included. One queued script is used up per call, whatever the ticket check said.
EnterAnswer AppServer::AnswerFor(const EnterRequestBody& enter, EnterScript& script) {
  std::lock_guard<std::mutex> g(m_mu);
  if (!m_scripts.empty()) {
    script = m_scripts.front();
    m_scripts.pop_front();
  }
  EnterAnswer answer = m_enter;
  const auto relation = enter.tlvs.find(kTlvRelationId);
  const auto kind = enter.tlvs.find(kTlvRequestKind);
  // Only a value of exactly one byte, 0x02, counts as a redirect; a missing or longer TLV is
  // treated as an ordinary enter.
  const bool redirect = kind != enter.tlvs.end() && kind->second == std::string(1, '\x02');
  if (relation != enter.tlvs.end()) {
    const auto room = m_rooms.find(relation->second);
    if (room != m_rooms.end()) {
      // Only these three values come from the room. Result, message and the four numeric fields
      // stay those of the default answer.
      answer.roomKey = room->second.roomKey;
      answer.hashType = room->second.hashType;
      answer.servers = redirect && !room->second.redirectServers.empty() ? room->second.redirectServers
                                                                         : room->second.servers;
    }
  }
  // Both kinds drop the servers but leave the room key and hash type in the answer. The
  // undecodable and silent kinds need no change here, since HandleEnter does not use the answer
  // for them.
  if (script.kind == EnterScript::kError || script.kind == EnterScript::kZeroServers) {
    answer.result = script.kind == EnterScript::kError ? script.result : 0;
    answer.message = script.kind == EnterScript::kError ? script.message : std::string();
    answer.servers.clear();
  }
  return answer;
}

void AppServer::SetTicketCheck(TicketCheck check) {
  std::lock_guard<std::mutex> g(m_mu);
  m_ticketCheck = std::move(check);
}

EnterScript AppServer::CheckTicket(HttpRequestRecord& request, const EnterRequestBody& enter) {
  TicketCheck check;
  {
    std::lock_guard<std::mutex> g(m_mu);
    // Copied so the check runs unlocked: it may be slow or call this server's setters, which would
    // deadlock on the non-recursive mutex if it were held.
    check = m_ticketCheck;
  }
  EnterScript script;
  if (!check) return script;
  // A TLV that was not sent reaches the check as an empty string, the same as one sent empty.
  auto tlv = [&](uint16_t tag) {
    const auto it = enter.tlvs.find(tag);
    return it == enter.tlvs.end() ? std::string() : it->second;
  };
  std::string why;
  if (check(tlv(kTlvAuthBuffer), tlv(kTlvRelationId), tlv(kTlvOpenId), &why)) {
    request.fields["enter.ticket"] = "accepted";
    return script;
  }
  request.fields["enter.ticket"] = why;
  script.kind = EnterScript::kError;
  script.result = kTicketRefusedResult;
  script.message = "ticket refused: " + why;
  return script;
}

// A handler set for kAppServiceName is not reached, because Handle sends that service to
// HandleEnter before it looks in m_services.
void AppServer::SetServiceHandler(const std::string& serviceName, ServiceHandler handler) {
  std::lock_guard<std::mutex> g(m_mu);
  m_services[serviceName] = std::move(handler);
}

void AppServer::SetServiceAnswer(const std::string& serviceName, const std::string& body) {
  SetServiceHandler(serviceName, [body](const SsoRequest&) { return body; });
}

// Silence wins over a handler for the same name, whichever was set first, and the class has no
// call that lifts it.
void AppServer::SetServiceSilent(const std::string& serviceName) {
  std::lock_guard<std::mutex> g(m_mu);
  m_silentServices.insert(serviceName);
}

// The reason is stored in the record because the base server logs the record after the handler
// returns. The client gets it as a plain HTTP body, not inside an SSO frame.
HttpAnswer AppServer::Refuse(HttpRequestRecord& request, const std::string& why) {
  request.error = why;
  std::fprintf(stderr, "testservice app: 400 for %s: %s\n", request.target.c_str(), why.c_str());
  return HttpAnswer::Respond(400, why);
}

HttpAnswer AppServer::Handle(HttpRequestRecord& request) {
  if (request.method != "POST") return Refuse(request, "only POST is served");
  SsoRequest sso;
  std::string why;
  {
    // The block ends the key's life right after deciphering, so it is not held while the request
    // is handled.
    RequestKey key;
    if (!ParseSsoRequest(request.body, key.bytes, sso, why)) return Refuse(request, why);
  }
  request.fields["sso.service"] = sso.serviceName;
  request.fields["sso.sequence"] = std::to_string(sso.sequence);
  request.fields["sso.identifier"] = sso.identifier;
  request.fields["sso.appid"] = std::to_string(sso.AppId());
  request.fields["sso.body"] = HexOf(sso.body);

  std::string body;
  // These calls only add notes. A report that does not decode still gets the service's normal
  // answer.
  if (sso.serviceName == kQualityReportService) NoteQualityReport(request, sso.body);
  if (sso.serviceName == kFuncReportService) NoteFuncReport(request, sso.body);
  if (sso.serviceName == kPttReportService) NotePttReport(request, sso.body);
  if (sso.serviceName == kAppServiceName) {
    return HandleEnter(request, sso);
  }
  ServiceHandler handler;
  {
    std::lock_guard<std::mutex> g(m_mu);
    auto it = m_services.find(sso.serviceName);
    // The handler is copied under the lock and called after it is released, so it can use the
    // setters and does not hold up other connections.
    if (it != m_services.end()) handler = it->second;
    if (m_silentServices.count(sso.serviceName) != 0) return HttpAnswer::Silence();
  }
  if (!handler) return Refuse(request, "no answer for service \"" + sso.serviceName + "\"");
  RequestKey key;
  return HttpAnswer::Respond(200, BuildSsoAnswer(sso, handler(sso), key.bytes));
}

HttpAnswer AppServer::HandleEnter(HttpRequestRecord& request, const SsoRequest& sso) {
  std::string why;
  // Only presence is tested; the values are not compared with those in the SSO frame.
  for (const char* name : {"seq", "sdk_appid", "identifier"}) {
    if (!request.HasQuery(name)) return Refuse(request, std::string("the query has no ") + name);
  }
  AppRequestPacket packet;
  if (!ParseAppRequestPacket(sso.body, packet, why)) return Refuse(request, why);
  request.fields["cmd.sequence"] = std::to_string(packet.sequence);
  request.fields["cmd.command"] = std::to_string(packet.command);
  request.fields["cmd.tinyid"] = std::to_string(packet.tinyId);
  request.fields["cmd.roomkey"] = HexOf(packet.roomKey);
  request.fields["cmd.roomid"] = std::to_string(packet.roomId);
  request.fields["cmd.words"] = std::to_string(packet.headerWord1) + "," +
                                std::to_string(packet.headerWord2) + "," + std::to_string(packet.headerWord3);
  if (packet.command != kAppCommandEnter)
    return Refuse(request, "command " + std::to_string(packet.command) + " is not served");
  EnterRequestBody enter;
  if (!ParseEnterRequestBody(packet.body, enter, why)) return Refuse(request, why);
  request.fields["enter.relationtype"] = std::to_string(enter.relationType);
  request.fields["enter.timestamp"] = std::to_string(enter.timestamp);
  request.fields["enter.requestindex"] = std::to_string(enter.requestIndex);
  std::string tags;
  // The map iterates in ascending order, so the client's sample enter is noted as
  // "1,4,5,11,12,14,15,21,22,36,37,38".
  for (const auto& tlv : enter.tlvs) {
    tags += (tags.empty() ? "" : ",") + std::to_string(tlv.first);
    request.fields["tlv." + std::to_string(tlv.first)] = HexOf(tlv.second);
  }
  request.fields["enter.tags"] = tags;
  // The ticket is checked first, but AnswerFor may replace the script, so the kind is noted and
  // switched on only after both have run.
  EnterScript script = CheckTicket(request, enter);
  const EnterAnswer answer = AnswerFor(enter, script);
  request.fields["enter.script"] = std::to_string(script.kind);
  std::string reply;
  switch (script.kind) {
    case EnterScript::kNothing:
      return HttpAnswer::Silence();
    case EnterScript::kUndecodablePacket:
      reply = std::string(5, '\x01');
      break;
    case EnterScript::kUndecodableBody: {
      // A packet head and a body that ends inside its room key.
      const std::string whole = BuildEnterAnswerPacket(packet, EnterAnswer());
      // An empty answer's body is 1 + 6 + 1 + 4 = 12 bytes, so what precedes it is the head. The
      // new body announces a key of nine bytes and supplies three. The constant must follow any
      // change to the body's layout.
      const size_t head = whole.size() - kEmptyEnterAnswerBodyBytes;
      reply = whole.substr(0, head) + std::string(1, '\x09') + "abc";
      break;
    }
    // Errors and zero servers also end here: AnswerFor has already put them into `answer`.
    default:
      reply = BuildEnterAnswerPacket(packet, answer);
      break;
  }
  RequestKey key;
  return HttpAnswer::Respond(200, BuildSsoAnswer(sso, reply, key.bytes));
}

}  // namespace testservice
}  // namespace nskyz
