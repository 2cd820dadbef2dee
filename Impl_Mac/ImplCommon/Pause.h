// The one pause of the product modules: every fixed wait between two runs of another vendor's
// tool goes through PauseMilliseconds, so that a test can put a recorder in its place and run
// the bounded waits (settings passes, repeated scan commands, status polls) without sleeping.
#pragma once

namespace Pelux {
namespace tools {

// Blocks the calling thread for `milliseconds` (nothing for 0 or less), through the pause
// function in place.
void PauseMilliseconds(int milliseconds);

// A replacement for the real pause.
typedef void (*PauseFunction)(int milliseconds);

// Puts `function` in place of the pause (null puts the real sleep back) and returns the one it
// replaces (null when the real sleep was in place). Meant for tests; the swap is atomic, but a
// pause already running finishes with the function it started with.
PauseFunction SetPauseFunction(PauseFunction function);

}  // namespace tools
}  // namespace Pelux
