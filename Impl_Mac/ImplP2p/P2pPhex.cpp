// Phex.
#include "P2pPhex.h"

#include <iterator>
#include <string>

#include <utf8.h>

#include "FileUtils.h"
#include "StringUtils.h"
#include "XmlUtils.h"

using namespace Pelux;

namespace {

const wchar_t kLibrary[] = L"/Library/Application Support/Phex/sharedlibrary.xml";

// The part of the library index looked at: the version is an attribute of the root element's
// start tag, at the top of a file that lists every shared file after it and grows to many MiB.
// Every product listing asks for the version, so the rest is never read.
const unsigned long long kLibraryHead = 64 << 10;

// The start of the user's library index as text, decoded as the text reader decodes the whole
// file (UTF-16 after its mark, UTF-8 otherwise) and, when the file goes on beyond kLibraryHead,
// cut after its last complete tag, so that no tag is read in part (the last character cut at
// the limit is dropped by the decoding). A byte that is no UTF-8 empties the text reader's text
// (it hands the whole text to the locale, which refuses the byte); here it is replaced instead,
// so that a stray byte among the shared files' names does not hide the version. Read as a product's file: a regular file only, not
// through a link at its name. False when it cannot be read.
bool ReadLibraryHead(const std::wstring& path, std::wstring& text) {
  std::string bytes;
  bool complete = false;
  if (CFileUtils::ReadRegularFileStart(CStringUtils::WStringToString(path), LinkPolicy::NoFollow,
                                       bytes, kLibraryHead, complete) != 0)
    return false;
  text = CFileUtils::DecodeTextFileBytes(bytes);
  if (text.empty() && !bytes.empty()) {
    std::string replaced;
    utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(replaced));
    text = CFileUtils::DecodeTextFileBytes(replaced);
  }
  if (!complete) {
    // Cut in characters, not bytes: in UTF-16 a byte of ">" may be half of another character.
    const std::wstring::size_type lastTag = text.rfind(L'>');
    text.resize(lastTag == std::wstring::npos ? 0 : lastTag + 1);
  }
  return true;
}

}  // namespace

PELUX_P2P_IMPL(P2pImpl_Phex_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring home;
  std::wstring text;
  std::wstring found;
  // The index lives in a user's home by design: as root it says what that user installed only
  // while it and every folder from the home down are the home owner's alone.
  if (CFileUtils::GetCurrentUserHomeDirectory(home) < 0 ||
      !CDecidingFiles::AdmitInHome(home + kLibrary, home) || !ReadLibraryHead(home + kLibrary, text) ||
      CXmlUtils::GetFirstElementValue(text, L"phex", L"phex-version", found) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(found);
  return PRC_OK;
}
