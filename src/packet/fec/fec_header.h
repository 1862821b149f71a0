// fec_header.h: the description of one packet of a Reed-Solomon group (data or parity), the result
// codes of the FEC classes, and the header check they all share.
// A group is N data packets (1 to 10) and M parity packets (0 to 10, N + M below 20); packet
// indexes run 0 to N - 1 for data and N to N + M - 1 for parity. Blocks are at most 1024 bytes,
// group lengths at most 1011.
// Threads: plain records and functions; any thread.
#pragma once

#include <cstdint>

namespace PX {

constexpr int kRSBlockBytes = 1024;   // one coding block
constexpr int kRSMaxN = 10;           // data packets of a group
constexpr int kRSMaxM = 10;           // parity packets of a group
constexpr int kRSMaxIndex = 20;       // packet indexes 0 to 19
constexpr int kRSMaxGroupLen = 1011;  // the largest usLen a header may carry
constexpr int kRSListSlots = 21;      // the decode list and the staging area
constexpr uint8_t kRSTypeReedSolomon = 1;

// Results of the coding engine and of the group, queue, encoder and decoder classes.
enum ERSResult : int {
  RS_OK = 0,
  RS_ERR_PARSE = 0x8001,       // a packet or FEC block could not be read while assembling a group
  RS_ERR_NO_DATA = 0x8002,     // the group has no data packets
  RS_ERR_TOO_FEW = 0x8003,     // fewer usable packets than N
  RS_ERR_CONFLICT = 0x8006,    // an index repeated, or a FEC block without its end markers
  RS_ERR_NOT_YET = 0x8007,     // not enough packets of the group yet, or a FEC block of no group
  RS_ERR_BAD_HEADER = 0x8008,  // a missing argument or an invalid header
  RS_ERR_COMPLETE = 0x8009,    // nothing to recover: every packet of the group is present
  RS_ERR_BAD_COUNT = 0x800B,   // the present packets are not between N and N + M
  RS_ERR_QUEUE_EMPTY = 0x800C,
  RS_ERR_RANGE = 0x800F,  // an encoder argument out of range, or no memory for a queue node
};

// One packet of a group, in memory.
struct FECHeader {
  uint16_t usLen;  // payload length of the group's packets (the common block length)
  uint8_t ucId;    // index in the group
  uint8_t ucN;
  uint8_t ucM;
  uint16_t usSn;   // for a parity packet: the sequence number of data packet (ucId - ucN)
  uint8_t ucType;  // 1, Reed-Solomon
};

// The header check: type 1, usLen 1 to 1011, ucId below 20, ucN 1 to 10, ucM at most 10 with
// ucN + ucM below 20, tested in that order. The first failure is logged at level (under the
// caller's file and line) and answers 0x8008; a null header too. 0 for a valid header.
int CheckFECHeader(const FECHeader* header, int level, const char* file, int line);

// The first data packet's sequence number of the group that a parity header belongs to.
inline uint16_t FECGroupFirstSn(const FECHeader& h) {
  return h.ucId != h.ucN ? static_cast<uint16_t>(h.usSn - (h.ucId - h.ucN)) : h.usSn;
}

}  // namespace PX
