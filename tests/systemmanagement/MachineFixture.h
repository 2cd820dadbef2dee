// The machine the system-management tests see, laid out inside the sandbox: tmpfs mounts over
// /sys/class and /sys/devices/system/cpu hold the firmware's serial number and model, the network
// interfaces and the processor clock, and a fixture file bind-mounted over /proc/meminfo gives the
// memory (the sandbox's /proc otherwise shows the machine's). All of it lives in the sandbox's
// private mount namespace and goes with it.
#pragma once

#include <functional>
#include <string>

namespace smtest {

// Mounts empty tmpfs folders over /sys/class and /sys/devices/system/cpu and an empty file over
// /proc/meminfo. Fails the test (fatally) when a mount is refused.
void ClearMachine();

// A network interface: /sys/class/net/<name> with `type`, an `address` file unless `address` is
// null, and a `device` entry when `device` is set.
void AddInterface(const std::string& name, const char* type, const char* address, bool device);
// The content of /sys/class/dmi/id/product_serial and product_name.
void SetSerialFile(const std::string& content, unsigned mode = 0444);
void SetProductNameFile(const std::string& content);
// The content of cpu0's cpufreq/cpuinfo_max_freq.
void SetMaxClockFile(const std::string& content);
// The content of /proc/meminfo.
void SetMemInfo(const std::string& content);

// The machine of the examples: serial "C02XK0ABJGH5", one Ethernet interface eth0 with address
// 00:1c:42:aa:bb:cc beside a loopback, cpuinfo_max_freq 1800000 (kHz) and 24 GiB of MemTotal.
void StandardMachine();
// Its padded join.
extern const char kStandardJoin[];

// Runs `body` in the sandbox on the standard machine.
bool RunOnStandardMachine(const std::function<void()>& body);

}  // namespace smtest
