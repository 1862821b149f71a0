// net_dump.h: the packet dumps of the network nodes, for developers only. A dump is written only
// while the developer dump setting is on and the node's switch file exists in the user's documents
// folder; it goes to the owner-only debug dump folder, in split mode with a size limit, as packet
// dump records (time stamp in 100-ns units, the low and high user id words, the bytes) of packets
// that parse.
// Threads: a dump file belongs to the one thread that writes it.
#pragma once

#include <cstdint>

#include "engine/stream/dat_buf.h"
#include "packet/fw_file.h"

namespace PX {

constexpr int64_t kNetDumpLimitBytes = 16 * 1024 * 1024;  // packet bytes before a file starts over

// Whether dumping is allowed for the switch file's name (setting on, file present).
bool NetDumpSwitchOn(const char* switchFile);
// Opens "<prefix>--HH-MM-SS.csv" (local time) in the debug dump folder; 0, or -1 when the folder is
// not owner-only or the file cannot be opened.
int OpenNetDump(CFWFile* file, const char* prefix);
// Appends the buffer's packet when it parses; nothing for a closed file.
void WriteNetDump(CFWFile* file, CDatBuf* buf);

}  // namespace PX
