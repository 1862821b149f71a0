// engine_stat_names.h: the name tables the status text and the board's log lines print.
// Threads: constant tables; any thread.
#pragma once

namespace PX {

// Each answers the name of the value, or the table's fallback for a value outside it.
const char* PyxoRunStateName(int state);        // "E_UNKOWN" ... "E_DESTROY"
const char* PyxoInterruptOwnerName(int owner);  // "SDK", "Client"
const char* PyxoOutRouteName(int route);        // "NA", "Receiver", ... "USBAudio"
const char* PyxoInRouteName(int route);         // "NA", "BuiltInMic", ... "BluetoothHFP"
const char* PyxoMicOrientationName(int value);  // value + 1 indexes "Unkown", "Top", ...
const char* PyxoPolarPatternName(int value);    // value + 1 indexes "Unkown", "Omnidirectional", ...
const char* PyxoDeviceTypeName(int type);       // "NONE", "Voip_Java", ... "Idle"
const char* PyxoCodecName(int codec);           // "PCM", "OPUS", ...; "UNKNOWN" otherwise

}  // namespace PX
