// typeByteStream: construction, bounds, deep copies, comparison and resizing.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cstring>

#include "PeluxTypes.h"
#include "Sandbox.h"

namespace {

const unsigned char kBytes[] = {1, 2, 3, 4, 5};

}  // namespace

TEST(TypeByteStream, ConstructionAndBounds) {
  typeByteStream empty;
  EXPECT_EQ(0, empty.getSize());
  EXPECT_EQ(nullptr, empty.getConstPtr());
  EXPECT_EQ(0, empty[0]);
  EXPECT_EQ(-6, empty.set(0, 1));

  typeByteStream zeros(nullptr, 4);
  ASSERT_EQ(4, zeros.getSize());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, zeros[i]);
  EXPECT_EQ(-6, zeros.set(4, 9));
  EXPECT_EQ(-6, zeros.set(-1, 9));
  EXPECT_EQ(0, zeros.set(3, 9));
  EXPECT_EQ(9, zeros[3]);
  EXPECT_EQ(0, zeros[4]);
  EXPECT_EQ(0, zeros[-1]);

  typeByteStream negative(kBytes, -3);
  EXPECT_EQ(0, negative.getSize());
  EXPECT_EQ(nullptr, negative.getPtr());
}

TEST(TypeByteStream, CopiesAreDeepAndCompareByContent) {
  typeByteStream a(kBytes, 5);
  EXPECT_NE(kBytes, a.getConstPtr());
  typeByteStream b(a);
  EXPECT_TRUE(a == b);
  EXPECT_NE(a.getConstPtr(), b.getConstPtr());
  b.set(0, 42);
  EXPECT_EQ(1, a[0]);
  EXPECT_FALSE(a == b);

  typeByteStream c;
  c = a;
  EXPECT_TRUE(c == a);
  c = c;  // self-assignment keeps the bytes
  EXPECT_TRUE(c == a);
  c = typeByteStream();
  EXPECT_EQ(0, c.getSize());
  EXPECT_TRUE(c == typeByteStream());
  EXPECT_FALSE(typeByteStream(kBytes, 4) == a);  // prefix, shorter
}

TEST(TypeByteStream, Realloc) {
  typeByteStream s(kBytes, 3);
  unsigned char* grown = s.realloc(6);
  ASSERT_NE(nullptr, grown);
  EXPECT_EQ(grown, s.getPtr());
  EXPECT_EQ(6, s.getSize());
  EXPECT_EQ(0, std::memcmp(kBytes, grown, 3));
  EXPECT_EQ(0, s[3]);
  EXPECT_EQ(0, s[5]);

  ASSERT_NE(nullptr, s.realloc(2));
  EXPECT_TRUE(s == typeByteStream(kBytes, 2));

  EXPECT_EQ(nullptr, s.realloc(-1));  // refused: nothing changes
  EXPECT_TRUE(s == typeByteStream(kBytes, 2));

  EXPECT_EQ(nullptr, s.realloc(0));
  EXPECT_EQ(0, s.getSize());
  EXPECT_EQ(nullptr, s.getConstPtr());
}

TEST(TypeByteStream, FailedReallocKeepsBufferAndSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator does not report exhaustion as null";
#else
  // In a child whose address space is capped, a 2 GiB request cannot be met.
  testsupport::RunAsUnprivileged([] {
    struct rlimit limit = {512u << 20, 512u << 20};
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &limit));
    typeByteStream s(kBytes, 5);
    const unsigned char* before = s.getConstPtr();
    EXPECT_EQ(nullptr, s.realloc(INT_MAX));
    EXPECT_EQ(5, s.getSize());
    EXPECT_EQ(before, s.getConstPtr());
    EXPECT_TRUE(s == typeByteStream(kBytes, 5));
  });
#endif
}
