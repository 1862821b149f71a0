// app_server.h: the loopback application server. Its endpoint "/" takes SSO-framed POSTs: it
// deciphers the request with the deployment's cipher key, and for the application service
// ("zenkra_main.videoapp") reads the command packet and the 0x01 body and answers with a 0x02 body
// (room key, the room servers, the hash type). Other services answer with what a test set for them;
// the report services answer with one byte. Malformed input gets HTTP 400, a log line, and the reason
// in the request's log entry. Scripted answers queued for "/" take precedence, as on any route.
// Threads: as HttpsServer; the answer settings may be changed from any thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "tools/testservice/app/app_packet.h"
#include "tools/testservice/app/https_server.h"
#include "tools/testservice/app/sso_peer.h"

namespace nskyz {
namespace testservice {

constexpr const char* kAppServiceName = "zenkra_main.videoapp";

class AppServer : public HttpsServer {
 public:
  // Answers a service's request body with the body of the SSO answer.
  using ServiceHandler = std::function<std::string(const SsoRequest& request)>;

  AppServer();
  ~AppServer() override;

  // What the 0x02 answers carry (one trusted 127.0.0.1 TCP server on port 0 until set).
  void SetEnterAnswer(const EnterAnswer& answer);
  EnterAnswer GetEnterAnswer() const;
  void SetServiceHandler(const std::string& serviceName, ServiceHandler handler);
  void SetServiceAnswer(const std::string& serviceName, const std::string& body);

 private:
  HttpAnswer Handle(HttpRequestRecord& request);
  HttpAnswer Refuse(HttpRequestRecord& request, const std::string& why);
  HttpAnswer HandleEnter(HttpRequestRecord& request, const SsoRequest& sso);

  mutable std::mutex m_mu;  // guards the two fields below
  EnterAnswer m_enter;
  std::map<std::string, ServiceHandler> m_services;
};

}  // namespace testservice
}  // namespace nskyz
