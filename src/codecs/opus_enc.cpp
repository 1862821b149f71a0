/*
 * Collects PCM frames in m_szPCMBuf and encodes them as one Opus packet. EncodeFrame appends and
 * counts, and GetEncoded compares that count with m_nPacketSize to decide whether to wait, encode
 * or discard. Init sets the packet size to 0, so SetPacketSizeInband has to be called after
 * construction and again after Reformat before packets come out. GetEncoded is meant to follow
 * each EncodeFrame, since a count that overshoots the packet size loses the collected audio.
 */
#include "codecs/opus_enc.h"

#include <opus/opus.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "engineos/pyxo_log.h"

namespace PX {

namespace {

constexpr int kVoipMaxRate = 24000;
constexpr int kLowRateComplexity = 5;
constexpr int kHighRateComplexity = 10;
constexpr int kMinComplexity = 5;
constexpr int kMaxComplexity = 10;
constexpr int kMaxRedundance = 15;

// 2 to 5 frames per packet map to 40 to 100 ms; everything else to 20 ms.
int FrameDurationCode(int nPacketSize) {
  // The library's duration codes from 20 to 100 ms are consecutive, so a frame count can be added
  // to them: 2 gives the 40 ms code and 5 the 100 ms code.
  return nPacketSize >= 2 && nPacketSize <= 5 ? OPUS_FRAMESIZE_20_MS - 1 + nPacketSize : OPUS_FRAMESIZE_20_MS;
}

}  // namespace

int COPUSEnc::CanCreateEnc() { return 1; }

CEncBase* COPUSEnc::CreateEnc(int rate, int channels, int, int) {
  return new (std::nothrow) COPUSEnc(rate, channels);
}

int COPUSEnc::CalcOutBufSize(int, int, int, int) { return kOutBufBytes; }

COPUSEnc::COPUSEnc(int rate, int channels) {
  m_pMemory = std::malloc(static_cast<size_t>(opus_encoder_get_size(2)));
  if (!m_pMemory) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Error] COPUSEnc: no memory for the encoder [SampleRate=%d, Ch=%d]\n", rate,
             channels);
  }
  Init(rate, channels);
  PYXO_LOG(PYXO_LOG_INFO, "[INFO] COPUSEnc: Create [SampleRate=%d, Ch=%d]\n", rate, channels);
}

COPUSEnc::~COPUSEnc() { std::free(m_pMemory); }

void COPUSEnc::Init(int rate, int channels) {
  // Cleared first, so that a refused rate or channel count leaves no encoder from the former
  // setting in use.
  m_pEncoder = nullptr;
  // Kept at 1 or more because GetEncoded divides by it.
  m_nChannels = channels > 0 ? channels : 1;
  m_nPcmBufSize = 0;
  m_nPcmSize = 0;
  m_nPacketSize = 0;
  m_nPacketCount = 0;
  memset(m_szPCMBuf, 0, sizeof m_szPCMBuf);
  if (!m_pMemory) return;
  // The library refuses more than two channels itself; checked here so the state never outgrows
  // its memory.
  const int err =
      channels >= 1 && channels <= 2
          ? opus_encoder_init(static_cast<OpusEncoder*>(m_pMemory), rate, channels,
                              rate <= kVoipMaxRate ? OPUS_APPLICATION_VOIP : OPUS_APPLICATION_AUDIO)
          : OPUS_BAD_ARG;
  if (err != OPUS_OK) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Error] COPUSEnc: opus_encoder_init failed %d [SampleRate=%d, Ch=%d]\n", err,
             rate, channels);
    return;
  }
  m_pEncoder = static_cast<OpusEncoder*>(m_pMemory);
  // These settings follow every opus_encoder_init, which puts the state back to the library's
  // defaults.
  opus_encoder_ctl(m_pEncoder,
                   OPUS_SET_COMPLEXITY(rate <= kVoipMaxRate ? kLowRateComplexity : kHighRateComplexity));
  opus_encoder_ctl(m_pEncoder, OPUS_SET_INBAND_FEC(0));
  opus_encoder_ctl(m_pEncoder, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS));
  opus_encoder_ctl(m_pEncoder, OPUS_SET_DTX(0));
  // Stereo coded with inverted phase can cancel out when a listener mixes it down to mono, so it
  // is turned off for two channels.
  opus_encoder_ctl(m_pEncoder, OPUS_SET_PHASE_INVERSION_DISABLED(channels > 1 ? 1 : 0));
  // Five 20 ms frames, so packets up to 100 ms fit in stereo too.
  m_nPcmBufSize = 5 * rate * channels * 2 / 50;
  // 48000 Hz stereo gives 19200 bytes, exactly the array's size, and 16000 Hz mono gives 3200. The
  // limit keeps the memcpy in EncodeFrame inside m_szPCMBuf.
  if (m_nPcmBufSize > kMaxPcmBufBytes) m_nPcmBufSize = kMaxPcmBufBytes;
}

bool COPUSEnc::Reformat(int rate, int channels) {
  if (!m_pMemory) return false;
  Init(rate, channels);
  PYXO_LOG(PYXO_LOG_INFO, "[INFO] COPUSEnc: Reformat [SampleRate=%d, Ch=%d]\n", rate, channels);
  return true;
}

int COPUSEnc::EncodeFrame(uint8_t* pcm, int len) {
  if (!pcm || len <= 0) return 0;
  // An encoder the library refused collects nothing; its creation was logged.
  if (m_pEncoder && m_nPcmSize + len <= m_nPcmBufSize) {
    memcpy(m_szPCMBuf + m_nPcmSize, pcm, static_cast<size_t>(len));
    m_nPcmSize += len;
  } else if (m_pEncoder) {
    PYXO_LOG(PYXO_LOG_WARNING, "m_nPcmSize = %d len = %d large than sizeof(m_szPCMBuf) = %d\n", m_nPcmSize,
             len, m_nPcmBufSize);
  }
  // Counting a dropped frame too keeps GetEncoded in step with the calls, so the packet falls due
  // on the usual call.
  m_nPacketCount++;
  return 0;
}

int COPUSEnc::GetEncoded(uint8_t* out, int maxLen) {
  if (!m_pEncoder) {  // never a packet, and no log line per frame
    m_nPacketCount = 0;
    m_nPcmSize = 0;
    return 0;
  }
  // The packet is due. Three 20 ms frames of 48 kHz stereo are 11520 bytes, which the division by
  // 2 * m_nChannels turns into 2880 samples per channel.
  if (m_nPacketCount == m_nPacketSize) {
    int result = OPUS_BAD_ARG;
    if (out && maxLen > 0) {
      // Samples per channel: the library reads as many frames as it is told (its analysis looks at
      // all of them), while the frame-duration setting picks the packet's length out of them.
      result = opus_encode(m_pEncoder, reinterpret_cast<const opus_int16*>(m_szPCMBuf),
                           m_nPcmSize / (2 * m_nChannels), out, maxLen);
    }
    // Emptied whether or not the encoding worked, so audio from a failed packet does not run into
    // the next one.
    m_nPacketCount = 0;
    m_nPcmSize = 0;
    if (result > 0) return result;
    PYXO_LOG(PYXO_LOG_INFO, "[INFO] COPUSEnc::opus_encode [inputsize=%d],outlen:%d \n", 0, result);
    return 0;
  }
  // Reached when several frames were offered without a GetEncoded between them, or while the
  // packet size is still 0. Starting again from zero lets the count meet the packet size later;
  // otherwise it would stay above it.
  if (m_nPacketCount > m_nPacketSize) {
    PYXO_LOG(PYXO_LOG_WARNING, "[INFO] COPUSEnc::opus_encode [inputsize=%d], outlen:%d, [m_nPacketCount=%d]",
             m_nPcmSize, 0, m_nPacketCount);
    m_nPacketCount = 0;
    m_nPcmSize = 0;
  }
  return 0;
}

int COPUSEnc::ResetEncoder() {
  if (m_pEncoder) opus_encoder_ctl(m_pEncoder, OPUS_RESET_STATE);
  memset(m_szPCMBuf, 0, sizeof m_szPCMBuf);
  PYXO_LOG(PYXO_LOG_INFO, "[INFO] COPUSEnc::ResetEncoder");
  return 0;
}

int COPUSEnc::SetBitRate(int nBitrate) {
  PYXO_LOG(PYXO_LOG_INFO, "[INFO] COPUSEnc::SetBitRate [nBitrate=%d]\n", nBitrate);
  // A refused encoder answers with a negative library error code, unlike EncodeFrame, which
  // returns 0 in that state.
  if (!m_pEncoder) return OPUS_INVALID_STATE;
  return opus_encoder_ctl(m_pEncoder, OPUS_SET_BITRATE(nBitrate));
}

int COPUSEnc::SetComplexity(int nComplexity) {
  // The range test comes before the encoder test, so an ignored value gives 0 even when there is
  // no encoder.
  if (nComplexity < kMinComplexity || nComplexity > kMaxComplexity) return 0;
  PYXO_LOG(PYXO_LOG_INFO, "[INFO] COPUSEnc::SetComplexity [nComplexity=%d]\n", nComplexity);
  if (!m_pEncoder) return OPUS_INVALID_STATE;
  return opus_encoder_ctl(m_pEncoder, OPUS_SET_COMPLEXITY(nComplexity));
}

int COPUSEnc::SetPacketSizeInband(int nPacketSize) {
  const int code = FrameDurationCode(nPacketSize);
  // The duration is set on every call, but the count restarts only when the size changes, so
  // repeating the same value does not disturb a packet being collected.
  if (m_pEncoder) opus_encoder_ctl(m_pEncoder, OPUS_SET_EXPERT_FRAME_DURATION(code));
  if (nPacketSize != m_nPacketSize) {
    m_nPacketSize = nPacketSize;
    m_nPacketCount = 0;
    PYXO_LOG(PYXO_LOG_INFO, "[INFO] COPUSEnc::SetPacketSizeInband [nPacketSize=%d]\n", code);
  }
  return 0;
}

int COPUSEnc::SetPacketRedundance(int nPacketRedundance) {
  // Only the upper end is limited, and the result goes no further than the log line.
  const int clamped = nPacketRedundance > kMaxRedundance ? kMaxRedundance : nPacketRedundance;
  PYXO_LOG(PYXO_LOG_INFO,
           "[INFO] COPUSEnc::SetPacketRedundance using inbandfec:%d [nPacketRedundance=%d] ret:%d\n",
           clamped != 0 ? 1 : 0, clamped, 0);
  return 0;
}

int COPUSEnc::SetRSPacketRedundance(int, int, int bitRate) {
  SetBitRate(bitRate);
  return 0;
}

}  // namespace PX
