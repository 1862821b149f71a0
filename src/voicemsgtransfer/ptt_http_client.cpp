/*
 * Joins the client interface to its one concrete class here, iOSHttpCilent, and supplies the
 * default bodies of the virtual methods. Callers get a client from Create and give it back through
 * Destroy; an operation that a subclass does not override lands on a default below.
 */
#include "voicemsgtransfer/ptt_http_client.h"

#include "voicemsgtransfer/ios_http_cilent.h"
#include "voicemsgtransfer/ptt_transfer_codes.h"

namespace nskyz {
namespace av {

// This default lets a sink implement OnFinish alone.
int IPTTHttpClientEvent::OnProcess(const std::string&, uint64_t, uint64_t) { return 0; }

IPTTHttpClient* IPTTHttpClient::Create() { return new iOSHttpCilent(); }

void IPTTHttpClient::Destroy(IPTTHttpClient* client) {
  if (client == nullptr) return;
  // The sink is cleared while the object is still whole, so the virtual call reaches the subclass
  // even if its destructor does not clear it.
  client->SetCallback(nullptr);
  delete client;
}

int IPTTHttpClient::PostTextToURL(const std::string&, const std::string&, const std::string&,
                                  const std::string&) {
  return kPTTHttpNotImplemented;
}
void IPTTHttpClient::SetStreamRecTimeOutInSec(int) {}
void IPTTHttpClient::SetCallback(IPTTHttpClientEvent*) {}
int IPTTHttpClient::UploadFileToBlb(const std::string&, const std::string&, const std::string&,
                                    const std::string&) {
  return kPTTHttpNotImplemented;
}
int IPTTHttpClient::DownloadFileFromBlb(const std::string&, const std::string&, const std::string&,
                                        const std::string&) {
  return kPTTHttpNotImplemented;
}
int IPTTHttpClient::PostStreamAudioData(const std::string&, const uint8_t*, int, bool, const std::string&) {
  return kPTTHttpNotImplemented;
}
int IPTTHttpClient::DownloadFileFromS3(const std::string&, const std::string&, const PTTHeaderMap&,
                                       const std::string&) {
  return kPTTHttpNotImplemented;
}
int IPTTHttpClient::UploadFileToS3(const std::string&, const std::string&, const PTTHeaderMap&,
                                   const std::string&) {
  return kPTTHttpNotImplemented;
}
// An override of the five-argument form hides this overload in a subclass, which is why
// iOSHttpCilent brings it back with a using declaration.
int IPTTHttpClient::PostStreamAudioData(const std::string&, std::string, const std::string&) {
  return kPTTHttpNotImplemented;
}

}  // namespace av
}  // namespace nskyz
