// A volume that never answers: a user-space file system on the kernel's FUSE device whose server
// reads every request and answers none, as a user's volume whose program hangs.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Runs `body` in the sandbox (RunInSandbox) with such a volume of uid `owner` mounted nosuid at
// `path` (made if missing), as the Mac mounts what a user attaches, open to every user. The server answers the
// file system's first request (its start) when `answerStart`, so that every later request is
// taken by it and waits unanswered, which not even SIGKILL ends; or not even that. Once `body`
// returns, the server is ended and the mount detached, which ends every request still waiting.
// Where the machine has no /dev/fuse or refuses the mount the test is skipped, saying why.
void WithSilentVolume(const std::string& path, uid_t owner, bool answerStart, const std::function<void()>& body);

// Runs argv[0] (by its path) in `folder`, TZ pinned, its standard output and error into the files
// `output` and `errors`, and waits for its end or the hang limit (Waiting.h): past that a test
// failure, and the process is left to the volume's end. Its exit status; -1 when it did not end
// or a signal ended it.
int RunToItsEnd(const std::vector<std::string>& argv, const std::string& folder, const std::string& output,
                const std::string& errors);

}  // namespace testsupport
