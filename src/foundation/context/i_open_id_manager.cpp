/*
 * Keeps the installed manager in an atomic pointer and answers with a stateless numeric one while
 * that pointer is null. The release store and acquire load let a thread that fetches a new manager
 * see everything written to it before it was installed.
 */
#include "foundation/context/i_open_id_manager.h"

#include <atomic>

#include "foundation/str/xp_number_text.h"

namespace nskyz {
namespace av {

namespace {

unsigned long long ReadNumber(const std::string& text) {
  unsigned long long value = 0;
  xp_str2uint64(text.c_str(), &value);  // the value read before a stray character counts
  return value;
}

class NumericOpenIDManager : public IOpenIDManager {
 public:
  unsigned long long GetTinyID(const std::string& openId) override { return ReadNumber(openId); }
  // Returned without parsing: "12x" comes back whole here, while GetTinyID reads it as 12.
  std::string GetStringTinyID(const std::string& openId) override { return openId; }
  std::string GetOpenID(unsigned long long tinyId) override { return std::to_string(tinyId); }
  std::string GetOpenID(const std::string& tinyIdText) override { return GetOpenID(ReadNumber(tinyIdText)); }
  void UpdateTinyID(unsigned long long, const std::string&) override {}
  void UpdateRoomKey(const char*) override {}
};

NumericOpenIDManager g_numeric;
std::atomic<IOpenIDManager*> g_manager{nullptr};

}  // namespace

namespace util {

void SetOpenIDManager(IOpenIDManager* manager) { g_manager.store(manager, std::memory_order_release); }

IOpenIDManager* GetOpenIDManager() {
  IOpenIDManager* m = g_manager.load(std::memory_order_acquire);
  // The default is a static object, so callers must not delete what they get.
  return m ? m : &g_numeric;
}

}  // namespace util
}  // namespace av
}  // namespace nskyz
