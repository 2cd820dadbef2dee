// Little Snitch.
#include "FirewallObjDev.h"

#include "AppleUtils.h"
#include "FileUtils.h"
#include "PeluxTypes.h"

using namespace Pelux;
using namespace Pelux::firewall;

namespace {

const wchar_t kRulesFile[] = L"/Library/Application Support/Little Snitch/rules.xpl";
// The header before the archive is not interpreted.
const int32_t kHeaderSize = 16;

// Keys of the archive tree carry the text tag; a reference reads as {"\sCFUID": index}.
const wchar_t kTop[] = L"\\s$top";
const wchar_t kRootReference[] = L"\\s$0";
const wchar_t kUid[] = L"\\sCFUID";
const wchar_t kObjects[] = L"\\s$objects";
const wchar_t kIsActive[] = L"\\sisActive";

// A step's code as the function reports it: a value of another type (-4) and a refusal (-32)
// pass, anything else is -1.
int Reported(int code) {
  return code == PRC_ERR_INVALIDSTATE || code == PRC_ERR_ACCESSDENIED ? code : PRC_ERR_GENERAL;
}

// "isActive" of the archive's root object as its tagged text.
int ReadActiveFlag(const typeByteStream& archive, std::wstring& flag) {
  typeProperty tree;
  int rc = CAppleUtils::ReadNSKeyedArchiveFromByteStreamToTypePropertyTree(archive, tree);
  if (rc < 0) return Reported(rc);
  typeProperty top;
  typeProperty reference;
  int index = 0;
  std::vector<typeProperty> objects;
  if ((rc = tree.getMapVal(std::wstring(kTop), top)) < 0 ||
      (rc = top.getMapVal(std::wstring(kRootReference), reference)) < 0 ||
      (rc = reference.getMapVal(std::wstring(kUid), index)) < 0 ||
      (rc = tree.getMapVal(std::wstring(kObjects), objects)) < 0)
    return Reported(rc);
  if (index < 0 || static_cast<size_t>(index) >= objects.size()) return PRC_ERR_GENERAL;
  if ((rc = objects[static_cast<size_t>(index)].getMapVal(std::wstring(kIsActive), flag)) < 0)
    return Reported(rc);
  return PRC_OK;
}

}  // namespace

PELUX_FIREWALL_IMPL(FirewallImpl_ObjDev_LittleSnitch2_IsFwEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring home;
  const int found = CFileUtils::GetCurrentUserHomeDirectory(home);
  if (found < 0) return PELUX_FUNNEL(Reported(found));

  typeByteStream bytes;
  if (CFileUtils::ReadFromBinaryFile(home + kRulesFile, bytes) < 0) {
    // No rules file, or one refused as no plain file of its own: the state is off.
    output->setVal(0);
    return PRC_OK;
  }
  if (bytes.getSize() < kHeaderSize) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const typeByteStream archive(bytes.getConstPtr() + kHeaderSize, bytes.getSize() - kHeaderSize);
  std::wstring flag;
  const int read = ReadActiveFlag(archive, flag);
  if (read < 0) return PELUX_FUNNEL(read);
  if (flag == L"\\b0") {
    output->setVal(0);
  } else if (flag == L"\\b1") {
    output->setVal(1);
  } else {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PRC_OK;
}
