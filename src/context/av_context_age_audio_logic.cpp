#include "context/av_context_age_audio_logic.h"

#include "context/av_core_context.h"
#include "foundation/obj/av_scope_ptr.h"
#include "session/audiologic/i_core_audio_logic.h"

namespace nskyz {
namespace av {

namespace {

// Runs `call` on the session's audio logic, holding it for the call only.
template <class F>
int WithAudioLogic(AVCoreContext* context, F call) {
  IDWKAudioLogic* raw = nullptr;
  if (!context->GetAudioLogic(&raw)) return AV_ERR_ROOM_NOT_EXIST;
  AVScopePtr<IDWKAudioLogic> logic;
  logic.Attach(raw);
  auto* core = dynamic_cast<ICoreAudioLogic*>(logic.get());
  return core ? call(core) : AV_ERR_ROOM_NOT_EXIST;
}

}  // namespace

IAVAgeAudioLogic* AVContextAgeAudioLogic::GetAudioLogic() {
  return WithAudioLogic(m_context, [](ICoreAudioLogic*) { return 0; }) == 0 ? this : nullptr;
}

int AVContextAgeAudioLogic::SetAudioDataFormat(int type, CPYXODataInterface::audio_param* format) {
  return WithAudioLogic(m_context, [&](ICoreAudioLogic* l) { return l->SetAudioDataFormat(type, format); });
}

int AVContextAgeAudioLogic::RegAudioDataCb(int type, CPYXODataInterface::DataCallback callback, void* user,
                                           int fadeMs) {
  return WithAudioLogic(m_context,
                        [&](ICoreAudioLogic* l) { return l->RegAudioDataCb(type, callback, user, fadeMs); });
}

int AVContextAgeAudioLogic::UnregAudioDataCb(int type, CPYXODataInterface::DataCallback callback,
                                             int fadeMs) {
  return WithAudioLogic(m_context,
                        [&](ICoreAudioLogic* l) { return l->UnregAudioDataCb(type, callback, fadeMs); });
}

}  // namespace av
}  // namespace nskyz
