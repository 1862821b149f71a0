// What the WebSocket clients of the speech services share: waiting on their network task, the
// check of a value bound for the upgrade request, and the reading of the upgrade reply and of the
// frames that follow it off the front of their receive buffer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "transport/websocket/web_socket.h"

namespace nskyz {
namespace av {

// True where `s` holds CR or LF: such a value would add header lines to an upgrade request.
bool HoldsLineBreak(const std::string& s);

// `s` with its ASCII letters in upper case.
std::string Upper(const std::string& s);

// Hands `fn` to `post` (which runs it on the task) and waits, at most 20 seconds, until it ran.
bool RunAndWait(const std::function<void(std::function<void()>)>& post, std::function<void()> fn);

enum class UpgradeReply {
  kIncomplete,  // the header has not all come yet
  kNotHttp,     // the peer does not answer HTTP
  kTooLong,     // no header end within the receive limit
  kRefused,     // a header the upgrade needs is missing
  kAccepted,    // the header is taken off the buffer
};

// Reads the upgrade reply at the front of `recv` (at least 4 bytes); `header` gets the whole reply
// header where it is complete.
UpgradeReply ReadUpgradeReply(std::string& recv, size_t maxBytes, std::string* header);

enum class FrameRead {
  kIncomplete,  // the frame has not all come yet
  kFault,       // the stream cannot go on: `fault` says why
  kFrame,       // one frame taken off the buffer
};

// Reads one frame at the front of `recv`; `type` and `payload` are filled whatever the outcome.
FrameRead TakeFrame(WebSocket& ws, std::string& recv, WebSocketFrameType* type, std::string* payload,
                    const char** fault);

}  // namespace av
}  // namespace nskyz
