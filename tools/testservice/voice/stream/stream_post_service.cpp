#include "tools/testservice/voice/stream/stream_post_service.h"

#include <json/json.h>

#include <memory>

namespace nskyz {
namespace testservice {

namespace {

std::string Write(const Json::Value& v) { return Json::FastWriter().write(v); }

HttpAnswer Refuse(const std::string& why) {
  Json::Value v(Json::objectValue);
  v["ErrorCode"] = 90002;
  v["ErrorInfo"] = why;
  return HttpAnswer::Respond(200, Write(v));
}

}  // namespace

StreamPostService::StreamPostService(HttpsServer& server) {
  server.SetHandler(kStreamPostPath, [this](HttpRequestRecord& request) { return Post(request); });
}

std::vector<std::string> StreamPostService::Posts() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_posts;
}

std::string StreamPostService::Error() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_error.empty() ? m_recognition.Error() : m_error;
}

HttpAnswer StreamPostService::Post(HttpRequestRecord& request) {
  const std::string name = request.QueryValue("voice_filename");
  const std::string seqText = request.QueryValue("seq");
  const std::string endText = request.QueryValue("end");
  std::lock_guard<std::mutex> g(m_lock);
  m_posts.push_back(name + " " + seqText + " " + endText + " " + std::to_string(request.body.size()));
  if (request.method != "POST" || name.empty() || seqText.empty() || (endText != "0" && endText != "1")) {
    m_error = "a post without its file, sequence or end";
    return Refuse(m_error);
  }
  auto it = m_files.find(name);
  if (it == m_files.end()) {
    it = m_files.emplace(name, File{}).first;
    it->second.index = m_files.size() - 1;
  }
  File& file = it->second;
  const int seq = std::stoi(seqText);
  if (seq != file.nextSeq) {
    m_error = "sequence " + seqText + " where " + std::to_string(file.nextSeq) + " was due";
    return Refuse(m_error);
  }
  file.nextSeq++;
  // The same piece as the WebSocket road's message: big-endian sequence, end byte, audio.
  ClientFrame frame;
  frame.opcode = 2;
  frame.fin = true;
  frame.payload = std::string(1, static_cast<char>((seq >> 8) & 0xFF)) + static_cast<char>(seq & 0xFF) +
                  static_cast<char>(endText == "1" ? 1 : 0) + request.body;
  Json::Value reply(Json::objectValue);
  reply["ErrorCode"] = 0;
  for (const auto& answer : m_recognition.Hook()(file.index, frame)) {
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(answer.second.data(), answer.second.data() + answer.second.size(), &v, &errors);
    file.text = v["text"].asString();
    if (v["end"].asInt() != 0) reply["voice_url"] = "stream-" + name;
  }
  reply["text"] = file.text;
  return HttpAnswer::Respond(200, Write(reply));
}

}  // namespace testservice
}  // namespace nskyz
