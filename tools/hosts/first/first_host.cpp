// kyz_first_host: a first game host on the installed library. It enters a room of the loopback
// service, talks for three seconds, records a voice message while the service turns it into text,
// leaves the room and ends. Every event goes to standard output as it comes.
//
//   kyz_first_host APP_HOST [ROOM]
//
// APP_HOST is the service's application server as "host:port" (127.0.0.1 and its "app_port").
// Exits 0 when the room was entered and left and the voice message came back as text.
// Threads: the main thread only; events arrive on it, inside Poll.
// The page docs/first-host.md shows the sections between "page:" and "page end", in order; together
// they are this program.
// page: helpers
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "kyz/izkw_context.h"

namespace {

// The game's receiver of events: the library calls it on the main thread, inside Poll.
class Game : public IZKWDelegate {
 public:
  void DeliverEvent(int eventId, const char* json) override {
    std::string text = json ? json : "";
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::printf("event %d %s\n", eventId, text.c_str());
    std::fflush(stdout);
    events[eventId] = text;
  }
  std::map<int, std::string> events;  // the last JSON text of each event id
};

// The game's frame loop: Poll about 60 times a second, here for `seconds`, or until `eventId`
// arrives (false when it did not).
bool PollUntil(IZKWContext* context, Game& game, int eventId, double seconds) {
  game.events.erase(eventId);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    context->Poll();
    if (game.events.count(eventId)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  return false;
}

// A member of an event's JSON text, read plainly (a game would use its JSON library).
int NumberOf(const std::string& json, const char* name) {
  const size_t at = json.find("\"" + std::string(name) + "\":");
  return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + std::string(name).size() + 3);
}
std::string TextOf(const std::string& json, const char* name) {
  const std::string key = "\"" + std::string(name) + "\":\"";
  const size_t at = json.find(key);
  if (at == std::string::npos) return "";
  return json.substr(at + key.size(), json.find('"', at + key.size()) - at - key.size());
}

}  // namespace
// page end

// page: main
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kyz_first_host APP_HOST [ROOM]\n");
    return 2;
  }
  const char* appHost = argv[1];
  const char* room = argc > 2 ? argv[2] : "first-room";
  Game game;
  // page end

  // page: start
  IZKWContext* context = IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION);
  context->SetZKWDelegate(&game);
  // App id and open id are decimal numbers.
  if (context->Init("1400", "10001") != IZKW_OK) return 1;
  // The log file takes info and errors; the console nothing.
  context->SetLogLevel(IZKW_LOG_LEVEL_INFO, IZKW_LOG_LEVEL_NONE);
  // Both hosts as "host:port", no scheme: the service answers both on one port.
  context->SetHost(appHost, appHost);
  std::printf("logs in %s\n", context->GetLogPath());
  // page end

  // page: enter
  // The ticket comes from the game's server; the loopback service reads none.
  const std::string ticket = "ticket-from-the-game-server";
  context->EnterRoom(room, IZKW_ROOM_TYPE_STANDARD, ticket.data(), static_cast<int>(ticket.size()));
  if (!PollUntil(context, game, IZKW_EVENTID_ENTER_ROOM, 20)) return 1;
  if (NumberOf(game.events[IZKW_EVENTID_ENTER_ROOM], "result") != 0) return 1;
  // page end

  // page: talk
  IZKWAudioCtrl* audio = context->GetAudioCtrl();
  audio->EnableMic(true);
  audio->EnableSpeaker(true);
  PollUntil(context, game, -1, 3);
  audio->EnableMic(false);
  // page end

  // page: message
  IZKWPTT* ptt = context->GetPTT();
  ptt->ApplyPTTAuthbuffer(ticket.data(), static_cast<int>(ticket.size()));
  // The service's recogniser knows English only.
  if (ptt->StartRecordingWithStreamingRecognition("first-message.silk", "en-US") != IZKW_OK) return 1;
  PollUntil(context, game, -1, 4);
  ptt->StopRecording();
  if (!PollUntil(context, game, IZKW_EVENTID_PTT_STREAMINGRECOGNITION_COMPLETE, 30)) return 1;
  const std::string done = game.events[IZKW_EVENTID_PTT_STREAMINGRECOGNITION_COMPLETE];
  std::printf("the message says: \"%s\"\n", TextOf(done, "text").c_str());
  const bool heard = NumberOf(done, "result") == 0 && !TextOf(done, "text").empty();
  // page end

  // page: leave
  context->ExitRoom();
  const bool left = PollUntil(context, game, IZKW_EVENTID_EXIT_ROOM, 10);
  context->Uninit();
  context->SetZKWDelegate(nullptr);
  return heard && left ? 0 : 1;
}
// page end
