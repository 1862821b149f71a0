// host_room_event: the room's texts and JSON data become host events without reading past them or
// failing: a custom-data text (parsed), a recognition or switch text (passed on), and any JSON value
// as the data of the events that read keys from it.
#include <cstdint>
#include <string>

#include "api/zkw_context_imp.h"
#include "api/zkw_host_events.h"
#include "config/av_config_value_json.h"

namespace {

class Sink : public IZKWDelegate {
 public:
  void DeliverEvent(int, const char* json) override {
    if (!json) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static Sink sink;
  static ZKWContextImp* context = new ZKWContextImp();
  g_zkwDelegate = &sink;
  std::string text(reinterpret_cast<const char*>(data), size);
  context->OnRoomEvent(404, 1, &text[0]);
  context->OnRoomEvent(407, 0, &text[0]);
  context->OnRoomEvent(1002, 2, &text[0]);
  nskyz::av::Json::Value value;
  if (nskyz::av::Json::ParseJsonText(text, value)) {
    for (int event : {403, 406, 408, 452, 6000}) {
      nskyz::av::Json::Value copy = value;
      context->OnRoomEvent(event, 3, &copy);
    }
  }
  return 0;
}
