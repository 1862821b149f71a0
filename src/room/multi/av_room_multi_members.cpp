// The member list of the room object: endpoints by tiny id, the events for the host, and the
// records parked while open ids are looked up.
#include <algorithm>
#include <cinttypes>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "room/multi/av_room_multi_impl.h"
#include "signalling/records/dwk_user_info.h"

namespace nskyz {
namespace av {

namespace {

// The manager is asked each time, and an empty result means the open id is not known yet. Callers
// test for that to decide whether a member can be applied now or must be parked.
std::string OpenIdOf(uint64_t tinyId) {
  return util::GetOpenIDManager()->GetOpenID(static_cast<unsigned long long>(tinyId));
}

// The member record at `i` with a reference, or null when it cannot be read.
AVScopePtr<tagDWKUserInfo> UserAt(bi_array* users, int i) {
  AVScopePtr<tagDWKUserInfo> user;
  bi_object* o = nullptr;
  users->get_object1(i, o);
  if (o == nullptr) return user;
  // The result takes its own reference before the one from get_object1 is given back, so the
  // record outlives its removal from the array. An object of another type fails the cast and gives
  // a null result, but its reference is still released.
  if (auto* u = dynamic_cast<tagDWKUserInfo*>(o)) {
    u->AddRef();
    user.Attach(u);
  }
  o->Release();
  return user;
}

bool IsEmptyArray(bi_array* users) { return users == nullptr || users->get_size() < 1; }

}  // namespace

// Builds the endpoint info from one room record. The speaking state is not filled in here, so code
// that overwrites an endpoint with this info must carry that state over itself. The identifier may
// come back empty; callers check it before they use the info.
EndpointInfoInternal AVRoomMultiImpl::InfoFromUser(const tagDWKUserInfo& user) {
  EndpointInfoInternal info;
  info.tinyId = user.u64Uin;
  info.identifier = OpenIdOf(user.u64Uin);
  info.hasMic = user.HasMic();
  info.hasCameraVideo = user.HasVideo();
  info.hasScreenVideo = user.HasScreenShare();
  info.hasMediaVideo = user.HasPPTShare();
  info.isLinkedRoomUser = user.IsConnRoomUser();
  info.secondWord = user.cFlag2;
  return info;
}

bool AVRoomMultiImpl::RoomGuard() const {
  if (util::IsAVCoreRoomMultiConnected()) return true;
  KYZ_LOGE("ERROR. AV_ERR_ROOM_NOT_EXIST.");
  return false;
}

// Returns the endpoint with a reference of its own, so it stays alive even if its entry is erased
// from m_endpoints meanwhile. An id with no entry, or with a null entry, gives a null pointer.
AVScopePtr<AVEndpointImpl> AVRoomMultiImpl::TakeEndpoint(uint64_t tinyId) const {
  AVScopePtr<AVEndpointImpl> endpoint;
  auto it = m_endpoints.find(tinyId);
  if (it == m_endpoints.end() || !it->second) return endpoint;
  // An endpoint whose count already reached 0 is being destroyed: absent.
  if (it->second->AddRef() < 2) {
    it->second->Release();
    return endpoint;
  }
  // Attach takes over the reference added by the AddRef above, so no second one may be added here.
  endpoint.Attach(it->second.get());
  return endpoint;
}

// The pointer is borrowed: no reference is added for the caller, so it holds only as long as
// something else, normally the entry in m_endpoints, keeps the endpoint alive.
AVEndpoint* AVRoomMultiImpl::FindEndpoint(uint64_t tinyId) {
  if (!RoomGuard()) return nullptr;
  auto it = m_endpoints.find(tinyId);
  return it == m_endpoints.end() ? nullptr : it->second.get();
}

// An empty list sends no event, which lets callers report every list they collected without
// checking. The ids come in pairs, odd for on and even for off: 1/2 entered and left, 3/4 camera,
// 5/6 audio, 7/8 screen, 9/10 media, 11/12 microphone.
void AVRoomMultiImpl::Report(int eventId, const std::vector<std::string>& ids) {
  if (!ids.empty() && MainThreadDelegate()) MainThreadDelegate()->OnEndpointsUpdateInfo(eventId, ids);
}

// Creates or refreshes an endpoint per record and collects ids for the events, which go out only
// after the loop, when m_endpoints is complete. With notifyExisting false a member that already
// has an endpoint is refreshed without any event; with true it is reported like a new one.
void AVRoomMultiImpl::EndpointsEnter(const std::list<EndpointInfoInternal>& infos, bool notifyExisting) {
  if (!RoomGuard()) return;
  std::vector<std::string> entered, mic, audio, camera, screen, media;
  for (const EndpointInfoInternal& info : infos) {
    AVScopePtr<AVEndpointImpl> endpoint = TakeEndpoint(info.tinyId);
    if (endpoint) {
      // The room's records carry no speaking state, so it is read before SetInfo and put back
      // afterwards. Otherwise a refresh would silence a member who is talking.
      const bool speaking = endpoint->HasAudio();
      endpoint->SetInfo(info);
      endpoint->SetAudioState(speaking);
      if (!notifyExisting) continue;
    } else {
      endpoint.Attach(new AVEndpointImpl(info.tinyId, info));
      m_endpoints[info.tinyId] = endpoint;
    }
    const std::string& id = endpoint->GetId();
    entered.push_back(id);
    if (endpoint->HasMic()) mic.push_back(id);
    if (endpoint->HasAudio()) audio.push_back(id);
    if (endpoint->HasCameraVideo()) camera.push_back(id);
    if (endpoint->HasScreenVideo()) screen.push_back(id);
    if (endpoint->HasMediaVideo()) media.push_back(id);
  }
  // The entered event goes first, so the host knows a member before it hears of that member's
  // streams. EndpointsExit reports in the reverse sense, with the left event last.
  Report(1, entered);
  Report(11, mic);
  Report(5, audio);
  Report(3, camera);
  Report(7, screen);
  Report(9, media);
}

void AVRoomMultiImpl::EndpointsExit(const std::list<EndpointInfoInternal>& infos) {
  if (!RoomGuard()) return;
  std::vector<std::string> left, camera, screen, media, mic, audio;
  for (const EndpointInfoInternal& info : infos) {
    auto it = m_endpoints.find(info.tinyId);
    if (it == m_endpoints.end()) continue;
    // This copy keeps the endpoint alive past the erase, because its id and its last states are
    // still read below. Ids without an entry are skipped, so a second exit for the same member
    // reports nothing.
    AVScopePtr<AVEndpointImpl> endpoint = it->second;
    m_endpoints.erase(it);
    if (!endpoint) continue;
    const std::string& id = endpoint->GetId();
    left.push_back(id);
    if (endpoint->HasCameraVideo()) camera.push_back(id);
    if (endpoint->HasScreenVideo()) screen.push_back(id);
    if (endpoint->HasMediaVideo()) media.push_back(id);
    if (endpoint->HasMic()) mic.push_back(id);
    if (endpoint->HasAudio()) audio.push_back(id);
  }
  Report(4, camera);
  Report(8, screen);
  Report(10, media);
  Report(6, audio);
  Report(12, mic);
  Report(2, left);
}

// Compares each record with the endpoint's present state and reports the differences only. A
// camera that was on and stays on gives no event; one that goes from on to off gives event 4.
void AVRoomMultiImpl::EndpointsUpdate(const std::list<EndpointInfoInternal>& infos) {
  if (!RoomGuard()) return;
  // On and off lists of camera, screen, media and microphone, in that order.
  std::vector<std::string> on[4], off[4];
  for (const EndpointInfoInternal& info : infos) {
    AVScopePtr<AVEndpointImpl> endpoint = TakeEndpoint(info.tinyId);
    if (!endpoint) {
      // A member without an endpoint gets one straight from the record, so there is no earlier
      // state to compare with, and video streams that are already on count as newly started.
      endpoint.Attach(new AVEndpointImpl(info.tinyId, info));
      m_endpoints[info.tinyId] = endpoint;
      if (endpoint->HasCameraVideo()) on[0].push_back(endpoint->GetId());
      if (endpoint->HasScreenVideo()) on[1].push_back(endpoint->GetId());
      if (endpoint->HasMediaVideo()) on[2].push_back(endpoint->GetId());
      continue;
    }
    // The old states are copied before the setters in the loop run. The indexes of was, now, on
    // and off must keep the same order: 0 camera, 1 screen, 2 media, 3 microphone.
    const bool was[4] = {endpoint->HasCameraVideo(), endpoint->HasScreenVideo(), endpoint->HasMediaVideo(),
                         endpoint->HasMic()};
    const bool now[4] = {info.hasCameraVideo, info.hasScreenVideo, info.hasMediaVideo, info.hasMic};
    for (int k = 0; k < 4; ++k) {
      if (was[k] == now[k]) continue;
      (now[k] ? on[k] : off[k]).push_back(endpoint->GetId());
      if (k == 0) endpoint->SetCameraVideoState(now[k]);
      if (k == 1) endpoint->SetScreenVideoState(now[k]);
      if (k == 2) endpoint->SetMediaVideoState(now[k]);
      if (k == 3) endpoint->SetMicState(now[k]);
    }
  }
  // All off events precede the on events. If one member stops sharing the screen and another
  // starts in the same batch, the host sees 8 before 7.
  Report(4, off[0]);
  Report(8, off[1]);
  Report(10, off[2]);
  Report(12, off[3]);
  Report(3, on[0]);
  Report(7, on[1]);
  Report(9, on[2]);
  Report(11, on[3]);
}

// Applies the members who started and then those who stopped talking. An id found in both lists
// therefore ends as not speaking, and the host gets event 5 followed by event 6.
void AVRoomMultiImpl::UpdateSpeakingEndpointList(std::vector<uint64_t> started,
                                                 std::vector<uint64_t> stopped) {
  if (!RoomGuard()) return;
  std::vector<std::string> startedIds, stoppedIds;
  std::vector<uint64_t> unresolved;
  for (uint64_t tinyId : started) {
    // The user's own start is ignored unless own audio is selected. The stop loop needs no such
    // test, since an endpoint whose audio is not on is skipped there.
    if (tinyId == AVContextInfo::selfTinyId() && !m_selfAudioSelected) continue;
    const std::string id = OpenIdOf(tinyId);
    if (id.empty()) {
      unresolved.push_back(tinyId);
      continue;
    }
    AVScopePtr<AVEndpointImpl> endpoint = TakeEndpoint(tinyId);
    // A repeated start for a member already marked as speaking changes nothing and sends no second
    // event.
    if (endpoint && endpoint->HasAudio()) continue;
    if (!endpoint) {
      // Speaking news can arrive before the member's own record. The endpoint made here knows only
      // its identifier, and no entered event is sent for it at this point.
      AVEndpoint::Info info;
      info.identifier = id;
      endpoint.Attach(new AVEndpointImpl(tinyId, info));
      m_endpoints[tinyId] = endpoint;
    }
    endpoint->SetAudioState(true);
    startedIds.push_back(id);
  }
  if (!unresolved.empty()) {
    bi_array* raw = nullptr;
    if (bi_create_array(&raw) && raw != nullptr) {
      AVScopePtr<bi_array> parked;
      parked.Attach(raw);
      for (uint64_t tinyId : unresolved) {
        // Only the tiny id is known, so a bare record stands in for the member while it waits. The
        // array takes its own reference on insert, and the Release below drops the one from
        // creation.
        auto* user = new tagDWKUserInfo();
        user->u64Uin = tinyId;
        parked->insert_object1(parked->get_size(), user);
        user->Release();
      }
      TinyId2OpenId(unresolved, parked.get(), kListSpeaking);
    }
  }
  for (uint64_t tinyId : stopped) {
    const std::string id = OpenIdOf(tinyId);
    if (id.empty()) {
      KYZ_LOGE("identifier == NULL, tiny id = %" PRIu64 ".", tinyId);
      continue;
    }
    AVScopePtr<AVEndpointImpl> endpoint = TakeEndpoint(tinyId);
    if (!endpoint) {
      KYZ_LOGE("endpoint == NULL, tiny id = %" PRIu64 ".", tinyId);
      continue;
    }
    if (!endpoint->HasAudio()) continue;
    endpoint->SetAudioState(false);
    stoppedIds.push_back(id);
  }
  Report(5, startedIds);
  Report(6, stoppedIds);
}

// Parks every readable record of the array, not just those named in tinyIds; the ids serve the
// lookup request alone. OnOpenIDCallbackInternal later sorts out the records whose members were
// already applied.
void AVRoomMultiImpl::TinyId2OpenId(const std::vector<uint64_t>& tinyIds, bi_array* users,
                                    TINYID_LIST_TYPE type) {
  if (users == nullptr) return;
  // The entry is created on first use and may stay null if no array can be made, which is why
  // other loops over m_waiting test for null.
  AVScopePtr<bi_array>& parked = m_waiting[type];
  if (!parked) {
    bi_array* raw = nullptr;
    if (!bi_create_array(&raw) || raw == nullptr) return;
    parked.Attach(raw);
  }
  // The records are copied into the room object's own list: the array stays the room logic's.
  for (int i = 0; i < users->get_size(); ++i) {
    if (AVScopePtr<tagDWKUserInfo> user = UserAt(users, i))
      parked->insert_object1(parked->get_size(), user.get());
  }
  // Beyond the cap the oldest records go: an open id that never comes must not grow the list.
  while (parked->get_size() > static_cast<int>(kMaxParkedRecords)) parked->erase_object(0);
  // Only join records start a lookup. Update and speaking records wait for the next open id
  // callback, which goes through all three lists.
  if (type != kListJoin) return;
  IAVRoomContextServices* context = GetAVRoomContextServices();
  // The sequence is remembered only when the request was accepted.
  uint32_t sequence = 0;
  if (context != nullptr && context->RequestOpenID(tinyIds, m_openIdAdapter.get(), nullptr, sequence))
    m_waitingLookups.push_back(sequence);
}

// The arguments are ignored: the main-thread task asks the open id manager again for each parked
// record. It therefore does not matter which lookup the answer belongs to.
void AVRoomMultiImpl::OnOpenIDCallback(int, uint32_t, std::vector<OpenIDInfo>&, void*) {
  MainThreadHelp::GetInstance()->PushTask(
      MakeAsynCall<tag_ac_AVRoomMultiImplOnOpenIDCallbackInternal>(this, "OnOpenIDCallbackInternal"));
}

void AVRoomMultiImpl::OnOpenIDCallbackInternal() {
  // The task runs some time after the callback, so the room's state is checked again here.
  if (!m_inited) return;
  // Joins come first, so that an update or speaking record for the same member finds the endpoint
  // that the join has just created.
  for (uint32_t type : {kListJoin, kListUpdate, kListSpeaking}) {
    auto it = m_waiting.find(type);
    if (it == m_waiting.end() || !it->second) continue;
    bi_array* parked = it->second.get();
    std::list<EndpointInfoInternal> resolved;
    // The index moves on only past records that stay, since an erase shifts the next one into the
    // same place. With A, B, C and only B unresolved, A goes at 0, B stays at 0, C goes at 1, and
    // B is left.
    for (int i = 0; i < parked->get_size();) {
      AVScopePtr<tagDWKUserInfo> user = UserAt(parked, i);
      if (!user) {
        parked->erase_object(i);
        continue;
      }
      EndpointInfoInternal info = InfoFromUser(*user);
      if (info.identifier.empty()) {
        ++i;
        continue;
      }
      // The record can leave the list before it is used up, because user holds its own reference.
      parked->erase_object(i);
      if (type == kListSpeaking) {
        if (AVScopePtr<AVEndpointImpl> endpoint = TakeEndpoint(info.tinyId)) {
          // A parked speaking record holds nothing but a tiny id, so its stream flags say nothing
          // about the member. Taking over the endpoint's own info keeps EndpointsUpdate from
          // seeing a running camera as switched off.
          static_cast<AVEndpoint::Info&>(info) = endpoint->GetInfo();
          info.identifier = OpenIdOf(info.tinyId);
        } else {
          info = EndpointInfoInternal();
          info.tinyId = user->u64Uin;
          info.identifier = OpenIdOf(info.tinyId);
        }
        info.hasAudio = true;
        KYZ_LOGI("OnRoomUserSpeaking identifier = %s, tiny id = %" PRIu64 ". has_mic = %d",
                 info.identifier.c_str(), info.tinyId, info.hasMic ? 1 : 0);
      }
      resolved.push_back(info);
    }
    if (resolved.empty()) continue;
    if (type == kListJoin) {
      // Members that have an endpoint by now were applied (and updated) meanwhile: the parked
      // record is older than what they hold.
      std::list<EndpointInfoInternal> fresh;
      for (const EndpointInfoInternal& info : resolved)
        if (!TakeEndpoint(info.tinyId)) fresh.push_back(info);
      // The filter above runs before any endpoint is created, so two parked records of one new
      // member both pass. The first creates the endpoint and is reported; with false here the
      // second only refreshes it.
      EndpointsEnter(fresh, false);
    } else {
      EndpointsUpdate(resolved);
    }
  }
}

// Empties the arrays but keeps them in m_waiting for reuse. The sequences in m_waitingLookups are
// not touched.
void AVRoomMultiImpl::ClearWaiting() {
  for (auto& entry : m_waiting)
    if (entry.second)
      while (entry.second->get_size() > 0) entry.second->erase_object(0);
}

// ---- room-logic member notifications

#define KYZ_ROOM_ON_MAIN(Method, users)                                                 \
  if (!MainThreadHelp::GetInstance()->IsMainThread()) {                                 \
    MainThreadHelp::GetInstance()->PushTask(                                            \
        MakeAsynCall<tag_ac_AVRoomMultiImpl##Method>(this, #Method, std::move(users))); \
    return;                                                                             \
  }

void AVRoomMultiImpl::RoomLogic_OnUserJoin(bi_array* users) {
  RoomLogic_OnUserJoinInternal(AVScopePtr<bi_array>(users));
}
void AVRoomMultiImpl::RoomLogic_OnUserInfoUpdate(bi_array* users) {
  RoomLogic_OnUserInfoUpdateInternal(AVScopePtr<bi_array>(users));
}
void AVRoomMultiImpl::RoomLogic_OnUserDelete(bi_array* users) {
  RoomLogic_OnUserDeleteInternal(AVScopePtr<bi_array>(users));
}

void AVRoomMultiImpl::RoomLogic_OnUserJoinInternal(AVScopePtr<bi_array> users) {
  // Off the main thread the array is moved into a task that calls this same method again, and this
  // call returns. Everything below thus touches m_endpoints and m_waiting on the main thread only.
  KYZ_ROOM_ON_MAIN(RoomLogic_OnUserJoinInternal, users)
  if (!RoomGuard() || IsEmptyArray(users.get())) return;
  std::list<EndpointInfoInternal> joined;
  std::vector<uint64_t> unresolved;
  for (int i = 0; i < users->get_size(); ++i) {
    AVScopePtr<tagDWKUserInfo> user = UserAt(users.get(), i);
    if (!user) continue;
    EndpointInfoInternal info = InfoFromUser(*user);
    if (info.identifier.empty())
      unresolved.push_back(info.tinyId);
    else
      joined.push_back(info);
  }
  // The whole array is handed over, including members applied by the next line; by the time of the
  // callback those have an endpoint and are filtered out.
  if (!unresolved.empty()) TinyId2OpenId(unresolved, users.get(), kListJoin);
  // With true, a member whose endpoint was made early by speaking news is still reported as
  // entered.
  if (!joined.empty()) EndpointsEnter(joined, true);
}

// An update about a member without an endpoint is treated as a join, so one array can feed both
// EndpointsEnter and EndpointsUpdate, and unresolved members go to the matching waiting list.
void AVRoomMultiImpl::RoomLogic_OnUserInfoUpdateInternal(AVScopePtr<bi_array> users) {
  KYZ_ROOM_ON_MAIN(RoomLogic_OnUserInfoUpdateInternal, users)
  if (!RoomGuard() || IsEmptyArray(users.get())) return;
  std::list<EndpointInfoInternal> entered, updated;
  std::vector<uint64_t> enterUnresolved, updateUnresolved;
  for (int i = 0; i < users->get_size(); ++i) {
    AVScopePtr<tagDWKUserInfo> user = UserAt(users.get(), i);
    if (!user) continue;
    EndpointInfoInternal info = InfoFromUser(*user);
    const bool known = static_cast<bool>(TakeEndpoint(info.tinyId));
    if (info.identifier.empty())
      (known ? updateUnresolved : enterUnresolved).push_back(info.tinyId);
    else
      (known ? updated : entered).push_back(info);
  }
  if (!enterUnresolved.empty()) TinyId2OpenId(enterUnresolved, users.get(), kListJoin);
  if (!updateUnresolved.empty()) TinyId2OpenId(updateUnresolved, users.get(), kListUpdate);
  if (!entered.empty()) EndpointsEnter(entered, true);
  if (!updated.empty()) EndpointsUpdate(updated);
}

void AVRoomMultiImpl::RoomLogic_OnUserDeleteInternal(AVScopePtr<bi_array> users) {
  KYZ_ROOM_ON_MAIN(RoomLogic_OnUserDeleteInternal, users)
  if (!RoomGuard() || IsEmptyArray(users.get())) return;
  AVScopePtr<CDWKSession> s;
  const bool haveSession = Session(s);
  std::vector<uint64_t> removed;
  std::list<EndpointInfoInternal> left;
  for (int i = 0; i < users->get_size(); ++i) {
    AVScopePtr<tagDWKUserInfo> user = UserAt(users.get(), i);
    if (!user) continue;
    // Collected before the open id check, so a member without an open id is still removed from the
    // waiting lists and from the lookup service.
    removed.push_back(user->u64Uin);
    if (haveSession) s->resetCustomSeqCache(user->u64Uin);
    EndpointInfoInternal info;
    info.tinyId = user->u64Uin;
    info.identifier = OpenIdOf(user->u64Uin);
    info.secondWord = user->cFlag2;
    if (info.identifier.empty()) {
      KYZ_LOGE("can not get openid, tinyid=%" PRIu64, user->u64Uin);
      continue;
    }
    left.push_back(info);
  }
  // A member that leaves while its records wait for an open id leaves the waiting lists too.
  for (auto& entry : m_waiting) {
    if (!entry.second) continue;
    // As in the callback, the index stays put after an erase. Records that cannot be read are
    // passed over here and dropped by the next callback.
    for (int i = 0; i < entry.second->get_size();) {
      AVScopePtr<tagDWKUserInfo> user = UserAt(entry.second.get(), i);
      if (user && std::find(removed.begin(), removed.end(), user->u64Uin) != removed.end())
        entry.second->erase_object(i);
      else
        ++i;
    }
  }
  // This comes after the loop that looked up the open ids. EndpointsExit is not affected by it, as
  // it reports the id stored in each endpoint.
  if (IAVRoomContextServices* context = GetAVRoomContextServices()) context->RemoveOpenIDUsers(removed);
  EndpointsExit(left);
}

#undef KYZ_ROOM_ON_MAIN

// ---- member queries

int AVRoomMultiImpl::GetEndpointCount() { return RoomGuard() ? static_cast<int>(m_endpoints.size()) : 0; }

int AVRoomMultiImpl::GetEndpointList(std::list<std::string>& openIds) {
  if (!RoomGuard()) return 0;
  // Ids are appended; whatever the caller's list already holds stays in it.
  for (const auto& entry : m_endpoints)
    if (entry.second) openIds.push_back(entry.second->GetId());
  return 0;
}

int AVRoomMultiImpl::GetAudioEndpointList(std::list<std::string>& openIds) {
  if (!RoomGuard()) return 0;
  for (const auto& entry : m_endpoints)
    if (entry.second && entry.second->HasAudio()) openIds.push_back(entry.second->GetId());
  return 0;
}

int AVRoomMultiImpl::GetNumberofAudioStreams() {
  if (!RoomGuard()) return 0;
  int n = 0;
  for (const auto& entry : m_endpoints)
    if (entry.second && entry.second->HasAudio()) ++n;
  return n;
}

// Each generated getter gives 0 when there is no room or no session. The scoped pointer holds the
// session for the length of the call.
#define KYZ_SESSION_COUNT(name, getter)        \
  uint32_t AVRoomMultiImpl::name() {           \
    AVScopePtr<CDWKSession> s;                 \
    if (!RoomGuard() || !Session(s)) return 0; \
    return s->getter();                        \
  }
KYZ_SESSION_COUNT(GetAllUserNum, GetallUserNum)
KYZ_SESSION_COUNT(GetAccUserNum, GetaccUserNum)
KYZ_SESSION_COUNT(GetProxyUserNum, GetproxyUserNum)
#undef KYZ_SESSION_COUNT

AVEndpoint* AVRoomMultiImpl::GetEndpointByIndex(int index) {
  if (!RoomGuard()) return nullptr;
  if (index < 0 || index >= static_cast<int>(m_endpoints.size())) {
    KYZ_LOGE("ERROR. GetEndpointByIndex failed.");
    return nullptr;
  }
  // The index is a position in the map's iteration order, so it may mean another member once
  // someone enters or leaves. The returned pointer is borrowed, as in FindEndpoint.
  auto it = m_endpoints.begin();
  std::advance(it, index);
  return it->second.get();
}

AVEndpoint* AVRoomMultiImpl::GetEndpointById(const std::string& openId) {
  if (!RoomGuard()) return nullptr;
  auto it = m_endpoints.find(util::GetOpenIDManager()->GetTinyID(openId));
  if (it != m_endpoints.end()) return it->second.get();
  KYZ_LOGE("ERROR. GetEndpointById failed. identifier = %s.", openId.c_str());
  return nullptr;
}

}  // namespace av
}  // namespace nskyz
