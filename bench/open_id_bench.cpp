// Open-id conversions in string-open-id mode, as the room logic makes them for each packet: the
// sender's tiny id to its open id and back, over 1,000 members. The anchor keeps the same two
// hashed maps under one std::mutex.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/hash/murmur3.h"
#include "ids/open_id_manager.h"

namespace {

constexpr int kMembers = 1000;

class AlwaysString : public nskyz::av::IOpenIDModeSource {
 public:
  bool IsStringOpenID() override { return true; }
};

std::vector<std::string> MemberOpenIds() {
  std::vector<std::string> ids;
  for (int i = 0; i < kMembers; ++i) ids.push_back("player-" + std::to_string(i * 7919) + "-eu-west");
  return ids;
}

// One packet: which member sent it (a fixed stride through the members).
inline size_t SenderOf(size_t packet) { return (packet * 613) % kMembers; }

void Ours_OpenIdPerPacket(benchmark::State& state) {
  static AlwaysString mode;
  static nskyz::av::OpenIDManager* ids = [] {
    auto* m = new nskyz::av::OpenIDManager();  // lives for the run, as the process's does
    m->SetModeSource(&mode);
    return m;
  }();
  const std::vector<std::string> openIds = MemberOpenIds();
  std::vector<unsigned long long> tinyIds;
  for (const std::string& openId : openIds) tinyIds.push_back(ids->GetTinyID(openId));
  size_t packet = 0;
  for (auto _ : state) {
    const size_t sender = SenderOf(packet++);
    std::string openId = ids->GetOpenID(tinyIds[sender]);
    benchmark::DoNotOptimize(ids->GetTinyID(openId));
  }
  state.SetItemsProcessed(state.iterations());
}

void Anchor_OpenIdPerPacket(benchmark::State& state) {
  std::mutex mu;
  std::unordered_map<unsigned long long, std::string> tinyToOpen;
  std::unordered_map<std::string, unsigned long long> openToTiny;
  const std::vector<std::string> openIds = MemberOpenIds();
  std::vector<unsigned long long> tinyIds;
  for (const std::string& openId : openIds) {
    const unsigned long long tinyId = murmur3_hash(openId.data(), openId.size());
    tinyToOpen[tinyId] = openId;
    openToTiny[openId] = tinyId;
    tinyIds.push_back(tinyId);
  }
  size_t packet = 0;
  for (auto _ : state) {
    const size_t sender = SenderOf(packet++);
    std::string openId;
    {
      std::lock_guard<std::mutex> g(mu);
      auto it = tinyToOpen.find(tinyIds[sender]);
      if (it != tinyToOpen.end()) openId = it->second;
    }
    unsigned long long tinyId = 0;
    {
      std::lock_guard<std::mutex> g(mu);
      auto it = openToTiny.find(openId);
      if (it != openToTiny.end()) tinyId = it->second;
    }
    benchmark::DoNotOptimize(tinyId);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Ours_OpenIdPerPacket)->Repetitions(5);
BENCHMARK(Anchor_OpenIdPerPacket)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
