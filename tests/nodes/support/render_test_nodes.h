// render_test_nodes.h: a render node whose device is memory the test plays out, and a recorder of
// the node events it raises.
// Threads: the device's state is under its own mutex, since the node's thread, the device side and
// the test's thread meet there; waits are bounded only to turn a hang into a failure.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/parser/parser_event_notify.h"
#include "nodes/device/aud_rnd_base.h"

namespace nodes_test {

// A render node over memory. Play takes bytes out of the device as a playing device would and
// signals the render event, as the device side does on every request.
class MemoryRender : public PX::CAudRndBase {
 public:
  explicit MemoryRender(int capacityBytes);
  ~MemoryRender() override;

  void Play(int bytes);
  void SetCapacity(int bytes);
  // Bytes the device reports on top of what it really holds (a device re-buffering).
  void SetExtraBuffered(int bytes);
  // Waits until pred holds over the device's state.
  struct Device {
    int buffered;
    int64_t written;
    bool started;
    std::vector<int16_t> played;
    std::vector<int> writes;  // the length of every WriteToDevice
  };
  bool WaitDevice(const std::function<bool(const Device&)>& pred);
  Device Snapshot();
  // The device side of pull mode: one request pulls a frame, applies the gain and meter as the
  // platform node does, and appends it to what was played; the pull's answer.
  int Request();

  int GetDataToPlay(uint8_t*, int) override { return 0; }
  int GetDeviceQueueSize() override;
  int InitDevice() override;
  int UninitDevice() override;
  int StartDevice() override;
  int StopDevice() override;
  int WriteToDevice(const uint8_t* data, int length, int* written) override;
  int CanWriteDevice() override;
  int GetBufferedSize() override;
  int GetDevCnt(int* count) override;
  int GetDevName(int, char*, int, char*, int) override { return 0; }
  int SelDev(int) override { return 0; }
  int GetSelDev(int* index) override;
  int GetCurrentDeviceInfo(char*, int, char*, int) override { return 0; }

  std::atomic<int> inits{0}, uninits{0}, starts{0}, stops{0};

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_nCapacity;
  int m_nExtra = 0;
  std::deque<uint8_t> m_dDevice;
  Device m_oDevice{0, 0, false, {}, {}};
};

// Records node events with what the device held at each.
class FamineRecorder : public PX::CParserEventNotify {
 public:
  explicit FamineRecorder(MemoryRender* render) : m_pRender(render) {}
  int NotifyParserEvent(uint32_t event, PX::SysGenericType_t a, PX::SysGenericType_t b) override;
  struct Entry {
    uint32_t event;
    int64_t deficit;
    int buffered;
  };
  std::vector<Entry> Entries();

 private:
  MemoryRender* m_pRender;
  std::mutex m_mutex;
  std::vector<Entry> m_vEntries;
};

}  // namespace nodes_test
