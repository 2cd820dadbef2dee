// Default inputs of interface methods, read from the data tables' Inputs rows (InputName ->
// InputValue) through the ImplForMethod rows that name them (InputIds: ids joined by ",").
#pragma once

#include <string>

#include "Property.h"
#include "SoftwareVersion.h"

class TiXmlNode;

namespace Pelux {

// True when the version window of a table row (attributes BottomVer and TopVer) holds `version`:
// bottom inclusive, top exclusive, a bound equal to version "0" (so also "", "0.0" and texts
// without digits or letters) leaving its side open.
bool dbRowVersionHolds(TiXmlNode* row, const CSoftwareVersion& version);

// The same window test on bounds already read: `bottomOpen` and `topOpen` say whether a bound
// equals version "0".
bool dbVersionWindowHolds(const CSoftwareVersion& bottom, bool bottomOpen,
                          const CSoftwareVersion& top, bool topOpen,
                          const CSoftwareVersion& version);

// Whether a version read from a bound leaves that side of a window open (equals version "0").
bool dbIsOpenBound(const CSoftwareVersion& bound);

// True when an ImplForMethod row is for the interface and method (attributes SecIntId and
// MethodId, a missing one reading as 0) and its version window holds `version`.
bool dbRowMatchesMethod(TiXmlNode* row, int secIntId, int methodId,
                        const CSoftwareVersion& version);

class CDbUtils {
 public:
  // Adds InputName -> InputValue (wide strings) to the map `inputs` for every Input row of every
  // id in the comma-separated list; a later row with the same name replaces the earlier value.
  // -6 when the list holds no id; otherwise the result of the last id's lookup (0, or -14 when
  // the tables are not loaded). An id without a row adds nothing.
  static int getInputs(const std::wstring& inputIds, typeProperty* inputs);

  // Appends to the vector `out` one map of default inputs per ImplForMethod row of the product
  // whose interface and method match and whose version window holds `version` (bottom
  // inclusive, top exclusive, a bound equal to version "0" open), in row order.
  // 0; -6 when no row fits (out unchanged); -14 when the tables are not loaded; -3 for a null
  // version or out. `in` is not read.
  static int getInputsForMethod(int prodId, int secIntId, int methodId,
                                const CSoftwareVersion* version, const typeProperty* in,
                                typeProperty* out);
};

}  // namespace Pelux

using Pelux::CDbUtils;
