#!/usr/bin/env python3
"""Reads ADTS headers as ISO/IEC 13818-7 lays out their bit fields and checks each one.

Input lines: "<codec> <payload length> <14 hex digits>". Codec 4108 must read as AAC LC at
48000 Hz, two channels; 4107 as AAC LC at 24000 Hz, one channel. Every header: sync word, MPEG-4,
layer 0, no CRC, frame length = payload + 7, buffer fullness 0x7FF, one raw data block. Prints
"ok <count>" or the first mismatch, and exits non-zero on a mismatch.
"""
import sys

EXPECT = {4108: (3, 2), 4107: (6, 1)}  # sampling frequency index, channel configuration


def fields(data):
    bits = int.from_bytes(data, "big")
    widths = [("syncword", 12), ("id", 1), ("layer", 2), ("protection_absent", 1),
              ("profile", 2), ("sampling_frequency_index", 4), ("private_bit", 1),
              ("channel_configuration", 3), ("original_copy", 1), ("home", 1),
              ("copyright_identification_bit", 1), ("copyright_identification_start", 1),
              ("frame_length", 13), ("buffer_fullness", 11), ("raw_data_blocks", 2)]
    out, pos = {}, 56
    for name, width in widths:
        pos -= width
        out[name] = (bits >> pos) & ((1 << width) - 1)
    assert pos == 0
    return out


def main():
    count = 0
    for line in sys.stdin:
        codec, payload, hexbytes = line.split()
        codec, payload = int(codec), int(payload)
        data = bytes.fromhex(hexbytes)
        f = fields(data)
        sfi, chan = EXPECT[codec]
        want = {"syncword": 0xFFF, "id": 0, "layer": 0, "protection_absent": 1, "profile": 1,
                "sampling_frequency_index": sfi, "private_bit": 0, "channel_configuration": chan,
                "original_copy": 0, "home": 0, "copyright_identification_bit": 0,
                "copyright_identification_start": 0, "frame_length": payload + 7,
                "buffer_fullness": 0x7FF, "raw_data_blocks": 0}
        for key, value in want.items():
            if f[key] != value:
                print(f"codec {codec} payload {payload}: {key} = {f[key]}, want {value}")
                return 1
        count += 1
    print(f"ok {count}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
