#include "MachineFixture.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "Sandbox.h"

namespace smtest {

namespace {

const char kMemInfoFixture[] = "/tmp/fixture-meminfo";

void MountTmpfs(const char* target) {
  ASSERT_EQ(0, mount("fixture", target, "tmpfs", 0, "mode=0755"))
      << target << ": " << std::strerror(errno);
}

}  // namespace

const char kStandardJoin[] = "C02XK0ABJGH5001c42aabbcc1800000000hz2147483647bytesIntel10hz1111";

void ClearMachine() {
  MountTmpfs("/sys/class");
  MountTmpfs("/sys/devices/system/cpu");
  testsupport::WriteFile(kMemInfoFixture, "");
  ASSERT_EQ(0, mount(kMemInfoFixture, "/proc/meminfo", nullptr, MS_BIND, nullptr))
      << std::strerror(errno);
  testsupport::MakeDirs("/sys/class/net");
}

void AddInterface(const std::string& name, const char* type, const char* address, bool device) {
  const std::string folder = "/sys/class/net/" + name;
  testsupport::WriteFile(folder + "/type", std::string(type) + "\n");
  if (address != nullptr) testsupport::WriteFile(folder + "/address", address);
  if (device) testsupport::MakeDirs(folder + "/device");
}

void SetSerialFile(const std::string& content, unsigned mode) {
  testsupport::WriteFile("/sys/class/dmi/id/product_serial", content, mode);
}

void SetProductNameFile(const std::string& content) {
  testsupport::WriteFile("/sys/class/dmi/id/product_name", content);
}

void SetMaxClockFile(const std::string& content) {
  testsupport::WriteFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", content);
}

void SetMemInfo(const std::string& content) {
  // Written through the bind mount into the fixture file.
  testsupport::WriteFile("/proc/meminfo", content);
}

void StandardMachine() {
  ClearMachine();
  if (::testing::Test::HasFatalFailure()) return;
  SetSerialFile("C02XK0ABJGH5\n");
  AddInterface("lo", "772", "00:00:00:00:00:00\n", false);
  AddInterface("eth0", "1", "00:1c:42:aa:bb:cc\n", true);
  SetMaxClockFile("1800000\n");
  SetMemInfo(
      "MemTotal:       25165824 kB\n"
      "MemFree:        20000000 kB\n");
}

bool RunOnStandardMachine(const std::function<void()>& body) {
  return testsupport::RunInSandbox([&] {
    StandardMachine();
    if (::testing::Test::HasFatalFailure()) return;
    body();
  });
}

}  // namespace smtest
