#include "dsp/agc/es_state.h"

#include <algorithm>

namespace {

constexpr int32_t kEsHangFrames = 20;
constexpr float kScRiseFb = 0.15f;
constexpr float kScRise = 0.4f;
constexpr float kFbOffsetEsDb = 3.0f;
constexpr float kFbOffsetMode2Db = 2.0f;
// FB offsets while an SC surge is flagged.
constexpr float kScLevelAdjDb = -3.0f;
constexpr float kScFloorAdjDb = -4.0f;
constexpr float kScDownHoldAdjMs = -10.0f;
constexpr float kScUpHoldAdjMs = 200.0f;
constexpr float kEsKind2FloorDb = -40.0f;
constexpr float kEsKind2RiseDb = 4.0f;
constexpr float kEsKind2Fraction = 0.03f;

}  // namespace

extern "C" {

void KYZ_ESDetect_Simplex(KYZ_ES_memory* es, int32_t mode, int32_t vad) {
  int32_t v;
  if (mode == 0) {
    es->storedVad = vad;
    v = vad;
  } else {
    v = es->storedVad;
  }
  if (v == 1) {
    es->esActive = 1;
    es->esHang = kEsHangFrames;
  } else if (es->esHang >= 1) {
    --es->esHang;
    es->esActive = es->esHang != 0 ? 1 : 0;
  } else {
    es->esActive = 0;
  }
  es->esMode = mode;
  if (mode == 0) {
    es->esKind = 0;
  } else if (mode == 2) {
    es->esKind = 2;
  } else {
    es->esKind = es->esActive ? 0 : mode;
  }
}

void KYZ_SCDetect_Simplex(KYZ_ES_memory* es, int32_t mode, float gain) {
  if (es->esGain < es->esGainMax) {
    es->scFlag = 0;
  } else {
    es->scFlag = gain - es->prevGain > (mode == 1 ? kScRiseFb : kScRise) ? 1 : 0;
  }
}

void KYZ_FB_Simplex(KYZ_ES_memory* es, int32_t fbMode) {
  const bool es_on = es->esMode != 0;
  if (fbMode == 1) {
    es->fbOffsetDb = es_on ? kFbOffsetEsDb : 0.0f;
  } else if (fbMode == 2) {
    es->fbOffsetDb = es_on ? kFbOffsetEsDb : kFbOffsetMode2Db;
  } else {
    es->fbOffsetDb = 0.0f;
  }
  if (fbMode < 1) {
    es->fbLevelAdjDb = es->fbFloorAdjDb = es->fbDownHoldAdjMs = es->fbUpHoldAdjMs = 0.0f;
    es->esActiveCopy = es->esKindCopy = es->esModeCopy = 0;
    return;
  }
  const bool sc = es->scFlag == 1;
  es->fbLevelAdjDb = sc ? kScLevelAdjDb : 0.0f;
  es->fbFloorAdjDb = sc ? kScFloorAdjDb : 0.0f;
  es->fbDownHoldAdjMs = sc ? kScDownHoldAdjMs : 0.0f;
  es->fbUpHoldAdjMs = sc ? kScUpHoldAdjMs : 0.0f;
  es->esActiveCopy = es->esActive;
  es->esKindCopy = es->esKind;
  es->esModeCopy = es->esMode;
}

int KYZ_ESdy(KYZ_Dynamic_memory* dyn, int32_t kind, float level, float fraction) {
  if (kind == 0) return 0;
  float y = level;
  if (kind == 2) {
    y = std::max(level, kEsKind2FloorDb) + kEsKind2RiseDb;
    fraction = kEsKind2Fraction;
  }
  dyn->pointCount = 1;
  dyn->curve[0][0] = y;
  dyn->curve[0][1] = y;
  dyn->topOutput = y - fraction * y;
  return 1;
}

int KYZ_Capavgx_db_ESMOD(int32_t mode, int32_t kind) {
  if (mode != 0 && (kind == 1 || kind == 2)) return 3;
  if (mode == 0 && kind == 2) return 2;
  return 0;
}

}  // extern "C"
