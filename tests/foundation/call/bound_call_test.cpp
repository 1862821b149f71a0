/*
 * Checks how a bound call holds and runs its target. A CScopeCall keeps references on its target
 * and argument, dispatches through a member pointer and can store the answer in a result slot.
 * Counted exposes the reference count, Switchable turns invalid on demand, and Receiver notes what
 * reached it. The last two tests go through Host, whose MakeAsynCall packs copies of the arguments
 * into a record that a CScopeCall later consumes or frees.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "foundation/call/asyn_call.h"
#include "foundation/call/scope_call.h"
#include "foundation/obj/av_object.h"

namespace {

using nskyz::av::CAsynCall;
using nskyz::av::CRefCount;
using nskyz::av::CRefCountSafe;
using nskyz::av::CScopeCall;

struct Counted : public CRefCountSafe {
  // Reads the count by taking a reference and giving it back. AddRef answers with its own
  // reference included, so a fresh object gives 2 - 1 = 1.
  int32_t Count() {
    const int32_t n = AddRef() - 1;
    Release();
    return n;
  }
  int value = 0;
};

// A target that can be switched invalid, like a holder whose owner is gone.
struct Switchable : public CRefCountSafe {
  bool IsValid() override { return valid; }
  bool valid = true;
};

struct Receiver {
  virtual ~Receiver() = default;
  virtual uint32_t Take(Counted* arg) {
    // -1 marks a call with a null argument, apart from the initial 0 that means no call came.
    seen = arg ? arg->value : -1;
    return 42;
  }
  int seen = 0;
};
struct DerivedReceiver : public Receiver {
  uint32_t Take(Counted* arg) override {
    // The factor 10 and the result 43 tell the override from the base: a value of 5 is seen as 50
    // here and as 5 there. Unlike the base, this one needs a non-null arg.
    seen = arg->value * 10;
    return 43;
  }
};

TEST(BoundCall, RunsTheMemberFunctionAndWritesTheResultSlot) {
  auto* target = new Counted();
  auto* arg = new Counted();
  arg->value = 5;
  DerivedReceiver recv;
  uint32_t result = 0;
  {
    CScopeCall call(target, static_cast<Receiver*>(&recv), &Receiver::Take, arg, &result);
    EXPECT_EQ(call(), 43u) << "virtual member functions dispatch through the object";
    EXPECT_EQ(recv.seen, 50);
    EXPECT_EQ(result, 43u);
  }
  EXPECT_EQ(target->Count(), 1);
  EXPECT_EQ(arg->Count(), 1);
  target->Release();
  arg->Release();
}

TEST(BoundCall, CopiesAndAssignmentsKeepOneReferenceEach) {
  auto* target = new Counted();
  auto* arg = new Counted();
  Receiver recv;
  {
    CScopeCall a(target, &recv, &Receiver::Take, arg);
    EXPECT_EQ(target->Count(), 2);
    EXPECT_EQ(arg->Count(), 2);
    CScopeCall b(a);
    EXPECT_EQ(target->Count(), 3);
    EXPECT_EQ(arg->Count(), 3);
    // Self-assignment must not lose the reference b holds. Assigning a then swaps one reference
    // for another, so the count stays 3: the test, a and b.
    b = b;
    b = a;
    EXPECT_EQ(target->Count(), 3);
    CScopeCall c;
    c = a;
    EXPECT_EQ(arg->Count(), 4);
    CScopeCall moved(std::move(c));
    EXPECT_EQ(arg->Count(), 4);
    EXPECT_TRUE(c.IsEmpty());  // NOLINT: checking the moved-from state
  }
  EXPECT_EQ(target->Count(), 1);
  EXPECT_EQ(arg->Count(), 1);
  target->Release();
  arg->Release();
}

TEST(BoundCall, InvalidTargetReturnsNineAndLeavesResultSlot) {
  auto* target = new Switchable();
  Receiver recv;
  uint32_t result = 77;
  CScopeCall call(target, &recv, &Receiver::Take, nullptr, &result);
  // Validity is asked when the call runs, not when it is bound, so a change after binding counts
  // in both directions.
  target->valid = false;
  EXPECT_EQ(call(), CScopeCall::kResultTargetInvalid);
  EXPECT_EQ(result, 77u);
  EXPECT_EQ(recv.seen, 0) << "the member function is not called";
  target->valid = true;
  EXPECT_EQ(call(), 42u);
  EXPECT_EQ(recv.seen, -1) << "a null argument reaches the function as null";
  target->Release();
  EXPECT_EQ(CScopeCall()(), CScopeCall::kResultTargetInvalid) << "an empty call runs nothing";
}

// A marshalling host: Record() appends what it got.
struct Payload : public AVObject {
  explicit Payload(std::atomic<int>* deaths) : m_deaths(deaths) {}
  ~Payload() override { m_deaths->fetch_add(1); }
  std::atomic<int>* m_deaths;
  int tag = 0;
};

class Host : public CAsynCall {
 public:
  void Record(int n, const char* text, Payload* payload, const std::string& s) {
    // text must be non-null, because it is appended as a C string. The null text queued in the
    // last test never gets here, as its host is gone before the call runs.
    log.push_back(std::to_string(n) + ":" + text + ":" + (payload ? std::to_string(payload->tag) : "-") +
                  ":" + s);
  }
  std::vector<std::string> log;
};
KYZ_AC_CLASS(Host);
KYZ_AC_RECORD(Host, Record);

TEST(BoundCall, MarshalledCallRunsLaterWithCopiesTakenAtCallTime) {
  std::atomic<int> deaths{0};
  Host host;
  auto* payload = new Payload(&deaths);
  payload->tag = 7;
  char text[] = "first";
  std::string s = "copy";
  CScopeCall call = host.MakeAsynCall<tag_ac_HostRecord>(&host, "Record", 1, text, payload, s);
  text[0] = 'X';
  s = "changed";
  payload->Release();
  EXPECT_EQ(deaths.load(), 0) << "the record holds the payload";
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(call(), 0u);
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_EQ(host.log[0], "1:first:7:copy");
  EXPECT_EQ(deaths.load(), 1) << "running the call freed its record";
  EXPECT_EQ(call(), 0u) << "a record is consumed by one run";
  EXPECT_EQ(host.log.size(), 1u);
}

TEST(BoundCall, CallQueuedForADestroyedOwnerOnlyFreesItsRecord) {
  std::atomic<int> deaths{0};
  std::vector<CScopeCall> queue;
  auto* payload = new Payload(&deaths);
  {
    Host host;
    queue.push_back(host.MakeAsynCall<tag_ac_HostRecord>(&host, "Record", 2, nullptr, payload, "x"));
    queue.push_back(host.MakeAsynCall<tag_ac_HostRecord>(&host, "Record", 3, "t", payload, "y"));
  }
  payload->Release();
  EXPECT_EQ(deaths.load(), 0);
  // A marshalled call answers 0 whether or not Record ran, so the deaths counter is what shows the
  // fate of the records.
  EXPECT_EQ(queue[0](), 0u);
  EXPECT_EQ(deaths.load(), 0) << "the second record still holds the payload";
  queue.clear();  // the second call is discarded unrun
  EXPECT_EQ(deaths.load(), 1) << "a discarded call frees its record too";
}

}  // namespace
