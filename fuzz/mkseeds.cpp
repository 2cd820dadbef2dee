// mkseeds: makes the seed corpora of the fuzz harnesses from readable sources.
//
//   mkseeds <corpus folder> <seed-list folder> [--xml <file>...] [--text <file>...]
//           [--archive <file>...]
//
// Every <harness>.txt of the seed-list folder gives the seeds of that harness, one a line, with
// the escapes \n \t \\ and \xHH; empty lines and lines beginning with "#" are skipped. Each line
// becomes what the harness reads: an LZARI stream of the text for lzari, a DES container for
// des, the XML property list and its binary form for plist, a database made by the SQL script
// for sqlite; a line beginning with "raw:" is taken as it stands. The --xml files (the tests'
// data tables) seed the document readers and, coded, the LZARI and DES harnesses; --text files
// seed the coders; --archive files (encrypted archives made by mkarchive) seed the zip readers.
// Property lists that grow through shared references or nest deeply are made here as well.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sqlite3.h>
#include <unistd.h>

#include "CoreFoundation.h"
#include "CryptoDES.h"
#include "LZARI.h"
#include "PeluxTypes.h"
#include "PlistFiles.h"
#include "VelmoraBuildSecrets.h"

namespace {

std::string g_out;
std::map<std::string, int> g_counts;

bool Fail(const std::string& what) {
  std::fprintf(stderr, "mkseeds: %s\n", what.c_str());
  return false;
}

bool ReadFile(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  content = all.str();
  return true;
}

// Writes one seed of the harness; seeds are numbered in the order they are made.
bool Seed(const std::string& harness, const std::string& bytes) {
  const std::string folder = g_out + "/" + harness;
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return Fail("cannot make " + folder);
  char name[32];
  std::snprintf(name, sizeof name, "/seed-%04d", ++g_counts[harness]);
  std::ofstream out(folder + name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good() || Fail("cannot write " + folder + name);
}

std::string Unescape(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    char c = line[++i];
    if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'r') out += '\r';
    else if (c == 'x' && i + 2 < line.size()) {
      out += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else out += c;
  }
  return out;
}

bool Lzari(const std::string& text, std::string& stream) {
  LZARI_Compress* coder = new LZARI_Compress();
  unsigned char* code = nullptr;
  long length = coder->lzari_compress(&code, reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                                      static_cast<long>(text.size()));
  delete coder;
  if (code == nullptr || length < 8) {
    LZARI_Compress::freebuffer(&code);
    return Fail("LZARI coding failed");
  }
  stream.assign(reinterpret_cast<const char*>(code), static_cast<size_t>(length));
  LZARI_Compress::freebuffer(&code);
  return true;
}

bool Container(const std::string& text, std::string& container) {
  CryptoDES crypto;
  return crypto.Crypt_From_Data_To_Data(VELMORA_ARCHIVE_PASSPHRASE, text, container);
}

// The binary form of an XML property list, through the library's own reader and writer.
bool BinaryPlist(const std::string& xml, std::string& binary) {
  typeByteStream bytes(reinterpret_cast<const unsigned char*>(xml.data()), static_cast<int32_t>(xml.size()));
  CFPropertyListRef list = nullptr;
  if (Pelux::CF_CreatePropertyListFromBinary(bytes, list) != 0 || list == nullptr)
    return Fail("not a property list: " + xml.substr(0, 60));
  CFDataRef out = CFPropertyListCreateData(kCFAllocatorDefault, list, kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
  CFRelease(list);
  if (out == nullptr) return Fail("no binary form of: " + xml.substr(0, 60));
  binary.assign(reinterpret_cast<const char*>(CFDataGetBytePtr(out)), static_cast<size_t>(CFDataGetLength(out)));
  CFRelease(out);
  return true;
}

bool Database(const std::string& sql, std::string& file) {
  char path[] = "/tmp/mkseeds.XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return Fail("no temporary file");
  close(fd);
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path, &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) Fail(std::string("SQL failed: ") + (db ? sqlite3_errmsg(db) : "") + ": " + sql.substr(0, 60));
  sqlite3_close(db);
  ok = ok && ReadFile(path, file);
  unlink(path);
  return ok;
}

// A binary property list whose arrays each hold the next one twice, `levels` deep: tiny on
// disk, exponential once every reference is copied.
std::string SharedReferencePlist(int levels) {
  std::string out = "bplist00";
  std::vector<size_t> offsets;
  for (int i = 0; i < levels; i++) {
    offsets.push_back(out.size());
    out += static_cast<char>(0xA2);
    out += static_cast<char>(i + 1);
    out += static_cast<char>(i + 1);
  }
  offsets.push_back(out.size());
  out += "\x51x";
  const size_t table = out.size();
  for (size_t offset : offsets) out += static_cast<char>(offset);
  std::string trailer(32, '\0');
  trailer[6] = 1;  // offset size
  trailer[7] = 1;  // reference size
  trailer[15] = static_cast<char>(offsets.size());
  trailer[31] = static_cast<char>(table);
  return out + trailer;
}

// An XML property list of arrays nested `levels` deep around one string.
std::string NestedPlist(int levels) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  for (int i = 0; i < levels; i++) out += "<array>";
  out += "<string>x</string>";
  for (int i = 0; i < levels; i++) out += "</array>";
  return out + "</plist>\n";
}

bool SeedList(const std::string& harness, const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 4, "raw:") == 0) {
      if (!Seed(harness, Unescape(line.substr(4)))) return false;
      continue;
    }
    const std::string text = Unescape(line);
    std::string made;
    if (harness == "lzari") {
      if (!Lzari(text, made) || !Seed(harness, made)) return false;
    } else if (harness == "des") {
      if (!Container(text, made) || !Seed(harness, made)) return false;
    } else if (harness == "plist") {
      if (!Seed(harness, text) || !BinaryPlist(text, made) || !Seed(harness, made)) return false;
    } else if (harness == "sqlite") {
      if (!Database(text, made) || !Seed(harness, made)) return false;
    } else if (!Seed(harness, text)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mkseeds <corpus folder> <seed-list folder> [--xml|--text|--archive <file>...]\n");
    return 2;
  }
  g_out = argv[1];
  if (mkdir(g_out.c_str(), 0755) != 0 && errno != EEXIST) return Fail("cannot make " + g_out), 1;

  DIR* lists = opendir(argv[2]);
  if (lists == nullptr) return Fail(std::string("cannot read ") + argv[2]), 1;
  std::vector<std::string> names;
  while (dirent* e = readdir(lists)) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) names.push_back(name);
  }
  closedir(lists);
  for (const std::string& name : names)
    if (!SeedList(name.substr(0, name.size() - 4), std::string(argv[2]) + "/" + name)) return 1;

  std::string kind;
  for (int i = 3; i < argc; i++) {
    std::string arg = argv[i];
    if (arg.compare(0, 2, "--") == 0) {
      kind = arg.substr(2);
      continue;
    }
    std::string content, stream, container;
    if (!ReadFile(arg, content)) return Fail("cannot read " + arg), 1;
    bool ok = true;
    if (kind == "xml") {
      ok = Seed("xpath_document", content) && Seed("xmlbuilder", content) &&
           Seed("xmlwellformed", content) && Seed("luaxml", content) &&
           Seed("xmlscan", "Product\tProdName\n" + content) &&
           Seed("xmlscan", "Method\t\n" + content) && Seed("strings", "Vendor\tVendorName\t/>\n" + content);
    }
    if (kind == "xml" || kind == "text") {
      ok = ok && Lzari(content, stream) && Seed("lzari", stream) && Container(stream, container) &&
           Seed("des", container);
    } else if (kind == "archive") {
      ok = Seed("unzip", content) && Seed("archive", content);
    } else if (kind != "xml") {
      return Fail("unknown kind --" + kind), 1;
    }
    if (!ok) return 1;
  }

  // Property lists that test the readers' limits: shared references 20 and 24 levels deep, and
  // arrays nested 2,000 levels deep (XML, and binary through the library's writer).
  std::string binary;
  if (!Seed("plist", SharedReferencePlist(20)) || !Seed("plist", SharedReferencePlist(24)) ||
      !Seed("plist", NestedPlist(2000)) || !BinaryPlist(NestedPlist(2000), binary) ||
      !Seed("plist", binary))
    return 1;
  return 0;
}
