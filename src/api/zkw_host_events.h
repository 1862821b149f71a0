// zkw_host_events.h: how the game host's interface objects hand an event to the host: the process's
// delegate, the two JSON text forms and the result payload shared by several events.
// Threads: the host's main thread.
#pragma once

#include <string>

#include "config/av_config_value_json.h"
#include "kyz/izkw_context.h"

// The host's event receiver; null delivers nothing.
extern "C" KYZ_EXPORT IZKWDelegate* g_zkwDelegate;

namespace nskyz {
namespace av {

// The compact form: no white space outside strings, keys sorted, ending in a line break.
std::string WriteHostJsonCompact(const Json::Value& value);
// The indented multi-line form.
std::string WriteHostJsonStyled(const Json::Value& value);
// True when a delegate would receive an event (payloads are built only then).
bool HasHostDelegate();
// Hands the text to the delegate, when one is registered.
void DeliverHostEvent(int eventId, const std::string& text);
// {"error_info": errorInfo or "", "result": result}, compact.
void notifyEventResult(int eventId, int result, const char* errorInfo);

}  // namespace av
}  // namespace nskyz
