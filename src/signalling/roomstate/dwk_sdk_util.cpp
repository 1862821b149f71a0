/*
 * Helpers that copy the current room server's transport choice into the ability options and give
 * the log directory as UTF-16.
 */
#include "signalling/roomstate/dwk_sdk_util.h"

#include <string>

#include "foundation/log/log_writer.h"

namespace Util {
namespace DWKSDK {

bool FillLinkType(IDWKRoomLogic* roomLogic, tagDWKAbilityOption* option) {
  if (roomLogic == nullptr || option == nullptr) return false;
  tagRoomSvrInfo server;
  // On failure the option keeps its former bTCP, so callers must check the result.
  if (!roomLogic->GetServerInfo(&server)) return false;
  option->generalLimit.bTCP = server.bTcp;
  return true;
}

nskyz::av::xp::strutf16 GetDataDirectory() {
  const std::string dir = LogWriter::GetInstance()->GetLogFileDir();
  return nskyz::av::xp::strutf16(dir.c_str(), static_cast<unsigned int>(dir.size()));
}

}  // namespace DWKSDK
}  // namespace Util
