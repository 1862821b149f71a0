#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/adapter/av_callback.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sys/xp_thread.h"
#include "support/sched_test_support.h"
#include "transport/adapter/av_call_back_adapter2.h"
#include "transport/adapter/i_multi_video_cs_cmd_callback.h"
#include "transport/adapter/multi_video_cs_cmd_callback.h"
#include "transport/adapter/multi_video_cs_cmd_callback_on_main_thread.h"
#include "transport/binary/bi_buffer.h"
#include "transport/reporthook/av_report_hook.h"

// The foundation's thread fixtures are not part of this test executable; their one out-of-line
// helper is compiled in here.
#include "foundation/result/av_result_codes.h"
#include "support/thread_test_support.h"

namespace {

using nskyz::av::AV_ERR_TIMEOUT;
using nskyz::av::AVCallback;
using nskyz::av::AVCallBackAdapter2;
using nskyz::av::CBIBuffer;
using nskyz::av::IMultiVideoCsCmdCallback;
using nskyz::av::MultiVideoCsCmdCallback;
using nskyz::av::MultiVideoCsCmdCallbackOnMainThread;

CBIBuffer BufferOf(const std::string& bytes) {
  CBIBuffer buf;
  buf.CopyFrom(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return buf;
}

std::string BytesOf(const CBIBuffer& buf) {
  if (buf.IsEmpty()) return std::string();
  return std::string(reinterpret_cast<const char*>(buf.GetNativeBuf()), buf.GetSize());
}

// What a consumer was told, and on which thread.
struct Report {
  bool success;
  std::string data;  // success: the reply bytes
  int code;          // error: code and message
  std::string message;
  uint64_t thread;
};

struct Reports {
  std::mutex mu;  // guards items: reports may arrive on any thread when an adapter is wrong
  std::vector<Report> items;
  void Add(const Report& r) {
    std::lock_guard<std::mutex> g(mu);
    items.push_back(r);
  }
  size_t Size() {
    std::lock_guard<std::mutex> g(mu);
    return items.size();
  }
  Report At(size_t i) {
    std::lock_guard<std::mutex> g(mu);
    return items.at(i);
  }
};

class CmdSink : public MultiVideoCsCmdCallback {
 public:
  CmdSink(Reports* reports, std::atomic<bool>* gone) : m_reports(reports), m_gone(gone) {}
  void OnSuccess(const CBIBuffer& data) override {
    m_reports->Add({true, BytesOf(data), 0, "", xpthread_selfid64()});
  }
  void OnError(int code, const std::string& message) override {
    m_reports->Add({false, "", code, message, xpthread_selfid64()});
  }

 protected:
  ~CmdSink() override {
    if (m_gone) *m_gone = true;
  }

 private:
  Reports* m_reports;
  std::atomic<bool>* m_gone;
};

struct Completion {
  int result;
  std::string message;
  uint64_t thread;
};

class Recorder : public AVCallback {
 public:
  explicit Recorder(std::atomic<bool>* gone = nullptr) : m_gone(gone) {}
  void OnComplete(int result, const std::string& message) override {
    std::lock_guard<std::mutex> g(mu);
    items.push_back({result, message, xpthread_selfid64()});
  }
  std::vector<Completion> Items() {
    std::lock_guard<std::mutex> g(mu);
    return items;
  }

 protected:
  ~Recorder() override {
    if (m_gone) *m_gone = true;
  }

 private:
  std::atomic<bool>* m_gone;
  std::mutex mu;  // guards items
  std::vector<Completion> items;
};

// Records when and where the command object was deleted.
template <class Base>
class Watched : public Base {
 public:
  template <class... A>
  explicit Watched(std::atomic<bool>* gone, std::atomic<uint64_t>* thread, A&&... args)
      : Base(std::forward<A>(args)...), m_gone(gone), m_thread(thread) {}

 protected:
  ~Watched() override {
    *m_thread = xpthread_selfid64();
    *m_gone = true;
  }

 private:
  std::atomic<bool>* m_gone;
  std::atomic<uint64_t>* m_thread;
};

class CsCmdAdapters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the main thread is fixed: this executable's network tests run the shared tasks on the real
    // clock, so the schedule fixture's hand-moved clock is not installed here.
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    m_main = xpthread_selfid64();
  }
  void TearDown() override { kyz_test::PollAll(); }
  uint64_t m_main = 0;
};

TEST_F(CsCmdAdapters, ReplyReachesTheSinkOnTheMainThreadInALaterPollAsACopy) {
  Reports reports;
  auto* sink = new CmdSink(&reports, nullptr);
  auto* adapter = new MultiVideoCsCmdCallbackOnMainThread();
  adapter->SetSink(sink);

  std::thread worker([&] {
    CBIBuffer reply = BufferOf(std::string("reply\0bytes", 11));
    adapter->OnSuccess(reply);
    reply.SetAt(0, 'X');  // the producer reuses and frees its buffer at once
    reply.Empty();
  });
  worker.join();
  CBIBuffer local = BufferOf("on main");
  adapter->OnSuccess(local);
  local.Empty();
  EXPECT_EQ(reports.Size(), 0u) << "never inside the reporting call, even on the main thread";

  ASSERT_TRUE(kyz_test::PollUntil([&] { return reports.Size() == 2; }));
  kyz_test::PollAll();
  ASSERT_EQ(reports.Size(), 2u) << "each report is delivered once";
  EXPECT_TRUE(reports.At(0).success);
  EXPECT_EQ(reports.At(0).data, std::string("reply\0bytes", 11));
  EXPECT_EQ(reports.At(0).thread, m_main);
  EXPECT_EQ(reports.At(1).data, "on main");
  EXPECT_EQ(reports.At(1).thread, m_main);
  adapter->Release();
  sink->Release();
}

TEST_F(CsCmdAdapters, ErrorReachesTheSinkUnchangedOnTheMainThread) {
  Reports reports;
  auto* sink = new CmdSink(&reports, nullptr);
  auto* adapter = new MultiVideoCsCmdCallbackOnMainThread();
  adapter->SetSink(sink);
  std::thread worker([&] { adapter->OnError(6012, std::string("time\0out", 8)); });
  worker.join();
  EXPECT_EQ(reports.Size(), 0u);
  ASSERT_TRUE(kyz_test::PollUntil([&] { return reports.Size() == 1; }));
  const Report r = reports.At(0);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.code, 6012) << "this adapter only moves the report; it maps nothing";
  EXPECT_EQ(r.message, std::string("time\0out", 8));
  EXPECT_EQ(r.thread, m_main);

  adapter->m_switchThread = 0;
  adapter->OnError(1, "direct");
  EXPECT_EQ(reports.Size(), 2u) << "with the switch flag clear the main thread is served at once";
  adapter->Release();
  sink->Release();
}

TEST_F(CsCmdAdapters, QueuedReportKeepsTheAdapterAndItsSinkAliveUntilItRuns) {
  Reports reports;
  std::atomic<bool> sinkGone{false};
  auto* adapter = new MultiVideoCsCmdCallbackOnMainThread();
  auto* sink = new CmdSink(&reports, &sinkGone);
  adapter->SetSink(sink);
  sink->Release();  // the consumer lets go; the adapter still holds it
  std::thread worker([&] {
    adapter->OnSuccess(BufferOf("kept"));
    adapter->Release();  // the producer lets go; the queued report still holds the adapter
  });
  worker.join();
  EXPECT_FALSE(sinkGone.load());
  ASSERT_TRUE(kyz_test::PollUntil([&] { return reports.Size() == 1; }));
  EXPECT_EQ(reports.At(0).data, "kept");
  kyz_test::PollAll();
  EXPECT_TRUE(sinkGone.load()) << "the adapter died with its last report and released the sink";
}

TEST_F(CsCmdAdapters, SinkClearedBeforeDeliveryIsFreedAndReceivesNothing) {
  Reports reports;
  std::atomic<bool> sinkGone{false};
  auto* adapter = new MultiVideoCsCmdCallbackOnMainThread();
  auto* sink = new CmdSink(&reports, &sinkGone);
  adapter->SetSink(sink);
  sink->Release();
  std::thread worker([&] {
    adapter->OnSuccess(BufferOf("late"));
    adapter->OnError(7, "late");
  });
  worker.join();
  adapter->SetSink(nullptr);
  EXPECT_TRUE(sinkGone.load()) << "clearing the sink drops the adapter's reference";
  kyz_test::PollAll();
  EXPECT_EQ(reports.Size(), 0u);
  adapter->Release();
}

TEST_F(CsCmdAdapters, CommandObjectHandsItsBufferToTheCallbackOnTheMainThreadThenEnds) {
  Reports reports;
  std::atomic<bool> sinkGone{false};
  std::atomic<bool> gone{false};
  std::atomic<uint64_t> goneThread{0};
  auto* sink = new CmdSink(&reports, &sinkGone);
  IMultiVideoCsCmdCallback* cmd = new Watched<IMultiVideoCsCmdCallback>(&gone, &goneThread, sink, 11, 4);
  sink->Release();  // held by the command object from here on
  EXPECT_EQ(cmd->GetKind(), 4);

  std::thread https([&] {
    CBIBuffer reply = BufferOf("payload");
    cmd->OnSuccess(11, reply);
    reply.Empty();
  });
  https.join();
  EXPECT_EQ(reports.Size(), 0u);
  EXPECT_FALSE(gone.load());
  ASSERT_TRUE(kyz_test::PollUntil([&] { return reports.Size() == 1; }));
  EXPECT_TRUE(reports.At(0).success);
  EXPECT_EQ(reports.At(0).data, "payload");
  EXPECT_EQ(reports.At(0).thread, m_main);
  EXPECT_TRUE(gone.load()) << "the command object ends after its report";
  EXPECT_EQ(goneThread.load(), m_main);
  EXPECT_TRUE(sinkGone.load());
}

TEST_F(CsCmdAdapters, CommandObjectPassesAnErrorWithItsMessageOnOnTheMainThreadThenEnds) {
  Reports reports;
  std::atomic<bool> gone{false};
  std::atomic<uint64_t> goneThread{0};
  auto* sink = new CmdSink(&reports, nullptr);
  IMultiVideoCsCmdCallback* cmd = new Watched<IMultiVideoCsCmdCallback>(&gone, &goneThread, sink, 0, 1);
  std::thread https([&] { cmd->OnError(3, 70010603, "http request failed"); });
  https.join();
  EXPECT_EQ(reports.Size(), 0u) << "reported elsewhere: delivered in a later poll";
  ASSERT_TRUE(kyz_test::PollUntil([&] { return reports.Size() == 1; }));
  EXPECT_FALSE(reports.At(0).success);
  EXPECT_EQ(reports.At(0).code, 70010603);
  EXPECT_EQ(reports.At(0).message, "http request failed") << "the message is passed on";
  EXPECT_EQ(reports.At(0).thread, m_main);
  EXPECT_TRUE(gone.load());

  // Reported on the main thread: delivered at once, and the object is gone when the call returns.
  gone = false;
  cmd = new Watched<IMultiVideoCsCmdCallback>(&gone, &goneThread, sink, 0, 0);
  cmd->OnError(0, 6012, "timeout");
  ASSERT_EQ(reports.Size(), 2u);
  EXPECT_EQ(reports.At(1).message, "timeout");
  EXPECT_TRUE(gone.load());
  sink->Release();

  // Without a callback the report is dropped and the object still ends.
  gone = false;
  cmd = new Watched<IMultiVideoCsCmdCallback>(&gone, &goneThread, nullptr, 0, 0);
  std::thread other([&] { cmd->OnSuccess(0, BufferOf("nobody")); });
  other.join();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return gone.load(); }));
  EXPECT_EQ(goneThread.load(), m_main);
}

// Records the nodes and marks the wrappers hand to the reporting subsystem.
class ReportRecorder : public nskyz::av::IAVReportHook {
 public:
  void SetNodeInternal(int type, int path, int node, int64_t value) override {
    Add("node " + std::to_string(type) + " " + std::to_string(path) + " " + std::to_string(node) + " " +
        std::to_string(value));
  }
  void Mark01Begin() override { Add("begin"); }
  void Mark01End() override { Add("end"); }
  void SetPublicIp(const std::string& ip) override { Add("ip " + ip); }
  std::string GetPublicIp() override { return "1.2.3.4"; }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::string> out;
    out.swap(items);
    return out;
  }

 private:
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> g(mu);
    items.push_back(s);
  }
  std::mutex mu;  // guards items
  std::vector<std::string> items;
};

TEST_F(CsCmdAdapters, ApplicationRequestsRecordTheirOutcomeNodeAndTheDeliveryMarks) {
  static ReportRecorder* recorder = new ReportRecorder();  // a hook lives as long as the process
  nskyz::av::AVReportHook::Install(recorder);
  Reports reports;
  auto* sink = new CmdSink(&reports, nullptr);
  IMultiVideoCsCmdCallback* app =
      new IMultiVideoCsCmdCallback(sink, 0, IMultiVideoCsCmdCallback::kKindAppRequest);
  std::thread https([&] { app->OnSuccess(0, BufferOf("answer")); });
  https.join();
  EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"node 0 10000 10102 0", "begin"}));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return reports.Size() == 1; }));
  EXPECT_EQ(recorder->Take(), std::vector<std::string>{"end"});

  app = new IMultiVideoCsCmdCallback(sink, 0, IMultiVideoCsCmdCallback::kKindAppRequest);
  app->OnError(0, 70010404, "http request failed");
  EXPECT_EQ(recorder->Take(), std::vector<std::string>{"node 0 10000 10102 70010404"});

  IMultiVideoCsCmdCallback* other = new IMultiVideoCsCmdCallback(sink, 0, 0);
  other->OnError(0, 5, "x");
  EXPECT_TRUE(recorder->Take().empty()) << "only application-server requests record the node";
  EXPECT_EQ(nskyz::av::AVReportHook::GetPublicIp(), "1.2.3.4");
  nskyz::av::AVReportHook::Install(nullptr);
  EXPECT_EQ(nskyz::av::AVReportHook::GetPublicIp(), "");
  nskyz::av::AVReportHook::SetNode(1, 2, 3);
  EXPECT_TRUE(recorder->Take().empty());
  kyz_test::PollAll();
  EXPECT_EQ(reports.Size(), 3u);
  sink->Release();
}

TEST_F(CsCmdAdapters, CommandObjectDestroyedBeforeItsReportRunsDropsIt) {
  Reports reports;
  std::atomic<bool> sinkGone{false};
  std::atomic<bool> gone{false};
  std::atomic<uint64_t> goneThread{0};
  auto* sink = new CmdSink(&reports, &sinkGone);
  IMultiVideoCsCmdCallback* cmd = new Watched<IMultiVideoCsCmdCallback>(&gone, &goneThread, sink, 0, 0);
  sink->Release();
  std::thread https([&] { cmd->OnSuccess(0, BufferOf("orphan")); });
  https.join();
  cmd->Destroy();  // on the main thread: deleted at once
  EXPECT_TRUE(gone.load());
  EXPECT_TRUE(sinkGone.load()) << "the held callback is released with the object";
  kyz_test::PollAll();
  EXPECT_EQ(reports.Size(), 0u) << "the queued report found its object gone";
}

TEST_F(CsCmdAdapters, Adapter2MapsTheCommandResultLikeTheFirstAdapter) {
  struct Case {
    int tag;
    int code;
    const char* message;
    int result;
    const char* text;
  };
  // The first argument is not the code: a tag of 6012 must not map to 1005.
  const Case cases[] = {
      {1, 6012, "timeout", 1005, "timeout(im_code=6012)"},
      {6012, 5, "refused", 0x10000, "refused(im_code=5)"},
      {0, 0, "", 0x10000, "Connect unknown error(im_code=0)"},
      {0, -1, "gone", 0x10000, "gone(im_code=-1)"},
  };
  auto* recorder = new Recorder();
  for (const Case& c : cases) {
    IMultiVideoCsCmdCallback* cmd = new AVCallBackAdapter2(recorder);
    cmd->OnError(c.tag, c.code, c.message);
  }
  IMultiVideoCsCmdCallback* cmd = new AVCallBackAdapter2(recorder);
  cmd->OnSuccess(1, BufferOf("ignored"));
  const auto items = recorder->Items();
  ASSERT_EQ(items.size(), 5u) << "reported at once, on the reporting thread";
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(items[i].result, cases[i].result);
    EXPECT_EQ(items[i].message, cases[i].text);
  }
  EXPECT_EQ(items[4].result, 0);
  EXPECT_EQ(items[4].message, "");
  recorder->Release();
}

TEST_F(CsCmdAdapters, Adapter2EndsAfterOneNotification) {
  std::atomic<bool> gone{false};
  std::atomic<uint64_t> goneThread{0};
  auto* recorder = new Recorder();

  // Reported on the main thread: the adapter is gone when the call returns.
  IMultiVideoCsCmdCallback* cmd = new Watched<AVCallBackAdapter2>(&gone, &goneThread, recorder);
  cmd->OnSuccess(0, CBIBuffer());
  EXPECT_TRUE(gone.load());

  // Reported on the channel's thread: the callback runs there, the adapter dies on the main thread.
  gone = false;
  cmd = new Watched<AVCallBackAdapter2>(&gone, &goneThread, recorder);
  uint64_t https = 0;
  std::thread worker([&] {
    https = xpthread_selfid64();
    cmd->OnError(0, 6012, "timeout");
  });
  worker.join();
  const auto items = recorder->Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].result, AV_ERR_TIMEOUT);
  EXPECT_EQ(items[1].thread, https);
  EXPECT_FALSE(gone.load());
  ASSERT_TRUE(kyz_test::PollUntil([&] { return gone.load(); }));
  EXPECT_EQ(goneThread.load(), m_main);
  kyz_test::PollAll();
  EXPECT_EQ(recorder->Items().size(), 2u) << "ending reports nothing more";
  recorder->Release();

  // No callback: nothing to tell, the adapter still ends.
  gone = false;
  cmd = new Watched<AVCallBackAdapter2>(&gone, &goneThread, nullptr);
  cmd->OnError(0, 1, "x");
  EXPECT_TRUE(gone.load());
}

TEST_F(CsCmdAdapters, Adapter2KeepsItsCallbackAfterTheOwnerLetsGo) {
  std::atomic<bool> recorderGone{false};
  auto* recorder = new Recorder(&recorderGone);
  IMultiVideoCsCmdCallback* cmd = new AVCallBackAdapter2(recorder);
  recorder->Release();  // the owner's reference goes; the adapter's stays
  EXPECT_FALSE(recorderGone.load());
  std::thread worker([&] {
    cmd->OnSuccess(0, BufferOf("done"));
    // The adapter's deletion is queued to the main thread, so the callback is still alive here.
    EXPECT_FALSE(recorderGone.load());
    ASSERT_EQ(recorder->Items().size(), 1u);
    EXPECT_EQ(recorder->Items()[0].result, 0);
  });
  worker.join();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return recorderGone.load(); }))
      << "the adapter releases its callback when it ends";
}

}  // namespace
