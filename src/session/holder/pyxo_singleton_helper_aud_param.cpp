// The engine holder's audio parameter record, applied in one hold of the engine lock: codec and
// packets, FEC, the processing switches with the application's overrides, howling and the DSP
// presets, the recurrent-network switch, jitter delays and retransmission.
#include <cstring>

#include "config/i_config_pb_protocol.h"
#include "engine/parser/arq_param.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "session/holder/pyxo_singleton_helper_internal.h"

namespace nskyz {
namespace av {

namespace {

constexpr const char* kDspModule = "DSP1.0";
constexpr int kDspPresetType = 2;

// 0 forces off, 1 forces on, anything else leaves it to the record's flag (on only when it is 1).
bool Decide(int force, uint8_t flag) { return force != 0 && (force == 1 || flag == 1); }

}  // namespace

ConfigSysInfoNew PyxoSingletonHelper::ReadClientConfig() {
  if (ClientConfigReader reader = m_pfnClientConfig.load()) return reader();
  IConfigPBProtocol* protocol = IConfigPBProtocol::GetInstance();
  return protocol ? protocol->GetConfigSysInfoNew() : ConfigSysInfoNew();
}

bool PyxoSingletonHelper::SetAudParam(tagMEAudParam& p, int aec, int agc, int ans, int vad, int howling,
                                      int ains) {
  if (GetPyxoInitStatus() != kPyxoInited) {
    KYZ_LOGE("Pyxo is not inited");
    return false;
  }
  nskyz::av::CXPLockGuard hold(m_engineLock);
  PX::CSpeechEngine* e = m_pAudioEngine.load();
  if (!e) return false;
  e->SetAudioFormat(static_cast<int>(p.uCodecValue2), static_cast<int>(p.uCodecValue3));
  e->SetBitRate(static_cast<int>(p.uCodecValue4), false);
  e->SetCodec(static_cast<int>(p.uCodecType), false);
  e->SetPacketRedundance(static_cast<int>(p.uFecRedundance), false);
  e->SetRSPacketRedundance(static_cast<int>(p.uRsFecValue1), static_cast<int>(p.uRsFecValue2), false);
  e->SetSEAudioMTU(static_cast<int>(p.uMtu));
  e->SetPacketSpan(static_cast<int>(p.uPacketSpan));
  e->SetCodecRateControlType(static_cast<PX::se_codec_rate_type>(p.uRateControlType));
  e->EnableAEC(Decide(aec, p.bAEC));
  e->EnableAGC(Decide(agc, p.bAGC));
  e->EnableNS(Decide(ans, p.bNS));
  e->EnableVAD(Decide(vad, p.bVAD));
  // The AiNS override can switch AI noise suppression off, never force it on.
  e->EnableAiNS(ains != 0 && p.bAiNS == 1);
  e->EnableDTX(p.bDTX == 1);
  e->EnableRRStatistics(p.bRRStatistics == 1);

  if (auto* dsp = Query<PX::CPYXODSPCtrl>(kFaceDSPCtrl)) {
    if (howling == 1) {
      KYZ_LOGI("Open Howling with rst = %d", dsp->SetDSPParameter(kDspModule, "howlingOn", 1.0f, 0));
    } else {
      KYZ_LOGI("CloseHowling with rst = %d", dsp->SetDSPParameter(kDspModule, "howlingOn", 0.0f, 0));
    }
    if (p.uDspParam != 0) {
      const float dy = static_cast<float>((p.uDspParam >> 24) & 0xFF);
      const float vadKind = static_cast<float>((p.uDspParam >> 16) & 0xFF);
      const float volMax = static_cast<float>(p.uDspParam & 0xFFFF) / 1000.0f;
      dsp->SetDSPParameter(kDspModule, "preAGCdy", dy, kDspPresetType);
      dsp->SetDSPParameter(kDspModule, "preVADkind", vadKind, kDspPresetType);
      dsp->SetDSPParameter(kDspModule, "preAGCvvolmax", volMax, kDspPresetType);
      KYZ_LOGI("[DSP]PyxoSingletonHelper:DSPparameter has been set by server:dy[%f]vadkind[%f]fbmax[%f]", dy,
               vadKind, volMax);
    }
    const ConfigSysInfoNew config = ReadClientConfig();
    KYZ_LOGI("[DSP]PyxoSingletonHelper:DSPparameter bIsBeConfig:%d, m_isHowlingEnable:%d",
             config.m_SwitchInfo.bIsBeConfig ? 1 : 0, config.m_SwitchInfo.m_isHowlingEnable ? 1 : 0);
    if (config.m_SwitchInfo.bIsBeConfig)
      dsp->SetDSPParameter(kDspModule, "howlingOn", config.m_SwitchInfo.m_isHowlingEnable ? 1.0f : 0.0f, 0);
  }
  const ConfigSysInfoNew config = ReadClientConfig();
  KYZ_LOGI("[DSP]PyxoSingletonHelper:DSPparameter bIsBeConfig: %d, m_isRNNEnable:%d",
           config.m_SwitchInfo.bIsBeConfig ? 1 : 0, config.m_SwitchInfo.m_isRNNEnable ? 1 : 0);
  if (config.m_SwitchInfo.bIsBeConfig) {
    if (auto* stat = Query<PX::CPYXOEngieStatInterface>(kFaceEngineStat))
      stat->EnableRnn(config.m_SwitchInfo.m_isRNNEnable);
  }
  if (auto* fec = Query<PX::CPYXOFecConfig>(kFaceFecConfig)) fec->FecSetMergePacketMode(p.bRsFec == 1);
  if (auto* jitter = Query<PX::CPYXOJitterCtrl>(kFaceJitter)) {
    jitter->SetJitterMinDelay(static_cast<int>(p.uJitterMinDelay));
    jitter->SetJitterMaxDelayThreshold(static_cast<int>(p.uJitterMaxDelayThreshold[0]),
                                       static_cast<int>(p.uJitterMaxDelayThreshold[1]),
                                       static_cast<int>(p.uJitterMaxDelayThreshold[2]));
  }
  if (PX::CPYXOArq* arq = m_pArqCtrl.load()) {
    arq->EnablePyxoArq(p.bArq != 0);
    arq->SetPyxoArqMode(static_cast<PX::ArqAlgorithmMode>(p.uArqMode));
    PX::stArqParam block;
    const uint32_t words[11] = {p.uArqVar,
                                p.uArqAvg,
                                p.uArqFactor,
                                p.uArqDelay,
                                p.uArqReqCount,
                                p.uArqHoldFactor,
                                p.uArqGap,
                                p.uArqJitterDelay,
                                0,
                                0,
                                0};
    static_assert(sizeof(block) == sizeof(words), "the ARQ block is 11 words");
    std::memcpy(&block, words, sizeof(words));
    arq->SetPyxoArqParam(&block);
  }
  return true;
}

}  // namespace av
}  // namespace nskyz
