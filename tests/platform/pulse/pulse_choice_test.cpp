// The choice of back end at start and the servers that do not serve: absent, refusing, hung, coming
// late. The choice is made once per process, so each case runs in a fresh process of its own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/pyxo_audio_object.h"
#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_platform.h"
#include "support/engine_log_capture.h"
#include "support/fresh_process.h"
#include "support/log_file_capture.h"
#include "support/sound_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A server address that answers in the given way, for the fresh process's life.
enum class Peer { kAbsent, kRefusing, kHung, kRunning };

struct PeerSetup {
  ~PeerSetup() {
    if (socketFd >= 0) close(socketFd);
    if (!folder.empty()) {
      unlink((folder + "/native").c_str());
      rmdir(folder.c_str());
    }
  }
  kyz_test::SoundServer server;
  int socketFd = -1;
  std::string folder;
  std::string address;
};

bool MakePeer(Peer peer, PeerSetup* setup, std::string* why) {
  if (peer == Peer::kRunning) {
    if (!setup->server.Start(why)) return false;
    setup->address = setup->server.Address();
    return true;
  }
  char dir[] = "/tmp/kyz_pulse_peer_XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  setup->folder = dir;
  const std::string path = setup->folder + "/native";
  setup->address = "unix:" + path;
  if (peer == Peer::kAbsent) return true;
  // A socket nobody listens on refuses; one that listens and never answers hangs.
  setup->socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  if (bind(setup->socketFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  return peer == Peer::kRefusing || listen(setup->socketFd, 4) == 0;
}

struct ChoiceCase {
  const char* what;
  const char* setting;  // KYZ_AUDIO_BACKEND, or null for none
  Peer peer;
  vad::AudioBackend expected;
  const char* defaultOutput;  // the name the default output answers, or "" for no device
};

const ChoiceCase kCases[] = {
    {"a server that answers", nullptr, Peer::kRunning, vad::AudioBackend::kPulse, "KyzSpeaker"},
    {"no server", nullptr, Peer::kAbsent, vad::AudioBackend::kVirtual, "Virtual Speaker"},
    {"a server that refuses", nullptr, Peer::kRefusing, vad::AudioBackend::kVirtual, "Virtual Speaker"},
    {"a server that never answers", nullptr, Peer::kHung, vad::AudioBackend::kVirtual, "Virtual Speaker"},
    {"virtual forced beside a server", "virtual", Peer::kRunning, vad::AudioBackend::kVirtual,
     "Virtual Speaker"},
    {"pulse forced, no server", "pulse", Peer::kAbsent, vad::AudioBackend::kPulse, ""},
    {"pulse forced, a server that never answers", "pulse", Peer::kHung, vad::AudioBackend::kPulse, ""},
    {"an unknown setting", "alsa", Peer::kAbsent, vad::AudioBackend::kVirtual, "Virtual Speaker"},
};

TEST(PulseChoice, TheBackEndIsTheServerThatAnswersOrTheVirtualDeviceAndNoChoiceWaitsLong) {
  for (const ChoiceCase& c : kCases) {
    SCOPED_TRACE(c.what);
    kyz_test::ExpectNoFaultInFreshProcess([&](kyz_test::Faults& faults) {
      kyz_test::EngineLogCapture quiet;  // the engine's lines would mix with the verdict
      PeerSetup peer;
      std::string why;
      faults.Check(MakePeer(c.peer, &peer, &why), "no peer: " + why);
      setenv("PULSE_SERVER", peer.address.c_str(), 1);
      if (c.setting) {
        setenv(vad::kAudioBackendVariable, c.setting, 1);
      } else {
        unsetenv(vad::kAudioBackendVariable);
      }
      const auto start = Clock::now();
      const vad::AudioBackend chosen = vad::ActiveAudioBackend();
      // The bound is a second; the rest is room for a loaded machine, not for a hang.
      const double took = SecondsSince(start);
      faults.Check(took < 4.0, "the choice took " + std::to_string(took) + " s");
      faults.Check(chosen == c.expected, std::string("chose ") + vad::AudioBackendName(chosen));
      AudioObjectID out = 0;
      char name[kPyxoDeviceNameBytes] = {0};
      if (PyxoAudioObjectDefaultOutputDevice(&out) == 0 && out != 0)
        PyxoAudioObjectOutputDeviceName(out, name, sizeof name);
      faults.Check(std::string(name) == c.defaultOutput, std::string("default output '") + name + "'");
    });
  }
}

TEST(PulseChoice, AForcedServerThatNeverAnswersFailsTheDeviceLayerWithALogLineAndNoWait) {
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& faults) {
    kyz_test::EngineLogCapture quiet;  // the engine's lines would mix with the verdict
    kyz_test::LogFileCapture log("pulse_hung");
    PeerSetup peer;
    std::string why;
    faults.Check(MakePeer(Peer::kHung, &peer, &why), "no peer");
    setenv("PULSE_SERVER", peer.address.c_str(), 1);
    setenv(vad::kAudioBackendVariable, "pulse", 1);
    faults.Check(vad::ActiveAudioBackend() == vad::AudioBackend::kPulse, "not the sound server");
    AudioUnitGenericImpl* unit = GetSharedAudioUnitGenericInstance();
    const auto start = Clock::now();
    faults.Check(unit->InitAudioUnit() != 0, "the unit initialised without a device");
    unit->ClearAllState();
    const double took = SecondsSince(start);
    faults.Check(took < 4.0, "the device layer took " + std::to_string(took) + " s");
    faults.Check(log.Text().find("pulse audio: the sound server connection failed") != std::string::npos ||
                     log.Text().find("no sound server answered") != std::string::npos,
                 "no log line: " + log.Text());
  });
}

TEST(PulseChoice, AForcedServerThatHungAndIsReplacedBringsItsDevices) {
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& faults) {
    kyz_test::EngineLogCapture quiet;  // the engine's lines would mix with the verdict
    kyz_test::SoundServer server;
    std::string why;
    faults.Check(server.Start(&why), why);
    server.Kill();
    // At the server's address, first a socket that takes the connection and never answers.
    const std::string path = server.Address().substr(5);
    unlink(path.c_str());
    const int hung = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    faults.Check(bind(hung, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(hung, 4) == 0,
                 "no socket");
    setenv("PULSE_SERVER", server.Address().c_str(), 1);
    setenv(vad::kAudioBackendVariable, "pulse", 1);
    faults.Check(vad::ActiveAudioBackend() == vad::AudioBackend::kPulse, "not the sound server");
    // The hung socket stays open (its connection stays unanswered); a real server takes the path.
    unlink(path.c_str());
    faults.Check(server.Restart(&why), why);
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (PyxoAudioObjectOutputDevicesNumber() == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    faults.Check(PyxoAudioObjectOutputDevicesNumber() == 2, "the new server's sinks did not come");
    close(hung);
  });
}

TEST(PulseChoice, AForcedServerThatComesLateBringsItsDevices) {
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& faults) {
    kyz_test::EngineLogCapture quiet;  // the engine's lines would mix with the verdict
    kyz_test::SoundServer server;
    std::string why;
    // Its folder and address first; the server itself after the choice.
    faults.Check(server.Start(&why), why);
    server.Kill();
    setenv("PULSE_SERVER", server.Address().c_str(), 1);
    setenv(vad::kAudioBackendVariable, "pulse", 1);
    faults.Check(vad::ActiveAudioBackend() == vad::AudioBackend::kPulse, "not the sound server");
    faults.Check(PyxoAudioObjectOutputDevicesNumber() == 0, "devices without a server");
    faults.Check(server.Restart(&why), why);
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (PyxoAudioObjectOutputDevicesNumber() == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    faults.Check(PyxoAudioObjectOutputDevicesNumber() == 2, "the late server's sinks did not come");
  });
}

}  // namespace
