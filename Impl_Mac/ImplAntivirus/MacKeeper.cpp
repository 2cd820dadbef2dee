// MacKeeper.
#include "MacKeeper.h"

#include <unistd.h>

#include "MacKeeperTool.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kProcessName[] = L"MacKeeper";

// Texts of the replies.
const wchar_t kNotRunning[] = L"MacKeeper without command line";
const wchar_t kNotInstalled[] = L"not installed";
const wchar_t kProtectionOn[] = L"TRUE";
const wchar_t kNeverScanned[] = L"completeSystemScan: Never scanned";
const wchar_t kCompleteScan[] = L"completeSystemScan";
const wchar_t kDescription[] = L"description: ";
const wchar_t kDiscoverDate[] = L"discoverDate: ";

// After the application was started, the command is asked once more and then up to this many
// times again, a second apart.
const int kFurtherTries = 13;

// Dates in replies: YYYYMMDD, or YYYYMMDDhhmmss.
const size_t kDateLength = 8;
const size_t kDateTimeLength = 14;

const struct {
  const wchar_t* name;
  int code;
} kLanguages[] = {{L"English", 20}, {L"Svenska", 59},    {L"Dansk", 18},    {L"Polski", 47},
                  {L"Nederlands", 19}, {L"Italiano", 39}, {L"Deutsch", 29}, {L"Suomi", 26}};

bool Holds(const std::wstring& text, const wchar_t* what) {
  return text.find(what) != std::wstring::npos;
}

// Reads a reply date; `withTime` asks for YYYYMMDDhhmmss, otherwise YYYYMMDD at 00:00:00. Each
// field is the leading number of its characters. False for a shorter text.
bool ReadDate(const std::wstring& text, bool withTime, typeTime& date) {
  static const FixedDateLayout kDay = {0, 4, 6, kNoField, kNoField, kNoField};
  static const FixedDateLayout kDayAndTime = {0, 4, 6, 8, 10, 12};
  if (text.size() < (withTime ? kDateTimeLength : kDateLength)) return false;
  date = ReadFixedDate(text, withTime ? kDayAndTime : kDay);
  return true;
}

// One conversation with the application's command line.
class Conversation {
 public:
  explicit Conversation(const wchar_t* command)
      : m_arguments(MacKeeperCommandArguments(command)) {}

  // A MacKeeper process runs: 0, else -4.
  static int32_t ProcessRuns() {
    int pid = -1;
    return CProcessUtils::GetProcessIdByName(kProcessName, pid, false, false) < 0
               ? PRC_ERR_INVALIDSTATE
               : PRC_OK;
  }

  // Finds the executable (-6 when the application is not installed, or root may not run it)
  // and asks the command (-1 when the run fails).
  int32_t Ask() { return AskMacKeeper(m_arguments, m_executable, m_reply); }

  // Starts the application when its command line gave the notice and asks again. A reply that
  // still holds the notice afterwards means the application does not run: -4.
  int32_t Retry() {
    int exitStatus = 0;
    FallbackForMacKeeper(m_executable, m_arguments, &m_reply, &exitStatus);
    return NoticeGiven() ? PRC_ERR_INVALIDSTATE : PRC_OK;
  }

  bool NotInstalled() const { return Holds(m_reply, kNotInstalled); }
  bool NoticeGiven() const { return Holds(m_reply, kNotRunning); }
  bool Empty() const { return m_reply.empty(); }
  // Line feeds (only those) off both ends.
  void Trim() { m_reply = CStringUtils::Trim(m_reply, L"\n"); }

  std::wstring& reply() { return m_reply; }

 private:
  std::vector<std::wstring> m_arguments;
  std::wstring m_executable;
  std::wstring m_reply;
};

// The steps shared by the methods that need a running process and retry: process, locate, ask,
// not installed, retry, not installed, empty.
int32_t AskRetrying(Conversation& talk) {
  int32_t rc = Conversation::ProcessRuns();
  if (rc < 0) return rc;
  rc = talk.Ask();
  if (rc < 0) return rc;
  if (talk.NotInstalled()) return PRC_ERR_NOT_FOUND;
  rc = talk.Retry();
  if (rc < 0) return rc;
  if (talk.NotInstalled()) return PRC_ERR_NOT_FOUND;
  if (talk.Empty()) return PRC_ERR_GENERAL;
  return PRC_OK;
}

// Locate, ask, not installed, notice: the steps of the orders and of the expiration date.
int32_t AskOnce(Conversation& talk) {
  const int32_t rc = talk.Ask();
  if (rc < 0) return rc;
  if (talk.NotInstalled()) return PRC_ERR_NOT_FOUND;
  if (talk.NoticeGiven()) return PRC_ERR_INVALIDSTATE;
  return PRC_OK;
}

}  // namespace

extern "C" void FallbackForMacKeeper(std::wstring executable, std::vector<std::wstring> arguments,
                                     std::wstring* reply, int* exitStatus) {
  if (reply == nullptr || !Holds(*reply, kNotRunning)) return;
  // Root does not start a user's application.
  if (::geteuid() == 0) return;
  CProcessUtils::POSIX_CreateChildProcess(executable, std::vector<std::wstring>(), 1, false);
  if (!RunExecutable(executable, arguments, *reply)) {
    if (exitStatus != nullptr) *exitStatus = -1;
    return;
  }
  for (int i = 0; i < kFurtherTries && Holds(*reply, kNotRunning); ++i) {
    CProcessUtils::SleepCurrentProcess(1);
    RunExecutable(executable, arguments, *reply);
  }
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_IsRunning) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  Conversation talk(L"productLanguage");
  const int32_t rc = talk.Ask();
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (talk.Empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(talk.NoticeGiven() ? 0 : 1);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetThreatLogEx) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const ThreatLogFilter filter = ReadThreatLogFilter(input);
  // The history knows neither actions nor severities.
  if (filter.action != -1 || filter.severity != -1) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);

  Conversation talk(L"antiVirusHistoryThreats");
  const int32_t rc = talk.Ask();
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (talk.NotInstalled()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  if (talk.Empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // Each record is a "description: " line followed by a "discoverDate: " line; every pass drops
  // the reply up to the next date marker, and the walk ends when none is left.
  typeProperty threats;  // stays empty, not an empty list, when no record is kept
  std::wstring rest = talk.reply();
  for (;;) {
    const std::wstring::size_type marker = rest.find(kDiscoverDate);
    if (rest.find(kDescription) == std::wstring::npos || marker == std::wstring::npos) break;
    const std::wstring name = CStringUtils::ExtractStringBetween(rest, kDescription, L"\n");
    typeTime found;
    if (!ReadDate(CStringUtils::ExtractStringBetween(rest, kDiscoverDate, L"\n"), true, found))
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    rest.erase(0, marker + 1);
    if (found.compare(filter.since) < 0) continue;
    typeProperty record;
    record.addMapVal(std::wstring(kThreatName), name);
    record.addMapVal(std::wstring(kThreatIdentifiedTime), found);
    threats.addVecVal(record);
  }
  output->addMapVal(std::wstring(kThreats), threats);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  Conversation talk(L"antiVirusBaseDate");
  const int32_t rc = AskRetrying(talk);
  if (rc < 0) return PELUX_FUNNEL(rc);
  talk.Trim();
  typeTime date;
  if (!ReadDate(talk.reply(), false, date)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(date);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetExpirationDate) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  Conversation talk(L"mackeeperExpirationDate");
  const int32_t rc = AskOnce(talk);
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (talk.Empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  talk.Trim();
  typeTime date;
  if (!ReadDate(talk.reply(), true, date)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(date);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetLastSystemScanTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  Conversation talk(L"antiVirusLastSystemScanTime");
  const int32_t rc = AskRetrying(talk);
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (Holds(talk.reply(), kNeverScanned)) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  talk.reply() = CStringUtils::ParseSubstringFromString(talk.reply(), kCompleteScan, L": ", L"\n");
  if (talk.Empty()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  talk.Trim();
  typeTime date;
  if (!ReadDate(talk.reply(), true, date)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(date);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetDataFileVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  Conversation talk(L"antiVirusVersion");
  const int32_t rc = AskRetrying(talk);
  if (rc < 0) return PELUX_FUNNEL(rc);
  talk.Trim();
  if (!Holds(talk.reply(), L".")) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  output->setVal(talk.reply());
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_CheckRTP) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  Conversation talk(L"antiVirusIsProtectionEnabled");
  const int32_t rc = AskRetrying(talk);
  if (rc < 0) return PELUX_FUNNEL(rc);
  output->setVal(Holds(talk.reply(), kProtectionOn) ? 1 : 0);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_SetRTP) {
  int on = 0;
  if (input == nullptr || input->getVal(on) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  // Protection can only be switched on.
  if (on == 0) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);
  Conversation talk(L"antiVirusEnableProtection");
  return PELUX_FUNNEL(AskOnce(talk));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_DataFileUpdate) {
  Conversation talk(L"antiVirusUpdate");
  return PELUX_FUNNEL(AskOnce(talk));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetProductLanguage) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  Conversation talk(L"productLanguage");
  const int32_t rc = talk.Ask();
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (talk.NoticeGiven()) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  if (talk.Empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  talk.Trim();
  for (const auto& language : kLanguages) {
    if (talk.reply() == language.name) {
      output->setVal(language.code);
      return PRC_OK;
    }
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}
