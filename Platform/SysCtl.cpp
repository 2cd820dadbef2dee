// Stand-in for the system-value query by name: "hw.model" from the firmware's product name.
#include "SysCtl.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "SystemFiles.h"

namespace {

const char kProductNameFile[] = "/sys/class/dmi/id/product_name";

}  // namespace

extern "C" int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp,
                            size_t newlen) {
  if (newp != nullptr || newlen != 0) {
    errno = EPERM;
    return -1;
  }
  if (oldlenp == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::string model;
  if (name == nullptr || std::strcmp(name, "hw.model") != 0 ||
      !velplatform::ReadSystemFile(kProductNameFile, model, 4096)) {
    *oldlenp = 0;
    errno = ENOENT;
    return -1;
  }
  if (!model.empty() && model.back() == '\n') model.pop_back();
  if (model.empty()) {
    *oldlenp = 0;
    errno = ENOENT;
    return -1;
  }
  const size_t size = model.size() + 1;  // with the terminating NUL
  if (oldp == nullptr) {
    *oldlenp = size;
    return 0;
  }
  const size_t copied = *oldlenp < size ? *oldlenp : size;
  std::memcpy(oldp, model.c_str(), copied);
  *oldlenp = copied;
  if (copied < size) {
    errno = ENOMEM;
    return -1;
  }
  return 0;
}
