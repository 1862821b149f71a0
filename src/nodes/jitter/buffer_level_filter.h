// buffer_level_filter.h: smooths the adaptive PCM buffer's fill level (frames scaled by 256) with a
// forgetting factor that grows with the target level, and takes out what time scaling just added or
// removed so that a stretch or a compression shows at once.
// Threads: owned by an adaptive PCM buffer and used under the jitter node's lock only.
#pragma once

namespace PyxoJBM {

class BufferLevelFilter {
 public:
  static constexpr int kDefaultLevelFactor = 246;  // of 256

  BufferLevelFilter() = default;
  virtual ~BufferLevelFilter() = default;

  virtual void Init(int level) { filtered_current_level_ = level; }
  virtual void Reset();
  // One level in whole frames; stretchedSamples > 0 were removed by time scaling, < 0 added.
  virtual void Update(int bufferPackets, int stretchedSamples, int packetSamples);
  // Chooses the forgetting factor for a target of that many frames.
  virtual void SetTargetBufferLevel(int packets);
  virtual int filtered_current_level() const { return filtered_current_level_; }

  int level_factor() const { return level_factor_; }

 private:
  int level_factor_ = kDefaultLevelFactor;
  int filtered_current_level_ = 0;
};

}  // namespace PyxoJBM
