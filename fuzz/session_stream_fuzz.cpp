// The room session's receive path over arbitrary stream bodies: each input is one media packet from
// the room logic, its body handed to RoomLogic_OnRecvStream as it is. The first byte picks the
// sender (one of them black-listed), whether the custom stream callback is set, the sequence number
// and whether the engine's output word is asked for; the rest is the
// body (media header and payload). Audio goes through the bridge into the real engine's receive
// chain, which runs on the virtual device's manual clock, stepped after each packet.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio/virtual_audio_device.h"
#include "session/holder/pyxo_engine_entries.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "session/session/dwk_session.h"
#include "signalling/framing/stream_packet.h"

namespace {

constexpr uint64_t kSenders[] = {11, 12, 0x2000000B2ull, 0};
constexpr uint64_t kBlackListed = 12;

class FuzzSession : public CDWKSession {
 public:
  explicit FuzzSession(nskyz::av::PyxoSingletonHelper* holder) : m_holder(holder) {}

 protected:
  bool CreateMediaEngine(IMultiMediaEngine** out) override {
    return nskyz::av::CreateMultiMediaEngine(nskyz::av::xp::strutf16(), out, 7, 12, 0, 0, m_holder) != 0;
  }

 private:
  nskyz::av::PyxoSingletonHelper* m_holder;
};

void OnFrame(_tag_KYZCustomStreamFrame* frame, void* user) {
  // Read every byte of the frame, as a host would.
  uint32_t sum = 0;
  for (uint32_t i = 0; i < frame->size; ++i) sum += frame->data[i];
  *static_cast<uint32_t*>(user) += sum;
}

uint32_t g_sum = 0;

FuzzSession* TheSession() {
  static FuzzSession* session = [] {
    auto* holder = new nskyz::av::PyxoSingletonHelper(nskyz::av::RealPyxoEngineEntries());
    holder->AsynInitPyxo();
    for (int i = 0; i < 5000 && holder->GetPyxoInitStatus() != nskyz::av::kPyxoInited; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto* s = new FuzzSession(holder);
    s->Open();
    ICoreAudioLogic* logic = nullptr;
    if (!s->GetCoreAudioLogic(&logic)) abort();
    logic->Blacklist_Add(kBlackListed);
    logic->Release();
    nskyz::av::IMultiMediaEngine* engine = nullptr;
    if (s->GetCoreMediaEngine(&engine)) {
      engine->InitAudEngine();
      engine->EnableRecv(true);
      engine->EnableMixPlayout(true);
      engine->Release();
    }
    return s;
  }();
  return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzSession* session = TheSession();
  const uint8_t pick = data[0];
  session->SetCustomStreamDataCallback((pick & 0x08) ? &OnFrame : nullptr, &g_sum);
  tagStreamPacket* packet = new tagStreamPacket();
  packet->ddwTinyId = kSenders[pick & 0x03];
  packet->dwSeq = (pick >> 4) & 0x07;
  packet->bufBody.assign(data + 1, static_cast<int>(size - 1));
  int engineOut = 0;
  session->RoomLogic_OnRecvStream(nullptr, packet, (pick & 0x80) ? &engineOut : nullptr);
  packet->Release();
  vad::Step(1);
  return 0;
}
