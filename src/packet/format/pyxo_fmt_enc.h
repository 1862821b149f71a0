// pyxo_fmt_enc.h: the writers of the audio packet format, versions 2 and 3, the TLV writers and
// the receiver-report payload. A packet is written with begin, one payload call per frame, then
// end. Writers never write past the capacity: a field that does not fit is not written and leaves
// -1 in the state (-5 for the header TLVs); end answers that error with the packet length.
// Frames behind 1-byte prefixes are at most 255 bytes, behind 2-byte prefixes at most 65535; a
// longer frame is refused (-1), since its length could not be read back.
// Threads: plain functions over caller-owned state; any thread.
#pragma once

#include <cstdint>

#include "packet/format/pyxo_fmt.h"
#include "packet/format/rreport.h"

extern "C" {

// Upper bounds of a packet of frames frames holding payload_bytes bytes: the header, the prefixes
// of all frames and the terminator.
int pyxo_fmt_enc_size_v2(const pyxo_fmt_param_t* param, int frames, int payload_bytes);
int pyxo_fmt_enc_size_v3(const pyxo_fmt_param_t* param, int frames, int payload_bytes);
// The size of an end-of-stream packet (one 4-byte frame) with those parameters.
int pyxo_fmt_enc_eos_size_v2(const pyxo_fmt_param_t* param);
int pyxo_fmt_enc_eos_size_v3(const pyxo_fmt_param_t* param);

// Writes the header into buffer: 0, or -1 for a null argument or a buffer too small for it.
// Version 3 writes the header TLVs (energy, contributing users) named by the parameters when flag
// 0x80 is set, and clears 0x80 in the flag byte when there are none.
int pyxo_fmt_enc_begin_v2(const pyxo_fmt_param_t* param, uint8_t* buffer, int capacity,
                          pyxo_fmt_enc_t* state);
int pyxo_fmt_enc_begin_v3(const pyxo_fmt_param_t* param, uint8_t* buffer, int capacity,
                          pyxo_fmt_enc_t* state);
// Appends one frame with its length prefix (if the flags ask for one): 0 or -1.
int pyxo_fmt_enc_payload_v2(pyxo_fmt_enc_t* state, const uint8_t* frame, int length);
int pyxo_fmt_enc_payload_v3(pyxo_fmt_enc_t* state, const uint8_t* frame, int length);
// Writes the zero-length terminator (with prefixes); the state's error and the packet length.
int pyxo_fmt_enc_end_v2(pyxo_fmt_enc_t* state, int* packet_length);
int pyxo_fmt_enc_end_v3(pyxo_fmt_enc_t* state, int* packet_length);
// An end-of-stream packet: the parameters as type 1 (version 2 also without the format and
// duration bytes), one frame 00 00 00 01 and the terminator; the writer's answer.
int pyxo_fmt_enc_eos_v2(const pyxo_fmt_param_t* param, uint8_t* buffer, int capacity, int* packet_length);
int pyxo_fmt_enc_eos_v3(const pyxo_fmt_param_t* param, uint8_t* buffer, int capacity, int* packet_length);

// TLVs at the write cursor of a version-3 state: a fixed value of 1, 2, 4 or 8 bytes, or a value
// behind a 1- or 2-byte length field. 0, or -1 (also in the state) when it does not fit.
int pyxo_fmt_enc_tlv8(pyxo_fmt_enc_t* state, uint16_t type, uint8_t value);
int pyxo_fmt_enc_tlv16(pyxo_fmt_enc_t* state, uint16_t type, uint16_t value);
int pyxo_fmt_enc_tlv32(pyxo_fmt_enc_t* state, uint16_t type, uint32_t value);
int pyxo_fmt_enc_tlv64(pyxo_fmt_enc_t* state, uint16_t type, uint64_t value);
int pyxo_fmt_enc_tlv_len8(pyxo_fmt_enc_t* state, uint16_t type, int length, const uint8_t* data);
int pyxo_fmt_enc_tlv_len16(pyxo_fmt_enc_t* state, uint16_t type, int length, const uint8_t* data);
// Bytes a TLV takes: with bit 15, 3 + length (class 0) or 4 + length; otherwise 2 + its class's
// value size (1, 2, 4 or 8), as the writers above write it.
int pyxo_fmt_enc_tlv_required_size(uint16_t type, int length);
// The receiver-report TLVs of a record, back to back: 0, or -1 when one did not fit.
int pyxo_fmt_encodereport_payload(pyxo_fmt_enc_t* state, const RReport_t* report);

}  // extern "C"
