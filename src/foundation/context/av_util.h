// av_util.h: shortcuts to the core context's parts and states, thread tests, formatting, time-stamp
// texts and a string hash.
// The foundation does not link the context: the context installs AVCoreContextHooks once at load,
// and until then the context shortcuts answer null, false or 0.
// Threads: every function may be called from any thread; the context answers are snapshots.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/result/av_result_codes.h"

namespace nskyz {
namespace av {

class AVCoreContext;
class AVCoreRoomMulti;
class AVCoreAudioCtrl;
class AVAudioDeviceMgr;
class AVRoomMultiInfo;

// What the context tells the foundation; any member may be null (its answer is then null or false).
struct AVCoreContextHooks {
  AVCoreContext* (*getContext)() = nullptr;
  // 0 stopped, 1 starting, 2 started.
  int32_t (*getState)() = nullptr;
  // The context's room state; 2 means a room is entered.
  int32_t (*getRoomState)() = nullptr;
  AVCoreRoomMulti* (*getRoomMulti)() = nullptr;
  AVCoreAudioCtrl* (*getAudioCtrl)() = nullptr;
  AVAudioDeviceMgr* (*getAudioDeviceMgr)() = nullptr;
  // The context hands out its room object and the room reports itself initialised.
  bool (*isRoomMultiInited)() = nullptr;
  // The room logic's state (3 in room), or -1 when the context hands out no room logic or no audio logic.
  int32_t (*getRoomLogicState)() = nullptr;
  // The room object, the audio control and the room information record with one reference the
  // caller owns, taken under the context's lock so that a concurrent release cannot free the object
  // first; only while the context is started (2), else null.
  AVCoreRoomMulti* (*acquireRoomMulti)() = nullptr;
  AVCoreAudioCtrl* (*acquireAudioCtrl)() = nullptr;
  AVRoomMultiInfo* (*acquireRoomMultiInfo)() = nullptr;
  // Open ids are arbitrary texts and tiny ids are hashed from them (false: open ids are numbers).
  bool (*isStringOpenID)() = nullptr;
};

namespace util {
constexpr const char* kNotOnMainThreadText = "not on the main thread";
constexpr int kFormatBufferBytes = 1024;
constexpr size_t kLogPieceChars = 800;

// The hooks stay owned by the caller and must live until unload; null removes them.
void SetAVCoreContextHooks(const AVCoreContextHooks* hooks);

AVCoreContext* GetAVCoreContext();
AVCoreRoomMulti* GetAVCoreRoomMulti();
AVCoreAudioCtrl* GetAVCoreAudioCtrl();
AVAudioDeviceMgr* GetAVAudioDeviceMgr();
// With one reference the caller releases; null without a hook.
AVCoreRoomMulti* AcquireAVCoreRoomMulti();
AVCoreAudioCtrl* AcquireAVCoreAudioCtrl();
AVRoomMultiInfo* AcquireAVRoomMultiInfo();
// The context state, 0 (stopped) without a hook.
int32_t GetAVContextState();
bool IsStringOpenID();

// The worker schedule's thread id (low 32 bits), 0 when the schedule or its task is missing.
uint32_t GetWorkThreadId();
bool IsWorkThread();
bool IsOnMainThreadNow();
// 0 on the main thread; otherwise "not on the main thread" in `error` and AV_ERR_NOT_ON_MAIN_THREAD.
int32_t IsOnMainThreadNow(std::string& error);

bool IsAVContextStartOK();
bool IsAVCoreRoomMultiEntered();
bool IsAVCoreRoomMultiInit();
bool IsAVCoreRoomMultiConnected();
inline bool IsUseHttps() { return true; }

// h = ror13(h) + (signed) byte over the text; 0 for an empty or null text.
uint32_t calc_string_hash(const char* text);
inline uint32_t calc_string_hash(const std::string& text) { return calc_string_hash(text.c_str()); }
// At most 1,023 characters; longer results are cut.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a long text to the log in lines of at most 800 characters.
void PrintSeparate(const std::string& text);

// Wall-clock milliseconds since 1970.
uint64_t GetCurTimeTick();
void GetCurLocalTime(int& year, int& month, int& day, int& hour);
// type 0 "%Y/%m/%d %H:%M:%S.mmm", 1 "%H:%M:%S.mmm", 2 "%Y/%m/%d"; other types give an empty text.
std::string TimeTick2LocalTime(uint64_t ms, int type);
inline std::string TimeTick2LocalDateTime(uint64_t ms) { return TimeTick2LocalTime(ms, 0); }
inline std::string TimeTick2LocalTime(uint64_t ms) { return TimeTick2LocalTime(ms, 1); }
inline std::string TimeTick2LocalDate(uint64_t ms) { return TimeTick2LocalTime(ms, 2); }

}  // namespace util
}  // namespace av
}  // namespace nskyz
