// peluxdiagnose's reading of a binary property list: the record writes a list's XML text, so that
// the mask reads each value under its key as it reads a list written as XML (in the binary form a
// key and its value are two strings apart, and their order says nothing).
#pragma once

#include <string>

// The bytes' XML property list, when they are a binary one ("bplist00") the library's reader
// takes, within its caps (CFileUtils::kMaxPropertyListSize bytes, and the reader's own on values,
// text and nesting); else empty, with the reader's reason in `why`.
std::string BinaryListXml(const std::string& bytes, std::string& why);

// What the start of an open file says about it as a binary property list.
struct BinaryListRead {
  bool binary = false;  // it begins with "bplist00"
  std::string xml;      // its XML text, when read as a list
  std::string why;      // why a binary one was not read as a list
};

// Looks at the file open at `descriptor` (`size` bytes as measured): one that begins with
// "bplist00" is read whole by BinaryListXml, when it is within the cap of a property list, and
// the descriptor is left after what was read; otherwise, and when the list was not read, it is
// left at the file's start, for the bytes to be recorded as they stand.
BinaryListRead ReadBinaryList(int descriptor, unsigned long long size);
