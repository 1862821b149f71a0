// aud_dev_base.h: the engine graph's view of the device face that capture and render nodes share,
// until the device node base lands: enumeration, selection, started state, level and volume.
// Threads: the engine's control thread.
#pragma once

#include <cstdint>

namespace PX {
namespace contract {

class CAudDevBase {
 public:
  virtual int GetDevCnt(int* count) = 0;
  // The device's name and id texts, each cut to its length.
  virtual int GetDevName(int index, char* name, int nameLen, char* id, int idLen) = 0;
  virtual int SelDev(int index) = 0;
  virtual int GetSelDev(int* index) = 0;
  virtual bool IsDevStarted() = 0;
  virtual int GetDevLvl(uint32_t* level) = 0;
  // The name of the device manager behind the node ("InDevWrap", "OutDevWrap", ...).
  virtual const char* GetDeviceManagerName() = 0;

 protected:
  virtual ~CAudDevBase() = default;
};

}  // namespace contract
}  // namespace PX
