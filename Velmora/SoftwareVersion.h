// Product versions and version ranges.
//
// A version text such as "10.6.8", "2.0b3" or "5.1 Build 123" becomes a list of numbers: each
// run of ASCII digits one number, each ASCII letter one number (a/A = 1 ... z/Z = 26); every
// other character only separates. The text is kept as given. Versions compare component by
// component, a missing component counting as 0 and each component compared on its low 16 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelux {

class CSoftwareVersion {
 public:
  CSoftwareVersion();
  CSoftwareVersion(const CSoftwareVersion& other);
  CSoftwareVersion(const std::vector<uint32_t>& components);
  CSoftwareVersion(const std::wstring& text);
  CSoftwareVersion(const wchar_t* text);
  ~CSoftwareVersion();

  CSoftwareVersion& operator=(const CSoftwareVersion& other);
  // Parse the text (null or empty: no components).
  CSoftwareVersion& operator=(const wchar_t* text);
  CSoftwareVersion& operator=(const std::wstring& text);
  // components = the vector; text = the components in decimal joined by ".".
  CSoftwareVersion& operator=(const std::vector<uint32_t>& components);

  // The text the version was made from.
  std::wstring toCharStr() const;
  std::vector<uint32_t> toUI32Vec() const;
  // True when there is at least one component.
  bool IsValid() const;

  bool operator==(const CSoftwareVersion& other) const;
  bool operator!=(const CSoftwareVersion& other) const;
  bool operator<(const CSoftwareVersion& other) const;
  bool operator<=(const CSoftwareVersion& other) const;
  bool operator>(const CSoftwareVersion& other) const;
  bool operator>=(const CSoftwareVersion& other) const;

 private:
  // <0, 0, >0 as this version is below, equal to or above other.
  int compare(const CSoftwareVersion& other) const;

  std::vector<uint32_t> components;
  std::wstring text;
};

// A lower and an upper version, both inclusive.
class CSoftwareVersionRange {
 public:
  CSoftwareVersionRange();
  CSoftwareVersionRange(const CSoftwareVersionRange& other);
  CSoftwareVersionRange(const CSoftwareVersion& low, const CSoftwareVersion& high);
  ~CSoftwareVersionRange();

  void Set(const CSoftwareVersion& low, const CSoftwareVersion& high);
  CSoftwareVersionRange& operator=(const CSoftwareVersionRange& other);

  bool operator==(const CSoftwareVersionRange& other) const;
  bool operator!=(const CSoftwareVersionRange& other) const;

  // Both bounds have components and low <= high.
  bool IsValid() const;
  // low <= version and not high < version.
  bool IsContaining(const CSoftwareVersion& version) const;
  // low <= other.low and not high < other.high.
  bool IsContaining(const CSoftwareVersionRange& other) const;

  CSoftwareVersion low;
  CSoftwareVersion high;
};

}  // namespace Pelux

using Pelux::CSoftwareVersion;
using Pelux::CSoftwareVersionRange;
