#include "nodes/device/dev_state_config.h"

namespace {

const char* const devStateStr[kDevStateCount] = {
    "VoiceChat",       "MediaPlayAndRecord",  "MediaPlayback ",      "MediaHighQuality ",    "VoicePlayback ",
    "GameHighQuality", "GameLangRengSha",     "HighQualityLowDelay", "VoiceChatHighQuality", "MediaIdle",
    "VoiceChatIdle",   "GameHighQualityIdle", "GameLangRengShaIdle",
};

const char* const sceneStr[kSceneCount] = {
    "ePyxoVoiceChat ",       "ePyxoMediaPlayAndRecord ",
    "ePyxoMediaPlayback ",   "ePyxoMediaPlayAndRecordHighQuality ",
    "ePyxoVoicePlayback ",   "ePyxoGameHighQuality ",
    "ePyxoGameLangRengSha ", "ePyxoGamePlayback ",
    "ePyxoGameMoba ",
};

}  // namespace

// idle, capture rate, capture channels, render rate, render channels, I/O buffer (s), high quality,
// media, microphone, game.
const DevStateConfig_t sStateConfg[kDevStateCount] = {
    {0, 48000, 1, 48000, 1, 0.02f, 0, 0, 1, 0},  // VoiceChat
    {0, 48000, 1, 48000, 2, 0.02f, 0, 1, 1, 0},  // MediaPlayAndRecord
    {0, 48000, 2, 48000, 2, 0.02f, 1, 1, 0, 0},  // MediaPlayback
    {0, 48000, 1, 48000, 2, 0.02f, 1, 1, 1, 0},  // MediaHighQuality
    {0, 48000, 1, 48000, 1, 0.02f, 0, 1, 0, 0},  // VoicePlayback
    {0, 48000, 1, 48000, 2, 0.02f, 1, 0, 1, 1},  // GameHighQuality
    {0, 48000, 1, 48000, 2, 0.02f, 0, 0, 1, 1},  // GameLangRengSha
    {0, 48000, 1, 48000, 2, 0.01f, 1, 1, 1, 0},  // HighQualityLowDelay
    {0, 48000, 1, 48000, 1, 0.02f, 1, 0, 1, 0},  // VoiceChatHighQuality
    {1, 48000, 1, 48000, 2, 0.01f, 0, 1, 0, 0},  // MediaIdle
    {1, 48000, 1, 48000, 1, 0.02f, 0, 0, 0, 0},  // VoiceChatIdle
    {1, 48000, 1, 48000, 2, 0.02f, 0, 0, 0, 1},  // GameHighQualityIdle
    {1, 48000, 1, 48000, 2, 0.02f, 0, 0, 0, 0},  // GameLangRengShaIdle
};

std::atomic<bool> g_bMediaPlaybackIsGame{false};
std::atomic<bool> g_bLangRengShaIsMoba{false};

namespace PX {
std::atomic<bool> pyxo_force_Use_SrcLoop_Back{false};
}  // namespace PX

extern "C" {
void pyxo_SetLowDelayLoopflag(bool on) { PX::pyxo_force_Use_SrcLoop_Back = on; }
bool pyxo_GetLowDelayLoopflag() { return PX::pyxo_force_Use_SrcLoop_Back.load(); }
}  // extern "C"

bool IsValidDevState(int state) { return state >= 0 && state < kDevStateCount; }

const char* DevStateName(int state) { return IsValidDevState(state) ? devStateStr[state] : "Unknown"; }

const char* SceneName(int scene) { return scene >= 0 && scene < kSceneCount ? sceneStr[scene] : "Unknown"; }

const DevStateConfig_t& DevStateRow(int state) { return sStateConfg[IsValidDevState(state) ? state : 0]; }

bool DevStateIsGame(int state) {
  if (state == MediaPlayback && g_bMediaPlaybackIsGame.load(std::memory_order_relaxed)) return true;
  return DevStateRow(state).game != 0;
}
