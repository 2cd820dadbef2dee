// Makers and releasers of the values that cross the C interface, so that every such value is
// allocated and released by the library itself. None of them touches the error trail.
#include "Pelux.h"

extern "C" {

int Pelux_CreateTypeProperty(typeProperty** value) {
  if (value == nullptr) return PRC_ERR_INVALIDARGS;
  *value = new typeProperty();
  return PRC_OK;
}

int Pelux_FreeTypeProperty(typeProperty** value) {
  if (value != nullptr && *value != nullptr) delete *value;
  return PRC_OK;
}

int Pelux_CreateTypeInvocationArgs(typeInvocationArgs** args) {
  if (args == nullptr) return PRC_ERR_INVALIDARGS;
  *args = new typeInvocationArgs();
  return PRC_OK;
}

int Pelux_FreeTypeInvocationArgs(typeInvocationArgs** args) {
  if (args != nullptr && *args != nullptr) delete *args;
  return PRC_OK;
}

int Pelux_CreateTypeByteStream(typeByteStream** stream) {
  if (stream == nullptr) return PRC_ERR_INVALIDARGS;
  *stream = new typeByteStream();
  return PRC_OK;
}

int Pelux_FreeTypeByteStream(typeByteStream** stream) {
  if (stream != nullptr && *stream != nullptr) delete *stream;
  return PRC_OK;
}

int Pelux_CreateTypeTime(typeTime** time) {
  if (time == nullptr) return PRC_ERR_INVALIDARGS;
  *time = nullptr;
  try {
    *time = new typeTime();
  } catch (...) {
    return PRC_ERR_GENERAL;
  }
  return PRC_OK;
}

int Pelux_FreeTypeTime(typeTime** time) {
  if (time == nullptr) return PRC_OK;
  delete *time;
  *time = nullptr;
  return PRC_OK;
}

int Pelux_FreeTypeChar(wchar_t** text) {
  if (text == nullptr) return PRC_OK;
  delete[] *text;
  *text = nullptr;
  return PRC_OK;
}

int Pelux_FreeTypeStructMapKey(typeStructMapKey** head) {
  if (head == nullptr) return PRC_OK;
  while (*head != nullptr) {
    typeStructMapKey* node = *head;
    delete[] node->key;
    *head = node->next;
    delete node;
  }
  return PRC_OK;
}

}  // extern "C"
