// peluxdiagnose's mask: the gate that lets a reader of single lines read only the lines that
// hold one of its triggers, so that no such reader costs a pass over lines it can find nothing on.
#pragma once

#include <string>
#include <vector>

#include "DiagnoseMaskWords.h"

namespace masking {

using Reader = void (*)(const std::wstring&, Masked&);

// A reader behind the gate and its triggers: the words and marks (ASCII, written in small
// letters, found in any case anywhere on a line) without one of which it masks and keeps nothing
// on a line. A reader may stand here only when what it finds on a line depends on that line
// alone and on whether it begins the text: it never looks past a line's end, nor before its
// start.
struct GatedReader {
  Reader read;
  std::vector<std::wstring> triggers;
};

// Every gated reader's ranges of `text`: the lines that hold none of a reader's triggers are
// left out of the text it reads, and what it finds is put back where the lines stand.
void ReadGated(const std::wstring& text, const std::vector<GatedReader>& readers, Masked& masked);

}  // namespace masking
