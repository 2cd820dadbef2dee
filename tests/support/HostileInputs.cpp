#include "HostileInputs.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace testsupport {

const ShownCharacter kLineAndDirectionControls[15] = {
    {"\xe2\x80\xa8", "\\u2028"}, {"\xe2\x80\xa9", "\\u2029"}, {"\xc2\x85", "\\x85"},
    {"\xd8\x9c", "\\u061c"},     {"\xe2\x80\x8e", "\\u200e"}, {"\xe2\x80\x8f", "\\u200f"},
    {"\xe2\x80\xaa", "\\u202a"}, {"\xe2\x80\xab", "\\u202b"}, {"\xe2\x80\xac", "\\u202c"},
    {"\xe2\x80\xad", "\\u202d"}, {"\xe2\x80\xae", "\\u202e"}, {"\xe2\x81\xa6", "\\u2066"},
    {"\xe2\x81\xa7", "\\u2067"}, {"\xe2\x81\xa8", "\\u2068"}, {"\xe2\x81\xa9", "\\u2069"},
};

namespace {

void* RunWork(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

// Appends `value` big-endian in `size` bytes.
void PutBig(std::string& out, uint64_t value, size_t size) {
  for (size_t i = size; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A binary property list from its objects' bytes: `refSize`-byte references, `offsetSize`-byte
// offsets, object 0 at the top.
std::string BinaryPlist(const std::vector<std::string>& objects, size_t offsetSize, size_t refSize = 1) {
  std::string out = "bplist00";
  std::vector<uint64_t> offsets;
  for (const std::string& object : objects) {
    offsets.push_back(out.size());
    out += object;
  }
  uint64_t table = out.size();
  for (uint64_t offset : offsets) PutBig(out, offset, offsetSize);
  out += std::string(6, '\0');
  out += static_cast<char>(offsetSize);
  out += static_cast<char>(refSize);
  PutBig(out, objects.size(), 8);
  PutBig(out, 0, 8);  // top object
  PutBig(out, table, 8);
  return out;
}

}  // namespace

void RunOnThreadWithStack(size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  int rc = pthread_create(&thread, &attributes, RunWork, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  if (rc != 0) throw std::runtime_error("cannot start a thread");
  pthread_join(thread, nullptr);
}

std::string NestedArraysXmlPlist(size_t depth) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  xml.reserve(xml.size() + depth * 15 + 10);
  for (size_t i = 0; i < depth; ++i) xml += "<array>";
  for (size_t i = 0; i < depth; ++i) xml += "</array>";
  return xml + "</plist>\n";
}

std::string NestedArraysBinaryPlist(size_t depth) {
  // Arrays 0 .. depth-2 hold the next one; the last array is empty.
  if (depth == 0 || depth > 65535) throw std::invalid_argument("depth must be 1 to 65535");
  std::vector<std::string> objects;
  for (size_t i = 0; i + 1 < depth; ++i) {
    std::string array = "\xA1";
    PutBig(array, i + 1, 2);
    objects.push_back(array);
  }
  objects.push_back("\xA0");
  return BinaryPlist(objects, 4, 2);
}

std::string ReusedObjectsBinaryPlist(int levels, size_t leafDataBytes, const std::string& leafObject) {
  std::vector<std::string> objects;
  for (int i = 0; i < levels; ++i)
    objects.push_back(std::string("\xA2") + static_cast<char>(i + 1) + static_cast<char>(i + 1));
  if (!leafObject.empty()) {
    objects.push_back(leafObject);
  } else if (leafDataBytes == 0) {
    objects.push_back(std::string("\x10\x07", 2));  // the integer 7
  } else {
    std::string data = "\x4F\x12";
    PutBig(data, leafDataBytes, 4);
    objects.push_back(data + std::string(leafDataBytes, 'D'));
  }
  return BinaryPlist(objects, 2);
}

std::string ZeroByteStringXmlPlist() { return std::string("<string>\0</string>", 18); }

std::string ZeroByteBinaryPlist() {
  return BinaryPlist({std::string("\xD1\x01\x02", 3), std::string("\x53" "a\0b", 4), std::string("\x53" "x\0y", 4)}, 1);
}

std::string ZeroByteValueBinaryPlist() {
  return BinaryPlist({std::string("\xD1\x01\x02", 3), std::string("\x52" "ab", 3), std::string("\x53" "x\0y", 4)}, 1);
}

std::string NestedElementsXml(size_t depth) {
  std::string xml;
  xml.reserve(depth * 8 + 16);
  for (size_t i = 0; i < depth; ++i) xml += "<e>";
  for (size_t i = 0; i < depth; ++i) xml += "</e>";
  return xml;
}

std::string OverstatedLzariStream() {
  return std::string("\xF0\xFF\xFF\x7F\0\0\0\0", 8) + std::string(18, '\x55');
}

std::string NestedParenthesesXPath(int levels, const std::string& inner) {
  return std::string(static_cast<size_t>(levels), '(') + inner + std::string(static_cast<size_t>(levels), ')');
}

std::string ManyOrTermsXPath(const std::string& path, int terms) {
  std::string expression = path + "[@x='1'";
  for (int i = 2; i <= terms; ++i) expression += " or @x='" + std::to_string(i) + "'";
  return expression + "]";
}

std::string EndlessViewSql(const std::string& view, const std::string& columns, bool rows) {
  std::string select = "n";
  for (char c : columns)
    if (c == ',') select += ", n";
  return "CREATE VIEW \"" + view + "\"(" + columns +
         ") AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT " + select +
         " FROM r" + (rows ? "" : " WHERE n < 0") + ";";
}

bool OverstateSqlitePageCount(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char header[100];
  bool ok = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
            std::string(reinterpret_cast<char*>(header), 16) == std::string("SQLite format 3\0", 16) &&
            header[16] == 0x10 && header[17] == 0x00;
  // The page count at offset 28 counts only while the change counter (24) equals the
  // version-valid-for number (92), as a writer leaves them: both are kept.
  const unsigned char pages[4] = {0x00, 0x04, 0x00, 0x00};
  ok = ok && ::pwrite(fd, pages, sizeof pages, 28) == static_cast<ssize_t>(sizeof pages);
  ::close(fd);
  return ok;
}

FifoSwapper::FifoSwapper(const std::string& path) : m_path(path) {
  const std::string fifo = path + ".fifo";
  ::unlink(fifo.c_str());
  if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + fifo);
  m_thread = std::thread([this, fifo] {
    while (!m_stop.load()) ::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
  });
}

FifoSwapper::~FifoSwapper() {
  m_stop = true;
  m_thread.join();
}

}  // namespace testsupport
