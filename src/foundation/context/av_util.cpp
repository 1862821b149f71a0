/*
 * Answers questions about the core context by calling through a table of function pointers held in
 * one atomic pointer, and adds thread tests, a string hash, text formatting and time texts that
 * need no table. A forwarding function loads the pointer into a local, tests it and the member it
 * needs, and otherwise falls back to null, false or 0. Of the room tests, entered and initialised
 * also require a started context, while connected asks the room logic alone. Thread questions go
 * to the worker schedule and the main-thread helper instead.
 */
#include "foundation/context/av_util.h"

#include <sys/time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"

namespace nskyz {
namespace av {
namespace util {

namespace {

constexpr int32_t kContextStarted = 2;
constexpr int32_t kRoomEntered = 2;
constexpr int32_t kRoomLogicInRoom = 3;
constexpr size_t kTimeTextBytes = 32;

// The release store and acquire loads pair up: a thread that sees a new table pointer also sees
// the members written before it was installed.
std::atomic<const AVCoreContextHooks*> g_hooks{nullptr};

const AVCoreContextHooks* Hooks() { return g_hooks.load(std::memory_order_acquire); }

}  // namespace

// A thread that loaded the old pointer just before a swap may still call through it, so a replaced
// table has to stay alive too.
void SetAVCoreContextHooks(const AVCoreContextHooks* hooks) {
  g_hooks.store(hooks, std::memory_order_release);
}

AVCoreContext* GetAVCoreContext() {
  const AVCoreContextHooks* h = Hooks();
  return h && h->getContext ? h->getContext() : nullptr;
}

AVCoreRoomMulti* GetAVCoreRoomMulti() {
  const AVCoreContextHooks* h = Hooks();
  return h && h->getRoomMulti ? h->getRoomMulti() : nullptr;
}

AVCoreAudioCtrl* GetAVCoreAudioCtrl() {
  const AVCoreContextHooks* h = Hooks();
  return h && h->getAudioCtrl ? h->getAudioCtrl() : nullptr;
}

AVAudioDeviceMgr* GetAVAudioDeviceMgr() {
  const AVCoreContextHooks* h = Hooks();
  return h && h->getAudioDeviceMgr ? h->getAudioDeviceMgr() : nullptr;
}

AVCoreRoomMulti* AcquireAVCoreRoomMulti() {
  const AVCoreContextHooks* h = Hooks();
  return h && h->acquireRoomMulti ? h->acquireRoomMulti() : nullptr;
}

AVCoreAudioCtrl* AcquireAVCoreAudioCtrl() {
  const AVCoreContextHooks* h = Hooks();
  return h && h->acquireAudioCtrl ? h->acquireAudioCtrl() : nullptr;
}

AVRoomMultiInfo* AcquireAVRoomMultiInfo() {
  const AVCoreContextHooks* h = Hooks();
  return h && h->acquireRoomMultiInfo ? h->acquireRoomMultiInfo() : nullptr;
}

int32_t GetAVContextState() {
  const AVCoreContextHooks* h = Hooks();
  return h && h->getState ? h->getState() : 0;
}

bool IsStringOpenID() {
  const AVCoreContextHooks* h = Hooks();
  return h && h->isStringOpenID && h->isStringOpenID();
}

uint32_t GetWorkThreadId() {
  AVWorkerThreadTaskSchedule* raw = nullptr;
  if (!AVWorkerThreadTaskSchedule::GetInstance(&raw)) return 0;
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule;
  schedule.Attach(raw);
  return schedule->GetThreadId();
}

bool IsWorkThread() {
  // Full-width ids: the 32-bit id of GetWorkThreadId may repeat among threads.
  AVWorkerThreadTaskSchedule* raw = nullptr;
  if (!AVWorkerThreadTaskSchedule::GetInstance(&raw)) return false;
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule;
  schedule.Attach(raw);
  return schedule->IsScheduleThread();
}

bool IsOnMainThreadNow() { return MainThreadHelp::GetInstance()->IsMainThread(); }

int32_t IsOnMainThreadNow(std::string& error) {
  if (IsOnMainThreadNow()) return 0;
  // Written on failure only; on the main thread the caller's earlier text stays as it was.
  error = kNotOnMainThreadText;
  return AV_ERR_NOT_ON_MAIN_THREAD;
}

bool IsAVContextStartOK() {
  const AVCoreContextHooks* h = Hooks();
  return h && h->getState && h->getState() == kContextStarted;
}

bool IsAVCoreRoomMultiEntered() {
  const AVCoreContextHooks* h = Hooks();
  // The context test comes first, so the room state is not asked for until the context has
  // started.
  return IsAVContextStartOK() && h->getRoomState && h->getRoomState() == kRoomEntered;
}

bool IsAVCoreRoomMultiInit() {
  const AVCoreContextHooks* h = Hooks();
  return IsAVContextStartOK() && h->isRoomMultiInited && h->isRoomMultiInited();
}

bool IsAVCoreRoomMultiConnected() {
  const AVCoreContextHooks* h = Hooks();
  // A context without room logic reports -1, which fails this comparison like any other state than
  // 3.
  return h && h->getRoomLogicState && h->getRoomLogicState() == kRoomLogicInRoom;
}

uint32_t calc_string_hash(const char* text) {
  if (!text) return 0;
  uint32_t h = 0;
  for (const char* p = text; *p; ++p) {
    // Rotates right by 13 bits before adding the next byte, which makes the order of characters
    // count. For "ab", 'a' gives 97, the rotation turns that into 50855936, and adding 98 gives
    // 50856034.
    h = (h >> 13) | (h << 19);
    // The signed char cast fixes the sign on platforms where plain char is unsigned. Byte 0x80
    // adds 0xFFFFFF80, that is, subtracts 128 modulo 2^32; without the cast the hash would differ
    // between platforms.
    h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  }
  return h;
}

std::string FormatString(const char* format, ...) {
  char buffer[kFormatBufferBytes] = {};
  if (!format) return std::string();
  va_list args;
  va_start(args, format);
  // The result is the length the full text needs, so a value of 1024 or more means the text was
  // cut and is not treated as an error.
  const int ret = vsnprintf(buffer, kFormatBufferBytes, format, args);
  va_end(args);
  if (ret < 0) KYZ_LOGE("vsnprintf return error!!! ret = %d", ret);
  return std::string(buffer);
}

void PrintSeparate(const std::string& text) {
  size_t pos = 0;
  // A text of 2000 characters goes out as 800, 800 and 400. Exactly 800 skips the loop and is
  // written below as one piece, and an empty text writes nothing.
  while (text.size() - pos > kLogPieceChars) {
    KYZ_LOGE_ROUTINE("%s", text.substr(pos, kLogPieceChars).c_str());
    pos += kLogPieceChars;
  }
  if (pos < text.size()) KYZ_LOGE_ROUTINE("%s", text.substr(pos).c_str());
}

uint64_t GetCurTimeTick() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // Seconds are widened to 64 bits before the multiplication, so the product cannot overflow a
  // 32-bit time_t.
  return static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u;
}

void GetCurLocalTime(int& year, int& month, int& day, int& hour) {
  const time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  // struct tm counts years from 1900 and months from 0.
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
  hour = local.tm_hour;
}

std::string TimeTick2LocalTime(uint64_t ms, int type) {
  const char* layout = nullptr;
  switch (type) {
    case 0:
      layout = "%Y/%m/%d %H:%M:%S";
      break;
    case 1:
      layout = "%H:%M:%S";
      break;
    case 2:
      layout = "%Y/%m/%d";
      break;
    default:
      return std::string();
  }
  const time_t seconds = static_cast<time_t>(ms / 1000u);
  struct tm local = {};
  if (!localtime_r(&seconds, &local)) return std::string();
  char text[kTimeTextBytes] = {};
  size_t n = strftime(text, sizeof(text), layout, &local);
  if (type != 2 && n < sizeof(text)) {
    // Writes over strftime's terminator at text + n. The padding keeps leading zeros: 1005 ms is
    // second 1 with ".005". With a four-digit year the longest text is 19 + 4 characters, within
    // the 32-byte buffer.
    snprintf(text + n, sizeof(text) - n, ".%03llu", static_cast<unsigned long long>(ms % 1000u));
  }
  return std::string(text);
}

}  // namespace util
}  // namespace av
}  // namespace nskyz
