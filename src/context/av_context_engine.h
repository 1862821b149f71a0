// av_context_engine.h: the context's calls into the engine holder, kept in their own unit (the
// holder's header and the room client's both name the unknown-error code).
// Threads: any; the holder marshals the work to its task "sdk_audio_engine".
#pragma once

namespace nskyz {
namespace av {

// The holder creates and starts the engine on its task unless it has done so.
void ContextInitEngine(bool speakerOn);
// The holder stops the engine on its task when it was started.
void ContextUninitEngine();

}  // namespace av
}  // namespace nskyz

namespace nskyz {
namespace av {

class AVCallback;
// Completes `callback` with (code, "") on the holder's task once everything queued there before
// has run: the barrier an enter completion waits behind.
void ContextCheckEngineInit(int code, AVCallback* callback);

}  // namespace av
}  // namespace nskyz
