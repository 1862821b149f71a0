// mix_channel.h: one receive stream of the mixer: it pulls that stream's next frame through the
// mixer's vertex, follows the stream's user id and in-band format, converts the frame into the mix
// format in its own staging buffer, and keeps the user's track weight with its fade and the user's
// position for 3D voice.
// Threads: pulls and conversions run on the render pull thread inside the mixer's cycle. The track
// weight, its fade times and the position are set from the engine's control thread: they sit under
// the channel's spin lock, which the pull thread holds only to read or step them. The user id is an
// atomic word, read by the control thread to find the channel. The channel's source (what the graph
// says about the stream's next pull) is set on the control thread and read by the pull thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/parser/parser.h"
#include "engine/stream/dat_buf.h"
#include "engineos/sys_lock.h"
#include "pcm/pcm_format_convert.h"

namespace PX {

// What the graph that links a mixer input knows about the stream behind it.
class IMixChannelSource {
 public:
  // True only while a pull of the stream would bring no frame and change nothing upstream (no
  // node's state, counter or log): the channel then takes the gap without pulling. Any thread,
  // without waiting.
  virtual bool HasNothingToGive() const = 0;

 protected:
  virtual ~IMixChannelSource() = default;
};

class CMixChannel {
 public:
  static constexpr int kStagingBytes = 19200;
  static constexpr float kDefaultFadeMs = 1000.0f;
  static constexpr float kImmediateFadeMs = 10000.0f;  // a fade this long or longer applies at once
  static constexpr float kDefaultDistance = 40.0f;
  static constexpr int kNoIndex = -1;

  // A position for 3D voice.
  struct Position {
    float azimuth;
    float elevation;
    float distance;
  };

  CMixChannel();
  ~CMixChannel();
  CMixChannel(const CMixChannel&) = delete;
  CMixChannel& operator=(const CMixChannel&) = delete;

  void Setup(int index, CParserNotify* notify);
  // Releases the frame, forgets the index and the vertex, empties the staging buffer.
  void Reset();
  void SetInputFormat(int rate, int channels);
  bool HasOutputFormat(int rate, int channels) const {
    return m_nOutRate == rate && m_nOutChannels == channels;
  }
  void SetOutputFormat(int rate, int channels);
  // The input format; 1 when no frame is held, else 0.
  int GetInputFormat(int* rate, int* channels) const;
  int ClearInputFormat() { return 0; }
  void DropFrame();
  void LockAuxLoopThru() { DropFrame(); }

  // Pulls the next frame: 0 (also when the pull failed or brought an end of stream, which leave a
  // gap), -1 without an index or vertex, kFWErrOutOfMemory when no buffer could be had. formatChanged is set
  // for an in-band format, an end of stream and the first frame after a gap. A source with nothing
  // to give leaves the gap at once (0).
  int PullNextFrame(bool* formatChanged, int64_t ts0, int64_t ts1);
  // Converts the held frame into the staging buffer and hands that out (0); kParNoMoreEntries when no frame
  // with data is held. The frame is released either way.
  int LockFrameBuffer(uint8_t** ptr, int* len);
  // Consumes len bytes of the staging buffer.
  void UnlockFrameBuffer(uint8_t* ptr, int len);
  // One mixed frame's step of the track-weight fade; the weight to mix with.
  float CalcWeithVal();

  // Control thread: the weight to fade to and the fade times (ms).
  void SetTrackWeight(float target, float fadeInMs, float fadeOutMs);
  uint64_t GetUid() const { return m_nUid.load(std::memory_order_acquire); }
  // Control thread: a new position, passed to the renderer at the next mixed frame.
  void SetPosition(const Position& p);
  // Pull thread: true once with a position set since the last call.
  bool TakePendingPosition(Position* p);
  int GetIndex() const { return m_nIndex; }
  bool IsInGap() const { return m_bGap; }
  // The stream's source, or null (every pull then goes through the graph); not owned.
  void SetSource(const IMixChannelSource* source) { m_pSource.store(source, std::memory_order_release); }
  const IMixChannelSource* GetSource() const { return m_pSource.load(std::memory_order_acquire); }

 private:
  void ResetTrackWeight();  // call with m_oLock held

  std::atomic<uint64_t> m_nUid{0};
  CSysSpinLock m_oLock;  // guards the track weight, the fade and the position
  float m_fTarget = 1.0f;
  float m_fLastTarget = 1.0f;
  float m_fCurrent = 1.0f;
  float m_fStep = 0.0f;
  float m_fFadeInMs = kDefaultFadeMs;
  float m_fFadeOutMs = kDefaultFadeMs;
  bool m_bPositionPending = true;
  Position m_oPosition{0.0f, 0.0f, kDefaultDistance};

  CRefPtr<CDatBuf> m_pFrame;
  int m_nIndex = kNoIndex;
  CParserNotify* m_pNotify = nullptr;  // the mixer's vertex; not owned
  int m_nInRate = 48000;
  int m_nInChannels = 2;
  int m_nOutRate = 48000;
  int m_nOutChannels = 2;
  CPCMFormatConvert m_oConvert;
  CPCMFormatConvertBuffer m_oStaging;
  bool m_bGap = true;
  std::atomic<const IMixChannelSource*> m_pSource{nullptr};
};

}  // namespace PX
