// typeProperty: construction, copying, comparison, typed access to vectors and maps;
// typeInvocationArgs. The text forms are in PropertyText.cpp.
#include "Property.h"

#include <cwchar>
#include <utility>

#include "Pelux_Defs.h"
#include "WideCString.h"

namespace {

enum Kind : int32_t {
  kEmpty = 0,
  kInt = 1,
  kTime = 2,
  kString = 3,
  kBytes = 4,
  kVector = 5,
  kMap = 6,
};

typedef std::vector<typeProperty> PropVector;
typedef hash_map<std::wstring, typeProperty> PropMap;

// A null C-string value counts as the empty string.
std::wstring FromCString(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and lifetime

typeProperty::typeProperty() : m_type(kEmpty) { m_value.i = 0; }

typeProperty::typeProperty(const typeProperty& other) : m_type(kEmpty) {
  m_value.i = 0;
  switch (other.m_type) {
    case kInt: m_value.i = other.m_value.i; break;
    case kTime: m_value.time = new typeTime(*other.m_value.time); break;
    case kString: m_value.str = new std::wstring(*other.m_value.str); break;
    case kBytes: m_value.bytes = new typeByteStream(*other.m_value.bytes); break;
    case kVector: m_value.vec = new PropVector(*other.m_value.vec); break;
    case kMap: m_value.map = new PropMap(*other.m_value.map); break;
    default: return;
  }
  m_type = other.m_type;
}

typeProperty::typeProperty(int value) : m_type(kInt) { m_value.i = value; }

typeProperty::typeProperty(const std::wstring& value) : m_type(kString) {
  m_value.str = new std::wstring(value);
}

typeProperty::typeProperty(const wchar_t* value) : m_type(kString) {
  m_value.str = new std::wstring(FromCString(value));
}

typeProperty::typeProperty(const typeTime& value) : m_type(kTime) {
  m_value.time = new typeTime(value);
}

typeProperty::typeProperty(const typeByteStream& value) : m_type(kBytes) {
  m_value.bytes = new typeByteStream(value);
}

typeProperty::typeProperty(const std::vector<typeProperty>& value) : m_type(kVector) {
  m_value.vec = new PropVector(value);
}

typeProperty::typeProperty(const hash_map<std::wstring, typeProperty>& value) : m_type(kMap) {
  m_value.map = new PropMap(value);
}

typeProperty::~typeProperty() { clear(); }

void typeProperty::clear() {
  // Detach first so that the value is consistent while the old content is being destroyed.
  const int32_t type = m_type;
  const auto value = m_value;
  m_type = kEmpty;
  m_value.i = 0;
  switch (type) {
    case kTime: delete value.time; break;
    case kString: delete value.str; break;
    case kBytes: delete value.bytes; break;
    case kVector: delete value.vec; break;
    case kMap: delete value.map; break;
    default: break;
  }
}

void typeProperty::takeValue(typeProperty& other) noexcept {
  if (&other == this) return;
  clear();
  m_type = other.m_type;
  m_value = other.m_value;
  other.m_type = kEmpty;
  other.m_value.i = 0;
}

// ---------------------------------------------------------------------------------------------
// Assignment and comparison

typeProperty& typeProperty::operator=(const typeProperty& other) {
  if (&other == this) return *this;
  // Copy before releasing: `other` may live inside this value.
  typeProperty copy(other);
  takeValue(copy);
  return *this;
}

bool typeProperty::operator==(const typeProperty& other) const {
  if (m_type != other.m_type) return false;
  switch (m_type) {
    case kEmpty: return true;
    case kInt: return m_value.i == other.m_value.i;
    case kTime: return *m_value.time == *other.m_value.time;
    case kString: return *m_value.str == *other.m_value.str;
    case kBytes: return *m_value.bytes == *other.m_value.bytes;
    case kVector: return *m_value.vec == *other.m_value.vec;
    case kMap: {
      const PropMap& mine = *m_value.map;
      const PropMap& theirs = *other.m_value.map;
      if (mine.size() != theirs.size()) return false;
      for (const auto& entry : mine) {
        auto found = theirs.find(entry.first);
        if (found == theirs.end() || !(entry.second == found->second)) return false;
      }
      return true;
    }
    default: return false;
  }
}

bool typeProperty::operator!=(const typeProperty& other) const { return !(*this == other); }

int typeProperty::getType() const { return m_type; }

// ---------------------------------------------------------------------------------------------
// getVal

int typeProperty::getVal(int& value) const {
  if (m_type != kInt) return PRC_ERR_INVALIDSTATE;
  value = m_value.i;
  return PRC_OK;
}

int typeProperty::getVal(typeTime& value) const {
  if (m_type != kTime) return PRC_ERR_INVALIDSTATE;
  value = *m_value.time;
  return PRC_OK;
}

int typeProperty::getVal(std::wstring& value) const {
  if (m_type != kString) return PRC_ERR_INVALIDSTATE;
  value = *m_value.str;
  return PRC_OK;
}

int typeProperty::getVal(wchar_t** value) const {
  if (!value) return PRC_ERR_INVALIDARGS;
  if (m_type != kString) return PRC_ERR_INVALIDSTATE;
  *value = Pelux::NewWideCString(*m_value.str);
  return PRC_OK;
}

int typeProperty::getVal(typeByteStream& value) const {
  if (m_type != kBytes) return PRC_ERR_INVALIDSTATE;
  value = *m_value.bytes;
  return PRC_OK;
}

int typeProperty::getVal(std::vector<typeProperty>& value) const {
  if (m_type != kVector) return PRC_ERR_INVALIDSTATE;
  if (&value == m_value.vec) return PRC_OK;
  // Copy first: the output may be a part of this value.
  PropVector copy(*m_value.vec);
  value.swap(copy);
  return PRC_OK;
}

int typeProperty::getVal(hash_map<std::wstring, typeProperty>& value) const {
  if (m_type != kMap) return PRC_ERR_INVALIDSTATE;
  if (&value == m_value.map) return PRC_OK;
  PropMap copy(*m_value.map);
  value.swap(copy);
  return PRC_OK;
}

const std::vector<typeProperty>* typeProperty::vecElements() const {
  return m_type == kVector ? m_value.vec : nullptr;
}

const hash_map<std::wstring, typeProperty>* typeProperty::mapEntries() const {
  return m_type == kMap ? m_value.map : nullptr;
}

// ---------------------------------------------------------------------------------------------
// setVal: the new value is built before the old one is released, so the argument may be a part
// of this value.

void typeProperty::setVal(const typeProperty& value) { *this = value; }

void typeProperty::setVal(int value) {
  clear();
  m_type = kInt;
  m_value.i = value;
}

void typeProperty::setVal(const std::wstring& value) {
  typeProperty copy(value);
  takeValue(copy);
}

void typeProperty::setVal(const wchar_t* value) {
  typeProperty copy(value);
  takeValue(copy);
}

void typeProperty::setVal(const typeTime& value) {
  typeProperty copy(value);
  takeValue(copy);
}

void typeProperty::setVal(const typeByteStream& value) {
  typeProperty copy(value);
  takeValue(copy);
}

void typeProperty::setVal(const std::vector<typeProperty>& value) {
  typeProperty copy(value);
  takeValue(copy);
}

void typeProperty::setVal(const hash_map<std::wstring, typeProperty>& value) {
  typeProperty copy(value);
  takeValue(copy);
}

void typeProperty::setVal(std::vector<typeProperty>&& value) {
  typeProperty taken;
  taken.m_value.vec = new PropVector(std::move(value));
  taken.m_type = kVector;
  takeValue(taken);
}

void typeProperty::setVal(hash_map<std::wstring, typeProperty>&& value) {
  typeProperty taken;
  taken.m_value.map = new PropMap(std::move(value));
  taken.m_type = kMap;
  takeValue(taken);
}

// ---------------------------------------------------------------------------------------------
// Vectors

int typeProperty::getVecSize(int& size) const {
  size = 0;
  if (m_type == kEmpty) return PRC_OK;
  if (m_type != kVector) return PRC_ERR_INVALIDSTATE;
  size = static_cast<int>(m_value.vec->size());
  return PRC_OK;
}

const typeProperty* typeProperty::findVecElement(int index, int& rc) const {
  if (m_type != kVector) {
    rc = PRC_ERR_INVALIDSTATE;
    return nullptr;
  }
  if (index < 0 || static_cast<size_t>(index) >= m_value.vec->size()) {
    rc = PRC_ERR_ACCESSVIOLATION;
    return nullptr;
  }
  rc = PRC_OK;
  return &(*m_value.vec)[static_cast<size_t>(index)];
}

int typeProperty::getVecVal(int index, typeProperty& value) const {
  int rc;
  const typeProperty* element = findVecElement(index, rc);
  if (!element) return rc;
  value = *element;
  return PRC_OK;
}

int typeProperty::getVecVal(int index, int& value) const {
  int rc;
  const typeProperty* element = findVecElement(index, rc);
  return element ? element->getVal(value) : rc;
}

int typeProperty::getVecVal(int index, std::wstring& value) const {
  int rc;
  const typeProperty* element = findVecElement(index, rc);
  return element ? element->getVal(value) : rc;
}

int typeProperty::getVecVal(int index, wchar_t** value) const {
  if (!value) return PRC_ERR_INVALIDARGS;
  int rc;
  const typeProperty* element = findVecElement(index, rc);
  return element ? element->getVal(value) : rc;
}

int typeProperty::getVecVal(int index, typeTime& value) const {
  int rc;
  const typeProperty* element = findVecElement(index, rc);
  return element ? element->getVal(value) : rc;
}

int typeProperty::getVecVal(int index, typeByteStream& value) const {
  int rc;
  const typeProperty* element = findVecElement(index, rc);
  return element ? element->getVal(value) : rc;
}

int typeProperty::getVecVal(int index, std::vector<typeProperty>& value) const {
  int rc;
  const typeProperty* element = findVecElement(index, rc);
  return element ? element->getVal(value) : rc;
}

int typeProperty::getVecVal(int index, hash_map<std::wstring, typeProperty>& value) const {
  int rc;
  const typeProperty* element = findVecElement(index, rc);
  return element ? element->getVal(value) : rc;
}

int typeProperty::addVecVal(const typeProperty& value) {
  // Copy first: the argument may be this value or a part of it, which changeTypeToVec could
  // release.
  typeProperty copy(value);
  return appendTaken(copy);
}

int typeProperty::addVecVal(int value) {
  typeProperty wrapped(value);
  return appendTaken(wrapped);
}

int typeProperty::addVecVal(const std::wstring& value) {
  typeProperty wrapped(value);
  return appendTaken(wrapped);
}

int typeProperty::addVecVal(const wchar_t* value) {
  typeProperty wrapped(value);
  return appendTaken(wrapped);
}

int typeProperty::addVecVal(const typeByteStream& value) {
  typeProperty wrapped(value);
  return appendTaken(wrapped);
}

int typeProperty::addVecVal(const std::vector<typeProperty>& value) {
  typeProperty wrapped(value);
  return appendTaken(wrapped);
}

int typeProperty::addVecVal(const typeTime& value) {
  typeProperty wrapped(value);
  return appendTaken(wrapped);
}

int typeProperty::appendTaken(typeProperty& element) {
  changeTypeToVec();
  m_value.vec->emplace_back();
  m_value.vec->back().takeValue(element);
  return PRC_OK;
}

int typeProperty::delVecVal(int index) {
  if (m_type != kVector) return PRC_ERR_INVALIDSTATE;
  if (index < 0 || static_cast<size_t>(index) >= m_value.vec->size()) return PRC_ERR_NOT_FOUND;
  m_value.vec->erase(m_value.vec->begin() + index);
  return PRC_OK;
}

void typeProperty::changeTypeToVec() {
  if (m_type == kVector) return;
  PropVector* vec = new PropVector();
  clear();
  m_type = kVector;
  m_value.vec = vec;
}

// ---------------------------------------------------------------------------------------------
// Maps

int typeProperty::delMapVal(const std::wstring& key) {
  if (m_type != kMap) return PRC_ERR_INVALIDSTATE;
  auto found = m_value.map->find(key);
  if (found == m_value.map->end()) return PRC_ERR_NOT_FOUND;
  m_value.map->erase(found);
  return PRC_OK;
}

int typeProperty::delMapVal(const wchar_t* key) {
  if (!key) return PRC_ERR_INVALIDARGS;
  return delMapVal(std::wstring(key));
}

int typeProperty::getMapKeys(std::vector<std::wstring>& keys) const {
  keys.clear();
  if (m_type == kEmpty) return PRC_OK;
  if (m_type != kMap) return PRC_ERR_INVALIDSTATE;
  keys.reserve(m_value.map->size());
  for (const auto& entry : *m_value.map) keys.push_back(entry.first);
  return PRC_OK;
}

int typeProperty::getMapKeys(typeStructMapKey** keys) const {
  if (!keys) return PRC_ERR_INVALIDARGS;
  *keys = nullptr;
  std::vector<std::wstring> names;
  const int rc = getMapKeys(names);
  if (rc < 0) return rc;
  // Each key goes in front of the list built so far.
  typeStructMapKey* head = nullptr;
  for (const std::wstring& name : names) {
    typeStructMapKey* node = new typeStructMapKey;
    node->key = Pelux::NewWideCString(name);
    node->next = head;
    head = node;
  }
  *keys = head;
  return rc;
}

const typeProperty* typeProperty::findMapEntry(const std::wstring& key, int& rc) const {
  if (m_type != kMap) {
    rc = PRC_ERR_INVALIDSTATE;
    return nullptr;
  }
  auto found = m_value.map->find(key);
  if (found == m_value.map->end()) {
    rc = PRC_ERR_NOT_FOUND;
    return nullptr;
  }
  rc = PRC_OK;
  return &found->second;
}

int typeProperty::getMapVal(const std::wstring& key, typeProperty& value) const {
  int rc;
  const typeProperty* entry = findMapEntry(key, rc);
  if (!entry) return rc;
  value = *entry;
  return PRC_OK;
}

int typeProperty::getMapVal(const wchar_t* key, typeProperty& value) const {
  if (!key) return PRC_ERR_INVALIDARGS;
  return getMapVal(std::wstring(key), value);
}

int typeProperty::getMapVal(const std::wstring& key, int& value) const {
  int rc;
  const typeProperty* entry = findMapEntry(key, rc);
  return entry ? entry->getVal(value) : rc;
}

int typeProperty::getMapVal(const wchar_t* key, int& value) const {
  if (!key) return PRC_ERR_INVALIDARGS;
  return getMapVal(std::wstring(key), value);
}

int typeProperty::getMapVal(const std::wstring& key, std::wstring& value) const {
  int rc;
  const typeProperty* entry = findMapEntry(key, rc);
  return entry ? entry->getVal(value) : rc;
}

int typeProperty::getMapVal(const wchar_t* key, wchar_t** value) const {
  if (!key || !value) return PRC_ERR_INVALIDARGS;
  std::wstring text;
  const int rc = getMapVal(std::wstring(key), text);
  if (rc >= 0) *value = Pelux::NewWideCString(text);
  return rc;
}

int typeProperty::getMapVal(const std::wstring& key, typeByteStream& value) const {
  int rc;
  const typeProperty* entry = findMapEntry(key, rc);
  return entry ? entry->getVal(value) : rc;
}

int typeProperty::getMapVal(const wchar_t* key, typeByteStream& value) const {
  if (!key) return PRC_ERR_INVALIDARGS;
  return getMapVal(std::wstring(key), value);
}

int typeProperty::getMapVal(const std::wstring& key, std::vector<typeProperty>& value) const {
  int rc;
  const typeProperty* entry = findMapEntry(key, rc);
  return entry ? entry->getVal(value) : rc;
}

int typeProperty::getMapVal(const std::wstring& key, typeTime& value) const {
  int rc;
  const typeProperty* entry = findMapEntry(key, rc);
  return entry ? entry->getVal(value) : rc;
}

int typeProperty::getMapVal(const wchar_t* key, typeTime& value) const {
  if (!key) return PRC_ERR_INVALIDARGS;
  return getMapVal(std::wstring(key), value);
}

int typeProperty::addMapVal(const std::wstring& key, const typeProperty& value) {
  // Copy first: the argument may be this value or a part of it, which changeTypeToMap or the
  // replacement of the old entry could release.
  typeProperty copy(value);
  return storeTaken(key, copy);
}

int typeProperty::addMapVal(const wchar_t* key, const typeProperty& value) {
  if (!key) return PRC_ERR_INVALIDARGS;
  typeProperty copy(value);
  return storeTaken(key, copy);
}

int typeProperty::addMapVal(const std::wstring& key, int value) {
  typeProperty wrapped(value);
  return storeTaken(key, wrapped);
}

int typeProperty::addMapVal(const wchar_t* key, int value) {
  if (!key) return PRC_ERR_INVALIDARGS;
  typeProperty wrapped(value);
  return storeTaken(key, wrapped);
}

int typeProperty::addMapVal(const std::wstring& key, const std::wstring& value) {
  typeProperty wrapped(value);
  return storeTaken(key, wrapped);
}

int typeProperty::addMapVal(const wchar_t* key, const wchar_t* value) {
  if (!key) return PRC_ERR_INVALIDARGS;
  typeProperty wrapped(value);
  return storeTaken(key, wrapped);
}

int typeProperty::addMapVal(const std::wstring& key, const typeByteStream& value) {
  typeProperty wrapped(value);
  return storeTaken(key, wrapped);
}

int typeProperty::addMapVal(const wchar_t* key, const typeByteStream& value) {
  if (!key) return PRC_ERR_INVALIDARGS;
  typeProperty wrapped(value);
  return storeTaken(key, wrapped);
}

int typeProperty::addMapVal(const std::wstring& key, const std::vector<typeProperty>& value) {
  typeProperty wrapped(value);
  return storeTaken(key, wrapped);
}

int typeProperty::addMapVal(const std::wstring& key, const typeTime& value) {
  typeProperty wrapped(value);
  return storeTaken(key, wrapped);
}

int typeProperty::addMapVal(const wchar_t* key, const typeTime& value) {
  if (!key) return PRC_ERR_INVALIDARGS;
  typeProperty wrapped(value);
  return storeTaken(key, wrapped);
}

int typeProperty::storeTaken(const std::wstring& key, typeProperty& value) {
  changeTypeToMap();
  m_value.map->erase(key);
  (*m_value.map)[key].takeValue(value);
  return PRC_OK;
}

void typeProperty::changeTypeToMap() {
  if (m_type == kMap) return;
  PropMap* map = new PropMap();
  clear();
  m_type = kMap;
  m_value.map = map;
}

// ---------------------------------------------------------------------------------------------
// Signatures

int typeProperty::verifySignature(std::wstring /*signature*/, bool& /*matches*/) {
  return PRC_ERR_NOTSUPPORTED;
}

int typeProperty::verifyNoStlSignature(const wchar_t* /*signature*/, bool& /*matches*/) {
  return PRC_ERR_NOTSUPPORTED;
}

// ---------------------------------------------------------------------------------------------
// typeInvocationArgs

typeInvocationArgs::typeInvocationArgs() : m_callback(nullptr), m_param(nullptr), m_timeout(-1) {}

typeInvocationArgs::~typeInvocationArgs() = default;

void typeInvocationArgs::setCallback(InvocationCallback callback) { m_callback = callback; }

InvocationCallback typeInvocationArgs::getCallback() const { return m_callback; }

void typeInvocationArgs::setParam(void* param) { m_param = param; }

void* typeInvocationArgs::getParam() const { return m_param; }

void typeInvocationArgs::setTimeout(int timeout) { m_timeout = timeout; }

int typeInvocationArgs::getTimeout() const { return m_timeout; }
