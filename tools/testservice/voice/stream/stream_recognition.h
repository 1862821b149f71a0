// stream_recognition.h: the peer's recognising side for both clients. Each connection gets a SILK
// decoder and a recogniser of its own; what a client streams is decoded as it comes and fed to the
// recogniser, and the answers go back in the form each endpoint speaks:
// - the voice messages' stream (sequenced chunks of a voice file): a text message
//   {"event":"asr","code":0,"text":<partial>,"end":0} whenever the partial text grows, and for the
//   end chunk the final text with "end":1 and a "download_url" naming the stored stream;
// - the room's channel (SILK batches): a binary message {"code":0,"result":{"slice_type":1,
//   "index":n,"voice_text_str":<partial>}} whenever the partial text grows.
// Threads: the hook runs on the peer's connection threads; m_lock guards the per-connection state.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/testservice/voice/stream/stream_peer.h"

namespace nskyz {
namespace testservice {

class StreamRecognition {
 public:
  enum class Road { kVoiceMessageStream, kRoomChannel };

  explicit StreamRecognition(Road road);
  ~StreamRecognition();

  // The hook to give the peer.
  StreamPeer::Hook Hook();
  // Why a connection's stream could not be read or recognised ("" while it could).
  std::string Error();

 private:
  struct Session;
  std::vector<std::pair<int, std::string>> OnFrame(size_t connection, const ClientFrame& frame);

  const Road m_road;
  std::mutex m_lock;
  std::map<size_t, std::unique_ptr<Session>> m_sessions;
  std::string m_error;
};

}  // namespace testservice
}  // namespace nskyz
