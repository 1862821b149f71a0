// The loopback service's side of room tickets: what the library's generator makes, the service
// reads with the app's key alone; a host whose ticket does not name its room or its member is
// refused at the enter, and a retry with the right ticket enters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/support/host_room_env.h"
#include "kyz/kyz_auth_buffer.h"
#include "support/thread_test_support.h"
#include "tools/testservice/app/ticket_reader.h"

namespace {

using nskyz::testservice::ReadRoomTicket;
using nskyz::testservice::RoomTicket;

constexpr const char* kKey = "0123456789abcdef";

std::string Ticket(unsigned appId, const std::string& room, const std::string& openId,
                   const char* key = kKey) {
  unsigned char buffer[512];
  const unsigned n =
      DIRUDE_AuthBuffer_GenAuthBuffer(appId, room.c_str(), openId.c_str(), key, buffer, sizeof buffer);
  return std::string(reinterpret_cast<const char*>(buffer), n);
}

// A frame of the ticket's cipher around any plain text.
std::string Enciphered(const std::string& plain) {
  std::vector<unsigned char> out(plain.size() + 17);
  int length = 0;
  symmetry_encrypt(reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()),
                   reinterpret_cast<const unsigned char*>(kKey), out.data(), &length);
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(length));
}

TEST(TicketReader, ReadsWhatTheGeneratorMakes) {
  struct Case {
    std::string openId;
    std::string room;
    std::string openIdRead;
  };
  const Case cases[] = {{"161", "demo-room", "161"},
                        {"player-one", "", "player-one"},
                        {std::string(200, 'o'), std::string(127, 'r'), std::string(127, 'o')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.openId.size());
    RoomTicket t;
    std::string why;
    ASSERT_TRUE(ReadRoomTicket(Ticket(1400, c.room, c.openId), kKey, &t, &why)) << why;
    EXPECT_EQ(t.openId, c.openIdRead);
    EXPECT_EQ(t.roomId, c.room);
    EXPECT_EQ(t.appId, 1400u);
    EXPECT_EQ(t.expiry, 2100000000u);
    EXPECT_EQ(t.authBits, 0xFFFFFFFFu);
  }
}

TEST(TicketReader, RefusesOtherKeysChangedBytesAndPlainTextsThatAreNoTicket) {
  const std::string good = Ticket(1400, "room", "161");
  std::string flipped = good;
  flipped[flipped.size() - 3] ^= 0x40;
  // version 1, open id "a", app id, 0, expiry, bits, 0, room "r", as the format writes them.
  const std::string plain = std::string(
                                "\x01\x00\x01"
                                "a",
                                4) +
                            std::string("\x00\x00\x05\x78", 4) + std::string(4, '\0') +
                            std::string("\x7d\x2b\x75\x00", 4) + std::string(4, '\xff') +
                            std::string(4, '\0') +
                            std::string(
                                "\x00\x01"
                                "r",
                                3);
  std::string version2 = plain;
  version2[0] = 2;
  struct Case {
    const char* name;
    std::string cipher;
    std::string key;
    bool read;
  };
  const Case cases[] = {
      {"a hand-made ticket", Enciphered(plain), kKey, true},
      {"another key", good, "fedcba9876543210", false},
      {"a key of 15 bytes", good, "0123456789abcde", false},
      {"cut by a block", good.substr(0, good.size() - 8), kKey, false},
      {"a changed byte", flipped, kKey, false},
      {"a byte too many", Enciphered(plain + "x"), kKey, false},
      {"a byte too few", Enciphered(plain.substr(0, plain.size() - 1)), kKey, false},
      {"version 2", Enciphered(version2), kKey, false},
      {"empty", "", kKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoomTicket t;
    std::string why;
    EXPECT_EQ(ReadRoomTicket(c.cipher, c.key, &t, &why), c.read);
    EXPECT_EQ(why.empty(), c.read);
  }
}

constexpr uint64_t kResendMs = 6500;

// What the application server's ticket check said to each enter request so far.
std::vector<std::string> TicketChecks(hosttest::HostRoomEnv& env) {
  std::vector<std::string> checks;
  for (const auto& r : env.Server().Requests()) {
    const auto it = r.fields.find("enter.ticket");
    if (it != r.fields.end()) checks.push_back(it->second);
  }
  return checks;
}

// The enter's outcome, taken from the delegate once it came in a Poll. A refused enter is sent three
// times, the task clock moved on between the sends.
std::string EnterOutcome(hosttest::HostRoomEnv& env, const std::string& ticket, bool refused) {
  const size_t asked = TicketChecks(env).size();
  EXPECT_EQ(env.Context()->EnterRoom(hosttest::HostRoomEnv::kRoom, IZKW_ROOM_TYPE_FLUENCY, ticket.data(),
                                     static_cast<int>(ticket.size())),
            0);
  for (size_t send = 1; refused && send <= 3; ++send) {
    EXPECT_TRUE(kyz_test::PollMarked([&] {
      kyz_test::FlushWorker();
      return TicketChecks(env).size() >= asked + send;
    }));
    if (send == 3) break;
    kyz_test::SettleMainAndWorker();
    kyz_test::SharedTaskClock().Advance(kResendMs);
    kyz_test::SettleMainAndWorker();
  }
  std::string outcome;
  EXPECT_TRUE(kyz_test::PollMarked([&] {
    for (const hosttest::Event& e : env.Delegate().Events()) {
      if (e.id == IZKW_EVENTID_ENTER_ROOM) outcome = e.text;
    }
    kyz_test::FlushWorker();
    return !outcome.empty();
  }));
  env.Delegate().Take();
  return outcome;
}

TEST(TicketCheck, TheApplicationServerRefusesATicketForAnotherRoomOrMemberAndTheRightOneEnters) {
  hosttest::HostRoomEnv env;
  env.Server().SetTicketCheck([&](const std::string& ticket, const std::string& relationId,
                                  const std::string& openId, std::string* why) {
    RoomTicket t;
    bool ok = ReadRoomTicket(ticket, kKey, &t, why);
    if (ok && t.roomId != relationId) {
      *why = "another room";
      ok = false;
    }
    if (ok && !openId.empty() && t.openId != openId) {
      *why = "another member";
      ok = false;
    }
    return ok;
  });
  ASSERT_TRUE(env.Start());
  const std::string room = hosttest::HostRoomEnv::kRoom;
  const std::string self = hosttest::HostRoomEnv::kSelf;
  struct Refused {
    std::string ticket;
    std::string why;
  };
  const Refused refused[] = {
      {Ticket(1400, "room-two", self), "another room"},
      {Ticket(1400, room, self, "fedcba9876543210"), "the ticket does not decipher with the app's key"}};
  for (const Refused& r : refused) {
    EXPECT_EQ(EnterOutcome(env, r.ticket, true),
              "{\"error_info\":\"ticket refused: " + r.why + "\",\"result\":1004}\n");
  }
  EXPECT_EQ(EnterOutcome(env, Ticket(1400, room, self), false), "{\"error_info\":\"\",\"result\":0}\n");
  const std::vector<std::string> checks = TicketChecks(env);
  ASSERT_EQ(checks.size(), 7u) << "three sends of each refused enter, one of the right one";
  EXPECT_EQ(checks[0], refused[0].why);
  EXPECT_EQ(checks[3], refused[1].why);
  EXPECT_EQ(checks[6], "accepted");
}

}  // namespace
