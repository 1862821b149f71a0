// media_engine_sink.h: the sink of the media-engine bridge, implemented by the room session: encoded
// packets for the room, engine events, retransmission requests and the request to resume the
// engine.
// Threads: called on the engine's network-sink thread and its notification paths; an
// implementation must not block them.
#pragma once

#include <cstdint>

#include "foundation/obj/ref_count.h"

namespace nskyz {
namespace av {

class IMediaEngineSink : public CRefCountSafe {
 public:
  // Sets *sentFlag when the packet went out; only such packets count in the send rates.
  virtual int OnMESendStreamData(const uint8_t* header, int headerLength, const uint8_t* data, int length,
                                 uint32_t field, bool* sentFlag) = 0;
  // index is always 0; param1 is a value or, for some events, the address of a record valid during
  // the call.
  virtual void OnMEEvent(uint32_t index, uint32_t event, uint32_t param0, uint64_t param1) = 0;
  virtual void OnMEArqRequest(uint64_t userId, uint32_t count, uint32_t* list, uint32_t value) = 0;
  virtual void OnAsyResumePYXO() = 0;

 protected:
  ~IMediaEngineSink() override = default;
};

}  // namespace av
}  // namespace nskyz
