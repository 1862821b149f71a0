/*
 * Negotiates one stream type across the outputs, then fans buffers out to them. UpdateTypes asks
 * the downstream nodes through the parser notify and rebuilds the candidate list, which the type
 * getters and setters then search. While data flows, ProcessInput puts the same buffer into each
 * linked output's queue and ProcessOutput serves a single queue. A type change found by
 * SetInputType waits in m_bTypeChanged until the next buffer carries it downstream.
 */
#include "nodes/tee.h"

#include <cstring>

#include "foundation/result/av_result_codes.h"

namespace PX {

namespace {

constexpr int kAudioDetailWords = 3;  // rate, bits, channels
constexpr int kVideoDetailWords = 7;

// A copy of type handed to the caller, who releases it; kParNoMoreEntries for no type.
int HandOut(CParStrmType* type, CParStrmType** out) {
  if (!type) return kParNoMoreEntries;
  return type->Clone(out);
}

}  // namespace

CTee::CTee() : CParserBase(kName) {}

CTee::~CTee() {
  for (int i = 0; i < kOutputSlots; ++i) m_aOutputs[i].oQueue.Clear();
}

int CTee::HandleProperty(CPropertyParam* /*param*/) { return 0; }

int CTee::GetInputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CTee::GetOutputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = m_nOutputCount;
  return 0;
}

int CTee::CompareType(CParStrmType* a, CParStrmType* b) {
  if (!a || !b) return 1;
  if (a->GetCat() != b->GetCat() || a->GetType() != b->GetType()) return 1;
  // Stays 0 for other categories, so there equal category and codec are enough. Two audio types of
  // one codec with 48000/16/1 and 48000/16/2 differ at the third word.
  int words = 0;
  if (a->GetCat() == CAT_AUDIO) words = kAudioDetailWords;
  if (a->GetCat() == CAT_VIDEO) words = kVideoDetailWords;
  int32_t wa[kVideoDetailWords];
  int32_t wb[kVideoDetailWords];
  static_assert(sizeof wa == sizeof(StrmTypeDetails_t), "the details are seven words");
  memcpy(wa, a->GetDetails(), sizeof wa);
  memcpy(wb, b->GetDetails(), sizeof wb);
  for (int i = 0; i < words; ++i) {
    if (wa[i] != wb[i]) return 1;
  }
  return 0;
}

void CTee::ClearCandidates() {
  for (int i = 0; i < m_nCandidates; ++i) m_aCandidates[i].Reset();
  m_nCandidates = 0;
}

// A forced call rebuilds the list even when nothing changed, so an index handed to a getter refers
// to the list as rebuilt in that same call. The unforced form compares only the number of typed
// outputs, not which types they hold.
int CTee::UpdateTypes(bool force) {
  int typed = 0;
  for (int i = 0; i < m_nOutputCount; ++i) {
    if (m_aOutputs[i].pType) ++typed;
  }
  if (!force && typed == m_nTypedOutputs) return 0;
  m_nTypedOutputs = typed;
  CParserNotify* notify = GetParserNotify();
  if (!notify) return -1;
  ClearCandidates();

  // Holds the references to the downstream types until the function returns, so the raw pointers
  // used in the matching below stay valid.
  CRefPtr<CParStrmType> accepted[kOutputSlots][kMaxAccepted];
  int counts[kOutputSlots] = {0};
  for (int i = 0; i < m_nOutputCount; ++i) {
    for (int index = 0; index < kMaxAccepted; ++index) {
      CParStrmType* type = nullptr;
      // The first failure or null ends this output's list, which keeps its entries contiguous from
      // 0 to counts[i] - 1.
      if (notify->GetDownstreamParserStreamType(i, index, &type) != 0 || !type) {
        if (type) type->Release();
        break;
      }
      accepted[i][index].Attach(type);
      counts[i] = index + 1;
    }
  }
  // Candidates are drawn from output 0's list and keep its order. If output 0 accepts A, B, C and
  // output 1 accepts C, B, the result is B, C.
  for (int t = 0; t < counts[0] && m_nCandidates < kMaxCandidates; ++t) {
    CParStrmType* type = accepted[0][t].get();
    bool everywhere = true;
    for (int i = 1; i < m_nOutputCount && everywhere; ++i) {
      if (counts[i] == 0) continue;  // an output that names no type accepts any
      bool found = false;
      for (int k = 0; k < counts[i] && !found; ++k) found = CompareType(type, accepted[i][k].get()) == 0;
      everywhere = found;
    }
    if (everywhere) m_aCandidates[m_nCandidates++] = type;
  }
  return 0;
}

int CTee::GetInputType(int pin, int index, CParStrmType** out) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!out) return kFWErrNullPointer;
  UpdateTypes(true);
  if (index < 0 || index >= m_nCandidates) return kParNoMoreEntries;
  return HandOut(m_aCandidates[index].get(), out);
}

int CTee::SetInputType(int pin, CParStrmType* type) {
  if (pin != 0) return kFWErrInvalidArgument;
  // The old type and any pending announcement go first, so a refused type leaves the tee without
  // an input type rather than with the previous one.
  m_pInType.Reset();
  m_bTypeChanged.store(false);
  if (!type) return 0;
  UpdateTypes(false);
  bool found = false;
  for (int i = 0; i < m_nCandidates && !found; ++i) found = CompareType(m_aCandidates[i].get(), type) == 0;
  if (!found) return -1;
  CParStrmType* copy = nullptr;
  // The tee keeps its own clone, so the caller remains owner of the type it passed in.
  if (type->Clone(&copy) != 0 || !copy) return -1;
  m_pInType.Attach(copy);
  // One differing output is enough to raise the flag, and it serves all outputs because they share
  // the same buffer. Outputs without a type are not compared.
  for (int i = 0; i < m_nOutputCount; ++i) {
    if (m_aOutputs[i].pType && CompareType(m_aOutputs[i].pType.get(), m_pInType.get()) != 0) {
      m_bTypeChanged.store(true);
    }
  }
  return 0;
}

int CTee::GetOutputType(int pin, int index, CParStrmType** out) {
  if (!ValidOutput(pin)) return kFWErrInvalidArgument;
  if (!out) return kFWErrNullPointer;
  if (m_pInType) return index == 0 ? HandOut(m_pInType.get(), out) : kParNoMoreEntries;
  UpdateTypes(true);
  if (index < 0 || index >= m_nCandidates) return kParNoMoreEntries;
  return HandOut(m_aCandidates[index].get(), out);
}

int CTee::SetOutputType(int pin, CParStrmType* type) {
  if (!ValidOutput(pin)) return kFWErrInvalidArgument;
  // The pin's old type is dropped before the candidates are rebuilt, so a null type ends here as a
  // plain clear and a refusal below leaves the pin untyped.
  m_aOutputs[pin].pType.Reset();
  UpdateTypes(true);
  if (!type) return 0;
  if (m_pInType && CompareType(type, m_pInType.get()) != 0) return -1;
  // With an empty candidate list there is nothing to match against, and a type that passed the
  // input type check is accepted.
  if (m_nCandidates > 0) {
    bool found = false;
    for (int i = 0; i < m_nCandidates && !found; ++i) found = CompareType(m_aCandidates[i].get(), type) == 0;
    if (!found) return -1;
  }
  CParStrmType* copy = nullptr;
  if (type->Clone(&copy) != 0 || !copy) return -1;
  m_aOutputs[pin].pType.Attach(copy);
  // Also records the new count of typed outputs, so the unforced update in the next SetInputType
  // returns early if that count still holds.
  UpdateTypes(true);
  return 0;
}

bool CTee::AnyOutputPulls() const {
  for (int i = 0; i < m_nOutputCount; ++i) {
    if (m_aOutputs[i].nMode == STREAM_MODE_PULL) return true;
  }
  return false;
}

int CTee::GetInputStreamMode(int pin, int index, int* mode) {
  if (pin != 0 || !mode) return kFWErrInvalidArgument;
  if (index != 0) return kParNoMoreEntries;
  *mode = AnyOutputPulls() ? STREAM_MODE_PULL : STREAM_MODE_PUSH;
  return 0;
}

// The input mode follows from the outputs: one pulling output makes pull the only mode accepted
// besides none. The output modes therefore have to be chosen before the input mode.
int CTee::SetInputStreamMode(int pin, int mode) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (mode != STREAM_MODE_NONE && mode != (AnyOutputPulls() ? STREAM_MODE_PULL : STREAM_MODE_PUSH)) return -1;
  m_nInMode = mode;
  return 0;
}

int CTee::GetOutputStreamMode(int pin, int index, int* mode) {
  if (!mode || !ValidOutput(pin)) return kFWErrInvalidArgument;
  if (m_nInMode == STREAM_MODE_PUSH) {
    if (index != 0) return kParNoMoreEntries;
    *mode = STREAM_MODE_PUSH;
    return 0;
  }
  if (index == 0) {
    *mode = STREAM_MODE_PUSH;
  } else if (index == 1) {
    *mode = STREAM_MODE_PULL;
  } else {
    return kParNoMoreEntries;
  }
  return 0;
}

int CTee::SetOutputStreamMode(int pin, int mode) {
  if (!ValidOutput(pin)) return kFWErrInvalidArgument;
  // Once the input is pushed, no output can switch to pull. The input mode has to be set back to
  // STREAM_MODE_NONE first.
  if (mode != STREAM_MODE_NONE && mode != STREAM_MODE_PUSH && m_nInMode == STREAM_MODE_PUSH) return -1;
  m_aOutputs[pin].nMode = mode;
  return 0;
}

int CTee::ProcessInput(int pin, CDatBuf* buf) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!buf) return 0;
  // The exchange clears the flag as it reads it, so a single buffer carries the announcement. A
  // null buffer has already returned above and leaves it pending. Marking comes before queueing,
  // so every output sees it.
  if (m_bTypeChanged.exchange(false)) {
    // Downstream reads an attached type only under the type-change flag, so the flag goes with it.
    if (!(buf->GetFlags() & DATBUF_FLAG_TYPE_CHANGED)) {
      buf->SetStrmType(m_pInType.get());
      buf->SetFlags(buf->GetFlags() | DATBUF_FLAG_TYPE_CHANGED);
    }
  }
  for (int i = 0; i < m_nOutputCount; ++i) {
    CSafeBufQueue& q = m_aOutputs[i].oQueue;
    q.QueueIn(buf);
    // Checked after queueing, so the 11th buffer pushes out the oldest and 10 remain. An output
    // that nobody reads thus holds a bounded number of buffers and does not hold up the others.
    if (q.GetCount() > static_cast<uint32_t>(kMaxQueued)) {
      CDatBuf* old = nullptr;
      q.QueueOut(&old);
      if (old) old->Release();
    }
  }
  return 0;
}

int CTee::ProcessOutput(int pin, CDatBuf* buf) {
  if (!ValidOutput(pin)) return kFWErrInvalidArgument;
  CDatBuf* head = nullptr;
  if (m_aOutputs[pin].oQueue.QueueOut(&head) != 0 || !head) return kParOutputNeedInput;
  // A null buf still consumes the head, which discards one buffer from this output only.
  if (buf) head->CopyTo(buf);
  // Gives up the reference that came out of the queue; without it each served buffer would leak.
  head->Release();
  return 0;
}

int CTee::GetInputStrmId(int /*pin*/, CParStrmId* /*id*/) { return -1; }
int CTee::SetInputStrmId(int /*pin*/, CParStrmId* /*id*/) { return -1; }
int CTee::GetOutputStrmId(int /*pin*/, CParStrmId* /*id*/) { return -1; }
int CTee::SetOutputStrmId(int /*pin*/, CParStrmId* /*id*/) { return -1; }

int CTee::GetInputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0 || !req) return kFWErrInvalidArgument;
  *req = ParBufReq_t{1, kBufBytes, 0};
  return 0;
}

int CTee::GetOutputBufReq(int pin, ParBufReq_t* req) {
  if (!ValidOutput(pin) || !req) return kFWErrInvalidArgument;
  *req = ParBufReq_t{1, kBufBytes, 0};
  return 0;
}

int CTee::StartParser() {
  UpdateTypes(true);
  return 0;
}

int CTee::StopParser() {
  // Stale buffers must not come out after a restart. Types, modes and a pending type announcement
  // are kept.
  for (int i = 0; i < kOutputSlots; ++i) m_aOutputs[i].oQueue.Clear();
  return 0;
}

uint32_t CTee::GetQueuedCount(int pin) { return ValidOutput(pin) ? m_aOutputs[pin].oQueue.GetCount() : 0; }

}  // namespace PX
