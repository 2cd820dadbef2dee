// A lock held by the tests that start, or look for the absence of, processes under a product's
// name. The process list is the whole machine's (the sandbox has no process namespace of its
// own), so such tests must not overlap when CTest runs tests in parallel, also across the build
// folders. The lock is an flock on a file in the machine's /tmp, taken outside the sandbox.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace avtest {

class ProductProcessLock {
 public:
  ProductProcessLock() {
    m_fd = ::open("/tmp/velmora-test-antivirus-processes.lock", O_RDWR | O_CREAT | O_CLOEXEC,
                  0666);
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~ProductProcessLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  ProductProcessLock(const ProductProcessLock&) = delete;
  ProductProcessLock& operator=(const ProductProcessLock&) = delete;

 private:
  int m_fd = -1;
};

}  // namespace avtest
