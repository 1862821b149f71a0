// pcm_format_convert_resampler.h: the interface of the sample-rate back ends of the PCM format
// converter, the forwarding wrapper the factory hands out, and the factory. Back ends: 1 the SILK
// resampler (what the converter uses), 2 the DSP library's sample-rate converter (SpeexDSP for
// some rate pairs), 3 the DSP library's own resampler, 4 the table-driven polyphase resampler.
// Every back end converts interleaved 16-bit PCM (2-byte aligned blocks), writes at most the room
// it is given and keeps what did not fit for the next call.
// Threads: a back end belongs to one converter and is used by one thread at a time; no locks.
#pragma once

#include <cstdint>

class CPCMFormatConvertResampler {
 public:
  static constexpr int kBackEndType = 5;  // what every back end itself answers as its type

  virtual ~CPCMFormatConvertResampler() = default;
  // Targets channels and the two rates; 0, or a negative code for a set-up that cannot convert.
  virtual int SetFormat(int channels, int inRate, int outRate) = 0;
  // Converts inBytes of input; the bytes written to out (at most outBytes).
  virtual int Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) = 0;
  // Clears the filter history and what waits to be delivered; 0.
  virtual int Reset() = 0;
  virtual int GetInputLatency() { return 0; }
  virtual int GetResamplerType() { return kBackEndType; }
};

// Owns a back end and forwards SetFormat, Process and Reset to it; answers latency 0 and the type
// it was made with.
class CPCMFormatConvertResampler_Hidden : public CPCMFormatConvertResampler {
 public:
  // Takes ownership of backEnd (null is allowed: every call then answers -1).
  CPCMFormatConvertResampler_Hidden(CPCMFormatConvertResampler* backEnd, int type);
  ~CPCMFormatConvertResampler_Hidden() override;
  CPCMFormatConvertResampler_Hidden(const CPCMFormatConvertResampler_Hidden&) = delete;
  CPCMFormatConvertResampler_Hidden& operator=(const CPCMFormatConvertResampler_Hidden&) = delete;

  int SetFormat(int channels, int inRate, int outRate) override;
  int Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) override;
  int Reset() override;
  int GetInputLatency() override { return 0; }
  int GetResamplerType() override { return m_nType; }

  CPCMFormatConvertResampler* BackEnd() const { return m_pBackEnd; }

 private:
  CPCMFormatConvertResampler* m_pBackEnd;  // owned
  int m_nType;
};

// Requested types 0 and 1 give the SILK back end (type 1), 2 the Speex one, 3 the JDSP one, 4 the
// polyphase one; any other logs an error line and gives the SILK back end. Null when memory is
// short. The caller deletes the result.
CPCMFormatConvertResampler* CreatePCMFormatConvertResampler(int type);
