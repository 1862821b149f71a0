#include "nodes/support/prep_rig.h"

#include <cmath>
#include <cstring>

#include "engine/parser/par_ctx.h"
#include "engine/stat/pyxo_engine_stat.h"

namespace nodes_test {

namespace {

constexpr int kOutputBytes = 15360;
constexpr double kBuzzHz = 150.0;
constexpr int kHarmonics = 7;
constexpr double kBuzzAmplitude = 2000.0;  // of the fundamental; the peak comes near 5000

}  // namespace

PrepDefaults::PrepDefaults() {
  ResetEngineStat();
  pyxo_SetVadPeakThreshold(0);
  pyxo_SetVadHoldTime(0);
}

PrepDefaults::~PrepDefaults() {
  pyxo_SetVadPeakThreshold(0);
  pyxo_SetVadHoldTime(0);
  ResetEngineStat();
}

PrepRig::PrepRig(int rate, int channels)
    : m_nRate(rate), m_nChannels(channels), m_nSamples(rate * channels / 50) {
  topo.Init();
  topo.AddParser(&prep);
  topo.GetCtx()->SetNotify(this);
  prep.SetInputType(0, PcmType(rate, channels).get());
  prep.StartParser();
}

PrepRig::~PrepRig() { topo.GetCtx()->SetNotify(nullptr); }

Samples PrepRig::Buzz(int frame) const {
  Samples s(static_cast<size_t>(m_nSamples));
  const int perChannel = m_nSamples / m_nChannels;
  for (int i = 0; i < perChannel; ++i) {
    const double t = static_cast<double>(frame * perChannel + i) / m_nRate;
    double x = 0;
    for (int h = 1; h <= kHarmonics; ++h) x += kBuzzAmplitude / h * std::sin(2 * M_PI * kBuzzHz * h * t);
    for (int c = 0; c < m_nChannels; ++c) {
      s[static_cast<size_t>(i * m_nChannels + c)] = static_cast<int16_t>(c == 0 ? x : 0.8 * x + 7);
    }
  }
  return s;
}

PX::CRefPtr<PX::CDatBuf> PrepRig::Frame(const Samples& s, uint32_t flags, int typeRate, int typeChannels) {
  return FrameOf(s, flags, typeRate, typeChannels);
}

int PrepRig::In(const Samples& s, uint32_t flags, int typeRate, int typeChannels) {
  return prep.ProcessInput(0, Frame(s, flags, typeRate, typeChannels).get());
}

PrepStep PrepRig::Out() {
  PX::CRefPtr<PX::CDatBuf> out = Frame(Samples(kOutputBytes / 2, 0x5A5A));
  PrepStep step;
  step.answer = prep.ProcessOutput(0, out.get());
  uint8_t* data = nullptr;
  int len = 0;
  out->GetBuf(&data, &len);
  step.len = len;
  step.flags = out->GetFlags();
  if (data && len > 1)
    step.samples.assign(reinterpret_cast<int16_t*>(data), reinterpret_cast<int16_t*>(data) + len / 2);
  if (PX::CParStrmType* t = out->PeekStrmType()) step.rate = t->GetDetails()->nSampleRate;
  ++m_nFrames;
  return step;
}

PrepStep PrepRig::Step(const Samples& s, uint32_t flags, int typeRate, int typeChannels) {
  In(s, flags, typeRate, typeChannels);
  return Out();
}

std::string PrepRig::StatText() {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  const bool was = stat->IsEngineStatReportEnabled();
  stat->EnableEngineStatReport(true);
  std::vector<char> text(PX::CPYXOEngineStat::kStatTextBytes);
  stat->getAudioEngineStat(text.data(), static_cast<int>(text.size()));
  stat->EnableEngineStatReport(was);
  return std::string(text.data());
}

int PrepRig::HandleEngineEvent(uint32_t event, uint32_t p1, uint32_t p2) {
  m_vEvents.push_back({event, p1, p2});
  eventFrames.push_back(m_nFrames);
  return 0;
}

}  // namespace nodes_test
