// pyxo_codec_translate_interface.h: the codec-translation object the engine exports to hosts. Frames
// travel with a 40-byte codec-data header; the object reads and writes that header, strips it (and
// an AAC frame's configuration prefix) to give the raw codec frame, builds ADTS headers, and
// translates frames from one codec setting to another.
// Threads: see the implementation (pyxo_codec_translate.h).
#pragma once

#include <cstdint>

namespace PX {

// Wire form: the nine fields in this order, host byte order, no padding (40 bytes).
struct _CodecDataHeader {
  uint32_t uHeaderLen;   // header bytes; written as 40
  uint32_t uStrmType;    // codec id: 4129 Opus, 4106/4107/4108 AAC, 4097 PCM
  uint32_t uSampleRate;  // Hz
  uint32_t uChannels;
  uint32_t uBitRate;          // bit/s
  uint32_t uSamplesPerFrame;  // per channel, one frame of the payload's codec
  uint32_t uReserved;         // carried from the target header into every output header
  uint64_t uTimeStamp;        // 100-ns units
  uint32_t uPayLoadLen;       // payload bytes after the header
};

enum EDataCodecErrorCode {
  EDataCodecErrorCodeNeedFillData = 1,  // no output frame is waiting: feed more input
  EDataCodecErrorCodeHaveMoreData = 2,  // a frame was returned and more are waiting
};

class CPYXOCodecTransLateInterface {
 public:
  // Translates one header-plus-payload frame towards target; 0 when output frames are waiting, 1
  // when none is, -1 on failure.
  virtual int TransLateCodec(_CodecDataHeader* target, uint8_t* in, uint32_t inLen) = 0;
  // Takes the oldest output frame (header and payload) into out; 0, 2 when more wait, 1 when none
  // waits, -1 on failure (the frame then stays queued).
  virtual int GetOneFrameEncodedData(uint8_t* out, uint32_t maxLen, _CodecDataHeader* outHeader) = 0;
  // 0 or -1.
  virtual int DecodeHeader(uint8_t* buf, uint32_t len, _CodecDataHeader* out) = 0;
  // 0 with *outLen 40, or -1.
  virtual int EncodeHeader(_CodecDataHeader header, uint8_t* buf, uint32_t len, uint32_t* outLen) = 0;
  virtual int GetHeaderLen(uint8_t* buf, uint32_t len, uint32_t* outLen) = 0;
  virtual int GetRawCodecFrame(uint8_t* in, uint32_t len, uint8_t* out, uint32_t maxOut,
                               uint32_t* outLen) = 0;
  virtual int GetADTSHeader(uint32_t codec, uint8_t* out, uint32_t outLen, int32_t payloadLen) = 0;
  virtual ~CPYXOCodecTransLateInterface() = default;
};

}  // namespace PX
