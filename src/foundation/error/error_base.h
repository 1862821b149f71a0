// error_base.h: the translator from the failure numbers of each source (room server, application
// server, room-layer callbacks, the messaging SDK) to the library's own result codes and texts.
// Threads: every mapping may be called from any thread; the domain table is filled once by the
// constructor and only read afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/obj/av_object.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/stl/xpstl_map.h"
#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {

// Source numbering of each caller's layer; any 32-bit value may be passed.
enum CallbackResult : int32_t {};
enum AppPairCsReturnCode : int32_t {};
enum InterPairCsReturnCode : int32_t {};
enum AppMultiCsReturnCode : int32_t {};
enum InterMuLtiCsReturnCode : int32_t {};
enum ROVKTReturnCode : int32_t {};

extern const char* const AV_ERR_SERVER_FAIL_INFO;  // "server response error"
extern const char* const AV_ERR_TIMEOUT_INFO;      // "waiting timeout, please check your network"
extern const char* const AV_ERR_ROVKT_FAIL_INFO;   // "rovkt return failed"

class ErrorBase : public AVObject {
 public:
  static bool CreateInstance(ErrorBase** out);
  // The translator of singleton slot 9.
  static bool GetInstance(ErrorBase** out);

  // (domain << 16) + |code|.
  int32_t ToAVErrorImpl(short domain, short code) const;
  int32_t ToAVErrorImpl(CallbackResult code) const;
  int32_t ToAVErrorImpl(AppPairCsReturnCode code) const;
  int32_t ToAVErrorImpl(InterPairCsReturnCode code) const;
  int32_t ToAVErrorImpl(AppMultiCsReturnCode code) const;
  // `out` is left alone on success, else receives the time-out text or the composed server text.
  int32_t ToAVErrorwithStrImpl(AppMultiCsReturnCode code, const std::string& cmd, const std::string& message,
                               std::string& out) const;
  int32_t ToAVErrorImpl(InterMuLtiCsReturnCode code) const;
  int32_t ToAVErrorwithStrImpl(InterMuLtiCsReturnCode code, const std::string& cmd,
                               const std::string& message, std::string& out) const;
  int32_t ToAVErrorImpl(ROVKTReturnCode code) const;
  // Always AV_ERR_ROVKT_FAIL, with the composed SDK text in `out`.
  int32_t ToAVErrorwithStrImpl(ROVKTReturnCode code, const std::string& message, std::string& out) const;
  int32_t ToInternalErrorImpl(int code) const;

  // The number of a source domain ("CsError" 0 ... "InterMultiCsError" 5); false for other names.
  bool GetDomainNumber(const std::string& name, int32_t* out) const;

 protected:
  ErrorBase();
  ~ErrorBase() override = default;

 private:
  xpstl::map<xp::strutf8, int32_t> m_domains;  // filled by the constructor, read-only afterwards
};

}  // namespace av
}  // namespace nskyz
