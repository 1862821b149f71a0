#include "voicemsgmanager/ws_client_io.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace nskyz {
namespace av {

std::string Upper(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

bool HoldsLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool RunAndWait(const std::function<void(std::function<void()>)>& post, std::function<void()> fn) {
  struct Done {
    std::mutex mu;
    std::condition_variable cv;
    bool ran = false;
  };
  auto done = std::make_shared<Done>();
  post([fn, done] {
    fn();
    std::lock_guard<std::mutex> g(done->mu);
    done->ran = true;
    done->cv.notify_all();
  });
  std::unique_lock<std::mutex> lk(done->mu);
  return done->cv.wait_for(lk, std::chrono::seconds(20), [&] { return done->ran; });
}

UpgradeReply ReadUpgradeReply(std::string& recv, size_t maxBytes, std::string* header) {
  if (recv.compare(0, 4, "HTTP") != 0) return UpgradeReply::kNotHttp;
  const size_t end = recv.find("\r\n\r\n");
  if (end == std::string::npos) {
    return recv.size() > maxBytes ? UpgradeReply::kTooLong : UpgradeReply::kIncomplete;
  }
  *header = recv.substr(0, end + 4);
  const std::string upper = Upper(*header);
  for (const char* word : {"UPGRADE", "WEBSOCKET", "CONNECTION", "SEC-WEBSOCKET-ACCEPT"}) {
    if (upper.find(word) == std::string::npos) return UpgradeReply::kRefused;
  }
  recv.erase(0, end + 4);
  return UpgradeReply::kAccepted;
}

FrameRead TakeFrame(WebSocket& ws, std::string& recv, WebSocketFrameType* type, std::string* payload,
                    const char** fault) {
  int head = 0;
  *type =
      ws.getFrame(reinterpret_cast<unsigned char*>(&recv[0]), static_cast<int>(recv.size()), *payload, head);
  switch (*type) {
    case INCOMPLETE_FRAME:
      return FrameRead::kIncomplete;
    case INCOMPLETE_TEXT_FRAME:
    case INCOMPLETE_BINARY_FRAME:
      // A fragmented message would block every later frame of the connection.
      *fault = "fragmented message";
      return FrameRead::kFault;
    case OVERSIZED_FRAME:
      *fault = "frame too long";
      return FrameRead::kFault;
    case ERROR_FRAME:
      *fault = "bad frame";
      return FrameRead::kFault;
    default:
      break;
  }
  recv.erase(0, static_cast<size_t>(head) + payload->size());
  return FrameRead::kFrame;
}

}  // namespace av
}  // namespace nskyz
