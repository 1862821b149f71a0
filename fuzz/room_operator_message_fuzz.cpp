// Room-operator messages another member sent (peer data with "eventID" 1): the first byte picks the
// host's permission, the delivery flag and whether the message names us; the rest is the text. The
// room object's parse hands a JSON object on; the manager checks it and the main thread handles it.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/context/av_context_info.h"
#include "foundation/mainthread/main_thread_help.h"
#include "room/multi/av_room_operator_manager.h"
#include "signalling/records/kyz_c2c_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool ready = [] {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    nskyz::av::AVContextStartParam param;
    param.identifier = "161";
    nskyz::av::AVContextInfoInternal::SetStartParam(param);
    nskyz::av::AVContextInfoInternal::SetSelfTinyId(161);
    nskyz::av::IMManager::GetInstance()->SetServerRoomID(5555);
    return true;
  }();
  (void)ready;
  nskyz::av::IMManager* manager = nskyz::av::IMManager::GetInstance();
  const uint8_t mode = data[0];
  manager->SetAllowRemoteOperation((mode & 1) != 0);
  nskyz::av::KYZ_C2CDATA received;
  received.flag = (mode & 2) ? 2 : 1;
  received.u64SrcUin = 178;
  received.dstUins = {(mode & 4) ? 161u : 999u};
  received.u64Value5 = mode >> 3;
  received.data.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  Json::Value message;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(received.data.data(), received.data.data() + received.data.size(), &message, &errors) ||
      !message.isObject())
    return 0;
  manager->OnRecC2CMessage(received, message);
  nskyz::av::MainThreadHelp::GetInstance()->Poll();
  return 0;
}
