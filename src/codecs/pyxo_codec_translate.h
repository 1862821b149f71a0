// pyxo_codec_translate.h: the codec-translation object. Each input frame is decoded with the
// decoder of its codec, rate and channels, the PCM is converted to the target's rate and channels,
// re-encoded with the encoder of the target setting, and queued as header-plus-payload frames that
// the caller takes one at a time. Output time stamps follow the input's, advancing by the real
// duration of each output frame.
// Threads: TransLateCodec and GetOneFrameEncodedData serialise on the object lock, so one producer
// and one consumer thread may share an object; the header helpers take no lock. The host creates
// and destroys the object (CreateInstance, DestroyInstance) while no other call runs.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/dec_base.h"
#include "codecs/enc_base.h"
#include "codecs/pyxo_codec_translate_interface.h"
#include "codecs/translate_pcm_convert.h"
#include "engine/observer/ring_buf.h"
#include "engine/stream/dat_blk.h"
#include "engine/stream/pcm_strm_type.h"
#include "engine/stream/ref_obj.h"
#include "engineos/sys_lock.h"

namespace PX {

// Samples per channel of one frame of an AAC variant (4106 1920, 4107 2048, 4108 1024); 0 for any
// other codec.
int GetSamplesCountPerFrame(uint32_t codec);

class CPYXOCodecTransLate : public CPYXOCodecTransLateInterface {
 public:
  static constexpr uint32_t kHeaderLen = 40;
  static constexpr int kBlockBytes = 11520;  // scratch block, and the largest payload and frame taken
  static constexpr int kBlockCount = 10;
  static constexpr int kQueueBytes = 115200;
  static constexpr int kAdtsHeaderLen = 7;
  static constexpr int kMaxAdtsPayloadLen = 0x1FFF - kAdtsHeaderLen;  // 13-bit frame length

  // A new object, or null when its memory cannot be had.
  static CPYXOCodecTransLateInterface* CreateInstance();
  // Deletes it; null is ignored. 0.
  static int DestroyInstance(CPYXOCodecTransLateInterface* instance);
  static uint32_t GetMinHeaderLen() { return kHeaderLen; }

  CPYXOCodecTransLate();
  ~CPYXOCodecTransLate() override;
  CPYXOCodecTransLate(const CPYXOCodecTransLate&) = delete;
  CPYXOCodecTransLate& operator=(const CPYXOCodecTransLate&) = delete;

  int TransLateCodec(_CodecDataHeader* target, uint8_t* in, uint32_t inLen) override;
  int GetOneFrameEncodedData(uint8_t* out, uint32_t maxLen, _CodecDataHeader* outHeader) override;
  // Fills the fields that lie wholly within len; 0 when len ends at a field's end (or holds all 40
  // bytes), -1 when it ends inside one, when len is below 4 or when the stored header length
  // exceeds len.
  int DecodeHeader(uint8_t* buf, uint32_t len, _CodecDataHeader* out) override;
  // Writes header with uHeaderLen 40; -1 when the 40 bytes do not fit.
  int EncodeHeader(_CodecDataHeader header, uint8_t* buf, uint32_t len, uint32_t* outLen) override;
  // The header length stored in the first word; -1 below 4 bytes or without outLen.
  int GetHeaderLen(uint8_t* buf, uint32_t len, uint32_t* outLen) override;
  // The frame after its header (and AAC prefix); -1 when the header cannot be read, the prefix is
  // bad, or the frame does not fit maxOut.
  int GetRawCodecFrame(uint8_t* in, uint32_t len, uint8_t* out, uint32_t maxOut, uint32_t* outLen) override;
  // The 7-byte ADTS header of codecs 4107 and 4108 for a payload of 0 to 8184 bytes; -1 otherwise.
  int GetADTSHeader(uint32_t codec, uint8_t* out, uint32_t outLen, int32_t payloadLen) override;

  // The same 7 bytes without any check (4107's table for 4107, 4108's for every other codec). 0.
  int ff_adts_write_frame_header(uint32_t codec, uint8_t* out, int32_t payloadLen);
  // Length of an AAC frame's configuration prefix from its first byte, or -1.
  int GetPYXOAACHeaderLen(uint8_t firstByte);

 private:
  // Output time stamps waiting for their packets; bounded by the frames the PCM queue can hold.
  static constexpr int kMaxStamps = 256;

  bool Usable() const { return m_bUsable; }
  int CheckData(const _CodecDataHeader* target, const _CodecDataHeader& in, uint32_t inLen);
  int PrepareDecoder(const _CodecDataHeader& in);
  int PrepareEncoder(const _CodecDataHeader& target);
  int Decode(const _CodecDataHeader& in, const uint8_t* payload, uint32_t payloadLen);
  void Encode(const _CodecDataHeader& in);
  void QueueOutput(const uint8_t* packet, int len, uint32_t bitRate);
  int SamplesPerOutputFrame() const;
  void PushStamp(uint64_t stamp);
  bool PopStamp(uint64_t* stamp);
  void ResetTargetQueues();

  bool m_bUsable = false;
  CRefPtr<CDatBlkAlloc> m_pDatBlkAlloc;  // scratch blocks
  CRefPtr<CPCMStrmType> m_pPcmStrmType;  // the target's 20 ms frame: the re-encoding piece

  CSysLock m_oLock;  // guards every member below
  _CodecDataHeader m_sInHeader;
  std::unique_ptr<CDecBase> m_pDecoder;
  _CodecDataHeader m_sTargetHeader;
  std::unique_ptr<CEncBase> m_pEncoder;
  CTransLatePCMConvert m_oConvert;
  CRingBuf m_oPcmRingBuf;  // target-format PCM waiting for the encoder
  CRingBuf m_oOutRingBuf;  // header-plus-payload frames waiting for the caller
  uint8_t m_szEncodedBuf[kBlockBytes];
  uint32_t m_nPendingSamples = 0;  // target samples queued and not yet given a stamp
  uint64_t m_aStamps[kMaxStamps];
  int m_nStampHead = 0;
  int m_nStampCount = 0;
  uint64_t m_nLastTimeStamp = 0;
  // The header of the oldest output frame once read from the queue, kept until its payload is taken.
  uint8_t m_szNextHeader[kHeaderLen];
  bool m_bHaveNextHeader = false;
};

}  // namespace PX
