// Waiting for an event rather than for a time: a condition checked until a deadline that only a
// hang reaches, and the states of processes a test started or signalled.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <limits>

namespace testsupport {

// How long a wait for an event may take before the test calls it hung. Far beyond what any of
// the events waited for takes on a machine loaded with parallel builds and test runs, so that a
// test fails on a real fault only; a test never waits this long when the event comes.
constexpr std::chrono::seconds kHangLimit(60);

// The alarm, in seconds, of a child process or sandbox that a test runs to stop it should it hang
// (a reader stuck on a pipe, a statement without end), so that its test fails instead of holding
// the run. The verdict is what the run did, never how long it took: a sound run does a bounded
// amount of work (a count of steps, rows or calls) that takes a small part of this even under
// the address sanitizer on a machine loaded with parallel builds and test runs, where it may
// take several times what it takes alone. It stays below ctest's limit for one test, so that the
// test reports which run hung.
constexpr unsigned kHangAlarmSeconds = 600;

// A time limit, in seconds, for a time-limited call that no sound call reaches: the call returns
// as soon as its worker has finished, and one that waited for the time instead hangs until
// ctest's limit stops the test. A smaller limit would make the verdict depend on the machine's
// speed, or a caller that waited for the time rather than the worker pass.
constexpr int kUnreachedTimeout = std::numeric_limits<int>::max();

// Checks `done` about every millisecond until it holds or `limit` has passed by the clock (not by
// a count of checks, which a loaded machine stretches unevenly). Its last answer.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = kHangLimit);

// The state letter of a process in /proc (R, S, T, Z, ...); 0 when it is gone.
char ProcessState(pid_t pid);

// True while the process exists and has not ended (a zombie has ended).
bool ProcessAlive(pid_t pid);

// True once whatever was sent to the process has been dealt with: it has ended, or it sleeps
// with no signal pending (it ignored the signal, or none came). A process sent a kill is not
// found asleep with nothing pending before it has ended, so a test that waits for this and then
// finds the process alive knows that nothing ended it, without waiting for a time in which it
// might still have ended.
bool ProcessSettled(pid_t pid);

// Waits until the process has settled (a test failure when it never does) and tells whether it
// has ended: a process found alive then was not ended, however long the test went on waiting.
bool EndedOnceSettled(pid_t pid);

}  // namespace testsupport
