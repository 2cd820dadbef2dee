// Makers and releasers of the values that cross the C interface.
#include <gtest/gtest.h>

#include "Pelux.h"

namespace {

TEST(ValueMakers, CreateAndFree) {
  typeProperty* property = nullptr;
  ASSERT_EQ(0, Pelux_CreateTypeProperty(&property));
  ASSERT_NE(nullptr, property);
  EXPECT_EQ(0, property->getType());
  EXPECT_EQ(0, Pelux_FreeTypeProperty(&property));
  EXPECT_NE(nullptr, property);  // the caller's pointer keeps the old address

  typeInvocationArgs* args = nullptr;
  ASSERT_EQ(0, Pelux_CreateTypeInvocationArgs(&args));
  ASSERT_NE(nullptr, args);
  EXPECT_EQ(-1, args->getTimeout());
  EXPECT_EQ(nullptr, args->getCallback());
  EXPECT_EQ(nullptr, args->getParam());
  EXPECT_EQ(0, Pelux_FreeTypeInvocationArgs(&args));
  EXPECT_NE(nullptr, args);

  typeByteStream* stream = nullptr;
  ASSERT_EQ(0, Pelux_CreateTypeByteStream(&stream));
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ(0, stream->getSize());
  EXPECT_EQ(0, Pelux_FreeTypeByteStream(&stream));
  EXPECT_NE(nullptr, stream);

  typeTime* time = nullptr;
  ASSERT_EQ(0, Pelux_CreateTypeTime(&time));
  ASSERT_NE(nullptr, time);
  EXPECT_EQ(0, Pelux_FreeTypeTime(&time));
  EXPECT_EQ(nullptr, time);

  EXPECT_EQ(-3, Pelux_CreateTypeProperty(nullptr));
  EXPECT_EQ(-3, Pelux_CreateTypeTime(nullptr));
}

TEST(ValueMakers, FreeingNothingDoesNothing) {
  typeProperty* property = nullptr;
  typeInvocationArgs* args = nullptr;
  typeByteStream* stream = nullptr;
  typeTime* time = nullptr;
  wchar_t* text = nullptr;
  typeStructMapKey* keys = nullptr;
  EXPECT_EQ(0, Pelux_FreeTypeProperty(&property));
  EXPECT_EQ(0, Pelux_FreeTypeInvocationArgs(&args));
  EXPECT_EQ(0, Pelux_FreeTypeByteStream(&stream));
  EXPECT_EQ(0, Pelux_FreeTypeTime(&time));
  EXPECT_EQ(0, Pelux_FreeTypeChar(&text));
  EXPECT_EQ(0, Pelux_FreeTypeStructMapKey(&keys));
  EXPECT_EQ(0, Pelux_FreeTypeChar(nullptr));
}

TEST(ValueMakers, FreesStringsAndWholeKeyLists) {
  typeProperty map;
  map.addMapVal(std::wstring(L"a"), 1);
  map.addMapVal(std::wstring(L"b"), 2);
  map.addMapVal(std::wstring(L"c"), 3);
  typeStructMapKey* keys = nullptr;
  ASSERT_EQ(0, map.getMapKeys(&keys));
  ASSERT_NE(nullptr, keys);
  ASSERT_NE(nullptr, keys->next);
  ASSERT_NE(nullptr, keys->next->next);
  EXPECT_EQ(0, Pelux_FreeTypeStructMapKey(&keys));  // the sanitizer build checks nothing leaks
  EXPECT_EQ(nullptr, keys);

  wchar_t* text = map.toNoStlString();
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(0, Pelux_FreeTypeChar(&text));
  EXPECT_EQ(nullptr, text);
}

}  // namespace
