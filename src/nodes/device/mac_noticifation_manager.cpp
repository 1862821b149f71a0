#include "nodes/device/mac_noticifation_manager.h"

#include "engineos/pyxo_log.h"
#include "nodes/device/system_audio_hooker.h"
#include "platform/audio/application_services.h"

MacNoticifationManager* MacNoticifationManager::getInstance() {
  static MacNoticifationManager* instance = new MacNoticifationManager();  // lives as long as the process
  return instance;
}

MacNoticifationManager::~MacNoticifationManager() {
  vad::RemoveApplicationWillTerminateObserver(&MacNoticifationManager::OnTerminate, this);
}

void MacNoticifationManager::addTerminateObserver() {
  vad::AddApplicationWillTerminateObserver(&MacNoticifationManager::OnTerminate, this);
}

void MacNoticifationManager::OnTerminate(void* context) {
  static_cast<MacNoticifationManager*>(context)->onApplicationWillTerminate();
}

void MacNoticifationManager::onApplicationWillTerminate() {
  PYXO_LOG(PYXO_LOG_INFO, "[MacNoticifationManager] application will terminate, loopback stops\n");
  SystemAudioHooker::GetInstance()->StopVirtualDeviceLoopBack();
}
