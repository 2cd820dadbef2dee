// General utilities: epoch and calendar times, administrator check, environment, language
// codes, threat-log filtering, duplicate removal; the method-output standardiser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class typeTime;
class typeProperty;
namespace Pelux {

class CSoftwareVersion;

// The framework's general utilities. It lives in the framework namespace: the uninstaller has an
// unrelated global class of the same name.
class CGeneralUtils {
 public:
  // ---- general utilities ----

  // `time` becomes the local time of `seconds` since 1970-01-01 UTC. Returns 0.
  static int32_t EpochSecondsToTypeTime(uint64_t seconds, typeTime& time);
  // Moves a time stated in UTC to the local wall-clock time of that moment, in place
  // (milliseconds and the time's zone field kept). Returns 0.
  static int32_t ConvertTypeTimeFromGMTToLocalTime(typeTime& time);
  // 0 when the real user id is root, otherwise -1 (not recorded).
  static int32_t HasAdministrativePrivilages();
  // Puts the running executable's folder in front of `path`: CAppleUtils::AppendToExecutablePath.
  static int32_t AppendToExecutablePath(std::wstring& path);
  // The utility layer's version text. Returns 0.
  static int32_t GetVelmoraVersion(std::wstring& version);
  // First numeric component of the version; -1 for a null pointer or no components.
  static int32_t GetMajorVersion(const Pelux::CSoftwareVersion* version);
  // Value of an environment variable: 0, or -1 with `value` untouched when it is not set.
  static int32_t GetEnvironmentVariable(const std::wstring& name, std::wstring& value);
  // Language code of a language named in `text`; `language` is the language the names are
  // written in ("english"). 0 when none is recognised. Returns 0.
  static int32_t GetPeluxLanguageCodeFromString(const std::wstring& text,
                                                const std::wstring& language, int32_t& code);
  // Language code of a lower-case ISO 639-1 code ("zhs"/"zht" for Chinese scripts); 0 when
  // unknown. Returns 0.
  static int32_t GetPeluxLanguageCodeFromISO639_1(const std::wstring& iso, int32_t& code);
  // The threat-log entries that pass the filter's "ActionTaken" (at least), "Severity" (equal)
  // and "ThreatSince" (not earlier than), in input order. Null pointers give an empty result.
  static std::vector<typeProperty> FilterThreatLog(const typeProperty* filter,
                                                   const std::vector<typeProperty>* entries);
  // Removes every element equal to an earlier one; first occurrences keep their order.
  // Returns 0; the typeProperty form gives -3 (funnel) for a value that is not a vector.
  static int32_t RemoveDuplicates(std::vector<std::wstring>& items);
  static int32_t RemoveDuplicates(typeProperty& items);
  // `found` is set when a word of the vector `words` occurs, ignoring case, in a string value
  // of the map `source`. 0, or the code of a failed key read (source not a map; funnel).
  static int32_t Search(const typeProperty& source, const typeProperty& words, bool& found);

  // ---- method-output standardiser ----

  // Converts the raw integer or text held by `output` into the shape the description map
  // declares under "RET_TYPE", "RET_MAPVEC_TYPE", "RET_MAP_KEY" and "RET_PATH" (a missing or
  // non-text key reads as empty; a description that is not a map reads as four empty keys).
  // Returns 0 or -35 (funnel). The description is never changed.
  static int32_t StandardlizeOuputOfReturnningMethod(const typeProperty* description,
                                                     typeProperty* output);
};

}  // namespace Pelux

using Pelux::CGeneralUtils;
