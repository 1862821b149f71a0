// pyxo_fmt_dec.h: the reader of the audio packet format: a packet becomes a description
// (pyxo_fmt_info_t), whose payload cursor then hands out the coded frames one by one; and the
// reader of a receiver report's TLV payload.
// Every length read from a packet (length code, TLV, frame prefix, command length) is checked
// against the bytes received before anything is taken from behind it.
// Results: 0 success; -2 packet too short for its header, a type its version does not allow or a
// bad format byte; -3 version above 3 or bad duration byte; -4 bad command length; -6 a header TLV
// overruns its block (the payload still starts after the block). The code also stays in the
// description; a failed step keeps what was filled before it.
// Threads: plain functions; the count of packets of unknown format is an atomic, for logging only.
#pragma once

#include <cstdint>

#include "packet/format/pyxo_fmt.h"

extern "C" {

// Fills info from the packet. A null info answers -2; a null packet or length 0 leaves an empty
// description (type 0, version 0, no payload) and answers 0.
int pyxo_fmt_decode(const uint8_t* packet, int length, pyxo_fmt_info_t* info);
// The next coded frame (0), none left (1), or a negative code; moves the payload cursor. A
// description whose result is not 0 answers that result; a null or unread one -1.
int pyxo_fmt_payload(pyxo_fmt_info_t* info, const uint8_t** frame, int* frame_length);
// Frames in the payload: -3 for a null description, 1 for one that is not valid or failed, 0 when
// the payload is too short for the first prefix.
int pyxo_fmt_payload_cnt(const pyxo_fmt_info_t* info);
// Steps the cursor over the zero-length terminator (version-3 prefixes): 0; -2 when it is missing
// (nothing is left then); -1 for a null description.
int pyxo_fmt_dec_end(pyxo_fmt_info_t* info);
// Reads a receiver report's TLV payload into rr: 0; -1 for null arguments or length 0; -3 when
// the payload does not start with report version 1. Unknown TLVs are stepped over by their class
// or length; a TLV that does not fit ends the reading.
int pyxo_fmt_dec_tlv(const uint8_t* payload, int length, pyxo_fmt_rr_t* rr);

// Each answers 6 for a null description, else 1 or 0.
int pyxo_fmt_is_audio(const pyxo_fmt_info_t* info);  // type 0 or 5, or type 1 with command 2
int pyxo_fmt_is_merge(const pyxo_fmt_info_t* info);  // type 5
int pyxo_fmt_is_eos(const pyxo_fmt_info_t* info);    // type 1 with command 1
int pyxo_fmt_is_arq(const pyxo_fmt_info_t* info);    // type 13 or 14

// Packets the version-3 reader found without a known format, since the process started.
uint32_t pyxo_fmt_unknown_count();

}  // extern "C"
