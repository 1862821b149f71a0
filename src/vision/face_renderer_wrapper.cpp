/*
 * Guards each call into the face-rendering kit with a null test on the entry point it needs, then
 * passes the arguments and the result through unchanged. The loader binds nothing and answers
 * 740020, so after Init alone the operations take their failure path.
 */
#include "vision/face_renderer_wrapper.h"

namespace nskyz {
namespace av {

// The qualified name fixes which UnInit runs, as a destructor does not dispatch to a derived
// override.
CFaceRendererWrapper::~CFaceRendererWrapper() { CFaceRendererWrapper::UnInit(); }

int CFaceRendererWrapper::LoadFaceRendererSDK() { return kLoadFail; }

void CFaceRendererWrapper::UnInit() { ClearEntries(); }

void CFaceRendererWrapper::logCallback(const char* text) {
  // A null text becomes an empty one, because %s must not be given a null pointer.
  KYZ_LOG(LOG_LEVEL_ERROR, "FACE # %s", text ? text : "");
}

void CFaceRendererWrapper::SetLogCallback(FaceRendererLogCallback callback, int level) {
  if (!m_entries.SetLogCallback) {
    NotLoaded(kLoadFailText, kLoadFail);
    return;
  }
  m_entries.SetLogCallback(callback, level);
}

const char* CFaceRendererWrapper::GetVersion() {
  return Version(m_entries.GetVersion, kLoadFailText, kLoadFail);
}

int CFaceRendererWrapper::CreateHandle(void** handle, const _tag_FaceRendererConfig* config) {
  // Set before the create so that messages from the creation itself reach the log. With nothing
  // bound, the load failure is logged here and again on the next line.
  SetLogCallback(&CFaceRendererWrapper::logCallback, kKitLogLevel);
  if (!m_entries.CreateHandle) return NotLoaded(kLoadFailText, kLoadFail);
  return m_entries.CreateHandle(handle, config);
}

int CFaceRendererWrapper::LoadAsset(void* handle, const char* a, const char* b) {
  if (!m_entries.LoadAsset) return NotLoaded(kLoadFailText, kLoadFail);
  return m_entries.LoadAsset(handle, a, b);
}

int CFaceRendererWrapper::Render(void* handle, void* out, void* in, int type, int width, int height,
                                 int orientation, _tag_FaceRendererFaceInfo* faces, int count) {
  if (!m_entries.Render) return NotLoaded(kLoadFailText, kLoadFail);
  return m_entries.Render(handle, out, in, type, width, height, orientation, faces, count);
}

void CFaceRendererWrapper::DestroyHandle(void* handle) {
  if (!m_entries.DestroyHandle) {
    NotLoaded(kLoadFailText, kLoadFail);
    return;
  }
  m_entries.DestroyHandle(handle);
}

}  // namespace av
}  // namespace nskyz
