#include "config/sso_coder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/sso_cipher.h"
#include "config/sso_cipher_key.h"
#include "config/sso_codec.h"
#include "foundation/log/log_writer.h"
#include "transport/command/scope_ptr.h"

namespace nskyz {
namespace av {

namespace {

const char* const kServiceNames[kSSoServiceCount] = {
    "zenkra_main.videoapp",    "zenkra_sub.videoinfo",    "VideoCCSvc.opensdkhttp_emp",
    "AVQualityReportSvc.C2S",  "OpenPttTrans.PttTrans",   "OpenPttTrans.qualityReport",
    "CliLogSvc.UploadReq",     "talvik.pbuseridtotinyid", "talvik.pbtinyidtouserid",
    "QualityReport_c2s.pb2dc", "FuncReport_c2s"};

// Room for the cipher's head, padding and trailer beyond the plain length.
constexpr uint32_t kCipherSlackBytes = 50;
// Room beyond the cipher length for the deciphered text.
constexpr uint32_t kPlainSlackBytes = 128;

// The key lives on the caller's stack only for the cipher call.
class ScopedKey {
 public:
  ScopedKey() { GetSsoCipherKey(m_key); }
  ~ScopedKey() {
    volatile unsigned char* p = m_key;
    for (size_t i = 0; i < kSsoCipherKeyBytes; ++i) p[i] = 0;
  }
  const unsigned char* get() const { return m_key; }

 private:
  unsigned char m_key[kSsoCipherKeyBytes];
};

}  // namespace

const char* SSoServiceName(int serviceIndex) {
  if (serviceIndex < 0 || serviceIndex >= kSSoServiceCount) return "";
  return kServiceNames[serviceIndex];
}

bool SSoCoder::EncodeSSoPacket(SSOCmdInfo& info, const unsigned char* payload, unsigned int length,
                               CBIBuffer& out) {
  if (length > 0 && payload == nullptr) return false;
  CScopePtr<SSoEncode> outer;
  outer.Attach(new SSoEncode());
  outer->fixedWord = kSSoFixedWord;
  outer->fixedByte = kSSoFixedByte;
  outer->separatorByte = kSSoSeparatorByte;
  outer->identifier.assign(reinterpret_cast<const unsigned char*>(info.identifier.data()),
                           static_cast<int>(info.identifier.size()));

  CScopePtr<SSoReqEncode> inner;
  inner.Attach(new SSoReqEncode());
  inner->sequence = info.sequence;
  const char* name = SSoServiceName(info.serviceIndex);
  inner->serviceName.assign(reinterpret_cast<const unsigned char*>(name),
                            static_cast<int>(std::strlen(name)));
  KYZ_LOGE_ROUTINE("sso cmd type: %s", name);
  unsigned char id[kSSoIdFieldBytes] = {};
  id[0] = static_cast<unsigned char>(info.secondAppId >> 24);
  id[1] = static_cast<unsigned char>(info.secondAppId >> 16);
  id[2] = static_cast<unsigned char>(info.secondAppId >> 8);
  id[3] = static_cast<unsigned char>(info.secondAppId);
  inner->idField.assign(id, sizeof(id));
  if (!info.extraField.empty()) {
    unsigned char extra[kSSoExtraFieldBytes] = {};
    std::memcpy(extra, info.extraField.data(), std::min<size_t>(info.extraField.size(), sizeof(extra)));
    inner->extraField.assign(extra, sizeof(extra));
  }
  if (!m_cookie.IsEmpty())
    inner->cookie.assign(m_cookie.GetNativeBuf(), static_cast<int>(m_cookie.GetSize()));
  inner->body.assign(payload, static_cast<int>(length));

  CBIBuffer plain;
  SSoReqCodec innerCodec;
  if (!innerCodec.CodeST(inner.Get(), plain) || plain.GetSize() > 0x7FFFFFFFu - kCipherSlackBytes) {
    KYZ_LOGE("EncodeSSoPacket inner packet not written");
    return false;
  }
  std::vector<unsigned char> cipher(plain.GetSize() + kCipherSlackBytes);
  int cipherLength = 0;
  {
    ScopedKey key;
    HBNyb_symmetry_encrypt2(plain.GetNativeBuf(), static_cast<int>(plain.GetSize()), key.get(), cipher.data(),
                            &cipherLength);
  }
  if (cipherLength < 1) return false;
  outer->cipherText.assign(cipher.data(), cipherLength);

  CBIBuffer packet;
  SSoEncodec outerCodec;
  if (!outerCodec.CodeST(outer.Get(), packet)) {
    KYZ_LOGE("EncodeSSoPacket outer frame not written");
    return false;
  }
  out.Swap(packet);
  return true;
}

bool SSoCoder::DecodeSSoPacket(unsigned char* data, unsigned int length, CBIBuffer& body) {
  SSoEncodec outerCodec;
  tag_pt_obj* record = nullptr;
  const bool outerOk = data != nullptr && outerCodec.DecodeBuffer(data, length, &record, nullptr);
  CScopePtr<SSoDecode> outer;
  outer.Attach(static_cast<SSoDecode*>(record));
  if (!outerOk || !outer || outer->cipherText.len == 0) {
    KYZ_LOGE("DecodeSSoPacket DecodeBuffer failed");
    return false;
  }

  const uint64_t capacity = static_cast<uint64_t>(outer->cipherText.len) + kPlainSlackBytes;
  if (capacity > 0x7FFFFFFFu) {
    KYZ_LOGE("DecodeSSoPacket HBNyb_symmetry_decrypt2 failed");
    return false;
  }
  std::vector<unsigned char> plain(static_cast<size_t>(capacity));
  int plainLength = static_cast<int>(capacity);
  int ok = 0;
  {
    ScopedKey key;
    ok = HBNyb_symmetry_decrypt2(outer->cipherText.data, static_cast<int>(outer->cipherText.len), key.get(),
                                 plain.data(), &plainLength);
  }
  if (!ok) {
    KYZ_LOGE("DecodeSSoPacket HBNyb_symmetry_decrypt2 failed");
    return false;
  }
  if (plainLength < 1) {
    KYZ_LOGE("DecodeSSoPacket HBNyb_symmetry_decrypt2 failed : no data");
    return false;
  }

  SSoReqCodec innerCodec;
  record = nullptr;
  const bool innerOk =
      innerCodec.DecodeBuffer(plain.data(), static_cast<uint32_t>(plainLength), &record, nullptr);
  CScopePtr<SSoReqDecode> inner;
  inner.Attach(static_cast<SSoReqDecode*>(record));
  if (!innerOk || !inner || inner->responseBody.len == 0) {
    KYZ_LOGE("DecodeSSoPacket DecodeBuffer failed : no data");
    return false;
  }
  body.CopyFrom(inner->responseBody.data, inner->responseBody.len);
  return true;
}

}  // namespace av
}  // namespace nskyz
