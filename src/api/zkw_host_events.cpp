/*
 * Turns event payloads into JSON text and passes it to the one registered delegate, directly on
 * the calling thread.
 */
#include "api/zkw_host_events.h"

extern "C" {
IZKWDelegate* g_zkwDelegate = nullptr;
}

namespace nskyz {
namespace av {

std::string WriteHostJsonCompact(const Json::Value& value) {
  // The host's texts are this writer's exactly, line break included; newer JsonCpp only deprecates it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ::Json::FastWriter writer;
  return writer.write(value);
#pragma GCC diagnostic pop
}

std::string WriteHostJsonStyled(const Json::Value& value) { return value.toStyledString(); }

bool HasHostDelegate() { return g_zkwDelegate != nullptr; }

void DeliverHostEvent(int eventId, const std::string& text) {
  // The character pointer is valid only during this call, so a delegate that keeps the text must
  // copy it.
  if (g_zkwDelegate) g_zkwDelegate->DeliverEvent(eventId, text.c_str());
}

void notifyEventResult(int eventId, int result, const char* errorInfo) {
  if (!HasHostDelegate()) return;
  Json::Value payload(::Json::objectValue);
  payload["result"] = result;
  // JsonCpp cannot build a string value from a null pointer.
  payload["error_info"] = errorInfo ? errorInfo : "";
  DeliverHostEvent(eventId, WriteHostJsonCompact(payload));
}

}  // namespace av
}  // namespace nskyz
