// ai_ns.h: the model-based noise-suppression node "ains" of the send graph, between the echo
// canceller and pre-processing. The suppression itself is done by the object of the optional
// plug-in "libkyzains" (rin_audio_dsp.h): the node initialises it for the captured format and the
// model file, configures it, and hands it every frame of the expected size in place. Without the
// plug-in, before a model file is set, or while switched off, frames pass through unchanged.
// Threads: frames arrive on the capture thread; EnableNS and SetAiNSModelFilePath come from the
// engine's control side. The path lock guards the model path and its changed flag only (the frame
// path never waits for it); the enabled flag is an atomic byte read once per frame. The status board
// reads GetAiNSState from any thread. Linking, start and stop run on the control thread while the
// graph is stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "aecnode/rin_audio_dsp.h"
#include "engine/parser/parser_base.h"
#include "engine/stat/engine_stat_interface.h"
#include "engine/stream/pcm_strm_type.h"
#include "engineos/sys_lock.h"
#include "foundation/log/log_every.h"

namespace PX {

class CAiNS : public CParserBase, public IPYXOStatAiNS {
 public:
  static constexpr const char* kName = "ains";

  CAiNS();
  ~CAiNS() override;
  CAiNS(const CAiNS&) = delete;
  CAiNS& operator=(const CAiNS&) = delete;

  int GetInputCount(int* count) override;   // 1
  int GetOutputCount(int* count) override;  // 1
  // 3: the node offers no type of its own.
  int GetInputType(int pin, int index, CParStrmType** out) override;
  // 0. Pin 0 keeps a copy of a type with a format unless rate and channels are those kept already,
  // and initialises the plug-in's object for it.
  int SetInputType(int pin, CParStrmType* type) override;
  // kFWErrInvalidArgument for pin != 0; 3 for index != 0 or no type kept; else the kept type.
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  int SetOutputType(int pin, CParStrmType* type) override;
  // Pin 0: the frame becomes the pending one (suppressed in place when ready and enabled). 0.
  int ProcessInput(int pin, CDatBuf* buf) override;
  // Pin 0: 0 with the pending frame copied into buf, 3 when none is pending.
  int ProcessOutput(int pin, CDatBuf* buf) override;
  // One buffer of the kept type's frame; -1 without a type.
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;
  // Register and clear the node on the status board; 0.
  int StartParser() override;
  int StopParser() override;

  int EnableNS(bool on);
  bool IsNSEnable() const { return m_bEnabled.load(std::memory_order_relaxed); }
  // Takes effect at the next frame; null counts as empty. 0.
  int SetAiNSModelFilePath(const char* path);
  // IPYXOStatAiNS: the switch, 1 on, 0 off.
  int GetAiNSState() override { return IsNSEnable() ? 1 : 0; }

  // What the tests read.
  bool IsDspReady() const { return m_bDspReady; }
  int SamplesPerFrame() const { return m_nSamplesPerFrame; }
  bool HasDsp() const { return m_pDsp != nullptr; }

 private:
  // Init, then the two configurations, for the format and the model path given.
  void InitDsp(int rate, int channels, const std::string& path);
  int InRate() const;
  int InChannels() const;

  CRefPtr<CPCMStrmType> m_pInType;
  CRefPtr<CDatBuf> m_pPending;
  std::atomic<bool> m_bEnabled{true};
  nskyz::av::rinaudiodsp::RinAudioDsp* m_pDsp = nullptr;  // owned
  int32_t m_nSamplesPerFrame = 0;
  CSysLock m_oPathLock;  // guards m_strModelPath and m_bPathChanged
  std::string m_strModelPath;
  bool m_bPathChanged = false;
  std::string m_strDspPath;  // the frame path's copy of the model path
  bool m_bDspReady = false;
  bool m_bRegistered = false;
  nskyz::av::LogEvery m_badFrameLog{500};  // thins the wrong-length lines
};

}  // namespace PX
