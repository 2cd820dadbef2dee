// typeProperty: kinds, typed access, vectors, maps, copying, comparison; typeInvocationArgs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Pelux_Defs.h"
#include "Property.h"

namespace {

void FreeKeyList(typeStructMapKey* head) {
  while (head) {
    typeStructMapKey* next = head->next;
    delete[] head->key;
    delete head;
    head = next;
  }
}

typeProperty VectorOfThree() {
  typeProperty v;
  v.addVecVal(1);
  v.addVecVal(L"two");
  v.addVecVal(3);
  return v;
}

}  // namespace

TEST(PropertyTest, EmptyValueRefusesEveryTypedRead) {
  typeProperty p;
  EXPECT_EQ(p.getType(), 0);

  int size = 7;
  EXPECT_EQ(p.getVecSize(size), PRC_OK);
  EXPECT_EQ(size, 0);

  std::vector<std::wstring> keys{L"stale"};
  EXPECT_EQ(p.getMapKeys(keys), PRC_OK);
  EXPECT_TRUE(keys.empty());
  typeStructMapKey* list = reinterpret_cast<typeStructMapKey*>(0x1);
  EXPECT_EQ(p.getMapKeys(&list), PRC_OK);
  EXPECT_EQ(list, nullptr);

  typeProperty out(42);
  EXPECT_EQ(p.getMapVal(L"k", out), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(out, typeProperty(42));  // a failed getter leaves its output alone

  int i = 42;
  typeTime t;
  std::wstring s = L"keep";
  wchar_t* cs = nullptr;
  typeByteStream b;
  std::vector<typeProperty> v;
  hash_map<std::wstring, typeProperty> m;
  EXPECT_EQ(p.getVal(i), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(p.getVal(t), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(p.getVal(s), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(p.getVal(&cs), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(p.getVal(b), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(p.getVal(v), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(p.getVal(m), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(s, L"keep");
  EXPECT_EQ(cs, nullptr);

  EXPECT_EQ(p.delVecVal(0), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(p.delMapVal(L"k"), PRC_ERR_INVALIDSTATE);
}

TEST(PropertyTest, EachKindRoundTripsThroughItsGetterAndRefusesTheOthers) {
  const unsigned char raw[] = {1, 2, 3};
  std::vector<typeProperty> vec{typeProperty(1), typeProperty(L"x")};
  hash_map<std::wstring, typeProperty> map;
  map[L"k"] = typeProperty(2);

  typeProperty values[] = {typeProperty(-17),
                           typeProperty(typeTime(0, 9, 7, 14, 5, 3, 2012)),
                           typeProperty(std::wstring(L"text")),
                           typeProperty(typeByteStream(raw, 3)),
                           typeProperty(vec),
                           typeProperty(map)};
  for (int kind = 1; kind <= 6; ++kind) {
    const typeProperty& p = values[kind - 1];
    SCOPED_TRACE(kind);
    EXPECT_EQ(p.getType(), kind);
    int i = 0;
    typeTime t;
    std::wstring s;
    typeByteStream b;
    std::vector<typeProperty> v;
    hash_map<std::wstring, typeProperty> m;
    EXPECT_EQ(p.getVal(i), kind == 1 ? PRC_OK : PRC_ERR_INVALIDSTATE);
    EXPECT_EQ(p.getVal(t), kind == 2 ? PRC_OK : PRC_ERR_INVALIDSTATE);
    EXPECT_EQ(p.getVal(s), kind == 3 ? PRC_OK : PRC_ERR_INVALIDSTATE);
    EXPECT_EQ(p.getVal(b), kind == 4 ? PRC_OK : PRC_ERR_INVALIDSTATE);
    EXPECT_EQ(p.getVal(v), kind == 5 ? PRC_OK : PRC_ERR_INVALIDSTATE);
    EXPECT_EQ(p.getVal(m), kind == 6 ? PRC_OK : PRC_ERR_INVALIDSTATE);
    switch (kind) {
      case 1: EXPECT_EQ(i, -17); break;
      case 2: EXPECT_EQ(t, typeTime(0, 9, 7, 14, 5, 3, 2012)); break;
      case 3: EXPECT_EQ(s, L"text"); break;
      case 4: EXPECT_EQ(b, typeByteStream(raw, 3)); break;
      case 5: EXPECT_EQ(v, vec); break;
      case 6: EXPECT_EQ(typeProperty(m), typeProperty(map)); break;
    }
  }

  // The setters store the same kinds; a wide C string becomes a string.
  typeProperty p;
  p.setVal(L"c-string");
  EXPECT_EQ(p, typeProperty(std::wstring(L"c-string")));
  p.setVal(vec);
  EXPECT_EQ(p, values[4]);
  p.setVal(7);
  EXPECT_EQ(p, typeProperty(7));
  p.clear();
  EXPECT_EQ(p.getType(), 0);
  EXPECT_EQ(p, typeProperty());
}

TEST(PropertyTest, AddingToAnotherKindDiscardsIt) {
  typeProperty p(5);
  EXPECT_EQ(p.addVecVal(L"a"), PRC_OK);
  int size = 0;
  EXPECT_EQ(p.getVecSize(size), PRC_OK);
  EXPECT_EQ(size, 1);
  std::wstring s;
  EXPECT_EQ(p.getVecVal(0, s), PRC_OK);
  EXPECT_EQ(s, L"a");

  typeProperty q(5);
  EXPECT_EQ(q.addMapVal(L"k", 1), PRC_OK);
  std::vector<std::wstring> keys;
  EXPECT_EQ(q.getMapKeys(keys), PRC_OK);
  EXPECT_EQ(keys, std::vector<std::wstring>{L"k"});
  int i = 0;
  EXPECT_EQ(q.getMapVal(L"k", i), PRC_OK);
  EXPECT_EQ(i, 1);

  // A map given a vector element becomes a vector, and the other way round.
  q.addVecVal(2);
  EXPECT_EQ(q.getType(), 5);
  EXPECT_EQ(q.getVecSize(size), PRC_OK);
  EXPECT_EQ(size, 1);
  q.addMapVal(L"z", 3);
  EXPECT_EQ(q.getType(), 6);
  EXPECT_EQ(q.getVecSize(size), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(size, 0);

  // changeTypeTo* keep a value of the asked kind.
  typeProperty v = VectorOfThree();
  v.changeTypeToVec();
  EXPECT_EQ(v, VectorOfThree());
  v.changeTypeToMap();
  EXPECT_EQ(v, typeProperty(hash_map<std::wstring, typeProperty>()));
}

TEST(PropertyTest, VectorIndexesAreChecked) {
  typeProperty v = VectorOfThree();
  typeProperty out(99);
  EXPECT_EQ(v.getVecVal(3, out), PRC_ERR_ACCESSVIOLATION);
  EXPECT_EQ(v.getVecVal(-1, out), PRC_ERR_ACCESSVIOLATION);
  EXPECT_EQ(out, typeProperty(99));
  int i = 0;
  EXPECT_EQ(v.getVecVal(3, i), PRC_ERR_ACCESSVIOLATION);
  EXPECT_EQ(v.getVecVal(1, i), PRC_ERR_INVALIDSTATE);  // "two" is a string
  EXPECT_EQ(v.delVecVal(3), PRC_ERR_NOT_FOUND);
  EXPECT_EQ(v.delVecVal(-1), PRC_ERR_NOT_FOUND);

  // Deleting moves the later elements up.
  EXPECT_EQ(v.delVecVal(0), PRC_OK);
  int size = 0;
  v.getVecSize(size);
  EXPECT_EQ(size, 2);
  std::wstring s;
  EXPECT_EQ(v.getVecVal(0, s), PRC_OK);
  EXPECT_EQ(s, L"two");
  EXPECT_EQ(v.getVecVal(1, i), PRC_OK);
  EXPECT_EQ(i, 3);

  // A vector appended to a vector is one element.
  std::vector<typeProperty> inner{typeProperty(1), typeProperty(2)};
  EXPECT_EQ(v.addVecVal(inner), PRC_OK);
  v.getVecSize(size);
  EXPECT_EQ(size, 3);
  std::vector<typeProperty> back;
  EXPECT_EQ(v.getVecVal(2, back), PRC_OK);
  EXPECT_EQ(back, inner);
}

TEST(PropertyTest, MapEntriesAreReplacedAndLookedUpExactly) {
  typeProperty m;
  m.addMapVal(L"k", 1);
  m.addMapVal(L"k", L"x");
  std::vector<std::wstring> keys;
  m.getMapKeys(keys);
  EXPECT_EQ(keys.size(), 1u);
  std::wstring s;
  EXPECT_EQ(m.getMapVal(L"k", s), PRC_OK);
  EXPECT_EQ(s, L"x");
  int i = 5;
  EXPECT_EQ(m.getMapVal(L"k", i), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(i, 5);

  // Keys are case-sensitive.
  EXPECT_EQ(m.getMapVal(L"K", s), PRC_ERR_NOT_FOUND);
  EXPECT_EQ(m.delMapVal(L"K"), PRC_ERR_NOT_FOUND);
  EXPECT_EQ(m.delMapVal(L"k"), PRC_OK);
  EXPECT_EQ(m.getMapVal(L"k", s), PRC_ERR_NOT_FOUND);
  EXPECT_EQ(m.getType(), 6);  // an emptied map stays a map

  // Keys that agree up to a NUL share a hash but stay distinct entries.
  const std::wstring withNul(L"a\0b", 3);
  m.addMapVal(L"a", 1);
  m.addMapVal(withNul, 2);
  EXPECT_EQ(m.getMapVal(L"a", i), PRC_OK);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(m.getMapVal(withNul, i), PRC_OK);
  EXPECT_EQ(i, 2);
}

TEST(PropertyTest, MapHashIsFivefoldOverSigned32BitCharacters) {
  static_assert(std::is_same<hash_map<std::wstring, typeProperty>::hasher,
                             PeluxHash<std::wstring>>::value,
                "maps use the framework's hash");
  PeluxHash<std::wstring> hash;
  EXPECT_EQ(hash(L""), 0u);
  EXPECT_EQ(hash(L"ab"), 5u * 97u + 98u);
  EXPECT_EQ(hash(std::wstring(L"ab\0cd", 5)), hash(L"ab"));
  // A character above 0x7FFFFFFF counts as negative.
  EXPECT_EQ(hash(std::wstring(1, static_cast<wchar_t>(-1))), static_cast<size_t>(-1));
  EXPECT_EQ(hash(std::wstring(2, static_cast<wchar_t>(-2))),
            static_cast<size_t>(uint64_t(-2) * 5u + uint64_t(-2)));
}

TEST(PropertyTest, KeyListHoldsKeysInReverseIterationOrder) {
  typeProperty m;
  for (const wchar_t* key : {L"a", L"b", L"c", L"long key"}) m.addMapVal(key, 1);
  std::vector<std::wstring> keys;
  ASSERT_EQ(m.getMapKeys(keys), PRC_OK);
  ASSERT_EQ(keys.size(), 4u);

  typeStructMapKey* list = nullptr;
  ASSERT_EQ(m.getMapKeys(&list), PRC_OK);
  std::vector<std::wstring> fromList;
  for (typeStructMapKey* node = list; node; node = node->next) fromList.push_back(node->key);
  FreeKeyList(list);
  EXPECT_EQ(fromList, std::vector<std::wstring>(keys.rbegin(), keys.rend()));

  typeProperty i(3);
  list = reinterpret_cast<typeStructMapKey*>(0x1);
  EXPECT_EQ(i.getMapKeys(&list), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(list, nullptr);
  keys.assign(2, L"stale");
  EXPECT_EQ(i.getMapKeys(keys), PRC_ERR_INVALIDSTATE);
  EXPECT_TRUE(keys.empty());
}

TEST(PropertyTest, EqualityComparesKindAndContent) {
  typeProperty a, b;
  const wchar_t* keys[] = {L"one", L"two", L"three", L"four", L"five", L"six"};
  for (int n = 0; n < 6; ++n) a.addMapVal(keys[n], n);
  for (int n = 5; n >= 0; --n) b.addMapVal(keys[n], n);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  b.addMapVal(L"six", 6);
  EXPECT_NE(a, b);
  b.addMapVal(L"six", 5);
  b.addMapVal(L"seven", 7);
  EXPECT_NE(a, b);
  a.addMapVal(L"Seven", 7);
  EXPECT_NE(a, b);  // same size, a key differs

  typeProperty emptyVec, emptyMap;
  emptyVec.changeTypeToVec();
  emptyMap.changeTypeToMap();
  EXPECT_NE(emptyVec, emptyMap);
  EXPECT_NE(emptyVec, typeProperty());
  EXPECT_NE(typeProperty(0), typeProperty());
  EXPECT_NE(typeProperty(1), typeProperty(L"1"));

  typeProperty v1 = VectorOfThree(), v2 = VectorOfThree();
  EXPECT_EQ(v1, v2);
  v2.addVecVal(4);
  EXPECT_NE(v1, v2);

  const unsigned char x[] = {1, 2}, y[] = {1, 3};
  EXPECT_EQ(typeProperty(typeByteStream(x, 2)), typeProperty(typeByteStream(x, 2)));
  EXPECT_NE(typeProperty(typeByteStream(x, 2)), typeProperty(typeByteStream(y, 2)));
  EXPECT_NE(typeProperty(typeByteStream(x, 2)), typeProperty(typeByteStream(x, 1)));
  EXPECT_EQ(typeProperty(typeTime(0, 1, 2, 3, 4, 5, 2006)),
            typeProperty(typeTime(0, 1, 2, 3, 4, 5, 2006)));
  EXPECT_NE(typeProperty(typeTime(0, 1, 2, 3, 4, 5, 2006)),
            typeProperty(typeTime(1, 1, 2, 3, 4, 5, 2006)));
}

TEST(PropertyTest, CopiesAreDeep) {
  typeProperty inner = VectorOfThree();
  typeProperty outer;
  outer.addMapVal(L"list", inner);
  outer.addMapVal(L"n", 1);

  typeProperty copy(outer);
  typeProperty assigned;
  assigned = outer;
  outer.addMapVal(L"n", 2);
  typeProperty list;
  outer.getMapVal(L"list", list);
  list.addVecVal(4);
  outer.addMapVal(L"list", list);

  for (const typeProperty* p : {&copy, &assigned}) {
    int n = 0;
    EXPECT_EQ(p->getMapVal(L"n", n), PRC_OK);
    EXPECT_EQ(n, 1);
    typeProperty l;
    p->getMapVal(L"list", l);
    EXPECT_EQ(l, inner);
  }

  // Getters hand out copies.
  std::vector<typeProperty> out;
  outer.getMapVal(L"list", out);
  out.clear();
  outer.getMapVal(L"list", list);
  int size = 0;
  list.getVecSize(size);
  EXPECT_EQ(size, 4);

  // Assigning an empty value empties.
  assigned = typeProperty();
  EXPECT_EQ(assigned.getType(), 0);
}

TEST(PropertyTest, ValueMayBeSetFromAPartOfItself) {
  typeProperty p;
  p.addMapVal(L"child", VectorOfThree());
  p = p;
  EXPECT_EQ(p.getType(), 6);

  // Assigning an entry of this map to the map itself.
  typeProperty expected = VectorOfThree();
  typeProperty original = p;
  typeProperty child;
  p.getMapVal(L"child", child);
  p.setVal(child);
  EXPECT_EQ(p, expected);

  // Appending a value to itself, adding it under a key of its own.
  p.addVecVal(p);
  int size = 0;
  p.getVecSize(size);
  EXPECT_EQ(size, 4);
  typeProperty last;
  p.getVecVal(3, last);
  EXPECT_EQ(last, expected);

  original.addMapVal(L"self", original);
  typeProperty self;
  original.getMapVal(L"self", self);
  typeProperty again;
  EXPECT_EQ(self.getMapVal(L"child", again), PRC_OK);
  EXPECT_EQ(again, expected);

  // Output aliasing this value: getVecVal into the vector itself.
  typeProperty v = VectorOfThree();
  EXPECT_EQ(v.getVecVal(2, v), PRC_OK);
  EXPECT_EQ(v, typeProperty(3));
}

TEST(PropertyTest, CStringFormsAllocateCopies) {
  typeProperty p(L"value");
  wchar_t* out = nullptr;
  ASSERT_EQ(p.getVal(&out), PRC_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, L"value");
  delete[] out;

  typeProperty m;
  EXPECT_EQ(m.addMapVal(L"k", L"v"), PRC_OK);
  out = nullptr;
  EXPECT_EQ(m.getMapVal(L"k", &out), PRC_OK);
  EXPECT_STREQ(out, L"v");
  delete[] out;
  out = nullptr;
  EXPECT_EQ(m.getMapVal(L"missing", &out), PRC_ERR_NOT_FOUND);
  EXPECT_EQ(out, nullptr);

  typeProperty v = VectorOfThree();
  EXPECT_EQ(v.getVecVal(1, &out), PRC_OK);
  EXPECT_STREQ(out, L"two");
  delete[] out;
  out = nullptr;
  EXPECT_EQ(v.getVecVal(0, &out), PRC_ERR_INVALIDSTATE);
  EXPECT_EQ(out, nullptr);

  // Null pointers are refused; a null value counts as the empty string.
  EXPECT_EQ(p.getVal(static_cast<wchar_t**>(nullptr)), PRC_ERR_INVALIDARGS);
  EXPECT_EQ(m.getMapVal(static_cast<const wchar_t*>(nullptr), &out), PRC_ERR_INVALIDARGS);
  EXPECT_EQ(m.addMapVal(static_cast<const wchar_t*>(nullptr), 1), PRC_ERR_INVALIDARGS);
  EXPECT_EQ(m.delMapVal(static_cast<const wchar_t*>(nullptr)), PRC_ERR_INVALIDARGS);
  typeStructMapKey** noList = nullptr;
  EXPECT_EQ(m.getMapKeys(noList), PRC_ERR_INVALIDARGS);
  p.setVal(static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(p, typeProperty(std::wstring()));
}

TEST(PropertyTest, SignatureVerificationIsNotSupported) {
  typeProperty p(1);
  for (bool start : {false, true}) {
    bool matches = start;
    EXPECT_EQ(p.verifySignature(L"UI32", matches), PRC_ERR_NOTSUPPORTED);
    EXPECT_EQ(matches, start);
    EXPECT_EQ(p.verifyNoStlSignature(L"UI32", matches), PRC_ERR_NOTSUPPORTED);
    EXPECT_EQ(matches, start);
  }
}

TEST(PropertyTest, InvocationArgsDefaultsAndAccessors) {
  typeInvocationArgs args;
  EXPECT_EQ(args.getCallback(), nullptr);
  EXPECT_EQ(args.getParam(), nullptr);
  EXPECT_EQ(args.getTimeout(), -1);

  InvocationCallback cb = [](int, typeProperty*, typeProperty*, typeInvocationArgs*) {};
  int cookie = 0;
  args.setCallback(cb);
  args.setParam(&cookie);
  args.setTimeout(5);
  EXPECT_EQ(args.getCallback(), cb);
  EXPECT_EQ(args.getParam(), &cookie);
  EXPECT_EQ(args.getTimeout(), 5);
}
