// What every antivirus implementation function shares: its shape, the keys of its inputs and
// outputs, the integer values of scan outcomes and actions, and the small helpers the vendor
// modules use to reach their table parameters.
//
// An implementation function is exported with C linkage under its own name, keeps no state
// between calls and starts no threads. It gets the product id, the security-interface id, the
// method id, the product version ("0" when the caller named none), the input (a map of the
// caller's keys plus the table parameters of the row being tried, or an integer for set-state
// methods) and the output. It returns 0 or a negative result code, every exit passing the error
// funnel (PELUX_FUNNEL).
//
// Texts read from other products' files never reach a shell or a format string: programs run
// with an argument vector and log lines take such texts only as "%ls" arguments. A value taken
// from outside that is joined into a path must be a plain name (IsPlainPathPiece) unless it is
// meant to be a path. A marker that is missing, or a text shorter than a fixed offset, fails
// with -1 instead of reading past the end.
#pragma once

#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "ImplementationFunction.h"
#include "Pelux.h"
#include "ProductTables.h"
#include "ProductTools.h"
#include "PeluxTypes.h"
#include "Property.h"
#include "SoftwareVersion.h"

// Declares (or, followed by a body, defines) an implementation function with C linkage.
#define PELUX_ANTIVIRUS_IMPL(name) PELUX_IMPLEMENTATION_FUNCTION(name)

namespace Pelux {
namespace antivirus {

using namespace ::Pelux::tools;

// ---- output keys ----
extern const wchar_t kThreats[];               // "Threats": vector of threat records
extern const wchar_t kThreatName[];            // "ThreatName"
extern const wchar_t kThreatLocation[];        // "ThreatLocation"
extern const wchar_t kThreatIdentifiedTime[];  // "ThreatIdentifiedTime"
extern const wchar_t kActionTaken[];           // "ActionTaken" (also an input filter)
extern const wchar_t kThreatType[];            // "ThreatType"
extern const wchar_t kScanBeginTime[];         // "ScanBeginTime"
extern const wchar_t kScanEndTime[];           // "ScanEndTime"
extern const wchar_t kScanOutcome[];           // "ScanOutcome"
extern const wchar_t kUpdateResult[];          // "Update Result"

// ---- input keys ----
extern const wchar_t kScanPaths[];    // "ScanPaths": vector of wide strings
extern const wchar_t kScanAndClean[];  // "ScanAndClean": integer, 1 asks for cleaning
extern const wchar_t kSeverity[];     // "Severity": threat-log filter
extern const wchar_t kThreatSince[];  // "ThreatSince": threat-log filter

// "ActionTaken" values.
enum ActionTaken {
  kActionNone = 0,
  kActionDeleted = 1,
  kActionQuarantined = 2,
  kActionRepaired = 3,
  kActionFifthWord = 4,  // the fifth action word of a table-driven threat log
  kActionOther = 5
};

// "ScanOutcome" values.
enum ScanOutcome {
  kScanClean = 0,
  kScanThreatsLeft = 1,
  kScanThreatsRepaired = 4,
  kScanNoVerdict = 6,
  kScanAllCleaned = 7
};

// "ThreatType" values.
enum ThreatType { kThreatFromQuarantine = 0, kThreatFromScanTool = 7 };

// ReadTableInputs, ReadFirstTableRow and SplitList come from ProductTables.h (namespace tools,
// used here).

// ---- running the products' tools ----
// RunTool, PathArgument, IsPlainPathPiece and the other product-tool helpers come from
// ProductTools.h (namespace tools, used here).

// RunTool for a scan: `begin` is taken just before the run, `end` just after it.
int RunTimedTool(const std::wstring& program, const std::vector<std::wstring>& args,
                 std::wstring& output, int& exitCode, typeTime& begin, typeTime& end);

// ---- scans ----

// "ScanPaths" (a list) and "ScanAndClean" (an integer) of the input. 0, or -3.
int ReadScanInputs(const typeProperty* input, typeProperty& paths, int& clean);
// The paths of a scan that offers no cleaning: 0; -3 for bad inputs (ReadScanInputs), -2 when
// cleaning is asked for, -35 for an empty list (the scanner would scan its current folder).
int ReadPathsToScanWithoutCleaning(const typeProperty* input, typeProperty& paths);
// Appends each path of the list (an element that is no text as an empty one) as PathArgument.
void AppendPathArguments(const typeProperty& paths, std::vector<std::wstring>& args);
// Writes "ScanBeginTime", "ScanEndTime" and "ScanOutcome".
void AddScanResult(typeProperty* output, const typeTime& begin, const typeTime& end, int outcome);
// A scan of the one path of "ScanPaths" by a scanner run with an option, the path and the
// calling process's working folder; "ScanAndClean" 1 asks for repair (`repairOption`).
struct OnePathScan {
  bool repair = false;
  std::wstring report;  // the scanner's standard output
  typeTime begin;
  typeTime end;
};
// 0 with the scan filled; -3 inputs missing or of another kind, -2 not exactly one path, -6 the
// path absent, -1 no working folder or the scanner not run, -4 repair asked but the report says
// "Repair is disabled". The path is tested and passed as PathArgument gives it.
int RunOnePathScan(const typeProperty* input, const std::wstring& scanner, const wchar_t* option,
                   const wchar_t* repairOption, OnePathScan& scan);
// The threat records of a scanner report whose threat lines stand between a line holding
// "Scanning..." and the next line holding "Scan finished.". Each such line, less its first six
// characters, gives one record: "ThreatName" the text before `nameEnd` (when found),
// "ThreatType" 7, "ThreatLocation" the text after " file " (when found) and "ActionTaken"
// `actionTaken`. An empty value, not an empty list, when the report holds no threat line.
typeProperty ReadThreatLines(const std::wstring& report, const wchar_t* nameEnd, int actionTaken);

// ---- threat logs ----

// The threat-log filters of the input: "ActionTaken" and "Severity" (-1 when not given) and
// "ThreatSince" (the default time when not given).
struct ThreatLogFilter {
  int action = -1;
  int severity = -1;
  typeTime since;
};
ThreatLogFilter ReadThreatLogFilter(const typeProperty* input);

// ---- dates of fixed layout ----

// Where the fields of a date stand in a text of fixed layout; kNoField for a field the text does
// not hold (it stays 0).
const std::wstring::size_type kNoField = std::wstring::npos;
struct FixedDateLayout {
  std::wstring::size_type year;
  std::wstring::size_type month;
  std::wstring::size_type day;
  std::wstring::size_type hours;
  std::wstring::size_type minutes;
  std::wstring::size_type seconds;
};
// The date of a text of that layout: each field the leading number of its characters (four for
// the year, two for the others). A field partly beyond the end of the text is read from the
// characters there are; one wholly beyond it reads as 0.
typeTime ReadFixedDate(const std::wstring& text, const FixedDateLayout& layout);

}  // namespace antivirus
}  // namespace Pelux
