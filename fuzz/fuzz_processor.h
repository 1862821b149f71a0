// fuzz_processor.h: what the fuzz targets of the room network processor and its media benchmark
// share: the way to the processor's insides (its task, its channel, its receive path, timers and
// sender) and a channel of their own that takes every packet, keeps nothing and connects at once.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <vector>

#include "foundation/log/log_writer.h"
#include "signalling/network/multi_room_network_impl.h"
#include "transport/channel/bi_i_channel.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

// The fuzzer's way to the processor's insides.
class NetworkImplTestPeer {
 public:
  static void Run(NetworkImpl* p, std::function<void(NetworkImpl&)> fn) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    p->RunOnTask("fuzz", [fn = std::move(fn), done](NetworkImpl& self) {
      fn(self);
      done->set_value();
    });
    if (ran.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // A processor whose task never runs the call is stuck (or its thread starved): the input that
      // came before this one may be the cause.
      fprintf(stderr, "fuzz: the processor's task did not run the input's call within 30 s\n");
      abort();
    }
  }
  static void UseChannel(NetworkImpl& self, CBIIChannel* channel) {
    self.CreateChannelOnTask();
    if (CBIIChannel* old = self.m_pChannel.exchange(channel)) {
      old->SetSink(nullptr);
      old->Release();
    }
    channel->SetSink(self.m_pChannelSink);
  }
  // The sequence of the waiting command answered by `replySub`, or 0.
  static uint32_t PendingSeq(NetworkImpl& self, uint16_t replySub) {
    nskyz::av::CXPLockGuard g(self.m_cmdLock);
    for (const auto& entry : self.m_mapCmd) {
      if ((entry.first & 0xFFFFu) == replySub) return entry.first >> 16;
    }
    return 0;
  }
  static void Recv(NetworkImpl& self, const uint8_t* data, size_t size) {
    self.Channel_OnRecv(data, static_cast<int>(size));
  }
  static void Close(NetworkImpl& self) { self.Channel_OnClose(); }
  static void Deliver(NetworkImpl& self) { self.OnTimer(NetworkImpl::kCheckTimerId); }
  // The delivery timer and the reliable-UDP sender's timers, as the task would fire them.
  static void Tick(NetworkImpl& self) {
    self.OnTimer(NetworkImpl::kCheckTimerId);
    for (uint32_t id : {1001u, 1003u, 1004u}) self.OnTimer(id);
  }
  // The sequence of the last media packet sent.
  static uint32_t LastStreamSeq(NetworkImpl* p) {
    nskyz::av::CXPLockGuard g(p->m_streamSeqLock);
    return p->m_dwStreamSeq;
  }
  static bool HasSender(NetworkImpl* p) {
    nskyz::av::CXPLockGuard g(p->m_udtLock);
    return p->m_pUDTSend != nullptr;
  }
};

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz

namespace kyz_fuzz {

// Logs off, and a documents folder of the run's own, so that no impairment file of the machine's
// user is read.
inline void InitProcessorFuzzing() {
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  char dir[] = "/tmp/kyz_fuzz_processor_XXXXXX";
  if (mkdtemp(dir)) setenv("XDG_DOCUMENTS_DIR", dir, 1);
}

// Takes every packet and keeps nothing; connects at once. Sends that wait for a time-out are
// reported as timed out when the processor forces them.
class FuzzChannel : public nskyz::av::CBIIChannel {
 public:
  void SetSink(nskyz::av::CBIIChannelSink* sink) override {
    if (sink) sink->AddRef();
    if (m_sink) m_sink->Release();
    m_sink = sink;
  }
  void Connect(nskyz::av::u32, nskyz::av::u16) override {
    if (m_sink) m_sink->OnConnect(true);
  }
  int SendData(nskyz::av::u8* data, nskyz::av::u32 length, nskyz::av::u32& id, nskyz::av::u32, nskyz::av::u32,
               nskyz::av::u8 bCallTimeOut, void*) override {
    if (!data || length == 0) return 0;
    free(data);
    id = ++m_lastId;
    if (bCallTimeOut) m_waiting.push_back(id);
    return 1;
  }
  int CancelSend(nskyz::av::u32 id) override {
    for (size_t i = 0; i < m_waiting.size(); ++i) {
      if (m_waiting[i] == id) {
        m_waiting.erase(m_waiting.begin() + static_cast<long>(i));
        return 1;
      }
    }
    return 0;
  }
  void ForceAllTimeOut(int reason) override {
    std::vector<nskyz::av::u32> ids;
    ids.swap(m_waiting);
    for (nskyz::av::u32 id : ids) {
      if (m_sink) m_sink->OnTimeOut(id, reason);
    }
  }
  long long NativeSocket() override { return -1; }

 protected:
  ~FuzzChannel() override { SetSink(nullptr); }

 private:
  nskyz::av::CBIIChannelSink* m_sink = nullptr;
  nskyz::av::u32 m_lastId = 0;
  std::vector<nskyz::av::u32> m_waiting;  // the processor's task only
};

}  // namespace kyz_fuzz
