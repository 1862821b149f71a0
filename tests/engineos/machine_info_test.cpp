#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <string>
#include <thread>
#include <vector>

#include "engineos/local_machine_info.h"

namespace {

TEST(MachineInfoTest, RecordComesFromUnameWithNoKnownModel) {
  std::vector<std::thread> threads;
  std::vector<const PX::tagLocalMachineInfo*> seen(4);
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = PX::GetLocalMachineInfo(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, &PX::g_local_machine_info);

  const PX::tagLocalMachineInfo& info = *PX::GetLocalMachineInfo();
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(info.nOsKind, 3);
  EXPECT_EQ(info.nOsVersion, PX::OsVersionOfRelease(3, u.release));
  EXPECT_EQ(info.nCpuKind, PX::CpuKindOfMachine(u.machine));
  EXPECT_EQ(info.nKnownModel, 0);
  EXPECT_EQ(info.nModel, 0);
  const std::string desc = info.szDesc;
  EXPECT_EQ(desc.substr(desc.find('(')), std::string("(") + u.release + ")");
  EXPECT_EQ(info.cEnd, 0);
}

TEST(MachineInfoTest, ProcessorKindsAndVersionNumbers) {
  EXPECT_EQ(PX::CpuKindOfMachine("x86_64"), 0x10002);
  EXPECT_EQ(PX::CpuKindOfMachine("i686"), 1);
  EXPECT_EQ(PX::CpuKindOfMachine("aarch64"), 0x10004);
  EXPECT_EQ(PX::CpuKindOfMachine("armv7l"), 3);
  EXPECT_EQ(PX::CpuKindOfMachine("riscv64"), 0);
  EXPECT_EQ(PX::OsVersionOfRelease(3, "6.1.0-18-amd64"), 30060100);
  EXPECT_EQ(PX::OsVersionOfRelease(3, "5.15.133"), 30051599) << "patch capped at 99";
  EXPECT_EQ(PX::OsVersionOfRelease(3, "4"), 30040000);
  EXPECT_EQ(PX::OsVersionOfRelease(3, "weird"), 30000000);
}

}  // namespace
