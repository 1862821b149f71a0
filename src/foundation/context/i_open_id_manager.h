// i_open_id_manager.h: the process-wide mapping between the host's open ids and the service's 64-bit
// tiny ids, as an interface, so that every library reaches the mapping the core context installs.
// Until one is installed (and after null is installed) a default answers as in numeric open-id mode:
// the tiny id is the open id read as a number, the open id the tiny id written in decimal, and the
// updates are ignored.
// Threads: every member may be called from any thread; an installed manager guards its own state.
// It stays owned by the installer and must live until unload.
#pragma once

#include <string>

namespace nskyz {
namespace av {

class IOpenIDManager {
 public:
  virtual ~IOpenIDManager() = default;

  // The member's tiny id: the open id read as a number (0 when it is none), or its hash in
  // string-open-id mode.
  virtual unsigned long long GetTinyID(const std::string& openId) = 0;
  // The tiny id as decimal text; with numeric open ids the open id itself.
  virtual std::string GetStringTinyID(const std::string& openId) = 0;
  // The open id of a tiny id: its decimal text with numeric open ids, else the cached one (empty
  // when unknown).
  virtual std::string GetOpenID(unsigned long long tinyId) = 0;
  // The text read as a number first.
  virtual std::string GetOpenID(const std::string& tinyIdText) = 0;
  // Records one tiny id / open id pair in both directions.
  virtual void UpdateTinyID(unsigned long long tinyId, const std::string& openId) = 0;
  // The Base64 text of the room key, sent with later open-id lookups.
  virtual void UpdateRoomKey(const char* key) = 0;
};

namespace util {

// Null restores the numeric default.
void SetOpenIDManager(IOpenIDManager* manager);
// Never null.
IOpenIDManager* GetOpenIDManager();

}  // namespace util
}  // namespace av
}  // namespace nskyz
