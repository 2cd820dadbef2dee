// CFileUtils: finding a data file by its name in any case, as the Mac's volumes find it.
#include "FileUtils.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

int CFileUtils::FindNameAnyCase(const std::string& path, std::string& found,
                                std::string& ambiguity) {
  found = path;
  ambiguity.clear();
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return 0;
  const std::string::size_type slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  DIR* listing = name.empty() ? nullptr : ::opendir(folder.c_str());
  if (listing == nullptr) return ENOENT;
  std::vector<std::string> matches;
  // strcasecmp compares ASCII letters only here: the library never sets a locale.
  while (const struct dirent* entry = ::readdir(listing))
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) matches.push_back(entry->d_name);
  ::closedir(listing);
  if (matches.empty()) return ENOENT;
  if (matches.size() == 1) {
    found = prefix + matches[0];
    return 0;
  }
  std::sort(matches.begin(), matches.end());
  for (size_t i = 0; i < matches.size(); ++i)
    ambiguity += (i == 0 ? "" : i + 1 == matches.size() ? " and " : ", ") +
                 ("\"" + prefix + matches[i] + "\"");
  return EEXIST;
}
