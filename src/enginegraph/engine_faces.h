// engine_faces.h: the small named interfaces the engine facade hands out by name (GetInterface),
// and the four of them its graph implements too. Each answers engine result codes (0 success,
// kFWErrNullPointer without a graph or for a null out-parameter, -1 where the operation says).
// Threads: see engine.h and fw_topo.h.
#pragma once

#include <cstdint>

#include "enginegraph/engine_types.h"
#include "enginegraph/fw_nodes.h"
#include "enginegraph/rr_stat_details.h"

namespace PX {

#define KYZ_FACE_DESTRUCTOR(Face) \
 protected:                       \
  virtual ~Face() = default

class CEngineStat {
 public:
  virtual int GetEngineStat(tagEngineStat_t* out) = 0;
  KYZ_FACE_DESTRUCTOR(CEngineStat);
};

class CPYXOHookSystemVolume {
 public:
  virtual int GetLevel(unsigned* level) = 0;
  virtual int SetAccompanySystemVolume(unsigned volume) = 0;
  virtual int GetAccompanySystemVolume(unsigned& volume) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOHookSystemVolume);
};

class CPYXORsFEC {
 public:
  virtual int GetFECStatisticsSize(int* size) = 0;
  virtual int GetFECStatistics(RSFECReport_t* out, int* n, unsigned* rate) = 0;
  virtual int GetFECStatisticsUID(unsigned uidLow, unsigned uidHigh, RSFECReport_t* out, int* n) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXORsFEC);
};

class CPYXOiOSAudioRoute {
 public:
  virtual int SetAudioRoute(_PyxoiOSAudioRoute route) = 0;
  virtual int GetAudioRoute(char* text, int len) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOiOSAudioRoute);
};

class CPYXOSpeechBreakDetect {
 public:
  // *count holds the room of out on entry and the records written on return.
  virtual int GetSpeechBreakInfo_Multi(FWSTSpeechBreakStat* out, int* count) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOSpeechBreakDetect);
};

class CPYXOCodecConfig {
 public:
  virtual int SetInternalSampleRate(int rate, bool isDefault) = 0;
  virtual int SetComplexity(int complexity, bool isDefault) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOCodecConfig);
};

class CPYXOModuleReport {
 public:
  // *out: the three report words (valid while the graph lives), or null.
  virtual int GetModuleReportInfo(unsigned** out) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOModuleReport);
};

class CPYXOJitterCtrl {
 public:
  virtual int GetJitterInfoSize(int* size) = 0;
  virtual int GetJitterInfoStatistic(JITTERInfo_t* out, int* n) = 0;
  virtual int SetJitterMinDelay(int ms) = 0;
  virtual int SetJitterMaxDelayThreshold(int a, int b, int c) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOJitterCtrl);
};

class CPYXOFecConfig {
 public:
  virtual int FecSetMergePacketMode(bool on) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOFecConfig);
};

class CPYXODSPCtrl {
 public:
  virtual int SetDSPOption(const char* name, void* value, int len) = 0;
  virtual int SetDSPParameter(const char* version, const char* name, float value, int flag) = 0;
  virtual int GetDSPParameter(const char* name, void* out, int len) = 0;
  virtual int GetPESVinfo(char* a, char* b, int len, float* value) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXODSPCtrl);
};

class CPYXOEnableSpeakerByUid {
 public:
  virtual int EnableSpeakerByUid(bool on, unsigned uidLow, unsigned uidHigh) = 0;
  virtual int WhiteListClearAudioRecvState(unsigned* uidLow, unsigned* uidHigh, unsigned count) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOEnableSpeakerByUid);
};

class CPYXOLoopback {
 public:
  virtual int EnableLoopback(bool on) = 0;
  virtual bool IsEnableLoopback() = 0;
  virtual int GetLoopbackBufCapacity() = 0;
  virtual int GetLoopbackBuffedSize() = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOLoopback);
};

class CPYXOMethods {
 public:
  virtual int call_method_name(const char* name, void* arg, int len) = 0;
  virtual int call_method_name_noarg(const char* name) = 0;
  virtual int call_method_id(unsigned id, void* arg, int len) = 0;
  virtual int call_method_id_noarg(unsigned id) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOMethods);
};

class CPYXOAecCtrl {
 public:
  virtual int GetAecInfoStatistic(tagAECInfo_t* info) = 0;
  virtual int SetAecOption(const char* name, void* value, int len) = 0;
  virtual int GetAecOption(const char* name, void* out, int len) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOAecCtrl);
};

class CPYXOSpatializer {
 public:
  virtual int SetSpatializerResourcePath(const char* path, int len) = 0;
  virtual int EnableSpatializer(bool on) = 0;
  virtual bool IsEnableSpatializer() = 0;
  virtual int UpdateSpatializer(unsigned uidLow, unsigned uidHigh, float azimuth, float elevation,
                                float distance) = 0;
  virtual int UpdateSpatializer_xyz(unsigned uidLow, unsigned uidHigh, float x, float y, float z) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOSpatializer);
};

class CPYXOInfoRecv {
 public:
  virtual int InfoRecv(EInfoType type, void* data, int len) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOInfoRecv);
};

class CPYXOEnergyReport {
 public:
  virtual int EnableEnergyReport(bool on) = 0;
  virtual int GetFrameEnergy() = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOEnergyReport);
};

class CPYXOArq {
 public:
  virtual int SetRttValue(unsigned rtt) = 0;
  virtual int EnablePyxoArq(bool on) = 0;
  virtual int SetPyxoArqParam(stArqParam* param) = 0;
  virtual int SetPyxoArqMode(ArqAlgorithmMode mode) = 0;
  virtual int GetPyxoArqInfoSize(int* size) = 0;
  virtual int GetPyxoArqStat(ArqReport_t* out, int* n) = 0;
  virtual int RegisterARQFunc(FECARQ_CBFunction function, void* context) = 0;
  KYZ_FACE_DESTRUCTOR(CPYXOArq);
};

#undef KYZ_FACE_DESTRUCTOR

}  // namespace PX
