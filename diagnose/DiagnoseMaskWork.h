// peluxdiagnose's mask: the count of characters its readers examine, kept so that tests hold the
// mask to linear work by counting it, never by timing it.
#pragma once

#include <cstddef>

namespace masking {

// The characters examined on this thread: each reader's pass over a text, and each look of the
// shared helpers that may run past a word (a line's end, a closing quote, a tag's end, a key's
// words judged). A look that could run from every place of a text to its end counts there, so
// that a reader rescanning the text shows as work growing faster than the text.
extern thread_local unsigned long long tWork;

inline void CountWork(size_t characters) { tWork += characters; }

// Set on this thread while MaskTextReadingEveryLine masks: every reader's quick look at a line
// (and the gate's) then lets every line through.
extern thread_local bool tEveryLine;

inline bool ReadsEveryLine() { return tEveryLine; }

}  // namespace masking
