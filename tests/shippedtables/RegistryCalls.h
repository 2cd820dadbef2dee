// The calls of the registered functions as the shipped tables bind them: the native modules the
// tables name, cut into parts that run side by side, one call per shipped row that binds a
// function (with the row's ids, version and inputs) or one with every id 0 for a function no row
// binds, run as the dispatcher runs it; and the bundle identifiers the calls may look up. The
// functions come from the static registry, never from a list here.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

class TiXmlDocument;

namespace shippedtables {

struct Call {
  std::string function;
  int productId = 0;
  int interfaceId = 0;
  int methodId = 0;
  std::string version = "0";
  std::string inputIds;
  std::string where;  // "Module Function (product, interface, method, line)"
};

// A part of a module's calls: the functions whose place among the registered names, counted
// from 0, leaves `index` when divided by `parts`. Modules with many rows run in parts, so that
// the parts run side by side.
struct Share {
  std::string module;
  int index = 0;
  int parts = 1;
};

void PrintTo(const Share& share, std::ostream* out);

// The native modules the shipped tables name (a "$" module holds scripts), each in parts by the
// number of rows that bind its functions.
std::vector<Share> TableShares();

// The shipped rows binding each function of `module`, by function name.
std::multimap<std::string, Call> RowCalls(const std::string& module, const TiXmlDocument& document);

// One call per shipped row that binds a function of the share's module, and a call with every
// id 0 for a registered function no row binds. The functions are the registry's.
std::vector<Call> CallsOf(const Share& share, const TiXmlDocument& document);

// Runs the call as the dispatcher would, with the row's table inputs; reports "rc\noutput", or
// "unregistered".
std::string Invoke(const std::string& module, const Call& call);

// Whether `text` has the shape of a bundle identifier: three or more dot-separated parts of
// letters, digits and dashes, the first all lower case.
bool LooksLikeBundleId(const std::string& text);

// The bundle identifiers the calls of `module` may look up: those its rows' inputs hold and
// those the library's code names (its wide and narrow text constants), so that a product the
// code finds by its identifier, not by a table input, is covered too.
std::set<std::string> BundleIdsOf(const std::string& module, const TiXmlDocument& document);

}  // namespace shippedtables
