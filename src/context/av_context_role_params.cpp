/*
 * Turns a role's configuration sections into the records a room session is given, and hands them
 * over. FillEnterParams first picks the role type from the room type and the microphone, then
 * looks up the role's name and reads its sections by that name. Every number passes through the
 * same tolerant readers, so a missing section, a wrong type or a stored -1 ends in a fallback and
 * not in an error. ApplyEnterParams then passes the finished records on, and needs them filled
 * beforehand. The role lookups at the end use the same readers but build no records. No state is
 * kept between calls.
 */
#include "context/av_context_role_params.h"

#include <cstdio>

#include "foundation/log/log_writer.h"
#include "session/session/dwk_session.h"

namespace nskyz {
namespace av {

namespace {

// As an unsigned field this is the same bit pattern as -1, which is why the log lines cast the
// fields to int and show -1 for an unset one.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr int kKbpsToBps = 1000;
constexpr int kAudioLineBytes = 512;
constexpr int kAbsent = -1;

// The Int32 member `key` of an Object section; anything else counts as absent.
bool IntOf(const AVConfigValue& section, const char* key, int& value) {
  // The section's type is tested before the member lookup, so callers may pass a default or
  // non-object value. A number stored as text, such as "48000", also counts as absent. `value` is
  // left untouched on every false return.
  if (section.type != AVConfigValueType_Object || !section.IsMember(key)) return false;
  const AVConfigValue member = section.GetMember(key);
  if (member.type != AVConfigValueType_Int32) return false;
  value = member.AsInt32();
  return true;
}

// The integer of `key`, `fallback` when absent or when it holds -1.
int IntOr(const AVConfigValue& section, const char* key, int fallback) {
  int value = 0;
  return IntOf(section, key, value) && value != kAbsent ? value : fallback;
}

// The scheme is read from the configuration's top-level "data" object, not from a role, so it is
// the same for all roles. `config` must not be null; both callers test it first.
int SchemeOf(AVCloudTarnEngineCtrl* config) {
  const AVConfigValue whole = config->GetValue();
  const AVConfigValue data =
      whole.type == AVConfigValueType_Object ? whole.GetMember("data") : AVConfigValue();
  return IntOr(data, "scheme", AVEnterParams::kDefaultScheme);
}

void FillAudio(const AVConfigValue& audio, tagAudParam& p) {
  // The record is reset first so that nothing from an earlier fill survives. The jitter scale is
  // then a fixed 100, not a configured value.
  p = tagAudParam();
  p.dwAudJitterDropScalefactor = AVEnterParams::kJitterScale;
  p.dwAecFlag = static_cast<uint32_t>(IntOr(audio, "aec", 0));
  p.dwAgcFlag = static_cast<uint32_t>(IntOr(audio, "agc", 0));
  p.dwAnsFlag = static_cast<uint32_t>(IntOr(audio, "ans", 0));
  p.dwAinsFlag = static_cast<uint32_t>(IntOr(audio, "ains", 0));
  p.dwDuration = static_cast<uint32_t>(IntOr(audio, "frame", 0));
  p.dwVadFlag = static_cast<uint32_t>(IntOr(audio, "silence_detect", 0));
  p.dwFecFlag = static_cast<uint32_t>(IntOr(audio, "anti_dropout", 0));
  p.dwFs = static_cast<uint32_t>(IntOr(audio, "sample_rate", 0));
  p.dwCh = static_cast<uint32_t>(IntOr(audio, "channel", 0));
  p.dwCodec = static_cast<uint32_t>(IntOr(audio, "codec_prof", 0));
  // Multiplied in 64 bits: a stored -1 means "none" (0), not -1000.
  p.dwBitrate = static_cast<uint32_t>(static_cast<int64_t>(IntOr(audio, "kbps", 0)) * kKbpsToBps);
  p.dwAudJitterMinDelayMs = static_cast<uint32_t>(IntOr(audio, "min_antishake", 0));
  p.dwAudJitterMaxMaxDelayMs = static_cast<uint32_t>(IntOr(audio, "max_antishake_max", 0));
  p.dwAudJitterMinMaxDelayMs = static_cast<uint32_t>(IntOr(audio, "max_antishake_min", 0));

  char codec[kAudioLineBytes];
  // snprintf cuts the text at the buffer size and still ends it with a zero, so long values can
  // shorten the log line but not overrun the buffer.
  snprintf(
      codec, sizeof(codec),
      "tagAudParam. dwAecFlag:%d, dwAgcFlag:%d, dwAnsFlag:%d, dwAinsFlag:%d, dwDuration:%d, dwVadFlag:%d, "
      "dwFecFlag:%d, dwFs:%d, dwCh:%d, dwCodec:%d, dwBitrate:%d, ",
      static_cast<int>(p.dwAecFlag), static_cast<int>(p.dwAgcFlag), static_cast<int>(p.dwAnsFlag),
      static_cast<int>(p.dwAinsFlag), static_cast<int>(p.dwDuration), static_cast<int>(p.dwVadFlag),
      static_cast<int>(p.dwFecFlag), static_cast<int>(p.dwFs), static_cast<int>(p.dwCh),
      static_cast<int>(p.dwCodec), static_cast<int>(p.dwBitrate));
  char jitter[kAudioLineBytes];
  snprintf(jitter, sizeof(jitter),
           "dwAudJitterMinDelayMs:%d, dwAudJitterMaxMaxDelayMs:%d, dwAudJitterMinMaxDelayMs:%d.",
           static_cast<int>(p.dwAudJitterMinDelayMs), static_cast<int>(p.dwAudJitterMaxMaxDelayMs),
           static_cast<int>(p.dwAudJitterMinMaxDelayMs));
  KYZ_LOGE_ROUTINE("PrepareEncParam %s%s", codec, jitter);
}

// This runs with or without a "net" section. Every field of the list starts as "unset", and only
// what the section supplies replaces it.
void FillTransport(const AVConfigValue& net, int scheme, const std::string& connectH5, tagSpeciUDTParam& u) {
  u = tagSpeciUDTParam();
  const bool hasNet = net.type == AVConfigValueType_Object;
  for (uint32_t* field :
       {&u.dwSendq, &u.dwMinResend, &u.dwMaxResend, &u.dwRtt, &u.dwReget1, &u.dwReget2, &u.dwTimeout,
        &u.dwRecvq, &u.dwFlag, &u.dwResendCnt, &u.dwTimerResendCnt, &u.dwField13}) {
    *field = kAllBits;
  }
  u.dwSwitch = 1;
  // This field is left out of the loop above because its unset value depends on the section: 0
  // when there is one, all bits set when there is none.
  u.dwField14 = hasNet ? 0 : kAllBits;
  if (hasNet) {
    u.dwFlag = static_cast<uint32_t>(IntOr(net, "rc_anti_dropout", kAbsent));
    int recvq = IntOr(net, "rc_max_delay", kAbsent);
    int timeline = IntOr(net, "rc_init_delay", kAbsent);
    // The two delays count only as a pair. With rc_max_delay 500 and no rc_init_delay, both are
    // handed on as -1.
    if (recvq == kAbsent || timeline == kAbsent) {
      recvq = kAbsent;
      timeline = kAbsent;
    } else if (recvq < timeline) {
      KYZ_LOGE("PrepareEncParam rc_max_delay < rc_init_delay");
      // The initial delay may not exceed the maximum: with rc_max_delay 200 and rc_init_delay 300,
      // both become 200.
      timeline = recvq;
    }
    u.dwRecvq = static_cast<uint32_t>(recvq);
    u.dwField13 = static_cast<uint32_t>(timeline);
    KYZ_LOGE_ROUTINE(
        "PrepareEncParam tagSpeciUDTParam. dwFlag: %d, dwSwitch: %d, dwRecvq: %d, dwTimelineDelta: %d.",
        static_cast<int>(u.dwFlag), static_cast<int>(u.dwSwitch), recvq, timeline);
  } else {
    KYZ_LOGE("PrepareEncParam net_config.IsObject() return false, dwScene %d", scheme);
  }
  // This must come after the section is read, because it overrides rc_anti_dropout. It also
  // applies when there is no section at all.
  if (connectH5 == "1") {
    KYZ_LOGE("Change flag with connectH5_");
    u.dwFlag = 1;
  }
}

}  // namespace

int RoleTypeFromRoomType(int roomType, bool micInUse) {
  switch (roomType) {
    case 1:
      return micInUse ? 1 : 4;
    case 2:
      return micInUse ? 2 : 3;
    case 3:
      return micInUse ? 5 : 6;
    default:
      // The microphone plays no part here, so room type 0 gives 1 even when it is closed.
      return 1;
  }
}

void FillEnterParams(AVCloudTarnEngineCtrl* config, int roomType, bool micInUse, const std::string& connectH5,
                     AVEnterParams& out) {
  // Starting from defaults means a reused `out` carries nothing over. With a null configuration
  // the three sections below stay empty, so no audio or video record is marked, while the
  // transport record is still made.
  out = AVEnterParams();
  AVConfigValue audio;
  AVConfigValue video;
  AVConfigValue net;
  out.roleType = RoleTypeFromRoomType(roomType, micInUse);
  if (config) {
    out.roleName = config->MatchRoleName(out.roleType);
    KYZ_LOGE_ROUTINE("PrepareEncParam: roomType=%d, roleType=%d, controlRole=%s", roomType, out.roleType,
                     out.roleName.c_str());
    audio = config->GetRoleAudioValue(out.roleName);
    video = config->GetRoleVideoValue(out.roleName);
    net = config->GetRoleNetValue(out.roleName);
    // ApplyEnterParams does not hand the scheme on; within this fill it only appears in the log
    // line for a missing "net" section.
    out.scheme = SchemeOf(config);
  }
  out.hasAudio = audio.type == AVConfigValueType_Object;
  if (out.hasAudio) FillAudio(audio, out.audio);
  FillTransport(net, out.scheme, connectH5, out.udt);
  out.hasVideo = video.type == AVConfigValueType_Object;
  if (out.hasVideo)
    KYZ_LOGE_ROUTINE("PrepareEncParam video_config. dwFps: %d", AVEnterParams::kCustomStreamFps);
}

void ApplyEnterParams(IDWKSession* session, IDWKAudioLogic* audioLogic, const AVEnterParams& params) {
  if (params.hasAudio) {
    // dynamic_cast of a null pointer gives null, so a missing audio logic and one without the
    // codec interface are both skipped here.
    if (auto* codec = dynamic_cast<ICoreAudioLogic*>(audioLogic)) {
      // The setter takes a non-const pointer and `params` is const, so it gets a local copy, which
      // lives only for the call.
      tagAudParam record = params.audio;
      codec->SetAudioCodecParam(&record);
    }
  }
  // A session of another type gets neither the transport record nor the data rate, although the
  // audio record has already been handed over by then.
  auto* concrete = dynamic_cast<CDWKSession*>(session);
  if (!concrete) return;
  tagSpeciUDTParam transport = params.udt;
  concrete->SetUDTParam(&transport);
  // The rate is the fixed 60, whatever "fps" the role's video section holds.
  if (params.hasVideo) concrete->SetCustomStreamDataFps(AVEnterParams::kCustomStreamFps);
}

// With a configuration all six keys are present even for a role without sections: "scheme" comes
// from the shared data, "type" and "udt_flag" fall back to -1 and the rest to 0.
std::map<std::string, int> RoleInfoOf(AVCloudTarnEngineCtrl* config, const std::string& roleName) {
  std::map<std::string, int> info;
  if (!config) return info;
  const AVConfigValue role = config->GetRoleValue(roleName);
  const AVConfigValue audio = config->GetRoleAudioValue(roleName);
  const AVConfigValue video = config->GetRoleVideoValue(roleName);
  const AVConfigValue net = config->GetRoleNetValue(roleName);
  info["scheme"] = SchemeOf(config);
  info["type"] = IntOr(role, "type", kAbsent);
  info["au_scheme"] = IntOr(audio, "au_scheme", 0);
  int value = 0;
  // A stored -1 is reported as it stands.
  info["fps"] = IntOf(video, "fps", value) ? value : 0;
  // `value` still holds the fps at this point, but it is read only after IntOf has written it
  // anew, so a missing width gives 0 and not the fps.
  info["width"] = IntOf(video, "format_fix_width", value) ? value : 0;
  info["udt_flag"] = IntOr(net, "rc_anti_dropout", kAbsent);
  return info;
}

int CodecTypeOf(AVCloudTarnEngineCtrl* config, const std::string& roleName) {
  if (!config) return 0;
  return IntOr(config->GetRoleAudioValue(roleName), "codec_prof", 0);
}

}  // namespace av
}  // namespace nskyz
