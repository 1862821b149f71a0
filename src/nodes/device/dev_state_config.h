// dev_state_config.h: the shared unit's 13 device states and 9 audio scenes with their log names,
// and the per-state configuration rows: the unit-side formats, the I/O buffer duration and what
// kind of state it is (idle, high quality, media, needs the microphone, game). Two cells change
// at run time through the unit's SetScene: the game cell of MediaPlayback (the GamePlayback scene)
// and the GameMoba marker of GameLangRengSha. The process-wide low-delay loopback flag, which the
// state rule of the game scenes and the engine's loopback switch read, lives here with its exported
// setter and getter.
// Threads: the rows are constant; the two run-time cells are atomic words, written by the control
// thread and read by any thread, including the platform's audio callbacks; so is the low-delay
// loopback flag.
#pragma once

#include <atomic>
#include <cstdint>

enum EDevState {
  VoiceChat = 0,
  MediaPlayAndRecord = 1,
  MediaPlayback = 2,
  MediaHighQuality = 3,
  VoicePlayback = 4,
  GameHighQuality = 5,
  GameLangRengSha = 6,
  HighQualityLowDelay = 7,
  VoiceChatHighQuality = 8,
  MediaIdle = 9,
  VoiceChatIdle = 10,
  GameHighQualityIdle = 11,
  GameLangRengShaIdle = 12,
};
constexpr int kDevStateCount = 13;

enum EPYXOScene {
  ePyxoVoiceChat = 0,
  ePyxoMediaPlayAndRecord = 1,
  ePyxoMediaPlayback = 2,
  ePyxoMediaPlayAndRecordHighQuality = 3,
  ePyxoVoicePlayback = 4,
  ePyxoGameHighQuality = 5,
  ePyxoGameLangRengSha = 6,
  ePyxoGamePlayback = 7,
  ePyxoGameMoba = 8,
};
constexpr int kSceneCount = 9;

struct DevStateConfig_t {
  uint8_t idle;
  uint32_t capSr;
  uint32_t capCh;
  uint32_t rndSr;
  uint32_t rndCh;
  float ioBufSeconds;
  uint8_t highQuality;
  uint8_t media;
  uint8_t needMic;
  uint8_t game;
};

// One row per state, in state order.
extern const DevStateConfig_t sStateConfg[kDevStateCount];
// The run-time cells: MediaPlayback counts as a game state (scene GamePlayback chosen), and
// GameLangRengSha stands for the scene GameMoba. Both clear at start-up.
extern std::atomic<bool> g_bMediaPlaybackIsGame;
extern std::atomic<bool> g_bLangRengShaIsMoba;

namespace PX {
// The low-delay loopback flag: lets loopback run outside the scenes made for it and, in the game
// scenes, with a headset, asks for the low-delay state. False at load; only the host sets it, through
// the exported switch below.
extern std::atomic<bool> pyxo_force_Use_SrcLoop_Back;
}  // namespace PX

extern "C" {
void pyxo_SetLowDelayLoopflag(bool on);
bool pyxo_GetLowDelayLoopflag();
}  // extern "C"

// The log names; a value outside the tables gives "Unknown".
const char* DevStateName(int state);
const char* SceneName(int scene);
bool IsValidDevState(int state);
// The row of a state (VoiceChat's for a value outside the table), and its game cell with the run-time
// marker applied.
const DevStateConfig_t& DevStateRow(int state);
bool DevStateIsGame(int state);
