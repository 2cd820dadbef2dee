// A vendor method over hostile entries at its product file's name, each call under a watchdog.
#include "HostileFiles.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ProductFixtures.h"
#include "StringUtils.h"
#include "Sandbox.h"
#include "Waiting.h"

namespace testsupport {

namespace {

// What a guarded call gave back.
struct Outcome {
  bool finished = false;  // false: killed by the watchdog or crashed
  int rc = 0;
  int outputType = 0;
  std::string output;
};

// Runs the call in a child process that the watchdog ends only should it hang.
Outcome CallGuarded(const std::function<int(typeProperty& output)>& call) {
  int report[2];
  Outcome outcome;
  if (::pipe(report) != 0) return outcome;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    ::alarm(testsupport::kHangAlarmSeconds);
    typeProperty output;
    const int rc = call(output);
    const std::string text = CStringUtils::WStringToString(output.toString());
    const int head[2] = {rc, output.getType()};
    (void)!::write(report[1], head, sizeof head);
    (void)!::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  int head[2] = {0, 0};
  outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && bytes.size() >= sizeof head;
  if (outcome.finished) {
    std::memcpy(head, bytes.data(), sizeof head);
    outcome.rc = head[0];
    outcome.outputType = head[1];
    outcome.output = bytes.substr(sizeof head);
  }
  return outcome;
}

// What another user can put at a product file's name. The pipe writer, when there is one, is
// held open until the row is done.
struct Hostile {
  const char* what;
  std::function<void(const std::string& at, int& holder)> plant;
};

const char kRootOnlyTarget[] = "/var/root-only/secret";

std::vector<Hostile> Hostiles() {
  return {
      {"a link to a file only root may read",
       [](const std::string& at, int&) { ASSERT_EQ(0, ::symlink(kRootOnlyTarget, at.c_str())); }},
      {"a pipe", [](const std::string& at, int&) { ASSERT_EQ(0, ::mkfifo(at.c_str(), 0666)); }},
      {"a pipe with a writer",
       [](const std::string& at, int& holder) {
         ASSERT_EQ(0, ::mkfifo(at.c_str(), 0666));
         holder = ::open(at.c_str(), O_RDWR);
         ASSERT_GE(holder, 0);
       }},
      {"/dev/zero",
       [](const std::string& at, int&) {
         ASSERT_EQ(0, ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 5)));
       }},
  };
}

}  // namespace

FileWriter TextFile(const std::string& content) {
  return [content](const std::string& path) { WriteFile(path, content); };
}

FileWriter PlistFile(const std::string& rootXml) {
  return [rootXml](const std::string& path) { WritePlist(path, rootXml); };
}

void CheckHostileProductFile(const std::string& file, const FileWriter& content,
                             const std::function<int(typeProperty& output)>& call) {
  // The method accepts the content as a regular file of its own.
  content(file);
  const Outcome genuine = CallGuarded(call);
  ASSERT_TRUE(genuine.finished) << "on a regular file";
  ASSERT_EQ(0, genuine.rc) << "on a regular file";
  // The same content where only root may read it.
  MakeDirs("/var/root-only", 0700);
  content(kRootOnlyTarget);
  ASSERT_EQ(0, ::chmod(kRootOnlyTarget, 0600));
  for (const Hostile& hostile : Hostiles()) {
    SCOPED_TRACE(hostile.what);
    ASSERT_EQ(0, ::unlink(file.c_str()));
    int holder = -1;
    hostile.plant(file, holder);
    const Outcome outcome = CallGuarded(call);
    if (holder >= 0) ::close(holder);
    EXPECT_TRUE(outcome.finished) << "the call hung or crashed";
    EXPECT_LT(outcome.rc, 0);
    EXPECT_EQ(0, outcome.outputType) << outcome.output;
  }
  // The next row may use the same file.
  ::unlink(file.c_str());
  content(file);
}

}  // namespace testsupport
