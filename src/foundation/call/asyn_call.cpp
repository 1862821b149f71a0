#include "foundation/call/asyn_call.h"

#include <memory>

namespace nskyz {
namespace av {

uint32_t CAsynCallProxy::AsynCall(tag_CAsynCallArg* arg) {
  if (!arg) return 0;
  std::unique_ptr<tag_ac_base> record(arg->TakeRecord());
  if (record && GetHost() && record->m_trampoline) record->m_trampoline(record.get());
  return 0;
}

}  // namespace av
}  // namespace nskyz
