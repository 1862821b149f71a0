#include "context/av_context_engine.h"

#include "session/holder/pyxo_singleton_helper.h"

namespace nskyz {
namespace av {

void ContextInitEngine(bool speakerOn) {
  PyxoSingletonHelper* holder = PyxoSingletonHelper::GetInstance();
  holder->setSpeakerState(speakerOn);
  holder->AsynInitPyxo();
}

void ContextUninitEngine() {
  PyxoSingletonHelper* holder = PyxoSingletonHelper::GetInstance();
  holder->setSpeakerState(false);
  holder->AsynUninitPyxo();
}

}  // namespace av
}  // namespace nskyz

namespace nskyz {
namespace av {

void ContextCheckEngineInit(int code, AVCallback* callback) {
  PyxoSingletonHelper::GetInstance()->OnCheckPyxoInitStatus(code, callback);
}

}  // namespace av
}  // namespace nskyz
