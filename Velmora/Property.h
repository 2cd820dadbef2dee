// The framework's variant value typeProperty, the per-call options typeInvocationArgs and the
// key list typeStructMapKey of the C-string interface.
//
// Every operation of typeProperty and typeInvocationArgs is virtual and hosts are built against
// the order of the virtual table: never reorder, insert or remove a virtual member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "PeluxTypes.h"

class typeProperty;
class typeInvocationArgs;

// Hash used by the framework's maps. For wide strings: h = 5 * h + c over the characters up to
// the first NUL, from h = 0, in unsigned 64-bit arithmetic with each character taken as a signed
// 32-bit number. Other key types use the standard hash.
template <class Key>
struct PeluxHash : std::hash<Key> {};

template <>
struct PeluxHash<std::wstring> {
  std::size_t operator()(const std::wstring& key) const noexcept {
    uint64_t h = 0;
    for (wchar_t c : key) {
      if (c == L'\0') break;
      h = 5 * h + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(c)));
    }
    return static_cast<std::size_t>(h);
  }
};

// Hash map of the framework; iteration follows the buckets, callers rely on no order.
template <class Key, class Value, class Hash = PeluxHash<Key>, class Equal = std::equal_to<Key>>
using hash_map = std::unordered_map<Key, Value, Hash, Equal>;

// Called on the worker thread when an asynchronous call ends: result code, the caller's input
// and output (null where the caller passed null) and the call's options.
typedef void (*InvocationCallback)(int result, typeProperty* input, typeProperty* output,
                                   typeInvocationArgs* args);

// One node of a singly linked list of map keys handed out by the C-string interface. `key` is
// made with array new; the host frees a whole list with Pelux_FreeTypeStructMapKey.
struct typeStructMapKey {
  wchar_t* key = nullptr;
  typeStructMapKey* next = nullptr;
};

// Variant value: empty (0), integer (1), time (2), wide string (3), byte stream (4), vector (5)
// or map from wide string to value (6). It owns its value; copies are deep; getters hand out
// copies. Failures come back as result codes (PRC_ERR_INVALIDSTATE for a wrong kind,
// PRC_ERR_NOT_FOUND for a missing key, PRC_ERR_ACCESSVIOLATION for reading past a vector's end).
//
// The operations taking a `const wchar_t*` key or value take a NUL-terminated wide C string.
// The ones taking `wchar_t**` hand out a new wide C string made with array new, which the caller
// frees (delete[], Pelux_FreeTypeChar on the host side). A null C key or null out-pointer gives
// PRC_ERR_INVALIDARGS; a null C-string value counts as the empty string.
//
// The converting constructors are explicit so that a call such as addMapVal(L"key", aWstring)
// has one meaning; write typeProperty(x) where a value is wanted.
class typeProperty {
 public:
  typeProperty();
  typeProperty(const typeProperty& other);
  explicit typeProperty(int value);
  explicit typeProperty(const std::wstring& value);
  explicit typeProperty(const wchar_t* value);
  explicit typeProperty(const typeTime& value);
  explicit typeProperty(const typeByteStream& value);
  explicit typeProperty(const std::vector<typeProperty>& value);
  explicit typeProperty(const hash_map<std::wstring, typeProperty>& value);

  virtual ~typeProperty();

  // Releases the value; the kind becomes 0.
  virtual void clear();

  virtual typeProperty& operator=(const typeProperty& other);
  virtual bool operator==(const typeProperty& other) const;
  virtual bool operator!=(const typeProperty& other) const;

  virtual int getType() const;

  // Copy the value out; PRC_ERR_INVALIDSTATE when the value is of another kind.
  virtual int getVal(int& value) const;
  virtual int getVal(typeTime& value) const;
  virtual int getVal(std::wstring& value) const;
  virtual int getVal(wchar_t** value) const;
  virtual int getVal(typeByteStream& value) const;
  virtual int getVal(std::vector<typeProperty>& value) const;
  virtual int getVal(hash_map<std::wstring, typeProperty>& value) const;
  // The elements of a vector value (or the entries of a map value) in place, without a copy;
  // null for a value of another kind. Valid until the value is next changed.
  const std::vector<typeProperty>* vecElements() const;
  const hash_map<std::wstring, typeProperty>* mapEntries() const;

  // Replace the value by a deep copy of the argument (which may be a part of this value).
  virtual void setVal(const typeProperty& value);
  virtual void setVal(int value);
  virtual void setVal(const std::wstring& value);
  virtual void setVal(const wchar_t* value);
  virtual void setVal(const typeTime& value);
  virtual void setVal(const typeByteStream& value);
  virtual void setVal(const std::vector<typeProperty>& value);
  virtual void setVal(const hash_map<std::wstring, typeProperty>& value);
  // Take the elements of a vector or map that the caller gives up, without copying them (the
  // argument is left empty). A tree built level by level this way costs its size, not its size
  // times its depth.
  void setVal(std::vector<typeProperty>&& value);
  void setVal(hash_map<std::wstring, typeProperty>&& value);

  // Element count: 0 and PRC_OK for an empty value, 0 and PRC_ERR_INVALIDSTATE for a non-vector.
  virtual int getVecSize(int& size) const;

  virtual int getVecVal(int index, typeProperty& value) const;
  virtual int getVecVal(int index, int& value) const;
  virtual int getVecVal(int index, std::wstring& value) const;
  virtual int getVecVal(int index, wchar_t** value) const;
  virtual int getVecVal(int index, typeTime& value) const;
  virtual int getVecVal(int index, typeByteStream& value) const;
  virtual int getVecVal(int index, std::vector<typeProperty>& value) const;
  virtual int getVecVal(int index, hash_map<std::wstring, typeProperty>& value) const;

  // Turn the value into a vector (discarding any other kind) and append a copy.
  virtual int addVecVal(const typeProperty& value);
  virtual int addVecVal(int value);
  virtual int addVecVal(const std::wstring& value);
  virtual int addVecVal(const wchar_t* value);
  virtual int addVecVal(const typeByteStream& value);
  virtual int addVecVal(const std::vector<typeProperty>& value);  // appended as one element
  virtual int addVecVal(const typeTime& value);

  virtual int delVecVal(int index);

  virtual int delMapVal(const std::wstring& key);
  virtual int delMapVal(const wchar_t* key);

  // Keys in iteration order. The list form holds them in the reverse of that order.
  virtual int getMapKeys(std::vector<std::wstring>& keys) const;
  virtual int getMapKeys(typeStructMapKey** keys) const;

  virtual int getMapVal(const std::wstring& key, typeProperty& value) const;
  virtual int getMapVal(const wchar_t* key, typeProperty& value) const;
  virtual int getMapVal(const std::wstring& key, int& value) const;
  virtual int getMapVal(const wchar_t* key, int& value) const;
  virtual int getMapVal(const std::wstring& key, std::wstring& value) const;
  virtual int getMapVal(const wchar_t* key, wchar_t** value) const;
  virtual int getMapVal(const std::wstring& key, typeByteStream& value) const;
  virtual int getMapVal(const wchar_t* key, typeByteStream& value) const;
  virtual int getMapVal(const std::wstring& key, std::vector<typeProperty>& value) const;
  virtual int getMapVal(const std::wstring& key, typeTime& value) const;
  virtual int getMapVal(const wchar_t* key, typeTime& value) const;

  // Turn the value into a map (discarding any other kind) and store a copy under the key,
  // replacing an entry of the same key.
  virtual int addMapVal(const std::wstring& key, const typeProperty& value);
  virtual int addMapVal(const wchar_t* key, const typeProperty& value);
  virtual int addMapVal(const std::wstring& key, int value);
  virtual int addMapVal(const wchar_t* key, int value);
  virtual int addMapVal(const std::wstring& key, const std::wstring& value);
  virtual int addMapVal(const wchar_t* key, const wchar_t* value);
  virtual int addMapVal(const std::wstring& key, const typeByteStream& value);
  virtual int addMapVal(const wchar_t* key, const typeByteStream& value);
  virtual int addMapVal(const std::wstring& key, const std::vector<typeProperty>& value);
  virtual int addMapVal(const std::wstring& key, const typeTime& value);
  virtual int addMapVal(const wchar_t* key, const typeTime& value);

  // Text forms: plain, readable (the indent is passed on to nested values only) and signature.
  // The NoStl forms return a new wide C string made with array new.
  virtual std::wstring toString() const;
  virtual wchar_t* toNoStlString() const;
  virtual std::wstring toPrettyString(int indent) const;
  virtual wchar_t* toPrettyNoStlString(int indent) const;
  virtual std::wstring toSignatureString() const;
  virtual wchar_t* toSignatureNoStlString() const;

  // Not supported: PRC_ERR_NOTSUPPORTED, `matches` left as it was.
  virtual int verifySignature(std::wstring signature, bool& matches);
  virtual int verifyNoStlSignature(const wchar_t* signature, bool& matches);

  // A value of the asked kind is kept; anything else is released and replaced by an empty one.
  virtual void changeTypeToMap();
  virtual void changeTypeToVec();

 private:
  // Moves the other's value into this one (releasing this one's) and leaves the other empty.
  void takeValue(typeProperty& other) noexcept;
  // Append `element` to the vector (or store it under `key` in the map), taking its value.
  int appendTaken(typeProperty& element);
  int storeTaken(const std::wstring& key, typeProperty& value);
  const typeProperty* findMapEntry(const std::wstring& key, int& rc) const;
  const typeProperty* findVecElement(int index, int& rc) const;

  int32_t m_type;
  union {
    int32_t i;
    typeTime* time;
    std::wstring* str;
    typeByteStream* bytes;
    std::vector<typeProperty>* vec;
    hash_map<std::wstring, typeProperty>* map;
  } m_value;
};

// Per-call options of an interface call: completion callback, an opaque user value and a
// timeout in seconds (-1 for none).
class typeInvocationArgs {
 public:
  typeInvocationArgs();
  virtual ~typeInvocationArgs();

  virtual void setCallback(InvocationCallback callback);
  virtual InvocationCallback getCallback() const;
  virtual void setParam(void* param);
  virtual void* getParam() const;
  virtual void setTimeout(int timeout);
  virtual int getTimeout() const;

 private:
  InvocationCallback m_callback;
  void* m_param;
  int32_t m_timeout;
};
