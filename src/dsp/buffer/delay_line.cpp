#include "dsp/buffer/delay_line.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kShortDelay = 64;

// The largest usable delay: within [0, capacity] and a multiple of the channel count.
int ClampDelay(int64_t delay, int channels, int capacity) {
  if (delay <= 0) return 0;
  if (delay > capacity) delay = capacity;
  if (channels > 1) delay -= delay % channels;
  return static_cast<int>(delay);
}

template <class Line>
void CalcuSamples(Line* line, int capacity) {
  const int64_t delay = static_cast<int64_t>(line->channels) * line->delaySamples;
  line->delay = ClampDelay(delay, line->channels, capacity);
}

template <class Line>
void CalcuTime(Line* line, int capacity) {
  const double perChannel = static_cast<double>(line->delayMs) / 1000.0 * line->sampleRate;
  const double total = line->channels * static_cast<double>(static_cast<int64_t>(perChannel));
  line->delay =
      ClampDelay(total > 2e9 ? int64_t{capacity} : static_cast<int64_t>(total), line->channels, capacity);
}

// The history followed by the block, split again: the output is its first n samples, the history its
// last D, rearranged in place (no working buffer).
template <class T>
void Run(T* history, int capacity, int delay, int channels, const T* in, int n, T* out) {
  if (n <= 0) return;
  if (out != in) std::memmove(out, in, sizeof(T) * n);
  const int d = ClampDelay(delay, channels, capacity);
  if (d == 0) return;
  if (n >= d && d <= kShortDelay) {
    // A short history moves through a small buffer while the block shifts up once.
    T tail[kShortDelay];
    std::copy(out + n - d, out + n, tail);
    std::copy_backward(out, out + n - d, out + n);
    std::copy(history, history + d, out);
    std::copy(tail, tail + d, history);
  } else if (n >= d) {
    std::swap_ranges(history, history + d, out + n - d);
    std::rotate(out, out + n - d, out + n);
  } else {
    std::swap_ranges(out, out + n, history);
    std::rotate(history, history + n, history + d);
  }
}

}  // namespace

extern "C" {

void KYZ_DelayReset_API(KYZ_Delay_memory* line) { std::memset(line->history, 0, sizeof line->history); }
void KYZ_DelayIntReset_API(KYZ_DelayInt_memory* line) { std::memset(line->history, 0, sizeof line->history); }
void KYZ_DelayCalcu_API(KYZ_Delay_memory* line) { CalcuSamples(line, kDelayHistory); }
void KYZ_DelayIntCalcu_API(KYZ_DelayInt_memory* line) { CalcuSamples(line, kDelayIntHistory); }
void KYZ_DelayCalcu_API_timein(KYZ_Delay_memory* line) { CalcuTime(line, kDelayHistory); }
void KYZ_DelayIntCalcu_API_timein(KYZ_DelayInt_memory* line) { CalcuTime(line, kDelayIntHistory); }

void KYZ_DelayRun_API(KYZ_Delay_memory* line, const int16_t* in, int n, int16_t* out) {
  Run(line->history, kDelayHistory, line->delay, line->channels, in, n, out);
}

void KYZ_DelayIntRun_API(KYZ_DelayInt_memory* line, const int32_t* in, int n, int32_t* out) {
  Run(line->history, kDelayIntHistory, line->delay, line->channels, in, n, out);
}

}  // extern "C"

namespace kyz_dsp {

int DelayIntTake(KYZ_DelayInt_memory* line, const int32_t* in, int n, int frameSamples, int32_t* held) {
  const int d = ClampDelay(line->delay, line->channels, kDelayIntHistory);
  if (n <= 0 || n < d || frameSamples < 1 || d % frameSamples != 0) return -1;
  std::copy(line->history, line->history + d, held);
  std::copy(in + n - d, in + n, line->history);
  return d;
}

}  // namespace kyz_dsp
