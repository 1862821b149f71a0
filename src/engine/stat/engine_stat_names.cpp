#include "engine/stat/engine_stat_names.h"

namespace PX {

namespace {

template <int N>
const char* Pick(const char* const (&names)[N], int index, const char* fallback) {
  return index >= 0 && index < N ? names[index] : fallback;
}

const char* const kRunStates[] = {"E_UNKOWN", "E_CREATE", "E_INIT",   "E_START",  "E_PAUSE",
                                  "E_RESUME", "E_STOP",   "E_UNINIT", "E_DESTROY"};
const char* const kInterruptOwners[] = {"SDK", "Client"};
const char* const kOutRoutes[] = {"NA",           "Receiver",      "Speaker", "Headphones",
                                  "BluetoothHFP", "BluetoothA2DP", "USBAudio"};
const char* const kInRoutes[] = {"NA", "BuiltInMic", "WiredMic", "USBAudio", "BluetoothHFP"};
const char* const kMicOrientations[] = {"Unkown", "Top", "Bottom", "Front", "Back"};
const char* const kPolarPatterns[] = {"Unkown", "Omnidirectional", "Cardioid", "Subcardioid"};
const char* const kDeviceTypes[] = {"NONE", "Voip_Java", "Music_Java", "OpenSLES", "AAudio", "Idle"};

struct CodecName_t {
  int code;
  const char* name;
};
const CodecName_t kCodecs[] = {
    {0x1000, "AUDIO"},       {0x1001, "PCM"},      {0x1002, "SPEEX_MONO"}, {0x1003, "CELT_0_11_1"},
    {0x1004, "SPEEX_ST"},    {0x1005, "SPEEX_IS"}, {0x1006, "SILK"},       {0x1007, "CELT_AUDIO"},
    {0x1008, "G711_A"},      {0x1009, "G711_U"},   {0x100A, "AAC_HEV2"},   {0x100B, "AAC_HEV2_STD"},
    {0x100C, "AAC_LC_STD"},  {0x2000, "VIDEO"},    {0x3000, "MUX"},        {0x3001, "FENWA"},
    {0x3002, "RR_INTERNAL"}, {0x4000, "SUB"},      {0x5000, "MISC"},       {0x1021, "OPUS"},
};

}  // namespace

const char* PyxoRunStateName(int state) { return Pick(kRunStates, state, "E_UNKOWN"); }
const char* PyxoInterruptOwnerName(int owner) { return Pick(kInterruptOwners, owner, "SDK"); }
const char* PyxoOutRouteName(int route) { return Pick(kOutRoutes, route, "NA"); }
const char* PyxoInRouteName(int route) { return Pick(kInRoutes, route, "NA"); }
const char* PyxoMicOrientationName(int value) { return Pick(kMicOrientations, value + 1, "Unkown"); }
const char* PyxoPolarPatternName(int value) { return Pick(kPolarPatterns, value + 1, "Unkown"); }
const char* PyxoDeviceTypeName(int type) { return Pick(kDeviceTypes, type, "NONE"); }

const char* PyxoCodecName(int codec) {
  for (const CodecName_t& c : kCodecs) {
    if (c.code == codec) return c.name;
  }
  return "UNKNOWN";
}

}  // namespace PX
