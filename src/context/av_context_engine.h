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
