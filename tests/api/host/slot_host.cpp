#include "slot_host.h"

#include <cstddef>

#include "kyz/izkw_context.h"

namespace slothost {

namespace {

// The slots of the context's table the host calls; two destructor slots come first.
enum Slot : size_t {
  kPoll = 2,
  kGetSDKVersion = 9,
  kGetRoom = 18,
  kOnEnterRoomComplete = 39,
};

template <class Fn>
Fn SlotOf(IZKWContext* context, size_t slot) {
  void** table = *reinterpret_cast<void***>(context);
  return reinterpret_cast<Fn>(table[slot]);
}

}  // namespace

IZKWContext* GetContext() { return IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION); }

int CallPoll(IZKWContext* context) { return SlotOf<int (*)(IZKWContext*)>(context, kPoll)(context); }

const char* CallGetSDKVersion(IZKWContext* context) {
  return SlotOf<const char* (*)(IZKWContext*)>(context, kGetSDKVersion)(context);
}

IZKWRoom* CallGetRoom(IZKWContext* context) {
  return SlotOf<IZKWRoom* (*)(IZKWContext*)>(context, kGetRoom)(context);
}

void CallOnEnterRoomComplete(IZKWContext* context, int result, const std::string& message) {
  SlotOf<void (*)(IZKWContext*, int, const std::string&)>(context, kOnEnterRoomComplete)(context, result,
                                                                                         message);
}

int CallPoseTrackerSetRenderEngine(IZKWContext* context, const char* engine) {
  // The pose tracker's table: two destructor slots, Destroy, SetRenderEngine, TrackPose.
  enum : size_t { kCreatePoseTracker = 38, kDestroy = 2, kSetRenderEngine = 3 };
  using Create = IZKWPoseTracker* (*)(IZKWContext*, const char*, const char*, const char*, const char*,
                                      const char*, const char*);
  IZKWPoseTracker* tracker =
      SlotOf<Create>(context, kCreatePoseTracker)(context, "1", "2", "3", "4", "5", "6");
  void** table = *reinterpret_cast<void***>(tracker);
  const int ret =
      reinterpret_cast<int (*)(IZKWPoseTracker*, const char*)>(table[kSetRenderEngine])(tracker, engine);
  reinterpret_cast<int (*)(IZKWPoseTracker*)>(table[kDestroy])(tracker);
  return ret;
}

Layouts HostLayouts() {
  using Frame = nskyz::av::KYZAudioFrame;
  using Device = IZKWAudioCtrl::ZKWAudioDeviceInfo;
  using Stream = _tag_KYZCustomStreamFrame;
  return Layouts{sizeof(Frame),
                 offsetof(Frame, length),
                 offsetof(Frame, sampleRate),
                 offsetof(Frame, channelNum),
                 offsetof(Frame, timeStamp),
                 offsetof(Frame, bits),
                 sizeof(Device),
                 offsetof(Device, pDeviceName),
                 sizeof(Stream),
                 offsetof(Stream, data),
                 offsetof(Stream, size),
                 offsetof(Stream, timeStamp)};
}

}  // namespace slothost
