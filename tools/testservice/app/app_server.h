// app_server.h: the loopback application server. Its endpoint "/" takes SSO-framed POSTs: it
// deciphers the request with the deployment's cipher key, and for the application service
// ("zenkra_main.videoapp") reads the command packet and the 0x01 body and answers with a 0x02 body
// (room key, the room servers, the hash type): a room set for the request's relation id (TLV 36)
// answers with its own key, servers and hash type, a redirect (request kind 2 in TLV 14) with the
// room's redirect servers; any other relation id gets the default answer. A script queued per
// request answers instead with an error, zero servers, bytes that do not decode, or nothing. Other
// services answer with what a test set for them, or nothing when set silent;
// the report services answer with one byte (a quality-report request is noted with its report type
// and the report it carries, "report.type" and "report.data"; a voice-message usage report's packet
// as "ptt.packet"). Malformed input gets HTTP 400, a log
// line, and the reason in the request's log entry. Scripted answers queued for "/" take precedence, as on any
// route. Threads: as HttpsServer; the answer settings may be changed from any thread.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/testservice/app/app_packet.h"
#include "tools/testservice/app/https_server.h"
#include "tools/testservice/app/sso_peer.h"

namespace nskyz {
namespace testservice {

constexpr const char* kAppServiceName = "zenkra_main.videoapp";

// A room the server knows by relation id.
struct AppRoom {
  std::string roomKey;
  std::vector<RoomServerEntry> servers;
  uint32_t hashType = 4;
  std::vector<RoomServerEntry> redirectServers;  // answered to redirects; the servers when empty
};

// How the server answers one enter, switch or redirect request.
struct EnterScript {
  enum Kind {
    kAnswer = 0,             // the room's (or the default) answer
    kError = 1,              // result and message, no servers
    kZeroServers = 2,        // result 0, no message, no servers
    kUndecodablePacket = 3,  // an answer too short to be a command packet
    kUndecodableBody = 4,    // a command packet whose body is no 0x02
    kNothing = 5,            // no answer at all
  };
  Kind kind = kAnswer;
  uint32_t result = 0;
  std::string message;
};

class AppServer : public HttpsServer {
 public:
  // Answers a service's request body with the body of the SSO answer.
  using ServiceHandler = std::function<std::string(const SsoRequest& request)>;

  AppServer();
  ~AppServer() override;

  // What the 0x02 answers carry (one trusted 127.0.0.1 TCP server on port 0 until set).
  void SetEnterAnswer(const EnterAnswer& answer);
  EnterAnswer GetEnterAnswer() const;
  // The 0x02 answers name one room server: TCP on 127.0.0.1:`port`, with `roomKey`.
  void AnswerWithTcpRoom(uint16_t port, const std::string& roomKey);
  void SetRoom(const std::string& relationId, const AppRoom& room);
  void ClearRooms();
  // Scripts are taken one per enter request, in order; without one the request is answered.
  void QueueEnterScript(const EnterScript& script);
  void ClearEnterScripts();
  void SetServiceHandler(const std::string& serviceName, ServiceHandler handler);
  void SetServiceAnswer(const std::string& serviceName, const std::string& body);
  // The service's requests get no answer (until the client gives up or the server stops).
  void SetServiceSilent(const std::string& serviceName);

  // Checks the ticket of each enter (TLV 15) against its relation id (TLV 36) and open id (TLV 38,
  // empty when not sent); a refused ticket is answered with kTicketRefusedResult and the reason, and
  // the reason noted as "enter.ticket". Empty: tickets are not checked.
  using TicketCheck = std::function<bool(const std::string& ticket, const std::string& relationId,
                                         const std::string& openId, std::string* why)>;
  static constexpr uint32_t kTicketRefusedResult = 79;
  void SetTicketCheck(TicketCheck check);

 private:
  HttpAnswer Handle(HttpRequestRecord& request);
  HttpAnswer Refuse(HttpRequestRecord& request, const std::string& why);
  HttpAnswer HandleEnter(HttpRequestRecord& request, const SsoRequest& sso);
  // The answer to a parsed request: its script, its room, or the default.
  EnterAnswer AnswerFor(const EnterRequestBody& enter, EnterScript& script);
  // The error script of a refused ticket; kAnswer when the ticket passes or nothing checks it.
  EnterScript CheckTicket(HttpRequestRecord& request, const EnterRequestBody& enter);

  mutable std::mutex m_mu;  // guards the fields below
  EnterAnswer m_enter;
  std::map<std::string, AppRoom> m_rooms;
  std::deque<EnterScript> m_scripts;
  std::map<std::string, ServiceHandler> m_services;
  std::set<std::string> m_silentServices;
  TicketCheck m_ticketCheck;
};

}  // namespace testservice
}  // namespace nskyz
