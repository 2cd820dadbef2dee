// The run's one bound of time for what root does not trust: looks made by child processes that
// the run leaves behind once the bound is spent.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "UntrustedTime.h"

namespace {

using Look = CUntrustedTime::Look;

// The child's own descriptors, as it sees them ("0 1 2 5").
void WriteDescriptors(int out) {
  std::vector<int> open;
  if (DIR* listing = ::opendir("/proc/self/fd")) {
    while (const struct dirent* entry = ::readdir(listing))
      if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(listing))
        open.push_back(std::atoi(entry->d_name));
    ::closedir(listing);
  }
  std::string text;
  for (int descriptor : open) text += (text.empty() ? "" : " ") + std::to_string(descriptor);
  CUntrustedTime::Write(out, text);
}

std::string Named(const std::string& volume) { return "The volume " + volume; }

// In a run: a child that answers hands back all it wrote, holding nothing of the caller's but its
// socket; one that never answers hands back what it wrote before the bound, is named once, and
// then neither its volume nor any other is looked at in the run, each look left out named. After
// the run a look has a bound of its own again.
TEST(UntrustedTime, ARunWaitsOnceForWhatNeverAnswers) {
  testsupport::RunInSandbox([] {
    const int held = ::open("/etc/hostname", O_RDONLY);  // not close-on-exec: a fork keeps it
    ASSERT_GE(held, 0);
    CUntrustedTime::BeginRun();
    const unsigned long long started = CUntrustedTime::Started();
    {
      Look look("/Volumes/Fast", Named("/Volumes/Fast"), "its walk", WriteDescriptors);
      ASSERT_TRUE(look.Started());
      const std::string descriptors = look.ReadAll();
      EXPECT_TRUE(look.Answered());
      EXPECT_EQ(0u, descriptors.find("0 1 2 ")) << descriptors;
      EXPECT_EQ(std::string::npos, (descriptors + " ").find(" " + std::to_string(held) + " ")) << descriptors;
      EXPECT_EQ(4u, std::count(descriptors.begin(), descriptors.end(), ' ') + 1u) << descriptors;
    }
    {
      Look look("/Volumes/Slow", Named("/Volumes/Slow"), "the rest of its walk", [](int out) {
        CUntrustedTime::Write(out, "first part");
        for (;;) ::pause();
      });
      EXPECT_EQ("first part", look.ReadAll());
      EXPECT_FALSE(look.Answered());
    }
    for (const char* volume : {"/Volumes/Slow", "/Volumes/Other"}) {
      Look look(volume, Named(volume), std::string("the walk of ") + volume, WriteDescriptors);
      EXPECT_FALSE(look.Started()) << volume;
      EXPECT_EQ("", look.ReadAll());
      EXPECT_FALSE(look.Answered());
    }
    EXPECT_EQ(started + 2, CUntrustedTime::Started());
    const std::vector<std::string> expected = {
        "The volume /Volumes/Slow did not answer within 5 s (the bound of time a run gives what root does not "
        "trust): left out: the rest of its walk",
        "Left out, as /Volumes/Slow did not answer: the walk of /Volumes/Slow",
        "Left out, the 5 s a run gives what root does not trust being spent: the walk of /Volumes/Other"};
    EXPECT_EQ(expected, CUntrustedTime::ToName());
    EXPECT_TRUE(CUntrustedTime::ToName().empty()) << "each named once";
    CUntrustedTime::EndRun();

    Look after("/Volumes/Slow", Named("/Volumes/Slow"), "its walk",
               [](int out) { CUntrustedTime::Write(out, "answered"); });
    EXPECT_EQ("answered", after.ReadAll());
    EXPECT_TRUE(after.Answered());
    ::close(held);
  });
}

// The fields a child writes are taken whole or not at all: a cut one stays for the next read.
TEST(UntrustedTime, FieldsAreTakenWhole) {
  std::string text;
  for (const std::string& field : {std::string("B"), std::string("a\0b:c", 5), std::string()})
    CUntrustedTime::Put(text, field);
  size_t at = 0;
  std::string got;
  std::vector<std::string> taken;
  while (CUntrustedTime::Take(text, at, got)) taken.push_back(got);
  EXPECT_EQ((std::vector<std::string>{"B", std::string("a\0b:c", 5), ""}), taken);
  EXPECT_EQ(text.size(), at);
  for (const std::string& cut : {std::string("5:abc"), std::string("12"), std::string("x:"), std::string(":a")}) {
    at = 0;
    EXPECT_FALSE(CUntrustedTime::Take(cut, at, got)) << cut;
    EXPECT_EQ(0u, at);
  }
}

}  // namespace
