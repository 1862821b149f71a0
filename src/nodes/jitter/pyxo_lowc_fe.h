// pyxo_lowc_fe.h: low-complexity concealment of missing 10 ms blocks of mono 16-bit speech by
// pitch-waveform replication: at an erasure the pitch is found on a decimated correlation of the
// history, the last period is repeated (one period, then two and three for the second and third
// erased block, each joined by an overlap-add of a quarter period), attenuated by 20 % per block
// after the first, silent after 60 ms, and the first real block after it is cross-faded with the
// continued concealment. Real speech passes delayed by a quarter of the longest period, so that the
// start of an erasure can be smoothed. 8000, 16000 and 48000 Hz each keep their own history; other
// rates pass through and conceal as silence.
// Threads: belongs to one adaptive PCM buffer and is used under the jitter node's lock. Nothing
// allocates after construction.
#pragma once

#include <cstdint>

class PyxoLowcFE {
 public:
  // The sizes of one rate (8000, 16000 or 48000 Hz).
  struct Params {
    int rate;
    int pitchMin;
    int pitchMax;
    int pitchDiff;
    int pOverlapMax;
    int historyLen;
    int corrLen;
    int corrBufLen;
    float corrMinPower;
    int eOverlapIncr;
    int frameSize;
    float attenIncr;
  };

  static constexpr int kRates = 3;
  static constexpr int kMaxHistory = 2340;  // 48 kHz
  static constexpr int kMaxOverlap = 180;
  static constexpr int kMaxFrame = 480;
  static constexpr float kAttenFac = 0.2f;  // per 10 ms block

  PyxoLowcFE();

  // One real 10 ms block (rate / 100 samples), modified in place: cross-faded when it ends an
  // erasure, then delayed by the longest overlap.
  void addtohistory(int16_t* samples, int rate);
  // One concealed 10 ms block into out (rate / 100 samples).
  void dofe(int16_t* out, int rate);

  // The sizes for a rate, or null for one without a history.
  static const Params* ParamsFor(int rate);
  // Consecutive concealed blocks so far at rate (0 for a rate without a history).
  int ErasedBlocks(int rate) const;

 private:
  struct State {
    bool used;
    int erasecnt;
    int poverlap;
    int poffset;
    int pitch;
    int pitchblen;
    int pitchbufstart;  // index into pitchbuf; its end is pitchbuf + historyLen
    float pitchbuf[kMaxHistory];
    float lastq[kMaxOverlap];
    int16_t history[kMaxHistory];
  };

  State* StateFor(int rate);
  static void scalespeech(const Params& p, const State& s, int16_t* out);
  static void getfespeech(State& s, int16_t* out, int sz);
  static void savespeech(const Params& p, State& s, int16_t* samples);
  static int findpitch(const Params& p, const State& s);
  static void overlapadd(const float* l, const float* r, float* o, int cnt);
  static void overlapadd(const int16_t* l, const int16_t* r, int16_t* o, int cnt);
  static void overlapaddatend(const State& s, int16_t* samples, const int16_t* f, int cnt);
  static void convertsf(const int16_t* f, float* t, int cnt);
  static void convertfs(const float* f, int16_t* t, int cnt);
  static void copyf(const float* f, float* t, int cnt);
  static void copys(const int16_t* f, int16_t* t, int cnt);
  static void zeros(int16_t* s, int cnt);

  State m_aStates[kRates];
};
