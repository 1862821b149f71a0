// The second reader of protocol-message packets: Debian's python3-protobuf over the .proto files
// generated from the project's schemas (peer/pb_packet_peer.py).
#pragma once

#include <string>
#include <vector>

namespace sigtest {

// Runs the peer over "<body message type> <packet hex>" lines; one output line per packet:
// "head=<H> body=<B> head_type=<v> access=<n>:<v>,... ext=... body_msg=<text format>".
std::vector<std::string> RunPeer(const std::vector<std::string>& lines);

}  // namespace sigtest
