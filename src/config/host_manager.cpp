/*
 * Answers host and URL queries from one current region name, looked up in a table of four host
 * names per region. createHostMap gathers the settings into a fresh table and swaps it in under
 * m_mu, together with three host fields that several URL getters use instead of the table while
 * the region is "SG". setRegion, setRegionByAppid and setHost move the region name; the getters
 * look it up at each call, so a string fetched earlier does not follow a later change.
 */
#include "config/host_manager.h"

#include "foundation/context/user_config_manager.h"

namespace nskyz {
namespace av {

namespace {

// The deployment's host names: a user setting each, with the default deployment's value.
struct HostSetting {
  const char* key;
  const char* fallback;
};
constexpr HostSetting kDefaultApp{"Host.Default.App", "app.default.kyz-voice.invalid"};
constexpr HostSetting kDefaultVoice{"Host.Default.Voice", "voice.default.kyz-voice.invalid"};
constexpr HostSetting kDefaultAsr{"Host.Default.Asr", "asr.default.kyz-voice.invalid"};
constexpr HostSetting kDefaultRetry{"Host.Default.Retry", "retry.default.kyz-voice.invalid"};
constexpr HostSetting kDefaultTestApp{"Host.DefaultTest.App", "app.test.kyz-voice.invalid"};
constexpr HostSetting kDefaultTestAsr{"Host.DefaultTest.Asr", "asr.test.kyz-voice.invalid"};
constexpr HostSetting kDefaultTestRetry{"Host.DefaultTest.Retry", "retry.test.kyz-voice.invalid"};
constexpr HostSetting kSgApp{"Host.SG.App", "app.sg.kyz-voice.invalid"};
constexpr HostSetting kOverseasVoice{"Host.Overseas.Voice", "voice.overseas.kyz-voice.invalid"};
constexpr HostSetting kGlobalApp{"Host.Global.App", "app.global.kyz-voice.invalid"};
constexpr HostSetting kGlobalAsr{"Host.Global.Asr", "asr.global.kyz-voice.invalid"};
constexpr HostSetting kGlobalTestApp{"Host.GlobalTest.App", "app.global-test.kyz-voice.invalid"};
constexpr HostSetting kGlobalTestAsr{"Host.GlobalTest.Asr", "asr.global-test.kyz-voice.invalid"};
constexpr HostSetting kAwsApp{"Host.AWS.App", "app.aws.kyz-voice.invalid"};
constexpr HostSetting kAwsSpeech{"Host.AWS.Speech", "speech.aws.kyz-voice.invalid"};
constexpr HostSetting kAwsTestApp{"Host.AWSTest.App", "app.aws-test.kyz-voice.invalid"};
constexpr HostSetting kAwsTestSpeech{"Host.AWSTest.Speech", "speech.aws-test.kyz-voice.invalid"};
constexpr HostSetting kSgLogTicket{"Host.SG.LogTicket", "log.sg.kyz-voice.invalid"};
constexpr HostSetting kSgSpeech{"Host.SG.Speech", "speech.sg.kyz-voice.invalid"};

// Asks the settings at each call, but the getters read the stored table, so a changed setting
// shows only after createHostMap runs again.
std::string Value(const HostSetting& s) {
  return UserConfigManager::GetInstance()->GetValue(s.key, s.fallback);
}

const char* const kCustomRegion = "CUSTOM";

}  // namespace

HostManager* HostManager::GetInstance() {
  static HostManager* instance = new HostManager();  // never destroyed: readers may run at exit
  return instance;
}

HostManager::HostManager() { createHostMap(); }

// The order must match the indexes kChatHost 0 to kRetryHost 3; readers index the vector
// unchecked, so every entry needs all four.
std::vector<std::string> HostManager::initHostVector(const std::string& chat, const std::string& ptt,
                                                     const std::string& asr, const std::string& retry) {
  return {chat, ptt, asr, retry};
}

void HostManager::createHostMap() {
  std::map<std::string, std::vector<std::string>> table;
  const std::string defaultTestApp = Value(kDefaultTestApp);
  const std::string sgApp = Value(kSgApp);
  const std::string overseasVoice = Value(kOverseasVoice);
  const std::string globalApp = Value(kGlobalApp);
  const std::string globalTestApp = Value(kGlobalTestApp);
  const std::string awsApp = Value(kAwsApp);
  const std::string awsTestApp = Value(kAwsTestApp);
  table["DEFAULT"] =
      initHostVector(Value(kDefaultApp), Value(kDefaultVoice), Value(kDefaultAsr), Value(kDefaultRetry));
  table["DEFAULT_TEST"] =
      initHostVector(defaultTestApp, defaultTestApp, Value(kDefaultTestAsr), Value(kDefaultTestRetry));
  // The empty speech recognition host makes getASRUrl return an empty string in this region; the
  // retry host is the application host again, so a retry goes to the same name.
  table["SG"] = initHostVector(sgApp, overseasVoice, "", sgApp);
  table["SG_GLOBAL"] = initHostVector(globalApp, overseasVoice, Value(kGlobalAsr), globalApp);
  table["SG_GLOBAL_TEST"] =
      initHostVector(globalTestApp, globalTestApp, Value(kGlobalTestAsr), globalTestApp);
  table["AWS"] = initHostVector(awsApp, Value(kAwsSpeech), "", awsApp);
  table["AWS_TEST"] = initHostVector(awsTestApp, Value(kAwsTestSpeech), "", awsTestApp);
  const std::string logTicket = Value(kSgLogTicket);
  const std::string speech = Value(kSgSpeech);

  CXPLockGuard g(m_mu);
  // Without this copy a reload would drop the pair given to setHost, and a current region of
  // "CUSTOM" would fall back to "DEFAULT" below.
  auto custom = m_hostMap.find(kCustomRegion);
  if (custom != m_hostMap.end()) table[kCustomRegion] = custom->second;
  // The old map now sits in table, which is declared before the guard and so is freed after the
  // lock is released.
  m_hostMap.swap(table);
  m_sgLogTicketHost = logTicket;
  m_sgConfigHost = overseasVoice;
  m_sgSpeechHost = speech;
  if (!m_hostMap.count(m_region)) m_region = "DEFAULT";
}

void HostManager::loadHostSettings() { createHostMap(); }

std::vector<std::string> HostManager::getRegionHosts(const std::string& region) {
  CXPLockGuard g(m_mu);
  auto it = m_hostMap.find(region);
  return it == m_hostMap.end() ? std::vector<std::string>() : it->second;
}

// Names match exactly, so "sg" is refused; "CUSTOM" is accepted only once setHost has stored an
// entry.
int HostManager::setRegion(const std::string& region) {
  CXPLockGuard g(m_mu);
  if (!m_hostMap.count(region)) return 1;
  m_region = region;
  m_regionChosenByName = true;
  return 0;
}

int HostManager::setRegionByAppid(const std::string& appId) {
  CXPLockGuard g(m_mu);
  // Compares at most the first two characters: "1500" gives "SG_GLOBAL", while "1", "215" and an
  // empty id give "DEFAULT". Both names are in every table built, so no lookup is needed.
  m_region = appId.compare(0, 2, "15") == 0 ? "SG_GLOBAL" : "DEFAULT";
  return 0;
}

std::string HostManager::checkCustomHost(const std::string& chatHost, const std::string& pttHost) {
  CXPLockGuard g(m_mu);
  for (const auto& entry : m_hostMap) {  // ascending byte order of the names
    if (entry.second[kChatHost] == chatHost && entry.second[kPttHost] == pttHost) return entry.first;
  }
  return kCustomRegion;
}

void HostManager::setHost(const std::string& chatHost, const std::string& pttHost) {
  // checkCustomHost takes m_mu itself, so it is called before the guard below.
  const std::string region = checkCustomHost(chatHost, pttHost);
  CXPLockGuard g(m_mu);
  // A pair that matches a built region leaves an older "CUSTOM" entry in the table, still open to
  // setRegion.
  if (region == kCustomRegion)
    m_hostMap[kCustomRegion] = initHostVector(chatHost, pttHost, pttHost, chatHost);
  m_region = region;
  // Set for a matching region as well as for a custom pair, and not cleared by a later setRegion.
  m_hostSet = true;
}

bool HostManager::isHostSet() {
  CXPLockGuard g(m_mu);
  return m_hostSet;
}

std::string HostManager::getRegion() {
  CXPLockGuard g(m_mu);
  return m_region;
}

// Tells whether setRegion has ever succeeded; a later setHost or setRegionByAppid moves the region
// and leaves this true.
bool HostManager::isSetDomain() {
  CXPLockGuard g(m_mu);
  return m_regionChosenByName;
}

bool HostManager::isTestEnv() {
  CXPLockGuard g(m_mu);
  return m_region == "DEFAULT_TEST" || m_region == "AWS_TEST" || m_region == "SG_GLOBAL_TEST";
}

bool HostManager::isAwsRegion() {
  CXPLockGuard g(m_mu);
  return m_region == "AWS" || m_region == "AWS_TEST";
}

bool HostManager::isSGGlobalRegion() {
  CXPLockGuard g(m_mu);
  return m_region == "SG_GLOBAL" || m_region == "SG_GLOBAL_TEST";
}

bool HostManager::isDefaultRegion() {
  CXPLockGuard g(m_mu);
  return m_region == "DEFAULT" || m_region == "DEFAULT_TEST";
}

// The caller holds m_mu, as this may write m_region: a region without an entry is reset to
// "DEFAULT", which createHostMap always puts in, so the second find succeeds.
std::string HostManager::HostLocked(int role) {
  auto it = m_hostMap.find(m_region);
  if (it == m_hostMap.end()) {
    m_region = "DEFAULT";
    it = m_hostMap.find(m_region);
  }
  return it->second[role];
}

std::string HostManager::getChatHost() {
  CXPLockGuard g(m_mu);
  return HostLocked(kChatHost);
}

std::string HostManager::getChathostForRetry() {
  CXPLockGuard g(m_mu);
  return HostLocked(kRetryHost);
}

std::string HostManager::getChatUrl() {
  CXPLockGuard g(m_mu);
  return "https://" + HostLocked(kChatHost);
}

// A bare host name without a scheme, unlike getChatUrl; empty in "SG", "AWS" and "AWS_TEST".
std::string HostManager::getASRUrl() {
  CXPLockGuard g(m_mu);
  return HostLocked(kAsrHost);
}

// Ends in a slash and has no scheme; getPTTUri_Prefix begins without a slash, so the two join
// directly.
std::string HostManager::getPTTUrl_Host() {
  CXPLockGuard g(m_mu);
  return (InSgLocked() ? m_sgConfigHost : HostLocked(kPttHost)) + "/";
}

std::string HostManager::getPTTUrl_Stream_Host() {
  CXPLockGuard g(m_mu);
  return (InSgLocked() ? m_sgSpeechHost : HostLocked(kPttHost)) + "/";
}

// No slash and no "SG" branch: there it gives the overseas voice host, where getPTTUrl_Stream_Host
// gives the speech host.
std::string HostManager::getPTTUrl_Stream_Socket_Host() {
  CXPLockGuard g(m_mu);
  return HostLocked(kPttHost);
}

std::string HostManager::getPTTUri_Prefix() { return "v4/group_open_http_svc/"; }

std::string HostManager::getFetchLogReportUrl() {
  CXPLockGuard g(m_mu);
  if (InSgLocked()) return "https://" + m_sgLogTicketHost + "/kyz/blb/token?";
  return "https://" + HostLocked(kChatHost) + "/log?";
}

std::string HostManager::getFetchLogReportInitiativeUrl() {
  CXPLockGuard g(m_mu);
  if (InSgLocked()) return "https://" + m_sgLogTicketHost + "/kyz/blb/blb-token?";
  // isAwsRegion takes m_mu itself, so it is not called here with the lock already held.
  const bool aws = m_region == "AWS" || m_region == "AWS_TEST";
  return "https://" + HostLocked(kChatHost) + (aws ? "/log?" : "/log_token?");
}

std::string HostManager::getTinyID2OpenIDUrl() { return getChatUrl() + "/getOpenIdString"; }

std::string HostManager::getTarnUrl() {
  CXPLockGuard g(m_mu);
  if (InSgLocked()) return "https://" + m_sgConfigHost + "/index.php?";
  return "https://" + HostLocked(kChatHost) + "/tarn?";
}

}  // namespace av
}  // namespace nskyz
