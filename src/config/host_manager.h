// host_manager.h: the process-wide table that turns the current service region into the host names
// of the service's web endpoints (four per region: application server, voice message, real-time
// speech recognition, application-server retry) and builds the base URLs of the HTTPS services.
// Every host name is a deployment setting (the user settings named in host_manager.cpp, read when the
// table is built and again by loadHostSettings); the custom pair of setHost is the host's own.
// Threads:
// - any thread: every member.
// Locks:
// - m_mu: the table, the current region, the flag and the SG hosts, so no reader sees a region or
//   the "CUSTOM" entry half-changed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class HostManager {
 public:
  static constexpr int kChatHost = 0;
  static constexpr int kPttHost = 1;
  static constexpr int kAsrHost = 2;
  static constexpr int kRetryHost = 3;

  // The process's table, made on first use and never destroyed.
  static HostManager* GetInstance();
  // A table of its own, as the process's starts (for tests of the table itself).
  HostManager();

  // 1 for a name that is not a region (nothing changes); else 0, the region becomes current and the
  // region-chosen-by-name flag is set.
  int setRegion(const std::string& region);
  // "SG_GLOBAL" for an app id beginning with "15", else "DEFAULT"; 0. The flag is untouched.
  int setRegionByAppid(const std::string& appId);
  // Selects the first region (in name order) whose application-server and voice-message hosts are
  // the pair; otherwise "CUSTOM" with [chat, ptt, ptt, chat], replacing an earlier "CUSTOM".
  void setHost(const std::string& chatHost, const std::string& pttHost);
  std::string checkCustomHost(const std::string& chatHost, const std::string& pttHost);
  std::string getRegion();
  bool isSetDomain();
  // True once setHost named the hosts: the start then keeps them instead of choosing by app id.
  bool isHostSet();
  bool isTestEnv();
  bool isAwsRegion();
  bool isSGGlobalRegion();
  bool isDefaultRegion();

  std::string getChatHost();
  std::string getChathostForRetry();
  std::string getChatUrl();
  std::string getASRUrl();
  std::string getPTTUrl_Host();
  std::string getPTTUrl_Stream_Host();
  std::string getPTTUrl_Stream_Socket_Host();
  std::string getPTTUri_Prefix();
  std::string getFetchLogReportUrl();
  std::string getFetchLogReportInitiativeUrl();
  std::string getTinyID2OpenIDUrl();
  std::string getTarnUrl();

  // Builds the seven regions again from the host settings; the current region, the flag and a
  // "CUSTOM" entry stay.
  void loadHostSettings();

  // The four hosts of a region in role order (empty for an unknown region).
  std::vector<std::string> getRegionHosts(const std::string& region);

 private:
  std::vector<std::string> initHostVector(const std::string& chat, const std::string& ptt,
                                          const std::string& asr, const std::string& retry);
  void createHostMap();
  std::string HostLocked(int role) KYZ_REQUIRES(m_mu);
  bool InSgLocked() const KYZ_REQUIRES(m_mu) { return m_region == "SG"; }

  CXPLock m_mu;
  std::map<std::string, std::vector<std::string>> m_hostMap KYZ_GUARDED_BY(m_mu);
  std::string m_region KYZ_GUARDED_BY(m_mu) = "DEFAULT";
  bool m_regionChosenByName KYZ_GUARDED_BY(m_mu) = false;
  bool m_hostSet KYZ_GUARDED_BY(m_mu) = false;
  std::string m_sgLogTicketHost KYZ_GUARDED_BY(m_mu);
  std::string m_sgConfigHost KYZ_GUARDED_BY(m_mu);
  std::string m_sgSpeechHost KYZ_GUARDED_BY(m_mu);
};

}  // namespace av
}  // namespace nskyz
