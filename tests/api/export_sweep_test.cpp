// Every name the library exports, called with the inputs a host gets wrong: null, empty, 16 MiB and
// non-UTF-8 texts, lengths and numbers 0, -1, INT_MIN, 511 to 513, 1 << 30 and INT_MAX, floats that
// are not finite, and null pointers, one argument at a time with sound values in the others. The
// export list is the table: a name without a row fails. A crash or a sanitizer report ends the run;
// a success for a null text that is required, or for a length out of its bounds, is a failure. Data
// is given in buffers of exactly its size, so a read past a refused length is a sanitizer report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "agefft/hjt_jdsp_fft.h"
#include "agefft/hjt_pyxo_real_fft.h"
#include "agefft/hjt_web_fft.h"
#include "api/bridge/c_host_records.h"
#include "api/support/host_room_env.h"
#include "api/support/host_test_env.h"
#include "context/av_context_proxy.h"
#include "kyz/izkw_context.h"
#include "kyz/kyz_auth_buffer.h"
#include "kyz/kyz_c_bridge.h"
#include "support/sched_test_support.h"

namespace {

using hosttest::HostRoomEnv;

// ---- the inputs

template <class T>
struct Probe {
  // Stands for the value in failure messages, since the value may be 16 MiB of text or not
  // printable.
  std::string label;
  T value;
  // Set for null entries alone. SweepEach judges only null texts, and this flag saves it from
  // comparing values of every type.
  bool isNull = false;
};

const std::string& HugeText() {
  // 16u << 20 is 16777216 bytes. The string is static, so the pointers the probes take from it
  // stay good for the whole run.
  static const std::string s_text(16u << 20, 'a');
  return s_text;
}

constexpr const char* kNotUtf8 = "\xff\xfe\xc0\xaf-\xed\xa0\x80";

std::vector<Probe<const char*>> BadTexts() {
  // A plain text argument may accept or refuse the last three; what is asked of them there is an
  // answer without a crash. Functions with bounds of their own judge them by length in
  // SweepBoundedText.
  return {{"null", nullptr, true}, {"empty", ""}, {"16 MiB", HugeText().c_str()}, {"not UTF-8", kNotUtf8}};
}

const std::vector<int>& BadNumbers() {
  // 511, 512 and 513 stand around the ticket limit of 511 bytes. 1 << 30 and INT_MAX go far beyond
  // the 1024-byte buffers used below, so a length that is used unchecked leads to a read outside
  // the block.
  static const std::vector<int> s_numbers = {0, -1, INT_MIN, 511, 512, 513, 1 << 30, INT_MAX};
  return s_numbers;
}

// Sound values for the arguments that are not being swept, and the wrong ones for the one that is.
template <class T, class Enable = void>
struct Inputs;

template <>
struct Inputs<const char*> {
  // A short text that has to serve as room id, open id, path or name alike, so a function that
  // wants a special form may still turn it down.
  static const char* Good() { return "101"; }
  static std::vector<Probe<const char*>> Bad() { return BadTexts(); }
};

template <class T>
struct Inputs<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T Good() { return 1; }
  static std::vector<Probe<T>> Bad() {
    std::vector<Probe<T>> out;
    // For an unsigned T the cast wraps: -1 turns into 4294967295 for 32 bits, while the label
    // keeps the number as listed.
    for (int n : BadNumbers()) out.push_back({std::to_string(n), static_cast<T>(n)});
    return out;
  }
};

template <class T>
struct Inputs<T, std::enable_if_t<std::is_enum_v<T>>> {
  static T Good() { return static_cast<T>(1); }
  static std::vector<Probe<T>> Bad() {
    std::vector<Probe<T>> out;
    for (int n : BadNumbers()) out.push_back({std::to_string(n), static_cast<T>(n)});
    return out;
  }
};

template <>
struct Inputs<bool> {
  static bool Good() { return false; }
  static std::vector<Probe<bool>> Bad() { return {}; }
};

template <class T>
struct Inputs<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static T Good() { return 1; }
  static std::vector<Probe<T>> Bad() {
    // -1 and the largest finite value are included, as a test for NaN and infinity alone would let
    // them through.
    return {{"NaN", std::numeric_limits<T>::quiet_NaN()},
            {"inf", std::numeric_limits<T>::infinity()},
            {"-inf", -std::numeric_limits<T>::infinity()},
            {"-1", -1},
            {"max", std::numeric_limits<T>::max()}};
  }
};

// Shared sound records for the pointer arguments of these types. They are globals so that the
// pointers outlive the tuple of arguments they are placed in.
int g_position[3] = {1, 2, 3};
float g_axis[3] = {0.0f, 0.0f, 1.0f};
_tag_IZKW_VOICE_TYPE_EQUALIZER g_equalizer{};
_tag_IZKW_VOICE_TYPE_REVERB g_reverb{};

// Declared without a general body: a swept function that takes a new kind of record does not build
// until GoodRecord has a specialisation for it.
template <class T>
T* GoodRecord();
template <>
int* GoodRecord<int>() {
  return g_position;
}
template <>
float* GoodRecord<float>() {
  return g_axis;
}
template <>
_tag_IZKW_VOICE_TYPE_EQUALIZER* GoodRecord<_tag_IZKW_VOICE_TYPE_EQUALIZER>() {
  return &g_equalizer;
}
template <>
_tag_IZKW_VOICE_TYPE_REVERB* GoodRecord<_tag_IZKW_VOICE_TYPE_REVERB>() {
  return &g_reverb;
}

// Fixed-size records (positions, axes, effect records): sound ones, or none.
template <class T>
struct Inputs<T*, std::enable_if_t<!std::is_function_v<T> && !std::is_same_v<T, const char> &&
                                   !std::is_same_v<T, void>>> {
  static T* Good() { return GoodRecord<T>(); }
  static std::vector<Probe<T*>> Bad() { return {{"null", nullptr, true}}; }
};

// Callbacks and user data: none is the sound value, and the only one there is.
template <class T>
struct Inputs<T*, std::enable_if_t<std::is_function_v<T> || std::is_same_v<T, void>>> {
  // Null means no callback, which leaves nothing that could be called after the row is done.
  static T* Good() { return nullptr; }
  static std::vector<Probe<T*>> Bad() { return {}; }
};

// ---- the sweep

std::string Show(long long v) { return std::to_string(v); }
std::string Show(double v) { return std::to_string(v); }
// Tells text from null and does not print the text, which may be long or unreadable.
std::string Show(const char* v) { return v ? "text" : "(null)"; }

template <class R>
std::string ShowResult(R r) {
  // The branches are chosen at compile time, because each cast is valid for its own group of types
  // only. A pointer result has to convert to const char*; bool, enum and integer results go
  // through long long.
  if constexpr (std::is_pointer_v<R>) {
    return Show(static_cast<const char*>(r));
  } else if constexpr (std::is_floating_point_v<R>) {
    return Show(static_cast<double>(r));
  } else {
    return Show(static_cast<long long>(r));
  }
}

class Sweep {
 public:
  explicit Sweep(bool inRoom) : m_inRoom(inRoom) {}
  bool InRoom() const { return m_inRoom; }
  // A call that must be refused: 0 (or whatever `ok` names) is a failure.
  void MustFail(const std::string& what, bool succeeded) {
    // Failures are gathered and not asserted, so one run names each wrong answer instead of
    // stopping at the first. The text in what has to hold the argument and the answer, as nothing
    // else is kept. The call is counted either way, and PollAll runs before the next probe.
    ++m_calls;
    if (succeeded) m_failures.push_back(what);
    kyz_test::PollAll();
  }
  // A call whose answer only has to come.
  void Answered() {
    ++m_calls;
    kyz_test::PollAll();
  }
  const std::vector<std::string>& Failures() const { return m_failures; }
  int Calls() const { return m_calls; }

 private:
  bool m_inRoom;
  int m_calls = 0;
  std::vector<std::string> m_failures;
};

// Every argument in turn takes each of its wrong values, the others their sound ones. A null text
// is refused unless its bit is set in `nullAllowed`; the answer counts when the function returns an
// int (0 being success).
template <class R, class... A, size_t... I>
void SweepEach(Sweep& sweep, const std::string& name, R (*fn)(A...), uint32_t nullAllowed,
               std::index_sequence<I...>) {
  using Args = std::tuple<std::decay_t<A>...>;
  // The index arrives as an integral_constant, so its value is part of the type and can select the
  // tuple element at compile time. The fold at the end calls this lambda once for each argument,
  // from left to right.
  auto one = [&](auto index) {
    constexpr size_t i = decltype(index)::value;
    using T = std::tuple_element_t<i, Args>;
    // Types without wrong values, such as bool and callbacks, give an empty list, so the argument
    // adds no call.
    for (const Probe<T>& p : Inputs<T>::Bad()) {
      // Built anew for each probe, so the wrong value of the last one is gone and one argument at
      // a time is off. Every argument type needs a Good() for this.
      Args args{Inputs<std::decay_t<A>>::Good()...};
      std::get<i>(args) = p.value;
      // Arguments are counted from 1 in messages, while the bits of nullAllowed are counted from
      // 0.
      const std::string what = name + " argument " + std::to_string(i + 1) + " " + p.label;
      if constexpr (std::is_void_v<R>) {
        std::apply(fn, args);
        sweep.Answered();
      } else {
        const R result = std::apply(fn, args);
        // Four conditions must hold before a 0 is a failure: an int result, a text argument, a
        // null value and a clear bit. With nullAllowed 3 the bits for i = 0 and 1 are set, so a
        // null third text is still judged, since 3 & 4 is 0.
        const bool judged = std::is_same_v<R, int> && std::is_same_v<T, const char*> && p.isNull &&
                            !(nullAllowed & (1u << i));
        if (judged) {
          sweep.MustFail(what + " answered " + ShowResult(result), result == 0);
        } else {
          sweep.Answered();
        }
      }
    }
  };
  (one(std::integral_constant<size_t, I>{}), ...);
}

// One entry for an exported name: either run sweeps it or reason says why it is left alone. The
// first table test fails for a row with neither.
struct Row {
  // Empty for what cannot be called wrongly (data, functions without arguments, fixed-size
  // blocks); the reason says why.
  std::function<void(Sweep&)> run;
  const char* reason = nullptr;
  // RunTable picks rows by this flag for the pass inside a room. Swept leaves it false; the
  // bounded helper in Table sets it.
  bool roomFamily = false;  // swept again inside a room
};

template <class R, class... A>
Row Swept(const char* name, R (*fn)(A...), uint32_t nullAllowed = 0) {
  // Without this a function with no arguments would give a row that runs, makes no call and looks
  // covered.
  static_assert(sizeof...(A) > 0, "a function without arguments has nothing to sweep");
  return {[=](Sweep& s) {
            // Plain sweeps include values a function may accept, which inside a room could change
            // its state, so they stay outside. name is kept as a pointer and has to outlive the
            // row, as the literals from the macros do.
            if (!s.InRoom()) SweepEach(s, name, fn, nullAllowed, std::index_sequence_for<A...>{});
          },
          nullptr};
}

Row Nothing(const char* reason) { return {nullptr, reason}; }

// The function answers a value (a level, a volume, a yes or no), not a code: nothing is judged.
constexpr uint32_t kAnswersAValue = ~0u;
// The first argument, a path, may be null: the request reads it as empty and its completion refuses it.
constexpr uint32_t kNullPathInCompletion = 1u;
// A download's file id and path, a conversion's file id, a streaming recording's path: null reads
// as empty, refused through the completion (1004, 32784, 4097); the languages of a conversion and a
// streaming recording, a translation's source language and a speech's voice name: null takes the
// default.
constexpr uint32_t kNullFirstTwo = 3u;
constexpr uint32_t kNullFirstThree = 7u;
// Bit 1 alone: a null first text is still judged, while a null second one is only answered.
constexpr uint32_t kNullSecond = 2u;

// ---- data and lengths

// Heap bytes of exactly the given size: a read past them is a sanitizer report.
class Bytes {
 public:
  // A size of 0 still takes one byte, so the pointer is real. The fill has no NUL in it, so code
  // that looks for the end of the text instead of using the length runs out of the block.
  explicit Bytes(size_t n) : m_bytes(new char[n == 0 ? 1 : n]) { std::memset(m_bytes, 't', n == 0 ? 1 : n); }
  ~Bytes() { delete[] m_bytes; }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  char* get() { return m_bytes; }

 private:
  char* m_bytes;
};

// The real size behind a length that must be refused. It is also the upper bound in the
// DIRUDE_AVRoom_SendCustomData row, so a change here moves that bound too.
constexpr int kBufferBytes = 1024;

// (data, length) pairs: lengths inside [low, high] must be given with their bytes, the others must
// be refused without a byte being read. A null buffer with a length is refused as well.
void SweepLength(Sweep& sweep, const std::string& name, int low, int high,
                 const std::function<int(const char* data, int length)>& call) {
  for (int length : BadNumbers()) {
    // For the ticket bounds 1 to 511 only 511 lies inside and the other seven numbers must be
    // refused. For 0 to 2048 the inside ones are 0, 511, 512 and 513.
    const bool inside = length >= low && length <= high;
    if (sweep.InRoom() && inside) continue;  // inside a room only refusals are asked for
    // Inside lengths get a block of exactly that size. Outside ones get 1024 bytes whatever they
    // claim, so a length such as 1 << 30 that is used anyway reads past the end.
    Bytes bytes(inside ? static_cast<size_t>(length) : kBufferBytes);
    const int result = call(bytes.get(), length);
    const std::string what =
        name + " length " + std::to_string(length) + " answered " + std::to_string(result);
    if (inside) {
      sweep.Answered();
    } else {
      sweep.MustFail(what, result == 0);
    }
    // Asked for sound lengths too, as no positive length fits a null buffer. Null with length 0 is
    // left out, because that can mean that no data is given.
    if (length > 0) {
      const int nullResult = call(nullptr, length);
      sweep.MustFail(
          name + " null data of length " + std::to_string(length) + " answered " + std::to_string(nullResult),
          nullResult == 0);
    }
  }
}

// A text argument with bounds in bytes (room ids, open ids): null, empty and over-long are refused.
void SweepBoundedText(Sweep& sweep, const std::string& name, size_t high,
                      const std::function<int(const char* text)>& call) {
  for (const Probe<const char*>& p : BadTexts()) {
    // The tests for null and for the empty text come before strlen, which must not see null. The
    // non-UTF-8 text is shorter than the limit of 127 used below, so it counts as inside and may
    // be accepted.
    const bool inside = p.value && *p.value && std::strlen(p.value) <= high;
    if (sweep.InRoom() && inside) continue;
    const int result = call(p.value);
    if (inside) {
      sweep.Answered();
    } else {
      sweep.MustFail(name + " " + p.label + " answered " + std::to_string(result), result == 0);
    }
  }
}

// ---- functions that need a row of their own

const char* LogDir() {
  // The static string keeps the returned pointer alive after the call. It is assigned again on
  // every call, so an earlier pointer must not be kept across a later one.
  static std::string s_dir;
  s_dir = nskyz::av::AVContextProxy::CreateInstance()->GetLogDir();
  return s_dir.c_str();
}

// -1 marks that no completion has come yet.
int g_enterResult = -1;
void OnEnter(int result, const char*) { g_enterResult = result; }

// The enter always answers 0; its refusal arrives through the enter callback.
void SweepEnter(Sweep& sweep) {
  if (sweep.InRoom()) return;
  DIRUDE_AVContext_SetDelegate(&OnEnter, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
  auto enter = [&](const std::string& what, const char* roomId, const char* ticket, int length) {
    // Set back before the call: a result left from the attempt before would end the polling at
    // once and be judged in place of the new one.
    g_enterResult = -1;
    const int answer = DIRUDE_AVContext_EnterRoom(roomId, ticket, length, 1);
    const bool came = bridgetest::CPoll([] { return g_enterResult != -1; });
    // The condition is true, and so a failure, in three cases: the call itself answered something
    // other than 0, no completion came within the bound, or the enter completed with 0.
    sweep.MustFail("DIRUDE_AVContext_EnterRoom " + what + " completed with " + std::to_string(g_enterResult),
                   answer != 0 || !came || g_enterResult == 0);
  };
  enter("null room id", nullptr, "t", 1);
  enter("empty room id", "", "t", 1);
  for (int length : BadNumbers()) {
    // Leaves out 511, the one listed length that a ticket may have; the other seven must be
    // refused.
    if (length >= 1 && length <= 511) continue;
    Bytes bytes(kBufferBytes);
    enter("ticket length " + std::to_string(length), "101", bytes.get(), length);
  }
  enter("null ticket", "101", nullptr, 4);
  DIRUDE_AVContext_Destroy();
}

void SweepRoutes(Sweep& sweep) {
  const char* one[] = {"101"};
  // The null comes second, behind a sound id, so a check of the first entry alone is not enough.
  const char* withNull[] = {"101", nullptr};
  const char* huge[] = {HugeText().c_str()};
  const char* empty[] = {""};
  for (int count : BadNumbers()) {
    // Every count is given with an array of one: more than a route holds must not be read.
    const int result = DIRUDE_AVRoom_SetServerAudioRoute(3, one, count, 1, nullptr, 0);
    // Only 1 agrees with the array. 0 has to be refused as well: the modes used here, 3 for
    // sending and 4 for receiving, go with a list of at least one id.
    const bool inside = count == 1;
    if (!inside) {
      sweep.MustFail("DIRUDE_AVRoom_SetServerAudioRoute send count " + std::to_string(count) + " answered " +
                         std::to_string(result),
                     result == 0);
    } else {
      sweep.Answered();
    }
    const int recv = DIRUDE_AVRoom_SetServerAudioRoute(1, nullptr, 0, 4, one, count);
    if (!inside) {
      sweep.MustFail("DIRUDE_AVRoom_SetServerAudioRoute receive count " + std::to_string(count) +
                         " answered " + std::to_string(recv),
                     recv == 0);
    } else {
      sweep.Answered();
    }
  }
  struct Case {
    const char* what;
    const char** ids;
    int count;
  } cases[] = {{"a null id", withNull, 2}, {"a 16 MiB id", huge, 1}, {"an empty id", empty, 1}};
  for (const Case& c : cases) {
    const int result = DIRUDE_AVRoom_SetServerAudioRoute(3, c.ids, c.count, 1, nullptr, 0);
    sweep.MustFail(
        std::string("DIRUDE_AVRoom_SetServerAudioRoute ") + c.what + " answered " + std::to_string(result),
        result == 0);
  }
}

// Out buffers: a null buffer with any size is not written; real buffers are given with their size.
void SweepOutBuffer(Sweep& sweep, const char* name, int (*fn)(char*, int)) {
  if (sweep.InRoom()) return;
  for (int size : BadNumbers()) {
    fn(nullptr, size);
    sweep.Answered();
    // 1 << 30 and INT_MAX are given with null alone, since a real block of that size would be
    // needed to back them. Zero and negative sizes get one byte, and writing more than that is a
    // sanitizer report.
    if (size <= kBufferBytes) {
      Bytes bytes(size > 0 ? static_cast<size_t>(size) : 1);
      fn(bytes.get(), size);
      sweep.Answered();
    }
  }
  (void)name;
}

// Device lists: entries of entryLength bytes, count of them; a product past the buffer, or one that
// overflows, is never written.
void SweepDeviceList(Sweep& sweep, int (*fn)(char*, int, int)) {
  if (sweep.InRoom()) return;
  for (int entry : BadNumbers()) {
    for (int count : BadNumbers()) {
      fn(nullptr, entry, count);
      sweep.Answered();
      // Multiplied as long long because int would overflow: (1 << 30) * 512 is 2^39. The sign
      // checks below are needed beside the product, as -1 * -1 gives 1.
      const long long bytes = static_cast<long long>(entry) * count;
      // The smallest product of two positive numbers in the list is 511 * 511 = 261121, so a real
      // buffer is used only where entry or count is 0. It then has one byte, and a list written
      // into it runs over.
      if (entry >= 0 && count >= 0 && bytes <= kBufferBytes) {
        Bytes buffer(static_cast<size_t>(bytes));
        fn(buffer.get(), entry, count);
        sweep.Answered();
      }
    }
  }
}

void SweepTicketGenerator(Sweep& sweep) {
  if (sweep.InRoom()) return;
  const char* key = "0123456789abcdef";
  unsigned char out[512];
  auto gen = [&](const char* roomId, const char* openId, const char* k, unsigned char* buffer,
                 unsigned size) {
    return DIRUDE_AuthBuffer_GenAuthBuffer(1400, roomId, openId, k, buffer, size);
  };
  for (const Probe<const char*>& p : BadTexts()) {
    gen(p.value, "101", key, out, sizeof out);  // a null room id is the empty text
    sweep.Answered();
    // This function answers a length, so 0 is the refusal and any other value counts as success,
    // the reverse of the functions that return a code.
    const unsigned length = gen("101", p.value, key, out, sizeof out);
    if (p.isNull) {
      sweep.MustFail("DIRUDE_AuthBuffer_GenAuthBuffer null open id", length != 0);
    } else {
      sweep.Answered();
    }
    // Every bad key is judged, not null alone: the others are empty, 16 MiB and 8 bytes long, none
    // of them the 16 bytes of the sound key.
    const unsigned keyed = gen("101", "101", p.value, out, sizeof out);
    sweep.MustFail(std::string("DIRUDE_AuthBuffer_GenAuthBuffer key ") + p.label, keyed != 0);
  }
  for (unsigned size : {0u, 1u, 295u, 296u}) {
    // Each size is backed by a heap block of that many bytes, one byte for 0, so a ticket written
    // past the stated size is reported.
    Bytes small(size);
    gen("101", "101", key, reinterpret_cast<unsigned char*>(small.get()), size);
    sweep.Answered();
  }
}

void SweepCipher(Sweep& sweep) {
  if (sweep.InRoom()) return;
  const unsigned char key[16] = {1};
  // 1 << 30 and INT_MAX are left out, as the buffers here are really allocated to match the
  // length.
  for (int length : {0, -1, INT_MIN, 511, 512, 513}) {
    const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    // One byte more than needed keeps data() pointing at something when length is 0 or negative.
    std::vector<unsigned char> in(n + 1, 7);
    std::vector<unsigned char> out(n + 17);
    // A start value that is not a valid length. For a negative length the check wants 0, so
    // leaving outLength untouched fails just as setting it to a size does.
    int outLength = -5;
    symmetry_encrypt(in.data(), length, key, out.data(), &outLength);
    if (length < 0) {
      sweep.MustFail("symmetry_encrypt length " + std::to_string(length), outLength != 0);
    } else {
      sweep.Answered();
    }
    int capacity = static_cast<int>(out.size());
    // Decrypting reports success with a value other than 0, and bytes that are all 7 must not pass
    // as cipher text at any of these lengths, 0 and 512 among them.
    const int plain = symmetry_decrypt(in.data(), length, key, out.data(), &capacity);
    sweep.MustFail("symmetry_decrypt of " + std::to_string(length) + " bytes that are no cipher text",
                   plain != 0);
  }
  int outLength = -5;
  // Input and output are both null with a length of 4: the call must set outLength to 0 and not go
  // through either pointer.
  symmetry_encrypt(nullptr, 4, key, nullptr, &outLength);
  sweep.MustFail("symmetry_encrypt null input and output", outLength != 0);
  unsigned char block[8] = {};
  int capacity = -1;
  // A negative capacity must be refused and not be taken as a large unsigned size.
  sweep.MustFail("symmetry_decrypt capacity -1", symmetry_decrypt(block, 8, key, block, &capacity) != 0);
}

// The transforms leave their data as it is for a size outside their contract; sizes at or below 0,
// and 1 << 30, far past every transform's largest, must not touch the 64 floats given.
void SweepKernelSizes(Sweep& sweep, const char* name, const std::function<void(float*, int)>& call) {
  if (sweep.InRoom()) return;
  for (int n : {0, -1, INT_MIN, 1 << 30}) {
    std::vector<float> data(64, 0.5f);
    call(data.data(), n);
    // Exact comparison is right for floats here, because untouched values stay equal. Access
    // beyond the 64 is left to the sanitizer.
    sweep.MustFail(std::string(name) + " size " + std::to_string(n) + " changed its data",
                   data != std::vector<float>(64, 0.5f));
  }
}

// Declared ahead because the tests use it before the rows, which come last, after the macros that
// write them.
std::map<std::string, Row> Table();

std::vector<std::string> Exports() {
  std::ifstream in(std::string(KYZ_SOURCE_DIR) + "/src/package/kyz_exports.txt");
  std::vector<std::string> names;
  // Lines are taken as they are apart from blank ones and those starting with #, so a space at
  // either end becomes part of the name and the name finds no row.
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    names.push_back(line);
  }
  return names;
}

TEST(ExportSweep, EveryExportedNameHasARowAndEveryRowAnExport) {
  const std::vector<std::string> names = Exports();
  // A file that cannot be opened gives an empty list without an error, and the first loop would
  // then check nothing; the floor of 200 names stops that.
  ASSERT_GT(names.size(), 200u) << "the export list was read";
  const std::map<std::string, Row> table = Table();
  for (const std::string& name : names) EXPECT_EQ(table.count(name), 1u) << name << " has no row";
  const std::set<std::string> listed(names.begin(), names.end());
  for (const auto& row : table) EXPECT_EQ(listed.count(row.first), 1u) << row.first << " is not exported";
  for (const auto& row : table) {
    EXPECT_TRUE(row.second.run || row.second.reason) << row.first << ": a row sweeps or says why not";
  }
}

// The working folder of the sweep is the test's own: a path argument may make a file.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string& dir) {
    // With a null buffer getcwd allocates the text itself, and it has to be given back with free,
    // not delete.
    char* old = getcwd(nullptr, 0);
    m_old = old ? old : ".";
    free(old);
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~ScopedWorkingDir() { EXPECT_EQ(chdir(m_old.c_str()), 0); }

 private:
  std::string m_old;
};

void RunTable(Sweep& sweep, bool roomFamilyOnly, int leastCalls) {
  const std::map<std::string, Row> table = Table();
  // A std::map goes through its rows in the order of their names, not as they are written in
  // Table. A row must therefore not count on the one written above it having run.
  for (const auto& row : table) {
    if (!row.second.run || (roomFamilyOnly && !row.second.roomFamily)) continue;
    row.second.run(sweep);
    // Settings a probe may have changed go back to the test's own.
    DIRUDE_AVContext_SetLogPath(LogDir());
    // Done after every row that runs and not only after those for the path and region, so the next
    // row does not start with a probe's leftovers.
    DIRUDE_AVContext_SetRegion("DEFAULT");
  }
  kyz_test::SettleMainAndWorker();
  for (const std::string& failure : sweep.Failures()) ADD_FAILURE() << failure;
  // Catches a table or a filter that came out nearly empty, which would report no failure and look
  // like a pass.
  EXPECT_GE(sweep.Calls(), leastCalls) << "the table was run";
}

TEST(ExportSweep, BadInputOutsideARoomIsAnsweredAndOutOfBoundsIsRefused) {
  hosttest::HostTestEnv env;
  ASSERT_EQ(DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", HostRoomEnv::kSelf), 0);
  // An answer of 0 from Start is not yet a started context, so the sweep waits for the state;
  // otherwise the functions could be tried before the context is up.
  ASSERT_TRUE(kyz_test::PollMarked([] { return DIRUDE_AVContext_IsContextStarted(); }));
  const std::string work = std::string(LogDir()) + "/sweep";
  ASSERT_EQ(system(("mkdir -p '" + work + "'").c_str()), 0);
  // Declared after env, so it is destroyed first and the process is back in its old folder before
  // the environment ends.
  ScopedWorkingDir cwd(work);
  Sweep sweep(false);
  RunTable(sweep, false, 1000);
}

TEST(ExportSweep, InsideARoomTheRoomFunctionsStillRefuseOutOfBounds) {
  HostRoomEnv env;
  ASSERT_EQ(DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", HostRoomEnv::kSelf), 0);
  ASSERT_TRUE(bridgetest::CPoll([] { return DIRUDE_AVContext_IsContextStarted(); }));
  ASSERT_EQ(DIRUDE_AVContext_EnterRoom(HostRoomEnv::kRoom, "auth", 4, 1), 0);
  // The enter completes through polling, so the state is awaited; probes sent earlier could meet
  // the checks for a missing room and not the bounds.
  ASSERT_TRUE(bridgetest::CPoll([] { return DIRUDE_AVContext_IsRoomEntered(); }));
  Sweep sweep(true);
  // Only rows made by bounded run here, hence the lower floor of 50 calls.
  RunTable(sweep, true, 50);
  EXPECT_TRUE(DIRUDE_AVContext_IsRoomEntered()) << "no probe left the room";
  DIRUDE_AVContext_Destroy();
}

// #fn makes the key from the name that is called, so the two cannot drift apart. ## drops the
// comma when no mask is given.
#define SWEPT(fn, ...) \
  { #fn, Swept(#fn, &fn, ##__VA_ARGS__) }
#define NONE(fn) \
  { #fn, Nothing("no arguments") }
// Takes the row as variable arguments, because commas inside braces would otherwise split it into
// more macro arguments.
#define ROW(fn, ...) \
  { #fn, __VA_ARGS__ }

// A name written twice would leave one of its two rows, as a map keeps one entry per key, and
// nothing would report the other.
std::map<std::string, Row> Table() {
  // Marks a row for the room pass too. A run given here is called both inside and outside a room
  // and has to look at InRoom itself for calls that belong to one of the two.
  const auto bounded = [](std::function<void(Sweep&)> run) { return Row{std::move(run), nullptr, true}; };
  return {
      // Data the host may read or set.
      ROW(DIVUVA_DEBUG, Nothing("data: a flag")),
      ROW(DIVUVA_VERSION, Nothing("data: the version text")),
      ROW(g_av_context, Nothing("data: the context object")),
      ROW(g_zkwDelegate, Nothing("data: the host's delegate")),
      ROW(sdk_match, Nothing("data: a flag")),
      NONE(IZKWContextGetInstanceInner),

      // ---- top level and context
      NONE(DIRUDE_Poll),
      NONE(DIRUDE_GetSDKVersion),
      SWEPT(DIRUDE_SetAppVersion),
      SWEPT(DIRUDE_AVContext_Start),
      NONE(DIRUDE_AVContext_Stop),
      NONE(DIRUDE_AVContext_Destroy),
      ROW(DIRUDE_AVContext_SetDelegate, Nothing("callbacks only: every one may be null")),
      NONE(DIRUDE_AVContext_IsContextStarted),
      NONE(DIRUDE_AVContext_IsRoomEntered),
      ROW(DIRUDE_AVContext_EnterRoom, {&SweepEnter}),
      NONE(DIRUDE_AVContext_ExitRoom),
      SWEPT(DIRUDE_AVContext_SetLogLevel),
      SWEPT(DIRUDE_AVContext_SetLogPath),
      SWEPT(DIRUDE_AVContext_SetRegion),
      SWEPT(DIRUDE_AVContext_SetHost),
      NONE(DIRUDE_AVContext_CheckMic),
      NONE(DIRUDE_AVContext_CheckMicPermission),
      SWEPT(DIRUDE_AVContext_StartRealTimeASR),
      NONE(DIRUDE_AVContext_StopRealTimeASR),
      NONE(DIRUDE_AVContext_Pause),
      NONE(DIRUDE_AVContext_Resume),
      SWEPT(DIRUDE_AVContext_InitAgeDectection),
      SWEPT(DIRUDE_AVContext_EnableAgeDectection),
      SWEPT(DIRUDE_AVContext_SetRecvMixStreamCount),
      SWEPT(DIRUDE_AVContext_GetAdvanceParams),
      SWEPT(DIRUDE_AVContext_SetAdvanceParams),
      ROW(DIRUDE_AVContext_TrackingVolume, {[](Sweep& s) {
            if (s.InRoom()) return;
            for (const Probe<float>& p : Inputs<float>::Bad()) {
              const int result = DIRUDE_AVContext_TrackingVolume(p.value);
              // Ends what an accepted probe may have started before the next one is tried.
              DIRUDE_AVContext_StopTrackingVolume();
              // Of the five floats only the largest finite one may be answered with 0; NaN, both
              // infinities and -1 must be refused.
              s.MustFail("DIRUDE_AVContext_TrackingVolume " + p.label + " answered " + std::to_string(result),
                         result == 0 && (!std::isfinite(p.value) || p.value <= 0));
            }
          }}),
      NONE(DIRUDE_AVContext_StopTrackingVolume),
      SWEPT(DIRUDE_AVContext_SetAudioRole),
      SWEPT(DIRUDE_AVContext_SetRangeAudioMode),
      SWEPT(DIRUDE_AVContext_SetRangeAudioTeamID),

      // ---- room
      NONE(DIRUDE_AVRoom_GetQualityTips),
      NONE(DIRUDE_AVRoom_GetRoomType),
      SWEPT(DIRUDE_AVRoom_ChangeRoomType),
      NONE(DIRUDE_AVRoom_GetRoomID),
      SWEPT(DIRUDE_AVRoom_UpdateAudioRecvRange),
      SWEPT(DIRUDE_AVRoom_UpdateSpatializerRecvRange),
      SWEPT(DIRUDE_AVRoom_UpdateSelfPosition),
      SWEPT(DIRUDE_AVRoom_UpdateOtherPosition),
      ROW(DIRUDE_AVRoom_StartRoomSharing, bounded([](Sweep& s) {
            // One text is swept at a time, with a one-byte ticket and a sound second id, so a
            // refusal points to that text.
            SweepBoundedText(s, "DIRUDE_AVRoom_StartRoomSharing room id", 127,
                             [](const char* t) { return DIRUDE_AVRoom_StartRoomSharing(t, "101", "t", 1); });
            SweepBoundedText(s, "DIRUDE_AVRoom_StartRoomSharing open id", 127,
                             [](const char* t) { return DIRUDE_AVRoom_StartRoomSharing("101", t, "t", 1); });
            // No ticket at all is allowed; one that is given has 1 to 511 bytes.
            SweepLength(s, "DIRUDE_AVRoom_StartRoomSharing ticket", 1, 511, [](const char* d, int n) {
              return DIRUDE_AVRoom_StartRoomSharing("101", "101", d, n);
            });
          })),
      NONE(DIRUDE_AVRoom_StopRoomSharing),
      ROW(DIRUDE_AVRoom_SwitchRoom, bounded([](Sweep& s) {
            SweepBoundedText(s, "DIRUDE_AVRoom_SwitchRoom room id", 127,
                             [](const char* t) { return DIRUDE_AVRoom_SwitchRoom(t, "t", 1); });
            SweepLength(s, "DIRUDE_AVRoom_SwitchRoom ticket", 1, 511,
                        [](const char* d, int n) { return DIRUDE_AVRoom_SwitchRoom("101", d, n); });
          })),
      ROW(DIRUDE_AVRoom_SendCustomData, bounded([](Sweep& s) {
            SweepLength(s, "DIRUDE_AVRoom_SendCustomData", 0, kBufferBytes,
                        [](const char* d, int n) { return DIRUDE_AVRoom_SendCustomData(d, n, 1); });
            if (s.InRoom()) return;
            // The repeat count has no bound to check here, so each value must merely be answered;
            // these calls are kept out of the room.
            for (int repeat : BadNumbers()) {
              DIRUDE_AVRoom_SendCustomData("d", 1, repeat);
              s.Answered();
            }
          })),
      NONE(DIRUDE_AVRoom_StopSendCustomData),
      ROW(DIRUDE_AVRoom_SendCustomStreamData, bounded([](Sweep& s) {
            SweepLength(s, "DIRUDE_AVRoom_SendCustomStreamData", 0, 2048,
                        [](const char* d, int n) { return DIRUDE_AVRoom_SendCustomStreamData(d, n); });
          })),
      SWEPT(DIRUDE_AVRoom_SetCustomStreamDataCallback),
      ROW(DIRUDE_AVRoom_SetServerAudioRoute, bounded(&SweepRoutes)),
      ROW(DIRUDE_AVRoom_GetCurrentSendAudioRoute,
          {[](Sweep& s) { SweepOutBuffer(s, "send", &DIRUDE_AVRoom_GetCurrentSendAudioRoute); }}),
      ROW(DIRUDE_AVRoom_GetCurrentRecvAudioRoute,
          {[](Sweep& s) { SweepOutBuffer(s, "recv", &DIRUDE_AVRoom_GetCurrentRecvAudioRoute); }}),

      // ---- room manager: (bool, open id)
      SWEPT(DIRUDE_AVRoomManager_EnableMic),
      SWEPT(DIRUDE_AVRoomManager_EnableSpeaker),
      SWEPT(DIRUDE_AVRoomManager_EnableAudioCaptureDevice),
      SWEPT(DIRUDE_AVRoomManager_EnableAudioPlayDevice),
      SWEPT(DIRUDE_AVRoomManager_EnableAudioSend),
      SWEPT(DIRUDE_AVRoomManager_EnableAudioRecv),
      SWEPT(DIRUDE_AVRoomManager_GetMicState),
      SWEPT(DIRUDE_AVRoomManager_GetSpeakerState),
      SWEPT(DIRUDE_AVRoomManager_ForbidUserOperation),

      // ---- audio control
      SWEPT(DIRUDE_AVAudioCtrl_EnableAudioCaptureDevice),
      SWEPT(DIRUDE_AVAudioCtrl_EnableAudioPlayDevice),
      NONE(DIRUDE_AVAudioCtrl_IsAudioCaptureDeviceEnabled),
      NONE(DIRUDE_AVAudioCtrl_IsAudioPlayDeviceEnabled),
      SWEPT(DIRUDE_AVAudioCtrl_EnableAudioSend),
      SWEPT(DIRUDE_AVAudioCtrl_EnableAudioRecv),
      NONE(DIRUDE_AVAudioCtrl_IsAudioSendEnabled),
      NONE(DIRUDE_AVAudioCtrl_IsAudioRecvEnabled),
      SWEPT(DIRUDE_AVAudioCtrl_EnableLoopBack),
      SWEPT(DIRUDE_AVAudioCtrl_EnableMixSystemAudioToSend),
      SWEPT(DIRUDE_AVAudioCtrl_EnableAudioDispatcher),
      SWEPT(DIRUDE_AVAudioCtrl_CheckDeviceMuteState),
      SWEPT(DIRUDE_AVAudioCtrl_SetAudioRouteChangeCallback),
      NONE(DIRUDE_AVAudioCtrl_GetMicListCount),
      ROW(DIRUDE_AVAudioCtrl_GetMicList,
          {[](Sweep& s) { SweepDeviceList(s, &DIRUDE_AVAudioCtrl_GetMicList); }}),
      SWEPT(DIRUDE_AVAudioCtrl_SelectMic),
      NONE(DIRUDE_AVAudioCtrl_GetSpeakerListCount),
      ROW(DIRUDE_AVAudioCtrl_GetSpeakerList,
          {[](Sweep& s) { SweepDeviceList(s, &DIRUDE_AVAudioCtrl_GetSpeakerList); }}),
      SWEPT(DIRUDE_AVAudioCtrl_SelectSpeaker),
      NONE(DIRUDE_AVAudioCtrl_GetMicLevel),
      SWEPT(DIRUDE_AVAudioCtrl_SetMicVolume),
      NONE(DIRUDE_AVAudioCtrl_GetMicVolume),
      NONE(DIRUDE_AVAudioCtrl_GetSpeakerLevel),
      SWEPT(DIRUDE_AVAudioCtrl_SetSpeakerVolume),
      NONE(DIRUDE_AVAudioCtrl_GetSpeakerVolume),
      SWEPT(DIRUDE_AVAudioCtrl_SetSpeakerVolumeByOpenID),
      SWEPT(DIRUDE_AVAudioCtrl_GetSpeakerVolumeByOpenID, kAnswersAValue),
      SWEPT(DIRUDE_AVAudioCtrl_SetMicDeviceVolume),
      NONE(DIRUDE_AVAudioCtrl_GetMicDeviceVolume),
      SWEPT(DIRUDE_AVAudioCtrl_SetSpeakerDeviceVolume),
      NONE(DIRUDE_AVAudioCtrl_GetSpeakerDeviceVolume),
      NONE(DIRUDE_AVAudioCtrl_GetSendStreamLevel),
      SWEPT(DIRUDE_AVAudioCtrl_GetRecvStreamLevel, kAnswersAValue),
      SWEPT(DIRUDE_AVAudioCtrl_GetVolumeByUin, kAnswersAValue),
      SWEPT(DIRUDE_AVAudioCtrl_AddAudioBlackList),
      SWEPT(DIRUDE_AVAudioCtrl_RemoveAudioBlackList),
      SWEPT(DIRUDE_AVAudioCtrl_IsOpenIdInAudioBlackList, kAnswersAValue),
      SWEPT(DIRUDE_AVAudioCtrl_InitSpatializer),
      SWEPT(DIRUDE_AVAudioCtrl_EnableSpatializer),
      NONE(DIRUDE_AVAudioCtrl_IsEnableSpatializer),
      SWEPT(DIRUDE_AVAudioCtrl_SetAudioMixCount),
      SWEPT(DIRUDE_AVAudioCtrl_AddSameTeamSpatializer),
      SWEPT(DIRUDE_AVAudioCtrl_RemoveSameTeamSpatializer),
      SWEPT(DIRUDE_AVAudioCtrl_AddSpatializerBlacklist),
      SWEPT(DIRUDE_AVAudioCtrl_RemoveSpatializerBlacklist),
      NONE(DIRUDE_AVAudioCtrl_ClearSpatializerBlacklist),
      SWEPT(DIRUDE_AVAudioCtrl_StartAccompany),
      SWEPT(DIRUDE_AVAudioCtrl_StopAccompany),
      NONE(DIRUDE_AVAudioCtrl_PauseAccompany),
      NONE(DIRUDE_AVAudioCtrl_ResumeAccompany),
      NONE(DIRUDE_AVAudioCtrl_IsAccompanyPlayEnd),
      SWEPT(DIRUDE_AVAudioCtrl_EnableAccompanyPlay),
      SWEPT(DIRUDE_AVAudioCtrl_EnableAccompanyLoopBack),
      SWEPT(DIRUDE_AVAudioCtrl_SetAccompanyKey),
      SWEPT(DIRUDE_AVAudioCtrl_SetAccompanyVolume),
      NONE(DIRUDE_AVAudioCtrl_GetAccompanyVolume),
      NONE(DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeByMs),
      NONE(DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeByMs),
      SWEPT(DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeMsById),
      SWEPT(DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeMsById),
      SWEPT(DIRUDE_AVAudioCtrl_SetAccompanyFileCurrentPlayedTimeByMs),
      SWEPT(DIRUDE_AVAudioCtrl_PlayEffect),
      SWEPT(DIRUDE_AVAudioCtrl_PauseEffect),
      SWEPT(DIRUDE_AVAudioCtrl_ResumeEffect),
      SWEPT(DIRUDE_AVAudioCtrl_StopEffect),
      NONE(DIRUDE_AVAudioCtrl_PauseAllEffects),
      NONE(DIRUDE_AVAudioCtrl_ResumeAllEffects),
      NONE(DIRUDE_AVAudioCtrl_StopAllEffects),
      NONE(DIRUDE_AVAudioCtrl_GetEffectsVolume),
      SWEPT(DIRUDE_AVAudioCtrl_SetEffectsVolume),
      SWEPT(DIRUDE_AVAudioCtrl_GetEffectVolume),
      SWEPT(DIRUDE_AVAudioCtrl_SetEffectVolume),
      SWEPT(DIRUDE_AVAudioCtrl_EnableEffectSend),
      SWEPT(DIRUDE_AVAudioCtrl_SetEffectFileCurrentPlayedTimeByMs),
      SWEPT(DIRUDE_AVAudioCtrl_GetEffectFileCurrentPlayedTimeByMs),
      SWEPT(DIRUDE_AVAudioCtrl_SetVoiceType),
      SWEPT(DIRUDE_AVAudioCtrl_SetKaraokeType),
      SWEPT(DIRUDE_AVAudioCtrl_SetKaraokeTypeAdv),
      SWEPT(DIRUDE_AVAudioCtrl_StartRecord),
      NONE(DIRUDE_AVAudioCtrl_StopRecord),
      NONE(DIRUDE_AVAudioCtrl_PauseRecord),
      NONE(DIRUDE_AVAudioCtrl_ResumeRecord),
      SWEPT(DIRUDE_AVAudioCtrl_EnableRecordLocalMic),
      SWEPT(DIRUDE_AVAudioCtrl_EnableRecordAccompany),
      SWEPT(DIRUDE_AVAudioCtrl_EnableRecordRemote),
      SWEPT(DIRUDE_AVAudioCtrl_StartRecording),
      NONE(DIRUDE_AVAudioCtrl_StopRecording),
      NONE(DIRUDE_AVAudioCtrl_PauseRecording),
      NONE(DIRUDE_AVAudioCtrl_ResumeRecording),
      SWEPT(DIRUDE_AVAudioCtrl_SetAccompanyFile),
      NONE(DIRUDE_AVAudioCtrl_GetAccompanyTotalTimeByMs),
      NONE(DIRUDE_AVAudioCtrl_GetRecordTimeByMs),
      SWEPT(DIRUDE_AVAudioCtrl_SetRecordTimeByMs),
      SWEPT(DIRUDE_AVAudioCtrl_SetRecordKaraokeType),
      NONE(DIRUDE_AVAudioCtrl_GetRecordFileDurationByMs),
      SWEPT(DIRUDE_AVAudioCtrl_StartPreview),
      NONE(DIRUDE_AVAudioCtrl_StopPreview),
      NONE(DIRUDE_AVAudioCtrl_PausePreview),
      NONE(DIRUDE_AVAudioCtrl_ResumePreview),
      SWEPT(DIRUDE_AVAudioCtrl_SetPreviewTimeByMs),
      NONE(DIRUDE_AVAudioCtrl_GetPreviewTimeByMs),
      SWEPT(DIRUDE_AVAudioCtrl_SetMixWeights),
      SWEPT(DIRUDE_AVAudioCtrl_AdjustAudioTimeByMs),
      SWEPT(DIRUDE_AVAudioCtrl_MixRecordFile),
      NONE(DIRUDE_AVAudioCtrl_CancelMixRecordFile),
      NONE(DIRUDE_AVAudioCtrl_CleanTask),
      SWEPT(DIRUDE_AVAudioCtrl_InitVoiceChanger),
      SWEPT(DIRUDE_AVAudioCtrl_FetchVoiceChangerList),
      SWEPT(DIRUDE_AVAudioCtrl_SetVoiceChangerName),
      NONE(DIRUDE_AVAudioCtrl_GetVoiceChangerParams),
      SWEPT(DIRUDE_AVAudioCtrl_GetVoiceChangerParamValue),
      SWEPT(DIRUDE_AVAudioCtrl_SetVoiceChangerParamValue),
      SWEPT(DIRUDE_AVAudioCtrl_RegisteAudioDataCallback),
      SWEPT(DIRUDE_AVAudioCtrl_UnRegisteAudioDataCallback),
      SWEPT(DIRUDE_AVAudioCtrl_SetAudioDataFormat),

      // ---- voice messages
      ROW(DIRUDE_PTT_ApplyPTTAuthbuffer, {[](Sweep& s) {
            // Up to 765 bytes, the most a request URL carries; an empty ticket clears it.
            SweepLength(s, "DIRUDE_PTT_ApplyPTTAuthbuffer", 0, 765,
                        [](const char* d, int n) { return DIRUDE_PTT_ApplyPTTAuthbuffer(d, n); });
          }}),
      SWEPT(DIRUDE_PTT_SetAppInfo),
      // A null path reads as an empty one, refused through the completion (4097, 20483).
      SWEPT(DIRUDE_PTT_StartRecording, kNullPathInCompletion),
      NONE(DIRUDE_PTT_StopRecording),
      NONE(DIRUDE_PTT_CancelRecording),
      NONE(DIRUDE_PTT_PauseRecording),
      NONE(DIRUDE_PTT_ResumeRecording),
      SWEPT(DIRUDE_PTT_UploadRecordedFile, kNullPathInCompletion),
      SWEPT(DIRUDE_PTT_DownloadRecordedFile, kNullFirstTwo),
      SWEPT(DIRUDE_PTT_StartPlayFile, kNullPathInCompletion),
      SWEPT(DIRUDE_PTT_StartPlayFileWithVoiceType),
      NONE(DIRUDE_PTT_StopPlayFile),
      NONE(DIRUDE_PTT_GetMicLevel),
      NONE(DIRUDE_PTT_GetMicVolume),
      SWEPT(DIRUDE_PTT_SetMicVolume),
      NONE(DIRUDE_PTT_GetSpeakerLevel),
      NONE(DIRUDE_PTT_GetSpeakerVolume),
      SWEPT(DIRUDE_PTT_SetSpeakerVolume),
      SWEPT(DIRUDE_PTT_SetMaxMessageLength),
      SWEPT(DIRUDE_PTT_SpeechToText, kNullFirstThree),
      SWEPT(DIRUDE_PTT_SetPTTSourceLanguage),
      SWEPT(DIRUDE_PTT_StartRecordingWithStreamingRecognition, kNullFirstThree),
      SWEPT(DIRUDE_PTT_TranslateText, kNullSecond),
      SWEPT(DIRUDE_PTT_GetFileSize, kAnswersAValue),
      SWEPT(DIRUDE_PTT_GetVoiceFileDuration, kAnswersAValue),
      SWEPT(DIRUDE_PTT_TextToSpeech, kNullSecond),

      // ---- tickets and their cipher
      ROW(DIRUDE_AuthBuffer_GenAuthBuffer, {&SweepTicketGenerator}),
      ROW(YB_TeaEncryptECB_1, Nothing("fixed 8- and 16-byte blocks: no size to get wrong")),
      ROW(YB_TeaDecryptECB_1, Nothing("fixed 8- and 16-byte blocks: no size to get wrong")),
      ROW(symmetry_encrypt, {&SweepCipher}),
      ROW(symmetry_decrypt, Nothing("swept with symmetry_encrypt")),

      // ---- the host helpers of the interface header
      ROW(ZKWSendCustomStreamData, bounded([](Sweep& s) {
            SweepLength(s, "ZKWSendCustomStreamData", 0, 2048,
                        [](const char* d, int n) { return ZKWSendCustomStreamData(d, n); });
          })),
      SWEPT(ZKWSetAudioDataCallback),
      // Null clears the weight file; a path longer than a path may be is -1.
      SWEPT(RnnNsSetWeightFile, kNullPathInCompletion),
      SWEPT(ZKWSetCustomStreamDataCallback),

      // ---- the transforms: sizes outside the contract leave the data alone
      ROW(HJT_KYZ_jdsprfft, {[](Sweep& s) { SweepKernelSizes(s, "HJT_KYZ_jdsprfft", &HJT_KYZ_jdsprfft); }}),
      ROW(HJT_KYZ_jdspirfft,
          {[](Sweep& s) { SweepKernelSizes(s, "HJT_KYZ_jdspirfft", &HJT_KYZ_jdspirfft); }}),
      ROW(HJT_KYZ_jdsphilbtf,
          {[](Sweep& s) { SweepKernelSizes(s, "HJT_KYZ_jdsphilbtf", &HJT_KYZ_jdsphilbtf); }}),
      ROW(HJT_KYZ_rfftCalcu_API,
          Nothing("fills a caller's table of tens of megabytes sized by its contract")),
      ROW(HJT_KYZ_rfftRun_API, Nothing("reads a table made by HJT_KYZ_rfftCalcu_API for its size")),
      ROW(HJT_KYZ_irfftCalcu_API,
          Nothing("fills a caller's table of tens of megabytes sized by its contract")),
      ROW(HJT_KYZ_irfftRun_API, Nothing("reads a table made by HJT_KYZ_irfftCalcu_API for its size")),
      ROW(HJT_KYZ_rfftouttoXk_N2, Nothing("split arrays of n/2+1 bins: the size is the caller's promise")),
      ROW(HJT_KYZ_rfftouttoXk, Nothing("split arrays of n bins: the size is the caller's promise")),
      ROW(HJT_KYZ_Xk_N2toirfftin, Nothing("split arrays of n/2+1 bins: the size is the caller's promise")),
      ROW(HJT_KYZ_rfftmut, Nothing("three spectra of n floats: the size is the caller's promise")),
      ROW(HJT_KYZ_rfftmut2, Nothing("three spectra of n floats: the size is the caller's promise")),
      ROW(HJT_KYZ_jdspfft, Nothing("two arrays of n doubles: the size is the caller's promise")),
      ROW(HJT_KYZ_dft, Nothing("four arrays of n doubles: the size is the caller's promise")),
      ROW(HJT_KYZ_PYXO_RealFFT_Init, {[](Sweep& s) {
            if (s.InRoom()) return;
            auto state = std::make_unique<HJT_KYZ_PYXO_RealFFT_State>();
            for (int n : BadNumbers()) {
              const int result = HJT_KYZ_PYXO_RealFFT_Init(state.get(), n);
              // A power of two has one bit, so n & (n - 1) is 0: 512 & 511 is 0, while 513 & 512
              // is 512. 1 << 30 would pass that test and falls to the upper bound. The check n >=
              // 2 stands first, so INT_MIN - 1 is not computed.
              const bool sized = n >= 2 && n <= 32768 && (n & (n - 1)) == 0;
              if (sized) {
                s.Answered();
              } else {
                s.MustFail("HJT_KYZ_PYXO_RealFFT_Init size " + std::to_string(n), result == 0);
              }
            }
            s.MustFail("HJT_KYZ_PYXO_RealFFT_Init null state", HJT_KYZ_PYXO_RealFFT_Init(nullptr, 64) == 0);
          }}),
      ROW(HJT_KYZ_PYXO_RealFFT_Run, {[](Sweep& s) {
            if (s.InRoom()) return;
            auto state = std::make_unique<HJT_KYZ_PYXO_RealFFT_State>();
            // ASSERT_EQ returns from this lambda alone; it guards the calls below, which need a
            // state made for 64 points.
            ASSERT_EQ(HJT_KYZ_PYXO_RealFFT_Init(state.get(), 64), 0);
            std::vector<float> in(64, 1.0f);
            std::vector<float> out(64, 0.0f);
            // None of the listed numbers is 64, so each of the four transforms must refuse all
            // eight. The size given has to match the state's, even where it is itself a size Init
            // takes, as 512 is.
            for (int n : BadNumbers()) {
              s.MustFail("HJT_KYZ_PYXO_RealFFT_Run size " + std::to_string(n) + " of a 64-point state",
                         HJT_KYZ_PYXO_RealFFT_Run(state.get(), in.data(), out.data(), n) == 0);
              s.MustFail("HJT_KYZ_PYXO_RealFFT_Run2 size " + std::to_string(n) + " of a 64-point state",
                         HJT_KYZ_PYXO_RealFFT_Run2(state.get(), out.data(), n) == 0);
              s.MustFail("HJT_KYZ_PYXO_InverseRealFFT_Run size " + std::to_string(n) + " of a 64-point state",
                         HJT_KYZ_PYXO_InverseRealFFT_Run(state.get(), in.data(), out.data(), n) == 0);
              s.MustFail(
                  "HJT_KYZ_PYXO_InverseRealFFT_Run2 size " + std::to_string(n) + " of a 64-point state",
                  HJT_KYZ_PYXO_InverseRealFFT_Run2(state.get(), out.data(), n) == 0);
            }
            s.MustFail("HJT_KYZ_PYXO_RealFFT_Run null state",
                       HJT_KYZ_PYXO_RealFFT_Run(nullptr, in.data(), out.data(), 64) == 0);
          }}),
      ROW(HJT_KYZ_PYXO_RealFFT_Run2, Nothing("swept with HJT_KYZ_PYXO_RealFFT_Run")),
      ROW(HJT_KYZ_PYXO_InverseRealFFT_Run, Nothing("swept with HJT_KYZ_PYXO_RealFFT_Run")),
      ROW(HJT_KYZ_PYXO_InverseRealFFT_Run2, Nothing("swept with HJT_KYZ_PYXO_RealFFT_Run")),
      ROW(HJT_KYZ_PYXO_FFTPowerSpectrum, {[](Sweep& s) {
            if (s.InRoom()) return;
            // 1 and 32768 must be turned down like the zero, negative and huge counts: for each of
            // them the 64 values of 0.25 have to stay as they are.
            for (int bins : {0, 1, -1, INT_MIN, 32768, 1 << 30}) {
              std::vector<float> packed(64, 1.0f);
              std::vector<float> out(64, 0.25f);
              HJT_KYZ_PYXO_FFTPowerSpectrum(packed.data(), nullptr, out.data(), bins);
              s.MustFail("HJT_KYZ_PYXO_FFTPowerSpectrum bins " + std::to_string(bins) + " wrote",
                         out != std::vector<float>(64, 0.25f));
            }
          }}),
      ROW(HJT_KYZ_PYXO_FFToutToXk, Nothing("split arrays of n/2+1 bins: the size is the caller's promise")),
      ROW(HJT_KYZ_PYXO_XkToFFTout, Nothing("split arrays of n/2+1 bins: the size is the caller's promise")),
      ROW(HJT_KYZ_PYXO_FFToutToXkN, Nothing("split arrays of n bins: the size is the caller's promise")),
      ROW(HJT_KYZ_web_rdft_init, Nothing("tables sized by n, which are the caller's promise")),
      ROW(HJT_KYZ_web_rdft, Nothing("tables sized by n, which are the caller's promise")),
      ROW(HJT_KYZ_web_cdft, Nothing("tables sized by n, which are the caller's promise")),
      ROW(HJT_KYZ_web_makewt, Nothing("tables sized by n, which are the caller's promise")),
      ROW(HJT_KYZ_web_bitrv2, Nothing("tables sized by n, which are the caller's promise")),
      ROW(HJT_KYZ_web_cftfsub, Nothing("tables sized by n, which are the caller's promise")),
      ROW(HJT_KYZ_web_cftbsub, Nothing("tables sized by n, which are the caller's promise")),
      ROW(HJT_KYZ_web_cft1st, Nothing("tables sized by n, which are the caller's promise")),
      ROW(HJT_KYZ_web_cftmdl, Nothing("tables sized by n, which are the caller's promise")),
  };
}

}  // namespace
