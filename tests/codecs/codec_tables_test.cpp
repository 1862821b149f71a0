// The codec tables: the eight rows of each table as the engine's nodes read them, the Opus rows
// creating working codecs, and the AAC rows reaching the optional plug-in, which is absent here
// (so they create nothing) unless a test registers a stand-in.
#include <gtest/gtest.h>

#include <memory>

#include "codecs/auto_codecs.h"
#include "codecs/fdk_aac_plugin.h"
#include "codecs/opus_dec.h"
#include "codecs/opus_enc.h"
#include "engineos/load_lib.h"
#include "engineos/pyxo_log.h"

namespace {

// Row order matters: the other tests here pick rows by index, so rows 0 to 3 have to stay Opus
// (4129) and rows 4 to 7 AAC.
TEST(CodecTablesTest, RowsHoldTheEngineFormats) {
  struct Row {
    int rate, channels, codec, bitRate, coded;
  } want[] = {{48000, 1, 4129, 40000, 1}, {16000, 1, 4129, 40000, 1}, {48000, 2, 4129, 40000, 2},
              {16000, 2, 4129, 40000, 2}, {48000, 2, 4106, 24000, 2}, {48000, 2, 4107, 24000, 2},
              {48000, 2, 4108, 24000, 2}, {48000, 1, 4108, 24000, 1}};
  // Asserted rather than expected, because the loop below reads eight entries from both tables.
  ASSERT_EQ(PX::AUTOENC_CODECS_CNT, 8);
  ASSERT_EQ(PX::AUTODEC_CODECS_CNT, 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const PX::sAutoEncCodec& e = PX::AUTOENC_CODECS[i];
    EXPECT_EQ(e.nSampleRate, want[i].rate);
    EXPECT_EQ(e.nChannels, want[i].channels);
    EXPECT_EQ(e.nBits, 16);
    EXPECT_EQ(e.nDuration, 200000);
    EXPECT_EQ(e.nCodecId, want[i].codec);
    EXPECT_EQ(e.nDefaultBitRate, want[i].bitRate);
    EXPECT_EQ(e.nCodedChannels, want[i].coded);
    EXPECT_EQ(e.CalcOutBufSize(e.nSampleRate, e.nChannels, e.nDuration, e.nCodecId), i < 4 ? 350 : 1060);
    const PX::sAutoDecCodec& d = PX::AUTODEC_CODECS[i];
    EXPECT_EQ(d.nSampleRate, want[i].rate);
    EXPECT_EQ(d.nChannels, want[i].channels);
    EXPECT_EQ(d.nBits, 16);
    EXPECT_EQ(d.nDuration, 200000);
    EXPECT_EQ(d.nCodecId, want[i].codec);
    // The channel count does not enter the result: a 48 kHz row gives 48000 * 4 / 50 = 3840 bytes,
    // which is 20 ms of 16-bit stereo and twice what a mono row fills.
    EXPECT_EQ(d.CalcInBufSize(d.nSampleRate, d.nChannels, d.nDuration, d.nCodecId), d.nSampleRate * 4 / 50);
  }
}

TEST(CodecTablesTest, OpusRowsCreateWorkingCodecsAndAacRowsNothingWithoutThePlugin) {
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const PX::sAutoEncCodec& e = PX::AUTOENC_CODECS[i];
    const PX::sAutoDecCodec& d = PX::AUTODEC_CODECS[i];
    std::unique_ptr<PX::CEncBase> enc(e.CreateEnc(e.nSampleRate, e.nChannels, e.nDuration, e.nCodecId));
    std::unique_ptr<PX::CDecBase> dec(d.CreateDec(d.nSampleRate, d.nChannels, d.nDuration, d.nCodecId));
    // For these rows both factories answer null, so the continue is what keeps the null pointers
    // from being used further down.
    if (i >= 4) {
      EXPECT_EQ(e.CanCreateEnc(), 0);
      EXPECT_EQ(enc, nullptr);
      EXPECT_EQ(dec, nullptr);
      continue;
    }
    EXPECT_EQ(e.CanCreateEnc(), 1);
    ASSERT_NE(enc, nullptr);
    ASSERT_NE(dec, nullptr);
    enc->SetBitRate(e.nDefaultBitRate);
    // Has to come before the first frame: an encoder that was not told its packet size discards
    // what it collects, and GetEncoded would return 0.
    enc->SetPacketSizeInband(1);
    // 20 ms of silence, for example 48000 / 50 * 2 channels * 2 bytes = 3840. The decoder later
    // writes into the same buffer, so one packet must give back exactly this many bytes.
    std::vector<uint8_t> pcm(static_cast<size_t>(e.nSampleRate / 50 * e.nChannels * 2), 0);
    std::vector<uint8_t> packet(350);
    enc->EncodeFrame(pcm.data(), static_cast<int>(pcm.size()));
    const int n = enc->GetEncoded(packet.data(), 350);
    ASSERT_GT(n, 0);
    dec->DecodeFrame(packet.data(), n);
    // Starts at a value the checks would reject, so a 0 afterwards proves that GetDecoded wrote
    // it.
    int remaining = -1;
    char lost = -1;
    EXPECT_EQ(dec->GetDecoded(pcm.data(), static_cast<int>(pcm.size()), &remaining, &lost),
              static_cast<int>(pcm.size()));
    EXPECT_EQ(remaining, 0);
  }
  EXPECT_FALSE(KYZFDKAAC_CanCreate());
}

// A stand-in AAC plug-in: its factories hand out Opus codecs and remember what they were asked.
int g_createdRate = 0;
int g_createdCodec = 0;
KyzAacLogFunc g_logFunc = nullptr;

// Registered as a void pointer, so the compiler cannot compare this parameter list with the one
// the caller uses; a change there has to be repeated here by hand. The caller owns the returned
// object.
PX::CEncBase* FakeCreateEncoder(int rate, int channels, int, int codec) {
  g_createdRate = rate;
  g_createdCodec = codec;
  return new PX::COPUSEnc(rate, channels);
}
PX::CDecBase* FakeCreateDecoder(int rate, int channels, int, int codec) {
  g_createdRate = rate;
  g_createdCodec = codec;
  return new PX::COPUSDec(rate, channels);
}
void FakeSetLog(KyzAacLogFunc f) { g_logFunc = f; }

TEST(CodecTablesTest, AacRowsCreateThroughARegisteredPlugin) {
  const PX::PluginSymbol symbols[] = {
      {"KYZ_CreateAACStreamEncoder", reinterpret_cast<void*>(&FakeCreateEncoder)},
      {"KYZ_CreateAACStreamDecoder", reinterpret_cast<void*>(&FakeCreateDecoder)},
      {"KYZ_aac_set_log_func", reinterpret_cast<void*>(&FakeSetLog)},
  };
  // The 3 is the length of the symbols array and has to change with it.
  const PX::PluginClass plugin = {"libkyzfdkaac", symbols, 3};
  ASSERT_EQ(PX::RegisterPluginClass(&plugin), 0);
  const PX::sAutoEncCodec& e = PX::AUTOENC_CODECS[6];
  std::unique_ptr<PX::CEncBase> enc(e.CreateEnc(e.nSampleRate, e.nChannels, e.nDuration, e.nCodecId));
  EXPECT_NE(enc, nullptr);
  EXPECT_EQ(g_createdCodec, 4108);
  EXPECT_EQ(g_logFunc, reinterpret_cast<KyzAacLogFunc>(&PyxoLogPrintf))
      << "the plug-in logs through the engine";
  // Row 5 is 4107 while the encoder came from row 6 (4108), so the check on g_createdCodec cannot
  // pass on the value the encoder left behind.
  const PX::sAutoDecCodec& d = PX::AUTODEC_CODECS[5];
  std::unique_ptr<PX::CDecBase> dec(d.CreateDec(d.nSampleRate, d.nChannels, d.nDuration, d.nCodecId));
  EXPECT_NE(dec, nullptr);
  EXPECT_EQ(g_createdCodec, 4107);
  EXPECT_EQ(g_createdRate, 48000);
  // The symbol array is local to this test, so the registration must end before it returns.
  // Afterwards the same row that just made an encoder gives null again: the earlier success is not
  // remembered.
  ASSERT_EQ(PX::UnregisterPluginClass(&plugin), 0);
  EXPECT_EQ(std::unique_ptr<PX::CEncBase>(e.CreateEnc(48000, 2, 200000, 4108)), nullptr);
}

}  // namespace
