// The hardware identity: the join read from a fixture machine, the fold on hand-made bytes, and
// the whole identity as the cipher makes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BlowFish.h"
#include "HardwareIdentity.h"
#include "MachineFixture.h"
#include "Sandbox.h"
#include "VelmoraBuildSecrets.h"

namespace {

using Pelux::hwid::FoldIdentity;
using Pelux::hwid::JoinIdentityParts;
using Pelux::hwid::kIdentityBufferBytes;

// What getsid must give for a join: the join enciphered under the identity key, then folded.
std::string IdentityOf(const std::string& join) {
  unsigned char in[kIdentityBufferBytes] = {};
  unsigned char out[kIdentityBufferBytes] = {};
  std::memcpy(in, join.data(), join.size());
  const CBlowFish cipher(reinterpret_cast<const unsigned char*>(VELMORA_HW_IDENTITY_KEY), 140);
  cipher.Encrypt(in, out, join.size(), CBlowFish::ECB);
  return FoldIdentity(out);
}

bool IsIdentityText(const std::string& id) {
  if (id.size() != 8) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

TEST(HardwareIdentity, JoinOfTheStandardMachine) {
  smtest::RunOnStandardMachine([] { EXPECT_EQ(smtest::kStandardJoin, JoinIdentityParts()); });
}

TEST(HardwareIdentity, JoinFollowsEachSource) {
  struct Case {
    const char* name;
    void (*change)();
    const char* join;
  };
  const Case kCases[] = {
      {"no serial: 48 characters, no padding", [] { unlink("/sys/class/dmi/id/product_serial"); },
       "001c42aabbcc1800000000hz2147483647bytesIntel10hz"},
      {"no serial, a slower clock: 45 characters and three of padding",
       [] {
         unlink("/sys/class/dmi/id/product_serial");
         smtest::SetMaxClockFile("1000\n");
       },
       "001c42aabbcc1000000hz2147483647bytesIntel10hz111"},
      {"trailing blanks and line feeds go, leading ones stay",
       [] { smtest::SetSerialFile(" C02XK0AB \t\n\n"); },
       " C02XK0AB001c42aabbcc1800000000hz2147483647bytesIntel10hz1111111"},
      {"a serial is cut to 17 characters",
       [] { smtest::SetSerialFile("ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"); },
       "ABCDEFGHIJKLMNOPQ001c42aabbcc1800000000hz2147483647bytesIntel10hz1111111"},
      {"a byte outside 7-bit ASCII empties the serial",
       [] { smtest::SetSerialFile("C02\xc3\xa9XK0\n"); },
       "001c42aabbcc1800000000hz2147483647bytesIntel10hz"},
      {"an empty serial", [] { smtest::SetSerialFile("\n"); },
       "001c42aabbcc1800000000hz2147483647bytesIntel10hz"},
      {"the first Ethernet interface with a device, in name order",
       [] {
         smtest::AddInterface("br0", "1", "02:00:00:00:00:01\n", false);
         smtest::AddInterface("enp0s3", "1", "08:00:27:12:34:56\n", true);
         smtest::AddInterface("wwan0", "1", "0A:0B:0C:0D:0E:0F\n", true);
       },
       "C02XK0ABJGH50800271234561800000000hz2147483647bytesIntel10hz1111"},
      {"an unreadable address empties the Ethernet part",
       [] { smtest::AddInterface("eth0", "1", "00:1c:42:aa:bb\n", true); },
       "C02XK0ABJGH51800000000hz2147483647bytesIntel10hz"},
      {"a missing address file too",
       [] { unlink("/sys/class/net/eth0/address"); },
       "C02XK0ABJGH51800000000hz2147483647bytesIntel10hz"},
      {"no Ethernet interface",
       [] {
         unlink("/sys/class/net/eth0/type");
         smtest::AddInterface("eth0", "772", "00:1c:42:aa:bb:cc\n", true);
       },
       "C02XK0ABJGH51800000000hz2147483647bytesIntel10hz"},
      {"memory below the ceiling", [] { smtest::SetMemInfo("MemTotal:        1048576 kB\n"); },
       "C02XK0ABJGH5001c42aabbcc1800000000hz1073741824bytesIntel10hz1111"},
      {"a failed memory query keeps the clock's answer",
       [] { smtest::SetMemInfo("MemFree:        1048576 kB\n"); },
       "C02XK0ABJGH5001c42aabbcc1800000000hz1800000000bytesIntel10hz1111"},
      {"a clock above the ceiling is held there",
       [] { smtest::SetMaxClockFile("5000000\n"); },
       "C02XK0ABJGH5001c42aabbcc2147483647hz2147483647bytesIntel10hz1111"},
      {"no clock: the word starts at 0",
       [] { unlink("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"); },
       "C02XK0ABJGH5001c42aabbcc0hz2147483647bytesIntel10hz11111"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    smtest::RunOnStandardMachine([&] {
      c.change();
      EXPECT_EQ(c.join, JoinIdentityParts());
    });
  }
}

TEST(HardwareIdentity, SerialOnlyForThoseWhoMayReadIt) {
  smtest::RunOnStandardMachine([] {
    smtest::SetSerialFile("C02XK0ABJGH5\n", 0400);
    testsupport::RunAsUnprivileged([] {
      EXPECT_EQ("001c42aabbcc1800000000hz2147483647bytesIntel10hz", JoinIdentityParts());
    });
  });
}

TEST(HardwareIdentity, Fold) {
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, unsigned char>> bytes;  // position, value; the rest zero
    const char* identity;
  };
  const std::vector<std::pair<size_t, unsigned char>> nine = {
      {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};
  auto with = [&](std::vector<std::pair<size_t, unsigned char>> more) {
    std::vector<std::pair<size_t, unsigned char>> all = nine;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const Case kCases[] = {
      {"length 10, byte 9 = 0x25", with({{9, 0x25}}), "10000000"},
      {"length 10, byte 9 = 0x23", with({{9, 0x23}}), "Z0000000"},
      {"a zero among bytes 0-9", {{0, 7}, {1, 7}, {2, 0}, {3, 7}, {9, 0x25}}, "00000000"},
      {"bytes 0-8 never count", with({{9, 0x0A}}), "A0000000"},
      {"a bucket is an unsigned byte", with({{9, 1}, {10, 0xFF}}), "13000000"},
      {"positions 9 apart share a bucket", with({{9, 0x25}, {10, 0x24}, {11, 0x24}, {12, 0x24},
                                                  {13, 0x24}, {14, 0x24}, {15, 0x24}, {16, 0x24},
                                                  {17, 0x24}, {18, 0x25}, {19, 2}}), "02000000"},
      {"bucket 8 is not used", with({{9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1},
                                     {15, 1}, {16, 1}, {17, 0x30}}),
       "11111111"},
      {"the first zero ends the output", with({{9, 0x25}, {11, 0x25}}), "10000000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    unsigned char cipher[kIdentityBufferBytes] = {};
    for (const auto& b : c.bytes) cipher[b.first] = b.second;
    EXPECT_EQ(c.identity, FoldIdentity(cipher));
  }
}

TEST(HardwareIdentity, IdentityIsTheFoldedCipherOfTheJoin) {
  smtest::RunOnStandardMachine([] {
    const std::string id = getsid();
    EXPECT_TRUE(IsIdentityText(id)) << id;
    EXPECT_EQ(IdentityOf(smtest::kStandardJoin), id);
    // Computed afresh on every call, on several threads at once.
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = getsid(); });
    for (std::thread& t : threads) t.join();
    for (const std::string& s : seen) EXPECT_EQ(id, s);
    // A machine without a serial number still has an identity, from the other parts.
    unlink("/sys/class/dmi/id/product_serial");
    const std::string withoutSerial = getsid();
    EXPECT_TRUE(IsIdentityText(withoutSerial)) << withoutSerial;
    EXPECT_EQ(IdentityOf("001c42aabbcc1800000000hz2147483647bytesIntel10hz"), withoutSerial);
  });
}

}  // namespace
