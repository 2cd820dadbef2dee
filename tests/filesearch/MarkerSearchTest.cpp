// Marker search in files and extraction of text and bytes between markers.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "FileUtils.h"
#include "PeluxTypes.h"
#include "Sandbox.h"
#include "XPathUtils.h"
#include "Waiting.h"

using testsupport::RunAsUnprivileged;
using testsupport::WriteFile;

namespace {

// A marker that skips `size` bytes instead of being searched for: a size but no bytes.
class SkipMarker : public typeByteStream {
 public:
  explicit SkipMarker(int32_t size) : size_(size) {}
  int32_t getSize() const override { return size_; }
  const unsigned char* getConstPtr() const override { return nullptr; }

 private:
  int32_t size_;
};

typeByteStream Bytes(const std::string& text) {
  return typeByteStream(reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int32_t>(text.size()));
}

std::string Text(const typeByteStream& bytes) {
  if (bytes.getSize() == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(bytes.getConstPtr()),
                     static_cast<size_t>(bytes.getSize()));
}

class MarkerSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/velmora-markers.XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(folder));
    folder_ = folder;
  }
  void TearDown() override {
    const std::string command = "rm -rf -- '" + folder_ + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
  }
  // Writes a file in the test's folder and gives its path.
  std::string File(const std::string& name, const std::string& content) {
    const std::string path = folder_ + "/" + name;
    WriteFile(path, content);
    return path;
  }
  static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

  std::string folder_;
};

TEST_F(MarkerSearch, SearchLeavesTheStreamAfterTheMatch) {
  const std::string path = File("xaab", "xaab");
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(0, CFileUtils::SearchFile(f, L"ab"));  // the failed partial match steps back
  EXPECT_EQ(EOF, std::fgetc(f));
  std::rewind(f);
  const typeByteStream ab = Bytes("ab");
  EXPECT_EQ(0, CFileUtils::SearchFileBinary(f, &ab));
  EXPECT_EQ(EOF, std::fgetc(f));

  // Empty and null patterns match at once without moving.
  std::rewind(f);
  EXPECT_EQ(0, CFileUtils::SearchFile(f, L""));
  EXPECT_EQ(0, CFileUtils::SearchFileBinary(f, nullptr));
  const typeByteStream empty;
  EXPECT_EQ(0, CFileUtils::SearchFileBinary(f, &empty));
  EXPECT_EQ('x', std::fgetc(f));

  // Not found: the text form gives -1, the byte form -4.
  std::rewind(f);
  EXPECT_EQ(-1, CFileUtils::SearchFile(f, L"ba"));
  std::rewind(f);
  const typeByteStream ba = Bytes("ba");
  EXPECT_EQ(-4, CFileUtils::SearchFileBinary(f, &ba));

  // A skip marker moves forward, also past the end of the file.
  std::rewind(f);
  const SkipMarker two(2), sixteen(16);
  EXPECT_EQ(0, CFileUtils::SearchFileBinary(f, &two));
  EXPECT_EQ('a', std::fgetc(f));
  EXPECT_EQ(0, CFileUtils::SearchFileBinary(f, &sixteen));
  EXPECT_EQ(EOF, std::fgetc(f));
  std::fclose(f);
}

TEST_F(MarkerSearch, TextBetweenMarkers) {
  struct Case {
    std::string content;
    std::wstring first, second, end;
    int result;
    std::wstring value;
  };
  const Case cases[] = {
      {"version: 4.2\n", L"version: ", L"", L"\n", 0, L"4.2"},
      {"version: 4.2\n", L"", L"version: ", L"\n", 0, L"4.2"},
      {"vversion: 7\r\nnext\r\n", L"", L"version: ", L"\r\n", 0, L"7"},
      {"a=1;b=2;c=3", L"b", L"=", L";", 0, L"2"},
      {"a=1;b=2;c=3", L"b", L"=", L"", 0, L"2;c=3"},  // empty end marker: to the end of file
      {"key=;", L"key", L"=", L";", 0, L""},
      {"date: \xe9t\xe9\n", L"date: ", L"", L"\n", 0, L"\u00e9t\u00e9"},  // one character a byte
      {"version: 4.2", L"version: ", L"", L"\n", -1, L"kept"},            // no end marker
      {"version: 4.2\n", L"build", L"", L"\n", -1, L"kept"},
      {"first second", L"second", L"first", L"", -1, L"kept"},  // markers in their order only
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = File("text" + std::to_string(n++), c.content);
    std::wstring value = L"kept";
    EXPECT_EQ(c.result, CFileUtils::ParseSubstring(Wide(path), value, c.first, c.second, c.end))
        << c.content;
    EXPECT_EQ(c.value, value) << c.content;
  }
  std::wstring value;
  EXPECT_EQ(-1, CFileUtils::ParseSubstring(Wide(folder_ + "/missing"), value, L"", L"", L""));
}

TEST_F(MarkerSearch, FileThatMayNotBeReadGivesAccessDenied) {
  const std::string path = File("secret", "version: 1\n");
  ASSERT_EQ(0, ::chmod(folder_.c_str(), 0755));
  ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
  RunAsUnprivileged([&] {
    std::wstring value;
    EXPECT_EQ(-32, CFileUtils::ParseSubstring(Wide(path), value, L"version: ", L"", L"\n"));
  });
}

TEST_F(MarkerSearch, BytesBetweenMarkers) {
  const std::string content("HDR\x00\x01payload\xff\x00TAIL", 18);
  const std::string path = File("bytes", content);
  const typeByteStream hdr = Bytes(std::string("HDR\x00", 4)), tail = Bytes("TAIL");
  const typeByteStream pay = Bytes("pay"), end = Bytes(std::string("\xff\x00", 2));
  const typeByteStream missing = Bytes("nope"), empty;
  const SkipMarker skipOne(1), takeFour(4), takeMany(64);

  struct Case {
    const typeByteStream *first, *second, *end;
    int result;
    std::string value;
  };
  const Case cases[] = {
      {&hdr, &skipOne, &end, 0, "payload"},
      {nullptr, &pay, &end, 0, "load"},
      {&hdr, nullptr, nullptr, 0, std::string("\x01payload\xff\x00TAIL", 14)},
      {&hdr, nullptr, &empty, 0, std::string("\x01payload\xff\x00TAIL", 14)},
      {&pay, nullptr, &takeFour, 0, "load"},  // a skip end marker bounds the value by its size
      {&end, nullptr, &tail, 0, ""},          // end marker right after the markers
      {&hdr, &missing, &end, -1, "kept"},
      {&hdr, nullptr, &missing, -1, "kept"},
      {&pay, nullptr, &takeMany, -1, "kept"},  // more than the file holds
  };
  for (const Case& c : cases) {
    typeByteStream value = Bytes("kept");
    EXPECT_EQ(c.result, CFileUtils::ParseSubstringBinary(Wide(path), value, c.first, c.second,
                                                         c.end));
    EXPECT_EQ(c.value, Text(value));
  }
  typeByteStream value = Bytes("kept");
  EXPECT_EQ(-1, CFileUtils::ParseSubstringBinary(Wide(folder_ + "/missing"), value, nullptr,
                                                 nullptr, nullptr));
  EXPECT_EQ("kept", Text(value));
}

// A value running to the end of a file longer than the part looked at is refused, and the
// caller's `out` is not handed the value cut at the cap.
TEST_F(MarkerSearch, ValueCutAtTheCapFailsAndLeavesOutAsItWas) {
  const std::string path = File("large", "");
  ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(CFileUtils::kMaxTextFileSize + 100)));
  {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(4u, std::fwrite("k=v\n", 1, 4, f));
    std::fclose(f);
  }
  // (A size where the value is wrong: the cut one is 16 MiB long.)
  std::wstring text = L"kept";
  EXPECT_EQ(-1, CFileUtils::ParseSubstring(Wide(path), text, L"k=", L"", L""));
  EXPECT_TRUE(text == L"kept") << text.size();
  const typeByteStream marker = Bytes("k=");
  typeByteStream bytes = Bytes("kept");
  EXPECT_EQ(-1, CFileUtils::ParseSubstringBinary(Wide(path), bytes, &marker, nullptr, nullptr));
  EXPECT_TRUE(Text(bytes) == "kept") << bytes.getSize();
  // A value that ends within the part looked at is read as usual.
  EXPECT_EQ(0, CFileUtils::ParseSubstring(Wide(path), text, L"k=", L"", L"\n"));
  EXPECT_EQ(L"v", text);
  const typeByteStream end = Bytes("\n");
  EXPECT_EQ(0, CFileUtils::ParseSubstringBinary(Wide(path), bytes, &marker, nullptr, &end));
  EXPECT_EQ("v", Text(bytes));
}

}  // namespace

TEST_F(MarkerSearch, PipeWhereAFileIsExpectedIsRefusedWithoutWaiting) {
  // A reader of a pipe with no writer would wait for ever: each call runs in a child that an
  // alarm ends if it hangs.
  const std::string pipe = folder_ + "/pipe";
  ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0644));
  const std::function<int()> calls[] = {
      [&] {
        std::wstring value;
        return CFileUtils::ParseSubstring(Wide(pipe), value, L"a", L"", L"\n");
      },
      [&] {
        typeByteStream value;
        return CFileUtils::ParseSubstringBinary(Wide(pipe), value, nullptr, nullptr, nullptr);
      },
      [&] {
        CXpathUtils document;
        return document.LoadXml(Wide(pipe));
      },
  };
  for (const auto& call : calls) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(testsupport::kHangAlarmSeconds);
      ::_exit(call() == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}
