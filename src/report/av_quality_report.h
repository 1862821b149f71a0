// av_quality_report.h: the quality report store: the user-event flags the context and the room
// session set, whether audio was sent and received, the audio sums and the retransmission values of
// a room. Kept in memory; nothing is sent from here.
// Threads: every member may be called from any thread; m_lock guards the fields.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace nskyz {
namespace av {

class AVQualityReport {
 public:
  static constexpr int kUserStateCount = 8;

  struct AudioSums {
    int64_t sendSamples = 0;
    int64_t recvSamples = 0;
    int64_t sendTime = 0;
    int64_t recvTime = 0;
  };

  static AVQualityReport* GetInstance();

  // Events 0 to kUserStateCount - 1; others are ignored.
  void SetUserState(int event, bool on);
  int GetUserState(int event);
  void SetHasAudioSendPkg(int value);
  void SetHasAudioRecvPkg(int value);
  void AddAudioSample(int send, int recv);
  void AddAudioTime(int send, int recv);
  void SetAudioArqValue(uint32_t field, uint64_t value);

  int HasAudioSendPkg();
  int HasAudioRecvPkg();
  AudioSums Sums();
  std::map<uint32_t, uint64_t> ArqValues();
  // Back to an empty store, as at the start of a room.
  void Reset();

 private:
  AVQualityReport() = default;

  std::mutex m_lock;  // guards the fields below
  bool m_userStates[kUserStateCount] = {};
  int m_hasSend = 0;
  int m_hasRecv = 0;
  AudioSums m_sums;
  std::map<uint32_t, uint64_t> m_arq;
};

}  // namespace av
}  // namespace nskyz
