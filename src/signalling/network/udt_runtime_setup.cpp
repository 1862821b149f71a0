#include "signalling/network/udt_runtime_setup.h"

#include <cstdarg>
#include <utility>
#include <vector>

#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_lock.h"
#include "transport/rudp/udt_interface.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

namespace {

void UDTLog(UDT_LOG_LEVEL level, const char* module, const char* file, int line, const char* function,
            const char* format, va_list args) {
  LogWriter::LogFunc(static_cast<int>(level), module, file, line, function, format, args);
}

// The layer's one tick source: the clock of the last owner attached.
class RoomTick : public ITickCount {
 public:
  uint64_t GetTickCount() override {
    TickSource clock;
    {
      nskyz::av::CXPLockGuard g(m_lock);
      if (!m_owners.empty()) clock = m_owners.back().second;
    }
    return clock.Now();
  }

  void Attach(const void* owner, TickSource clock) {
    nskyz::av::CXPLockGuard g(m_lock);
    m_owners.emplace_back(owner, clock);
  }

  void Detach(const void* owner) {
    nskyz::av::CXPLockGuard g(m_lock);
    for (auto it = m_owners.begin(); it != m_owners.end(); ++it) {
      if (it->first == owner) {
        m_owners.erase(it);
        return;
      }
    }
  }

 private:
  nskyz::av::CXPLock m_lock;  // guards m_owners
  std::vector<std::pair<const void*, TickSource>> m_owners KYZ_GUARDED_BY(m_lock);
};

// Lives as long as the process: the layer may read it from any thread at any time.
RoomTick& TheTick() {
  static RoomTick* tick = new RoomTick();
  return *tick;
}

}  // namespace

void CUDTRuntimeSetup::Attach(const void* owner, TickSource clock) {
  RoomTick& tick = TheTick();
  tick.Attach(owner, clock);
  SetLogFunction(&UDTLog);
  SetUDTTickCount(&tick);
}

void CUDTRuntimeSetup::Detach(const void* owner) { TheTick().Detach(owner); }

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
