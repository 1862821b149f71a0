// room_audio_routes.h: the loopback room server's server audio routes. It reads every route
// request (0x187) a member sends, answers it with 0x188 as the test chooses (accepted, refused
// with a head result, or withheld), and applies an accepted route to the media relay: a member's
// audio reaches another member only when the sender's send route and the receiver's receive route
// both allow it. On each side an "all" value of 1 allows no one and 2 everyone; otherwise a list
// flag of 1 allows everyone but the listed members and 2 only the listed ones.
// Threads: any thread may call the public members; the script and the relay filter run on the
// server thread. The state is shared with them and guarded by its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/testservice/room/room_server.h"

namespace nskyz {
namespace testservice {

constexpr uint32_t kRoomAudioRouteSubCmd = 0x187;

class RoomAudioRoutes {
 public:
  enum class Answer { kAccept, kRefuse, kWithhold };
  struct Member {
    uint64_t tinyId = 0;
    uint32_t flag = 0;
  };
  // One side of a route request as it came.
  struct Side {
    uint32_t all = 2;
    uint32_t flag = 0;
    std::vector<Member> members;
    bool Allows(uint64_t other) const;
  };
  struct Request {
    uint64_t source = 0;
    Side recv;  // cover_flag, uint32_opr_all, recv_list
    Side send;  // uint32_send_flag, uint32_send_all_flag, send_list
  };

  // Registers the 0x187 script and the relay filter on `server`; both go with this object.
  explicit RoomAudioRoutes(RoomServer& server);
  ~RoomAudioRoutes();
  RoomAudioRoutes(const RoomAudioRoutes&) = delete;
  RoomAudioRoutes& operator=(const RoomAudioRoutes&) = delete;

  // How the next requests are answered; a refusal carries `refuseResult` in the reply's head.
  void SetAnswer(Answer answer, int32_t refuseResult = 1);
  // Every request read, in order (also the refused and withheld ones, and those that did not decode
  // as a source of 0).
  std::vector<Request> Requests() const;
  // Whether the accepted routes let `from`'s audio reach `to`.
  bool Relays(uint64_t from, uint64_t to) const;

 private:
  struct State {
    mutable std::mutex lock;
    Answer answer = Answer::kAccept;
    int32_t refuseResult = 1;
    std::vector<Request> requests;
    std::map<uint64_t, Request> accepted;  // by source
    bool Relays(uint64_t from, uint64_t to) const;
  };

  RoomServer& m_server;
  std::shared_ptr<State> m_state;
};

}  // namespace testservice
}  // namespace nskyz
