// "injury_config.xml" over arbitrary bytes: the file is read by the impairment manager from the
// local configuration directory, and whatever it configures (fixed values or a schedule) is run
// over a few datagrams on a clock that moves by steps taken from the input.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/log/log_writer.h"
#include "foundation/sys/tick_source.h"
#include "signalling/netemu/net_emulation_manage.h"

namespace {

std::string g_file;
uint64_t g_now = 1000000;
uint64_t g_day = 0;

uint64_t Now(void*) { return g_now; }
uint64_t Day(void*) { return g_day; }

class Drain : public nskyz::av::INetEmulationDelegate {
 public:
  void SendDataEx(uint8_t* data, uint32_t) override { free(data); }
  void RecvDataEx(uint8_t* data, uint32_t) override { free(data); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  char dir[] = "/tmp/kyz_fuzz_injury_XXXXXX";
  if (!mkdtemp(dir)) abort();
  setenv("XDG_DOCUMENTS_DIR", dir, 1);
  g_file = std::string(dir) + "/injury_config.xml";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  FILE* f = fopen(g_file.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size != 0) fwrite(data, 1, size, f);
  fclose(f);
  std::unique_ptr<nskyz::av::CNetEmulationManage> manager(nskyz::av::CNetEmulationManage::GreateInstance());
  manager->SetClocks(nskyz::av::TickSource{&Now, nullptr}, nskyz::av::TickSource{&Day, nullptr});
  Drain drain;
  manager->SetEmulationDelegate(&drain);
  for (size_t i = 0; i < 32; ++i) {
    const uint8_t b = size != 0 ? data[i % size] : 0;
    g_now += b * 37u;
    g_day = (g_day + b * 37u) % 86400000u;
    uint8_t datagram[64];
    for (size_t j = 0; j < sizeof datagram; ++j) datagram[j] = static_cast<uint8_t>(b + j);
    const uint32_t length = b % 2 == 0 ? sizeof datagram : b % 7;
    if (manager->IsUseInjury(0)) manager->SendStream(datagram, length);
    if (manager->IsUseInjury(1)) manager->RecvStream(datagram, length);
  }
  manager->SetEmulationDelegate(nullptr);
  return 0;
}
