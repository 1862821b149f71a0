// The room object's member changes on the main thread: 2,000 members join and leave in batches of
// 20, with the host told of each batch, beside std::map inserting and erasing the same ids.
// Items are member records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/context/av_util.h"
#include "foundation/mainthread/main_thread_help.h"
#include "room/multi/av_room_multi_impl.h"

namespace {

constexpr int kMembers = 2000;
// Must divide kMembers exactly: 2000 / 20 gives 100 batches, with member 1999 in batch 99. With
// 2010 members there would still be 100 batches, but member 2000 would index batch 100, past the
// end.
constexpr int kBatch = 20;

class CountingDelegate : public nskyz::av::IAVCoreRoomMultiDelegate {
 public:
  void OnEnterRoomComplete(int, const std::string&) override {}
  void OnExitRoomComplete() override {}
  void OnRoomDisconnect(int, const std::string&) override {}
  void OnEndpointsUpdateInfo(int, const std::vector<std::string>& ids) override { reported += ids.size(); }
  void OnDeviceStateChangedEvent(int, const std::string&, bool) override {}
  void OnRoomEvent(int, int, void*) override {}
  void OnDisableAudioIssue() override {}
  size_t reported = 0;
};

// A room reported connected, so the member operations pass their guard.
nskyz::av::AVRoomMultiImpl* ConnectedRoom(CountingDelegate** delegateOut) {
  // Static because the context is given its address, which has to stay valid after this function
  // returns.
  static nskyz::av::AVCoreContextHooks hooks;
  static CountingDelegate* delegate = new CountingDelegate();
  // The lambda runs on the first call only. Later repetitions get the same room and delegate back,
  // so the delegate's count keeps growing from run to run.
  static nskyz::av::AVRoomMultiImpl* room = [] {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    hooks.getRoomLogicState = [] { return 3; };
    nskyz::av::util::SetAVCoreContextHooks(&hooks);
    return new nskyz::av::AVRoomMultiImpl(nullptr, nullptr, nullptr, delegate);
  }();
  *delegateOut = delegate;
  return room;
}

std::vector<std::list<nskyz::av::EndpointInfoInternal>> Batches() {
  std::vector<std::list<nskyz::av::EndpointInfoInternal>> batches(kMembers / kBatch);
  for (int i = 0; i < kMembers; ++i) {
    nskyz::av::EndpointInfoInternal info;
    // Ids are distinct, ascending and wider than 32 bits: member 0 gets 4294967296, member 1 gets
    // 4294975215.
    info.tinyId = 0x100000000ull + static_cast<uint64_t>(i) * 7919;
    info.identifier = std::to_string(info.tinyId);
    info.hasMic = (i % 3) == 0;
    batches[static_cast<size_t>(i / kBatch)].push_back(info);
  }
  return batches;
}

void Ours_RoomMemberChanges(benchmark::State& state) {
  CountingDelegate* delegate = nullptr;
  nskyz::av::AVRoomMultiImpl* room = ConnectedRoom(&delegate);
  // Built before the timed loop, so making the id strings and lists is not measured.
  const auto batches = Batches();
  for (auto _ : state) {
    // Every batch enters before the first one leaves, so the exits start with all 2,000 members
    // entered.
    for (const auto& batch : batches) room->EndpointsEnter(batch, true);
    for (const auto& batch : batches) room->EndpointsExit(batch);
  }
  benchmark::DoNotOptimize(delegate->reported);
  // Each member counts twice, once joining and once leaving: 4,000 items per iteration.
  state.SetItemsProcessed(state.iterations() * 2 * kMembers);
}

void Anchor_RoomMemberChanges(benchmark::State& state) {
  const auto batches = Batches();
  std::map<uint64_t, std::string> members;
  for (auto _ : state) {
    for (const auto& batch : batches)
      for (const auto& info : batch) members.emplace(info.tinyId, info.identifier);
    // Erasing every id empties the map again. Otherwise the next iteration's emplace calls would
    // find their keys present and insert nothing.
    for (const auto& batch : batches)
      for (const auto& info : batch) members.erase(info.tinyId);
  }
  benchmark::DoNotOptimize(members.size());
  state.SetItemsProcessed(state.iterations() * 2 * kMembers);
}

BENCHMARK(Ours_RoomMemberChanges)->Repetitions(5);
BENCHMARK(Anchor_RoomMemberChanges)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
