// The second reader of protocol-message packets: python3-protobuf over the generated .proto files
// (peer/pb_packet_peer.py), run once over a batch of packets.
#pragma once

#include <string>
#include <vector>

namespace sigtest {

// Runs the peer over "<body type> <hex>" lines and returns its output lines (one per input line).
std::vector<std::string> RunPeer(const std::vector<std::string>& lines);

}  // namespace sigtest
