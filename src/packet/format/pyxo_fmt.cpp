/*
 * Holds the constant tables shared by the packet readers and writers, and the conversions between
 * sample counts, 100-ns times and mode codes. The functions keep no state, so they can be called
 * in any order.
 */
#include "packet/format/pyxo_fmt.h"

const int MOD_TO_SRATE[8] = {8000, 0, 16000, 0, 24000, 0, 32000, 48000};

const uint8_t fmt_def_dur[10 * 8] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

const uint8_t padding_option[15] = {0x10, 0x04, 0x14, 0x01, 0x11, 0x05, 0x15, 0x03,
                                    0x13, 0x07, 0x17, 0x0F, 0x1F, 0x3F, 0x7F};

// Samples per 100-ns unit as a reduced fraction: 48000 / 10000000 is 3 / 625. Modes without a rate
// hold 1 / 1, so the division never meets a zero.
const int64_t TS_FROM_100N_NUM[8] = {1, 1, 1, 1, 3, 1, 2, 3};
const int64_t TS_FROM_100N_DEN[8] = {1250, 1, 625, 1, 1250, 1, 625, 625};

namespace PX {
// The index is the codec number on the wire, so kHeaderRows of the version-3 packetiser must agree
// with it: 4097 stands at index 4.
const int PACKET_ENC_IN_TYPES[PACKET_ENC_IN_TYPES_CNT] = {4098, 4099, 4100, 4101, 4097, 4102, 4103, 4104,
                                                          4105, 4106, 4107, 4108, 4112, 4128, 4129};
}  // namespace PX

namespace {
constexpr int kFrame100n = 200000;  // 20 ms
constexpr int kDoubleFrame100n = 400000;
}  // namespace

extern "C" {

uint64_t pyxo_fmt_ts_100n(const pyxo_fmt_info_t* info, uint64_t ts) {
  if (!info) return 0;
  switch (info->mode) {
    case 2:
      return ts * 625;
    case 4:
      // Multiplying first keeps the fraction: 480 samples give 200000, where 1250 / 3 taken first
      // would give 199680.
      return ts * 1250 / 3;
    case 6:
      return ts * 625 / 2;
    case 7:
      return ts * 625 / 3;
    default:
      return ts * 1250;
  }
}

int64_t pyxo_fmt_ts_from_100n(int mode, int64_t t) {
  if (mode < 0 || mode > 7) mode = 0;
  if (mode >= 4) return t * TS_FROM_100N_NUM[mode] / TS_FROM_100N_DEN[mode];
  return t / TS_FROM_100N_DEN[mode];
}

int pyxo_fmt_dur_100n(int duration) { return duration == 2 ? kDoubleFrame100n : kFrame100n; }

int pyxo_fmt_samplerate(int mode) { return MOD_TO_SRATE[mode & 7]; }

void pyxo_fmt_set_packettype(int type, uint8_t* packet) {
  if (packet) *packet = static_cast<uint8_t>(type << 4);
}

uint8_t pyxo_fmt_default_duration(int codec, int mode) {
  if (codec < 0 || codec >= 10 || mode < 0 || mode > 7) return 1;
  return fmt_def_dur[codec * 8 + mode];
}

}  // extern "C"
