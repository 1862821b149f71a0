// stream_post_service.h: the speech host's "convert_voice_to_text_stream", the HTTP road of the
// voice messages' streaming recognition. Each post carries a piece of one voice file (query:
// "voice_filename", "seq", "end"); the pieces of a file must come with sequences from 0 without a
// gap, the first one beginning with the magic. They are recognised as they come, through the
// recognising side the WebSocket peer uses, and each post is answered with
// {"ErrorCode":0,"text":<the text so far>}, the end's with the final text and a "voice_url".
// Threads: the handler runs on the HTTPS server's connection threads; m_lock guards the files.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/testservice/app/https_server.h"
#include "tools/testservice/voice/stream/stream_recognition.h"

namespace nskyz {
namespace testservice {

constexpr const char* kStreamPostPath = "/v4/group_open_http_svc/convert_voice_to_text_stream";

class StreamPostService {
 public:
  // Adds its route to `server`, which its owner starts and stops.
  explicit StreamPostService(HttpsServer& server);

  // "<voice_filename> <seq> <end> <bytes>" for every post, in order.
  std::vector<std::string> Posts();
  // Why a post was refused ("" while none was).
  std::string Error();

 private:
  struct File {
    size_t index = 0;
    int nextSeq = 0;
    std::string text;
  };
  HttpAnswer Post(HttpRequestRecord& request);

  StreamRecognition m_recognition{StreamRecognition::Road::kVoiceMessageStream};
  std::mutex m_lock;
  std::map<std::string, File> m_files;
  std::vector<std::string> m_posts;
  std::string m_error;
};

}  // namespace testservice
}  // namespace nskyz
