// The pre-processing node's control face: the "DSP1.0" parameters, the "AGCinfo" and "VADinfo"
// read-outs, the "PESV1.0" speech-level estimates and the gain-control summary in the log.
#include <cstring>

#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "nodes/prep.h"

namespace PX {

namespace {

constexpr const char* kDspVersion = "DSP1.0";
constexpr const char* kPesvKind = "PESV1.0";
// Eight 32-bit words for the gain read-out and two for the voice read-out. GetDSPParameter wants
// the exact size; any other answers 0.
constexpr int kAgcInfoBytes = 32;
constexpr int kVadInfoBytes = 8;
constexpr float kNoSignalMark = 5.678f;

bool Is(const char* a, const char* b) { return a && strcmp(a, b) == 0; }

// Copies text into n bytes, zero-padded; unterminated when the text fills them.
void CopyText(char* out, const char* text, int n) {
  if (!out || n <= 0) return;
  strncpy(out, text, static_cast<size_t>(n));
}

// Negative settings keep their two's-complement low byte: -3 becomes 0xFD, 253.
int LowByte(int v) { return static_cast<int>(static_cast<uint32_t>(v) & 0xFFu); }

// The estimate as its log lines print it: third, first, fourth, second.
void LogEstimate(const char* prefix, const char* which, const float* e) {
  PYXO_LOG(PYXO_LOG_INFO, "%sPESV_%s:%7.3f   %7.3f    %5.3f    %5.3f\n", prefix, which,
           static_cast<double>(e[2]), static_cast<double>(e[0]), static_cast<double>(e[3]),
           static_cast<double>(e[1]));
}

}  // namespace

// A result of 1 means that the name is known, not that a value was stored: with a negative flag
// the three settings below are accepted and left as they were.
int CPrep::SetDSPParameter(const char* version, const char* name, float value, int flag) {
  if (!Is(version, kDspVersion) || !name) return 0;
  // Accepted without storing anything.
  if (Is(name, "preAGCvvolmin") || Is(name, "preVADkind")) return 1;
  if (Is(name, "preAGCvvolfst")) {
    if (flag >= 0) m_fPendingFst.store(value);
    return 1;
  }
  if (Is(name, "preAGCvvolmax")) {
    if (flag >= 0) m_fPendingMax.store(value);
    return 1;
  }
  if (Is(name, "preAGCdy")) {
    // The cast drops the fraction, so 2.9 is stored as 2.
    if (flag >= 0) m_nDy.store(static_cast<int>(value));
    return 1;
  }
  if (Is(name, "howlingOn")) {
    // Truncated as well: 0.5 counts as off. The flag is not looked at for this name.
    const int on = static_cast<int>(value);
    // The switch becomes visible to the capture thread before PrepareHowling has run, so an on
    // switch is no proof that the suppressor's state exists.
    m_nHowlingSwitch.store(on);
    CPYXOEngineStat::GetInstance()->onReportHowlingStat(on != 0);
    // The suppressor's state is large: it is made here, on the control path, never on a frame.
    if (on != 0) PrepareHowling();
    return 1;
  }
  return 0;
}

// Takes both estimators under one hold of the lock, so the capture thread cannot run them between
// the two reads. GetDSPParameter, GetPESVinfo and LogAgcSummary all choose their answer from this
// snapshot.
CPrep::Estimates CPrep::ReadEstimates() {
  Estimates e{};
  CSysAutoLock hold(&m_oPesvLock);
  // Strictly more than the limit: 500 calls are not enough, 501 are.
  e.preAvailable = m_oPesvPre.stats.calls > static_cast<uint32_t>(kPesvAvailableFrames);
  e.postAvailable = m_oPesvPost.stats.calls > static_cast<uint32_t>(kPesvAvailableFrames);
  // Equal run counts with the switch on at this moment. This also holds before the first run, when
  // both counts are 0, so availability has to be tested separately.
  e.throughout = m_nPesvPreRuns.load() == m_nPesvPostRuns.load() && IsAGCEnabled();
  const int tracker = m_nZeroTracker.load();
  // True for 1 to 150; both 0 and 151 mean that the input is not reported as all zero.
  e.allZero = tracker >= 1 && tracker <= kZeroFramesTracked;
  KYZ_PESV_API(&m_oPesvPre, &e.pre[0], &e.pre[1], &e.pre[2], &e.pre[3]);
  KYZ_PESV_API(&m_oPesvPost, &e.post[0], &e.post[1], &e.post[2], &e.post[3]);
  return e;
}

int CPrep::GetDSPParameter(const char* name, void* out, int size) {
  if (!name || !out) return 0;
  if (Is(name, "VADinfo") && size == kVadInfoBytes) {
    int32_t words[2];
    const uint64_t frames = m_nVadFrames.load();
    if (IsVADEnabled()) {
      words[1] = 3;
      // Speech share in ten-thousandths: 250 speech frames of 1000 give 2500. The zero test avoids
      // a division by zero before the first frame.
      words[0] = frames == 0 ? 0
                             : static_cast<int32_t>(static_cast<float>(m_nSpeechFrames.load()) /
                                                    static_cast<float>(frames) * 10000.0f);
    } else {
      words[0] = 0;
      words[1] = frames != 0 ? 8 : 9;
    }
    memcpy(out, words, sizeof words);
    return 1;
  }
  if (!Is(name, "AGCinfo") || size != kAgcInfoBytes) return 0;
  int32_t words[8];
  // Starts from the caller's own bytes, because words 1 and 2 are written only when their estimate
  // is available and otherwise go back unchanged. The buffer must therefore be readable, and
  // initialised if those words are to mean anything.
  memcpy(words, out, sizeof words);
  const Estimates e = ReadEstimates();
  bool writePre = false, writePost = false;
  int code;
  if (e.throughout) {
    if (e.preAvailable && e.postAvailable) {
      code = 1;
      writePre = writePost = true;
    } else {
      code = e.allZero ? 3 : 2;
    }
  } else if (e.preAvailable && e.postAvailable) {
    code = 6;
    writePre = writePost = true;
  } else if (e.preAvailable) {
    code = 4;
    writePre = true;
  } else if (e.postAvailable) {
    // With just the later estimate available, the last run mode picks between the two codes.
    code = m_nAgcRunMode.load() == kAgcRunModeOn ? 5 : 10;
    writePost = true;
  } else {
    code = e.allZero ? 8 : 7;
  }
  // Hundredths, truncated toward zero: -23.456 becomes -2345.
  if (writePre) words[1] = static_cast<int32_t>(e.pre[0] * 100.0f);
  if (writePost) words[2] = static_cast<int32_t>(e.post[0] * 100.0f);
  words[3] = 0;
  words[4] = static_cast<int32_t>(m_fPendingFst.load());
  words[5] = static_cast<int32_t>(m_fPendingMax.load());
  words[6] = 0;
  words[7] = code;
  // Word 0 repeats the code and three settings, one byte each. Code 1 with settings 15, 0 and 18
  // packs to 0x010F0012.
  words[0] = static_cast<int32_t>(
      (static_cast<uint32_t>(code) << 24) | (static_cast<uint32_t>(LowByte(words[4])) << 16) |
      (static_cast<uint32_t>(LowByte(words[3])) << 8) | static_cast<uint32_t>(LowByte(words[5])));
  memcpy(out, words, sizeof words);
  return 1;
}

// The two texts are written even when out is null. Otherwise out needs room for 14 floats, and the
// result tells which of them were filled.
int CPrep::GetPESVinfo(char* version, char* kind, int n, float* out) {
  CopyText(version, kDspVersion, n);
  CopyText(kind, kPesvKind, n);
  if (!out) return -1;
  const Estimates e = ReadEstimates();
  if (e.throughout && e.preAvailable && e.postAvailable) {
    memcpy(out, e.pre, sizeof e.pre);
    memcpy(out + 4, e.post, sizeof e.post);
    out[8] = 0.0f;
    out[9] = m_fPendingFst.load();
    out[10] = m_fPendingMax.load();
    out[11] = static_cast<float>(m_nDy.load());
    out[12] = out[13] = 1.0f;
    return 2;
  }
  // An early estimate alone does not give 1 while the throughout condition holds; that case falls
  // through to 0.
  if (e.preAvailable && !e.throughout) {
    memcpy(out, e.pre, sizeof e.pre);
    out[12] = out[13] = 1.0f;
    return 1;
  }
  if (e.allZero) out[1] = out[3] = kNoSignalMark;
  return 0;
}

void CPrep::LogAgcSummary(bool fromStop) {
  const Estimates e = ReadEstimates();
  const char* p = fromStop ? "[AGC]prepstop --" : "";
  const char* q = fromStop ? "prepstop --" : "";
  if (e.throughout && e.preAvailable && e.postAvailable) {
    PYXO_LOG(PYXO_LOG_INFO, "%sPESV_AGC:RMS_DB   PEAK_DB    RMS_SV   PEAK_SV\n", p);
    LogEstimate(p, "in ", e.pre);
    LogEstimate(p, "out", e.post);
    // These come from the gain control's record, whereas the read-outs above report the pending
    // settings; the two can differ until the pending ones are applied.
    const float minGain = m_pAgc ? m_pAgc->minGainDb : 0.0f;
    const float fst = m_pAgc ? m_pAgc->initGainDb : 0.0f;
    const float max = m_pAgc ? m_pAgc->maxGainDb : 0.0f;
    PYXO_LOG(PYXO_LOG_INFO, "%sPESV_agcsettings:AGCOn[%d],vvol[%7.3f,%7.3f,%5.3f],dy[%d]\n", p,
             IsAGCEnabled() ? 1 : 0, static_cast<double>(minGain), static_cast<double>(fst),
             static_cast<double>(max), m_nDy.load());
    return;
  }
  if (e.throughout) {
    PYXO_LOG(PYXO_LOG_INFO, "%s[Info][CPrep][AGC]failed:speech time is too short to get pesv!%s\n", q,
             e.allZero ? "And from starttime 0 to min(endtime,3s) input is all zero!" : "");
    return;
  }
  // Prints the input side alone, even if the later estimate is available too, since the two did
  // not cover the same frames.
  if (e.preAvailable) {
    PYXO_LOG(PYXO_LOG_INFO, "%sPESV_AGC:RMS_DB   PEAK_DB    RMS_SV   PEAK_SV\n", p);
    LogEstimate(p, "in ", e.pre);
    return;
  }
  PYXO_LOG(PYXO_LOG_INFO,
           "%s[Info][CPrep][AGC]failed:speech time is too short to get pesv!And m_bAGCOn is not always "
           "On...(Maybe it has never been On.)%s\n",
           q, e.allZero ? "And from starttime 0 to min(endtime,3s) input is all zero!" : "");
}

}  // namespace PX
