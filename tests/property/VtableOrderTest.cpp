// Hosts are built against the order of the virtual operations of typeProperty and
// typeInvocationArgs: each operation must keep its slot.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Property.h"

namespace {

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte offset of its
// slot in the virtual table.
template <class M>
long SlotOf(M member) {
  static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
  std::ptrdiff_t raw[2];
  std::memcpy(raw, &member, sizeof raw);
  if ((raw[0] & 1) == 0) return -1;  // not virtual
  return static_cast<long>((raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

typedef std::vector<typeProperty> Vec;
typedef hash_map<std::wstring, typeProperty> Map;
typedef std::wstring WS;
typedef const wchar_t* CK;

#define P_SLOT(R, NAME, SIG) SlotOf(static_cast<R(typeProperty::*) SIG>(&typeProperty::NAME))
#define A_SLOT(R, NAME, SIG) \
  SlotOf(static_cast<R(typeInvocationArgs::*) SIG>(&typeInvocationArgs::NAME))

void ExpectConsecutiveFrom(long first, const std::vector<long>& slots) {
  for (size_t n = 0; n < slots.size(); ++n) {
    EXPECT_EQ(slots[n], first + static_cast<long>(n)) << "operation number " << n;
  }
}

}  // namespace

TEST(VtableOrderTest, TypePropertyOperationsKeepTheirSlots) {
  // Slots 0 and 1 are the two destructors.
  ExpectConsecutiveFrom(2, {
      P_SLOT(void, clear, ()),
      P_SLOT(typeProperty&, operator=, (const typeProperty&)),
      P_SLOT(bool, operator==, (const typeProperty&) const),
      P_SLOT(bool, operator!=, (const typeProperty&) const),
      P_SLOT(int, getType, () const),
      P_SLOT(int, getVal, (int&) const),
      P_SLOT(int, getVal, (typeTime&) const),
      P_SLOT(int, getVal, (WS&) const),
      P_SLOT(int, getVal, (wchar_t**) const),
      P_SLOT(int, getVal, (typeByteStream&) const),
      P_SLOT(int, getVal, (Vec&) const),
      P_SLOT(int, getVal, (Map&) const),
      P_SLOT(void, setVal, (const typeProperty&)),
      P_SLOT(void, setVal, (int)),
      P_SLOT(void, setVal, (const WS&)),
      P_SLOT(void, setVal, (CK)),
      P_SLOT(void, setVal, (const typeTime&)),
      P_SLOT(void, setVal, (const typeByteStream&)),
      P_SLOT(void, setVal, (const Vec&)),
      P_SLOT(void, setVal, (const Map&)),
      P_SLOT(int, getVecSize, (int&) const),
      P_SLOT(int, getVecVal, (int, typeProperty&) const),
      P_SLOT(int, getVecVal, (int, int&) const),
      P_SLOT(int, getVecVal, (int, WS&) const),
      P_SLOT(int, getVecVal, (int, wchar_t**) const),
      P_SLOT(int, getVecVal, (int, typeTime&) const),
      P_SLOT(int, getVecVal, (int, typeByteStream&) const),
      P_SLOT(int, getVecVal, (int, Vec&) const),
      P_SLOT(int, getVecVal, (int, Map&) const),
      P_SLOT(int, addVecVal, (const typeProperty&)),
      P_SLOT(int, addVecVal, (int)),
      P_SLOT(int, addVecVal, (const WS&)),
      P_SLOT(int, addVecVal, (CK)),
      P_SLOT(int, addVecVal, (const typeByteStream&)),
      P_SLOT(int, addVecVal, (const Vec&)),
      P_SLOT(int, addVecVal, (const typeTime&)),
      P_SLOT(int, delVecVal, (int)),
      P_SLOT(int, delMapVal, (const WS&)),
      P_SLOT(int, delMapVal, (CK)),
      P_SLOT(int, getMapKeys, (std::vector<WS>&) const),
      P_SLOT(int, getMapKeys, (typeStructMapKey**) const),
      P_SLOT(int, getMapVal, (const WS&, typeProperty&) const),
      P_SLOT(int, getMapVal, (CK, typeProperty&) const),
      P_SLOT(int, getMapVal, (const WS&, int&) const),
      P_SLOT(int, getMapVal, (CK, int&) const),
      P_SLOT(int, getMapVal, (const WS&, WS&) const),
      P_SLOT(int, getMapVal, (CK, wchar_t**) const),
      P_SLOT(int, getMapVal, (const WS&, typeByteStream&) const),
      P_SLOT(int, getMapVal, (CK, typeByteStream&) const),
      P_SLOT(int, getMapVal, (const WS&, Vec&) const),
      P_SLOT(int, getMapVal, (const WS&, typeTime&) const),
      P_SLOT(int, getMapVal, (CK, typeTime&) const),
      P_SLOT(int, addMapVal, (const WS&, const typeProperty&)),
      P_SLOT(int, addMapVal, (CK, const typeProperty&)),
      P_SLOT(int, addMapVal, (const WS&, int)),
      P_SLOT(int, addMapVal, (CK, int)),
      P_SLOT(int, addMapVal, (const WS&, const WS&)),
      P_SLOT(int, addMapVal, (CK, CK)),
      P_SLOT(int, addMapVal, (const WS&, const typeByteStream&)),
      P_SLOT(int, addMapVal, (CK, const typeByteStream&)),
      P_SLOT(int, addMapVal, (const WS&, const Vec&)),
      P_SLOT(int, addMapVal, (const WS&, const typeTime&)),
      P_SLOT(int, addMapVal, (CK, const typeTime&)),
      P_SLOT(WS, toString, () const),
      P_SLOT(wchar_t*, toNoStlString, () const),
      P_SLOT(WS, toPrettyString, (int) const),
      P_SLOT(wchar_t*, toPrettyNoStlString, (int) const),
      P_SLOT(WS, toSignatureString, () const),
      P_SLOT(wchar_t*, toSignatureNoStlString, () const),
      P_SLOT(int, verifySignature, (WS, bool&)),
      P_SLOT(int, verifyNoStlSignature, (CK, bool&)),
      P_SLOT(void, changeTypeToMap, ()),
      P_SLOT(void, changeTypeToVec, ()),
  });
}

TEST(VtableOrderTest, InvocationArgsOperationsKeepTheirSlots) {
  ExpectConsecutiveFrom(2, {
      A_SLOT(void, setCallback, (InvocationCallback)),
      A_SLOT(InvocationCallback, getCallback, () const),
      A_SLOT(void, setParam, (void*)),
      A_SLOT(void*, getParam, () const),
      A_SLOT(void, setTimeout, (int)),
      A_SLOT(int, getTimeout, () const),
  });
}
