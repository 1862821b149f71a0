// The in-room command replies over arbitrary bytes (the first byte picks the command): a reply
// decodes only when the bytes parse and hold the command's field, and what it carries is the
// message's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/commands/cs0x129_0x12a.h"
#include "signalling/commands/cs0x12b_0x12c.h"
#include "signalling/commands/cs0x187_0x188.h"
#include "signalling/commands/cs0x199_0x200.h"
#include "signalling/commands/cs0x1b9_0x1ba.h"
#include "signalling/commands/cs0x209_0x20a.h"
#include "signalling/commands/cs0x20b_0x20c.h"
#include "signalling/commands/cs0x387_0x388.h"
#include "signalling/commands/cs0x403_0x404.h"
#include "signalling/commands/cs0x7b9_0x7ba.h"

namespace {

namespace access = nskyz::im::groupvideo::access;

// Runs a fresh codec over the bytes and returns the reply it made, or null when it refused them.
// The codec's return value and its output pointer must agree: success without an object and
// failure with one both abort, so callers need to test only the pointer.
template <class Codec, class Reply>
nskyz::av::CScopePtr<Reply> Decode(const uint8_t* data, size_t size) {
  Codec codec;
  nskyz::av::tag_pt_obj* raw = nullptr;
  const bool ok = codec.DecodeBuffer(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), &raw, nullptr);
  nskyz::av::CScopePtr<Reply> reply;
  // Attach takes over the reference the codec handed out, so the reply is released when the last
  // holder goes.
  reply.Attach(static_cast<Reply*>(raw));
  if (ok != static_cast<bool>(reply)) abort();
  return reply;
}

// Decodes with the command's codec and holds it to the message: true when it decoded.
template <class Codec, class Reply, class Has>
bool Check(const uint8_t* data, size_t size, const access::GroupVideoBodyRes* body, Has has) {
  auto reply = Decode<Codec, Reply>(data, size);
  // The check runs one way: a reply without its field aborts, but a message that has the field may
  // still be refused by the codec. A null body means the bytes did not parse, and testing it first
  // keeps has from being called on nothing.
  if (reply && (body == nullptr || !has(*body))) abort();
  return static_cast<bool>(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One byte is needed to pick the command. The upper limit keeps the later casts of the length to
  // int and uint32_t lossless. A one-byte input is allowed and tests an empty reply.
  if (size < 1 || size > 0x20000) return 0;
  const uint8_t* p = data + 1;
  const size_t n = size - 1;
  access::GroupVideoBodyRes parsed;
  // Parses the same bytes apart from the codec, as the reference for every case below. body points
  // into this frame, or is null when parsing failed.
  const access::GroupVideoBodyRes* body = parsed.ParseFromArray(p, static_cast<int>(n)) ? &parsed : nullptr;
  // Remainders 0 to 8 have their own case and 9 falls to the default; a first byte of 23 gives 3,
  // the Cs0x1B9_0x1BA codec.
  switch (data[0] % 10) {
    case 0: {
      auto r = Decode<Cs0x403_0x404::CCmdCodec, Cs0x403_0x404::tagDataReply>(p, n);
      if (r && (!body || !body->has_c2s_mic_status_res() ||
                r->bMicStatus != body->c2s_mic_status_res().mic_status()))
        abort();
      break;
    }
    case 1:
      Check<Cs0x7B9_0x7BA::CCmdCodec, Cs0x7B9_0x7BA::tagDataReply>(
          p, n, body, [](const access::GroupVideoBodyRes& b) { return b.has_change_room_type_res(); });
      break;
    case 2: {
      auto r = Decode<Cs0x387_0x388::CCmdCodec, Cs0x387_0x388::tagDataReply>(p, n);
      // Presence is asked of team_id itself, not just of the message around it, and the values are
      // compared as 64-bit numbers.
      if (r && (!body || !body->c2s_audio_mod_team_res().has_team_id() ||
                static_cast<uint64_t>(r->nTeamId) != body->c2s_audio_mod_team_res().team_id()))
        abort();
      break;
    }
    case 3: {
      auto r = Decode<Cs0x1B9_0x1BA::CCmdCodec, Cs0x1B9_0x1BA::tagDataReply>(p, n);
      // The option pointer must be set exactly when the message has the option: a missing one and
      // an invented one both abort.
      if (r &&
          (!body || !body->has_change_ability_res() ||
           static_cast<bool>(r->pAbilityOptionRes) != body->change_ability_res().has_ability_option_res()))
        abort();
      break;
    }
    case 4:
      Check<Cs0x12B_0x12C::CCmdCodec, Cs0x12B_0x12C::tagDataReply>(
          p, n, body, [](const access::GroupVideoBodyRes& b) { return b.has_game_report_res(); });
      break;
    case 5:
      Check<Cs0x209_0x20A::CCmdCodec, Cs0x209_0x20A::tagDataReply>(
          p, n, body, [](const access::GroupVideoBodyRes& b) { return b.has_conn_room_res(); });
      break;
    case 6:
      Check<Cs0x20B_0x20C::CCmdCodec, Cs0x20B_0x20C::tagDataReply>(
          p, n, body, [](const access::GroupVideoBodyRes& b) { return b.has_cancel_conn_room_res(); });
      break;
    case 7:
      Check<Cs0x129_0x12A::CCmdCodec, Cs0x129_0x12A::tagDataReply>(
          p, n, body, [](const access::GroupVideoBodyRes& b) { return b.has_game_audio_mode_res(); });
      break;
    case 8:
      Check<Cs0x187_0x188::CCmdCodec, Cs0x187_0x188::tagDataReply>(
          p, n, body, [](const access::GroupVideoBodyRes& b) { return b.has_c2s_audio_ban_or_on_res(); });
      break;
    default: {
      auto r = Decode<Cs0x199_0x200::CCmdCodec, Cs0x199_0x200::tagDataReply>(p, n);
      if (!r) break;
      const access::C2CSignalTransferRes& m = body->c2c_signal_transfer_res();
      if (!m.has_field_1() || !m.has_field_3() || !m.has_field_4() || r->uint64_random != m.field_3())
        abort();
      // The text built from a decoded reply has to end in a newline.
      if (Cs0x199_0x200::ReplyJson(*r).back() != '\n') abort();
      break;
    }
  }
  return 0;
}
