// json_out.h: the test client's output: one JSON object per line on standard output, each with the
// monotonic time "t_ms" it was written at (comparable between processes of one machine).
// Threads: any thread; lines never interleave.
#pragma once

#include <json/json.h>

namespace testclient {

// Milliseconds of the system's monotonic clock.
double NowMs();
void Emit(Json::Value line);

}  // namespace testclient
