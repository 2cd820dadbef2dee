// Writing script values as source text: the output writers, the dump of objects and
// globals, and the script functions that reach them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "LuaLayerInternal.h"
#include "StringUtils.h"

namespace LuaLayer {

namespace {

const unsigned int kPrefixBits = 0xF0000000u;
const int kMaxIndent = 511;

// printf-style formatting into a growing buffer.
std::string FormatV(const char* format, va_list args) {
  char small[256];
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  text.resize(n);
  return text;
}

// Tables nested deeper than this are refused, as the script host refuses them when it converts
// values: every level is a native stack frame, and a table 5,000 levels deep overflowed the stack.
const size_t kMaxNesting = 1000;

// A writer handed to a running "FormattedWrite" call, with the nesting depth of the table that
// call writes, so that a dump the hook starts through the writer goes on counting from there.
struct ActiveWriter {
  LuaStateOutFile* writer;
  size_t depth;
};

// The writers of the "FormattedWrite" calls that are running: the script functions take no
// other pointer as a writer.
thread_local std::vector<ActiveWriter> t_activeWriters;

// Compared by address only: a light userdata from a script may point anywhere (a database
// context, a registry key), so nothing is read through it before it is known to be ours.
const ActiveWriter* FindActiveWriter(const void* p) {
  for (auto it = t_activeWriters.rbegin(); it != t_activeWriters.rend(); ++it)
    if (it->writer == p) return &*it;
  return nullptr;
}

}  // namespace

// ---- writers ----

bool LuaStateOutFile::Open(const char* name) {
  Close();
  if (!name) return false;
  m_failed = false;
  if (name[0] == '+') {
    // Appending writes into a file that stays where it is: only into a regular file of one name
    // that belongs to the running user, judged through the descriptor. Another user's file, or
    // a second name (a hard link) a user made to root's file, would take the dump's text.
    int fd = open(name + 1,
                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                  0644);
    if (fd < 0) return false;
    struct stat st;
    const char* why = nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      why = "it is not a regular file";
    } else if (st.st_nlink != 1) {
      why = "it has another name (a hard link)";
    } else if (st.st_uid != geteuid()) {
      why = "it belongs to another user";
    }
    if (why != nullptr) {
      close(fd);
      const std::wstring text = L"dump not appended to " +
                                CStringUtils::Escaped(CStringUtils::StringToWString(name + 1)) +
                                L": " + CStringUtils::StringToWString(why);
      CErrorInfo::addIfError(PRC_ERR_ACCESSDENIED, text.c_str(), 0);
      errno = EPERM;
      return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_file = fdopen(fd, "ab");
    if (!m_file) {
      close(fd);
      return false;
    }
    m_fileOwner = true;
    return true;
  }
  // A new text replaces the file only when it is complete: written to a new file beside it
  // and put in place by Close.
  m_replacement = new CFileReplacement;
  int fd = -1;
  if (m_replacement->Begin(name) == 0)
    fd = fcntl(m_replacement->Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) m_file = fdopen(fd, "wb");
  if (!m_file) {
    if (fd >= 0) close(fd);
    delete m_replacement;
    m_replacement = nullptr;
    return false;
  }
  m_fileOwner = true;
  return true;
}

void LuaStateOutFile::Close() {
  if (m_file && m_fileOwner) {
    bool ok = fflush(m_file) == 0 && !ferror(m_file) && !m_failed;
    if (fclose(m_file) != 0) ok = false;
    if (ok && m_replacement) m_replacement->Commit();
  }
  delete m_replacement;  // an uncommitted replacement leaves the file as it was
  m_replacement = nullptr;
  m_file = nullptr;
  m_fileOwner = false;
}

bool LuaStateOutFile::Assign(FILE* file) {
  Close();
  m_file = file;
  m_fileOwner = false;
  return true;
}

void LuaStateOutFile::Print(const char* format, ...) {
  if (!m_file) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  if (!text.empty() && fwrite(text.data(), 1, text.size(), m_file) != text.size()) m_failed = true;
}

void LuaStateOutFile::Indent(unsigned int level) {
  if (level > static_cast<unsigned int>(kMaxIndent)) level = kMaxIndent;
  char tabs[kMaxIndent + 1];
  memset(tabs, '\t', level);
  tabs[level] = '\0';
  Print("%s", tabs);
}

LuaStateOutString::~LuaStateOutString() { free(m_buffer); }

void LuaStateOutString::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  if (text.empty()) return;
  if (m_length + text.size() + 1 > m_capacity) {
    size_t capacity = m_capacity;
    while (m_length + text.size() + 1 > capacity) capacity += m_growBy;
    char* grown = static_cast<char*>(realloc(m_buffer, capacity));
    if (!grown) throw LuaException("not enough memory");
    m_buffer = grown;
    m_capacity = capacity;
  }
  memcpy(m_buffer + m_length, text.data(), text.size());
  m_length += text.size();
  m_buffer[m_length] = '\0';
}

void LuaStateOutputDebugStringFile::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  text += '\n';
  fwrite(text.data(), 1, text.size(), stdout);
}

// ---- pieces of the text ----

namespace {

// Writes `l` units of `s` as a quoted literal: `open` before the opening quote, the usual escapes,
// printable bytes as they are, any other unit in hexadecimal through `hexFormat`, which holds
// units up to `maxUnit`. A wide literal's escape takes four digits: a unit above 0xFFFF written
// with five would read back as another unit and a digit, so it is refused before anything of
// the literal is written.
template <typename Unit>
void AddQuoted(LuaStateOutFile& file, const char* open, const Unit* s, size_t l,
               const char* hexFormat, unsigned int maxUnit) {
  for (size_t k = 0; k < l; ++k) {
    const auto c = static_cast<unsigned int>(
        static_cast<typename std::make_unsigned<Unit>::type>(s[k]));
    if (c > maxUnit) {
      char message[64];
      snprintf(message, sizeof message, "wide unit 0x%x has no escape in a literal", c);
      throw LuaException(message);
    }
  }
  file.Print("%s%c", open, 34);
  for (size_t k = 0; k < l; ++k) {
    const auto c = static_cast<unsigned int>(
        static_cast<typename std::make_unsigned<Unit>::type>(s[k]));
    switch (c) {
      case 7: file.Print("\\a"); break;
      case 8: file.Print("\\b"); break;
      case 9: file.Print("\\t"); break;
      case 10: file.Print("\\n"); break;
      case 11: file.Print("\\v"); break;
      case 12: file.Print("\\f"); break;
      case 13: file.Print("\\r"); break;
      case 34:
      case 92: file.Print("\\%c", static_cast<int>(c)); break;
      default:
        if (c <= 255 && isprint(static_cast<int>(c))) file.Print("%c", static_cast<int>(c));
        else file.Print(hexFormat, c);
    }
  }
  file.Print("%c", 34);
}

void luaI_addquotedbinary(LuaStateOutFile& file, const char* s, size_t l) {
  AddQuoted(file, "", s, l, "\\x%02x", 0xFFu);
}

void AddQuotedWide(LuaStateOutFile& file, const lua_WChar* s, size_t l) {
  AddQuoted(file, "L", s, l, "\\x%04x", 0xFFFFu);
}

// A number as script text that reads back as the same number: `digits` significant digits
// when they are enough, else 17, which always are; the infinities and NaN as expressions that
// make them, since "inf" and "nan" would read back as names.
std::string NumberText(lua_Number n, int digits) {
  if (std::isnan(n)) return "0/0";
  if (std::isinf(n)) return n > 0 ? "1/0" : "-1/0";
  char text[64];
  snprintf(text, sizeof text, "%.*g", digits, n);
  if (strtod(text, nullptr) != n) snprintf(text, sizeof text, "%.17g", n);
  return text;
}

// Whether a narrow text reads back as itself when written bare before " = ": a name of ASCII
// letters, digits and "_" that does not begin with a digit and is none of the engine's reserved
// words ("end", "continue"); an empty text does not.
bool IsBareName(lua_State* L, const char* s, size_t l) {
  if (l == 0 || isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (size_t k = 0; k < l; ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    if (!(c < 128 && (isalnum(c) || c == '_'))) return false;
  }
  // The engine interns every reserved word at start and marks it.
  TString* ts = FindInternedString(L, s, l);
  return ts == nullptr || ts->tsv.reserved == 0;
}

void WriteName(LuaState* state, LuaStateOutFile& file, const char* s, size_t l) {
  if (IsBareName(state->GetCState(), s, l)) {
    file.Print("%.*s", static_cast<int>(l), s);
  } else {
    file.Print("[");
    luaI_addquotedbinary(file, s, l);
    file.Print("]");
  }
}

// Keys that have a literal: a table, function, userdata or thread key would be written as
// nothing, and the text would not read back, so its entry is left out.
bool IsWritableKey(const LuaObject& key) {
  switch (key.Type()) {
    case LUA_TNIL:
    case LUA_TBOOLEAN:
    case LUA_TNUMBER:
    case LUA_TSTRING:
    case LUA_TWSTRING:
      return true;
    default:
      return false;
  }
}

// Any key but a name in the bracketed form, so that the text reads back as the same key.
void WriteKey(LuaState* state, LuaStateOutFile& file, const LuaObject& key) {
  switch (key.Type()) {
    case LUA_TNUMBER:
      file.Print("[%s]", NumberText(key.GetNumber(), 16).c_str());
      break;
    case LUA_TSTRING:
      WriteName(state, file, key.GetString(), key.StrLen());
      break;
    case LUA_TWSTRING:
      file.Print("[");
      AddQuotedWide(file, key.GetWString(), key.StrLen());
      file.Print("]");
      break;
    case LUA_TBOOLEAN:
      file.Print("[%s]", key.GetBoolean() ? "true" : "false");
      break;
    default:
      break;
  }
}

// A function's source name on a comment line: a line break in it (the source of a chunk made
// from a string is that string) would end the comment and let the rest read back as code.
std::string CommentText(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\r' || c == '\n') {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void WriteComment(LuaState* state, LuaStateOutFile& file, const LuaObject& value) {
  if (value.IsUserData()) {
    file.Print(" = '!!!USERDATA!!!'\r\n");
    return;
  }
  lua_State* L = state->GetCState();
  LuaAutoBlock block(state);
  lua_Debug ar;
  value.Push();
  lua_getinfo(L, ">S", &ar);
  file.Print(" = '!!!FUNCTION!!! %s %d'\r\n", CommentText(ar.source ? ar.source : "").c_str(),
             ar.linedefined);
}

// The rank of a key's type in the sorted order: numbers, narrow strings, wide strings, booleans.
int KeyRank(int type) {
  switch (type) {
    case LUA_TNUMBER: return 0;
    case LUA_TSTRING: return 1;
    case LUA_TWSTRING: return 2;
    default: return 3;
  }
}

// Keys of different types are ordered by type first, so no two keys of a table raise the
// engine's order error ("attempt to compare two boolean values"); only writable keys are sorted.
struct KeyValue {
  LuaObject key;
  LuaObject value;
  bool operator<(const KeyValue& other) const {
    const int a = key.Type(), b = other.key.Type();
    if (a != b) return KeyRank(a) < KeyRank(b);
    switch (a) {
      case LUA_TNUMBER: return key.GetNumber() < other.key.GetNumber();
      case LUA_TBOOLEAN: return !key.GetBoolean() && other.key.GetBoolean();
      default: return key < other.key;  // texts: the engine's own order
    }
  }
};

bool KeyValueCompare(const KeyValue& a, const KeyValue& b) { return a < b; }

// Bottom-up merge: of two entries the order does not separate, the right run's goes first.
void SortKeyValues(std::vector<KeyValue*>& list) {
  size_t n = list.size();
  std::vector<KeyValue*> out(n);
  for (size_t width = 1; width < n; width *= 2) {
    size_t o = 0;
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t l = lo, r = mid;
      while (l < mid && r < hi) out[o++] = KeyValueCompare(*list[l], *list[r]) ? list[l++] : list[r++];
      while (l < mid) out[o++] = list[l++];
      while (r < hi) out[o++] = list[r++];
    }
    list.swap(out);
  }
}

// The tables on the path being written: a table met again inside itself is not written.
// `depth` counts the tables above the path that a dump through a "FormattedWrite" writer
// continues.
struct DumpContext {
  std::vector<const void*> path;
  size_t depth = 0;
};

bool RunFormatting(LuaState* state, const LuaObject& value, LuaStateOutFile& file,
                   size_t depth, int indentLevel, bool writeAll, bool alphabetical,
                   bool writeTablePointers, unsigned int maxIndentLevel);

bool DumpCore(LuaState* state, DumpContext& ctx, LuaStateOutFile& file, const LuaObject& key,
              const LuaObject& value, unsigned int F, int i, unsigned int m);

void EndScalar(LuaStateOutFile& file, int i, unsigned int m) {
  if (i == 0 && m != 0) file.Print("\r\n");
}

bool DumpCore(LuaState* state, DumpContext& ctx, LuaStateOutFile& file, const LuaObject& key,
              const LuaObject& value, unsigned int F, int i, unsigned int m) {
  const bool prefixWritten = (F & kPrefixBits) != 0;
  const unsigned int f = F & ~kPrefixBits;
  const int level = i == -1 ? 0 : i;
  auto room = [m](unsigned int x) { return m > x; };
  auto newlineIfRoom = [&] {
    if (room(static_cast<unsigned int>(i + 1))) file.Print("\r\n");
  };

  // A thread has no text that reads back; neither have keys of the types IsWritableKey leaves.
  if (value.IsNil() || value.Type() == LUA_TTHREAD || !IsWritableKey(key)) return false;
  if (value.IsFunction() || (value.IsUserData() && !prefixWritten)) {
    if (!(f & DUMP_WRITEALL) || key.IsNil()) return false;
    file.Print("-- ");
    WriteKey(state, file, key);
    WriteComment(state, file, value);
    return true;
  }
  if (value.IsTable()) {
    const void* address = value.GetLuaPointer();
    for (const void* p : ctx.path)
      if (p == address) return false;
    if (ctx.depth + ctx.path.size() > kMaxNesting)
      throw LuaException("tables nested too deep to write");
  }
  if (!prefixWritten) {
    if (room(static_cast<unsigned int>(i))) file.Indent(level);
    else file.Print(" ");
    if (!key.IsNil()) {
      WriteKey(state, file, key);
      file.Print(" = ");
    }
  }
  switch (value.Type()) {
    case LUA_TBOOLEAN: file.Print("%s", value.GetBoolean() ? "true" : "false"); break;
    case LUA_TNUMBER: file.Print("%s", NumberText(value.GetNumber(), 14).c_str()); break;
    case LUA_TSTRING: luaI_addquotedbinary(file, value.GetString(), value.StrLen()); break;
    case LUA_TWSTRING: AddQuotedWide(file, value.GetWString(), value.StrLen()); break;
    case LUA_TTABLE: break;
    default: break;
  }
  if (!value.IsTable()) {
    EndScalar(file, i, m);
    return true;
  }
  if (RunFormatting(state, value, file, ctx.depth + ctx.path.size(), i, (f & DUMP_WRITEALL) != 0,
                    (f & DUMP_ALPHABETICAL) != 0, (f & DUMP_WRITETABLEPOINTERS) != 0, m)) {
    EndScalar(file, i, m);
    return true;
  }

  ctx.path.push_back(value.GetLuaPointer());
  struct PathPop {
    DumpContext& c;
    ~PathPop() { c.path.pop_back(); }
  } pathPop{ctx};

  if (i != -1) {
    if (room(static_cast<unsigned int>(i + 1))) {
      file.Print("\r\n");
      file.Indent(level);
    }
    if (f & DUMP_WRITETABLEPOINTERS) {
      file.Print("{ --%8x\r\n", static_cast<unsigned int>(reinterpret_cast<uintptr_t>(value.GetLuaPointer())));
    } else {
      file.Print("{");
    }
    newlineIfRoom();
  }

  // The sequence part.
  LuaObject nilKey(state);
  int count = 1;
  if (!value[1].IsNil() && !value[2].IsNil()) {
    for (int n = 1;; ++n) {
      LuaObject element = value[n];
      if (element.IsNil()) {
        count = n;
        break;
      }
      if (n > 1 && i != -1) {
        file.Print(",");
        newlineIfRoom();
      }
      // An element with no text (a function, userdata, a thread, a table met again inside
      // itself) keeps its place as nil: writing nothing would leave ", ," behind, which does
      // not read back at all.
      if (!DumpCore(state, ctx, file, nilKey, element, f, i + 1, m) && i != -1) {
        if (room(static_cast<unsigned int>(i + 1))) file.Indent(level + 1);
        else file.Print(" ");
        file.Print("nil");
      }
    }
  }
  const bool hasSequence = count > 1;
  auto inSequence = [&](const LuaObject& k) {
    if (!hasSequence || !k.IsNumber()) return false;
    lua_Number n = k.GetNumber();
    return n > 0 && n < count && n == std::floor(n);  // range first: no cast of a huge key
  };

  bool separatorWritten = false;
  auto writeSeparator = [&] {
    if (i != -1) {
      file.Print(", ");
      newlineIfRoom();
    }
    separatorWritten = true;
  };
  auto afterEntry = [&] {
    if (i != -1) {
      file.Print(",");
      newlineIfRoom();
    }
  };

  if (f & DUMP_ALPHABETICAL) {
    std::vector<KeyValue> entries;
    for (LuaTableIterator it(value); it; it.Next()) {
      if (inSequence(it.GetKey()) || !IsWritableKey(it.GetKey())) continue;
      entries.push_back(KeyValue{it.GetKey(), it.GetValue()});
    }
    std::vector<KeyValue*> order;
    for (KeyValue& kv : entries) order.push_back(&kv);
    SortKeyValues(order);
    if (!order.empty() && hasSequence && i != -1) writeSeparator();
    for (KeyValue* kv : order)
      if (DumpCore(state, ctx, file, kv->key, kv->value, f, i + 1, m)) afterEntry();
  } else {
    bool first = true;
    for (LuaTableIterator it(value); it; it.Next()) {
      if (inSequence(it.GetKey()) || !IsWritableKey(it.GetKey())) continue;
      if (first && hasSequence) writeSeparator();
      first = false;
      if (DumpCore(state, ctx, file, it.GetKey(), it.GetValue(), f, i + 1, m)) afterEntry();
    }
  }
  if (hasSequence && !separatorWritten && i != -1) {
    file.Print(",");
    newlineIfRoom();
  }
  file.Indent(level);
  if (i == 0) {
    file.Print("}");
    if (m >= 2) file.Print("\r\n\r\n\r\n");
    else if (m == 1) file.Print("\r\n");
  } else if (i > 0) {
    file.Print("}");
  }
  return true;
}

// The name-prefix form; the name (`length` bytes, none when null) is written as a key is.
bool DumpNamed(LuaState* state, LuaStateOutFile& file, const char* name, size_t length,
               const LuaObject& value, unsigned int flags, int indentLevel,
               unsigned int maxIndentLevel) {
  if (value.IsNil() || value.Type() == LUA_TTHREAD) return false;
  if (value.IsFunction() || value.IsUserData()) {
    if (!(flags & DUMP_WRITEALL) || !name) return false;
    file.Print("-- ");
    WriteName(state, file, name, length);
    WriteComment(state, file, value);
    return true;
  }
  if (indentLevel != -1 && static_cast<unsigned int>(indentLevel) < maxIndentLevel)
    file.Indent(indentLevel);
  else
    file.Print(" ");
  if (name) {
    WriteName(state, file, name, length);
    file.Print(" = ");
  }
  LuaObject nilKey(state);
  bool written =
      state->DumpObject(file, nilKey, value, flags | kPrefixBits, indentLevel, maxIndentLevel);
  file.Print("\n");
  return written;
}

// The globals, each entry in the core form at level 0; `depth` as in DumpContext.
void DumpGlobalsInto(LuaState* state, LuaStateOutFile& file, size_t depth, unsigned int flags,
                     unsigned int maxIndentLevel) {
  LuaObject globals = state->GetGlobals();
  for (LuaTableIterator it(globals); it; it.Next()) {
    if (it.GetValue() == globals) continue;
    DumpContext ctx;
    ctx.depth = depth;
    DumpCore(state, ctx, file, it.GetKey(), it.GetValue(), flags, 0, maxIndentLevel);
  }
}

// A file opened by name whose new text is put in place only when the whole dump went through:
// a dump ended by an error (a refused value, a failing hook) leaves the file as it was.
class DumpFile : public LuaStateOutFile {
 public:
  template <typename Write>
  bool Run(Write write) {
    bool written = false;
    try {
      written = write(*this);
    } catch (...) {
      m_failed = true;
      Close();
      throw;
    }
    Close();
    return written;
  }
};

// The file forms: "@" is the standard output, any other name a file opened by the writer.
template <typename Write>
bool DumpToFile(const char* fileName, Write write) {
  if (fileName && strcmp(fileName, "@") == 0) {
    LuaStateOutputDebugStringFile file;
    return write(file);
  }
  DumpFile file;
  if (!file.Open(fileName)) return false;
  return file.Run(write);
}

}  // namespace

// ---- dump operations ----

bool LuaState::DumpObject(LuaStateOutFile& file, const LuaObject& key, const LuaObject& value,
                          unsigned int flags, int indentLevel, unsigned int maxIndentLevel) {
  DumpContext ctx;
  return DumpCore(this, ctx, file, key, value, flags, indentLevel, maxIndentLevel);
}

bool LuaState::DumpObject(LuaStateOutFile& file, const char* name, const LuaObject& value,
                          unsigned int flags, int indentLevel, unsigned int maxIndentLevel) {
  return DumpNamed(this, file, name, name ? strlen(name) : 0, value, flags, indentLevel,
                   maxIndentLevel);
}

bool LuaState::DumpObject(const char* fileName, const char* name, const LuaObject& value,
                          unsigned int flags, int indentLevel, unsigned int maxIndentLevel) {
  return DumpToFile(fileName, [&](LuaStateOutFile& file) {
    return DumpObject(file, name, value, flags, indentLevel, maxIndentLevel);
  });
}

bool LuaState::DumpObject(const char* fileName, const LuaObject& key, const LuaObject& value,
                          unsigned int flags, int indentLevel, unsigned int maxIndentLevel) {
  return DumpToFile(fileName, [&](LuaStateOutFile& file) {
    if (key.IsString())  // the whole text, a zero byte in it included
      return DumpNamed(this, file, key.GetString(), key.StrLen(), value, flags, indentLevel,
                       maxIndentLevel);
    return DumpObject(file, key, value, flags, indentLevel, maxIndentLevel);
  });
}

bool LuaState::DumpGlobals(LuaStateOutFile& file, unsigned int flags, unsigned int maxIndentLevel) {
  DumpGlobalsInto(this, file, 0, flags, maxIndentLevel);
  return true;
}

bool LuaState::DumpGlobals(const char* fileName, unsigned int flags, unsigned int maxIndentLevel) {
  DumpFile file;
  if (!file.Open(fileName)) return false;
  return file.Run([&](LuaStateOutFile& out) { return DumpGlobals(out, flags, maxIndentLevel); });
}

// ---- the metatable hook ----

static int LS_LuaFilePrint(lua_State* L);
static int LS_LuaFileIndent(lua_State* L);

namespace {

// The hook for a table at nesting `depth`.
bool RunFormatting(LuaState* state, const LuaObject& value, LuaStateOutFile& file,
                   size_t depth, int indentLevel, bool writeAll, bool alphabetical,
                   bool writeTablePointers, unsigned int maxIndentLevel) {
  LuaObject metatable = value.GetMetaTable();
  if (!metatable.IsTable()) return false;
  LuaObject formattedWrite = metatable["FormattedWrite"];
  if (!formattedWrite.IsFunction()) return false;
  LuaObject globals = state->GetGlobals();
  if (globals.GetByName("LuaFilePrint").IsNil()) globals.Register("LuaFilePrint", LS_LuaFilePrint);
  if (globals.GetByName("LuaFileIndent").IsNil())
    globals.Register("LuaFileIndent", LS_LuaFileIndent);

  LuaAutoBlock block(state);
  t_activeWriters.push_back(ActiveWriter{&file, depth + 1});  // what it writes is inside
  struct Pop {
    ~Pop() { t_activeWriters.pop_back(); }
  } pop;
  LuaCall call(formattedWrite);
  call << static_cast<void*>(&file) << value << alphabetical << indentLevel
       << static_cast<int>(maxIndentLevel) << writeAll << writeTablePointers << LuaRun();
  return true;
}

}  // namespace

bool LuaState::CallFormatting(const LuaObject& value, LuaStateOutFile& file, int indentLevel,
                              bool writeAll, bool alphabetical, bool writeTablePointers,
                              unsigned int maxIndentLevel) {
  return RunFormatting(this, value, file, 0, indentLevel, writeAll, alphabetical,
                       writeTablePointers, maxIndentLevel);
}

// ---- script functions ----

namespace {

LuaStateOutFile* CheckWriter(lua_State* L) {
  const ActiveWriter* w = FindActiveWriter(lua_touserdata(L, 1));
  if (!w) luaL_argerror(L, 1, "not a writer handed to FormattedWrite");
  return w->writer;
}

// A light userdata target is either the writer a running "FormattedWrite" call was handed (a
// hook writing part of its value) or a standard stream; a script can hold light userdata that
// points anywhere, and writing through one as a stream would make the C library read its
// flags and lock from that memory, so any other is refused.
struct LightTarget {
  const ActiveWriter* writer;
  FILE* stream;
};

LightTarget CheckLightTarget(lua_State* L) {
  void* p = lua_touserdata(L, 1);
  if (const ActiveWriter* w = FindActiveWriter(p)) return LightTarget{w, nullptr};
  if (p == stdout || p == stderr) return LightTarget{nullptr, static_cast<FILE*>(p)};
  luaL_argerror(L, 1, "not a standard stream or a writer handed to FormattedWrite");
  return LightTarget{nullptr, nullptr};
}

bool OptBool(lua_State* L, int n, bool def) {
  return lua_type(L, n) == LUA_TBOOLEAN ? lua_toboolean(L, n) != 0 : def;
}

lua_Number OptNum(lua_Number def, lua_State* L, int n) {
  return lua_type(L, n) == LUA_TNUMBER ? lua_tonumber(L, n) : def;
}

unsigned int MaxLevel(lua_State* L, int n) {
  lua_Number v = OptNum(-1, L, n);
  if (!(v > -2147483649.0 && v < 4294967296.0)) return 0xffffffffu;
  return static_cast<unsigned int>(static_cast<long long>(v));
}

int Level(lua_State* L, int n) {
  lua_Number v = OptNum(0, L, n);
  if (!(v > -2.0 && v <= kMaxIndent)) return v <= -1 ? -1 : (v > 0 ? kMaxIndent : 0);
  return static_cast<int>(v);
}

int DumpObjectFunction(lua_State* L) {
  LightTarget target{nullptr, nullptr};
  if (lua_type(L, 1) == LUA_TLIGHTUSERDATA) target = CheckLightTarget(L);
  return GuardedCFunction(L, [L, target]() -> int {
    LuaState* state = LuaState::CastState(L);
    unsigned int flags = (OptBool(L, 4, true) ? DUMP_ALPHABETICAL : 0) |
                         (OptBool(L, 7, false) ? DUMP_WRITEALL : 0);
    int indent = Level(L, 5);
    unsigned int maxLevel = MaxLevel(L, 6);
    LuaObject key(state, 2);
    LuaObject value(state, 3);
    if (lua_type(L, 1) == LUA_TLIGHTUSERDATA) {
      if (target.writer) {
        DumpContext ctx;
        ctx.depth = target.writer->depth;
        DumpCore(state, ctx, *target.writer->writer, key, value, flags, indent, maxLevel);
      } else {
        LuaStateOutFile file;
        file.Assign(target.stream);
        state->DumpObject(file, key, value, flags, indent, maxLevel);
      }
      return 0;
    }
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
      const char* target = lua_tostring(L, 1);
      if (strcmp(target, ":string") == 0) {
        LuaStateOutString out(10000);
        state->DumpObject(out, key, value, flags, indent, maxLevel);
        if (out.GetBuffer()) lua_pushlstring(L, out.GetBuffer(), out.GetLength());
        else lua_pushnil(L);
        return 1;
      }
      state->DumpObject(target, key, value, flags, indent, maxLevel);
    }
    return 0;
  });
}

int LS_LuaDumpGlobals(lua_State* L) {
  LightTarget target{nullptr, nullptr};
  if (lua_type(L, 1) == LUA_TLIGHTUSERDATA) target = CheckLightTarget(L);
  return GuardedCFunction(L, [L, target]() -> int {
    LuaState* state = LuaState::CastState(L);
    unsigned int flags = (OptBool(L, 2, true) ? DUMP_ALPHABETICAL : 0) |
                         (OptBool(L, 4, false) ? DUMP_WRITEALL : 0);
    unsigned int maxLevel = MaxLevel(L, 3);
    if (target.writer) {
      DumpGlobalsInto(state, *target.writer->writer, target.writer->depth, flags, maxLevel);
    } else if (target.stream) {
      LuaStateOutFile file;
      file.Assign(target.stream);
      state->DumpGlobals(file, flags, maxLevel);
    } else if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
      state->DumpGlobals(lua_tostring(L, 1), flags, maxLevel);
    }
    return 0;
  });
}

}  // namespace

static int LS_LuaFilePrint(lua_State* L) {
  LuaStateOutFile* file = CheckWriter(L);
  int n = lua_gettop(L);
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "format");
  for (int k = 2; k <= n; ++k) lua_pushvalue(L, k);
  lua_call(L, n - 1, 1);
  if (lua_type(L, -1) == LUA_TWSTRING) return luaL_error(L, "0");
  size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  if (!text) return 0;
  return GuardedCFunction(L, [&]() -> int {
    // The whole text, embedded zero bytes included.
    size_t k = 0;
    while (k < len) {
      size_t piece = strnlen(text + k, len - k);
      if (piece) file->Print("%.*s", static_cast<int>(piece), text + k);
      k += piece;
      if (k < len) {
        file->Print("%c", 0);
        ++k;
      }
    }
    return 0;
  });
}

static int LS_LuaFileIndent(lua_State* L) {
  LuaStateOutFile* file = CheckWriter(L);
  lua_Number level = luaL_checknumber(L, 2);
  return GuardedCFunction(L, [&]() -> int {
    file->Indent(level > 0 ? static_cast<unsigned int>(level > kMaxIndent ? kMaxIndent : level) : 0);
    return 0;
  });
}

void RegisterDumpFunctions(LuaObject& globals) {
  globals.Register("LuaDumpGlobals", LS_LuaDumpGlobals);
  globals.Register("LuaDumpObject", DumpObjectFunction);
  globals.Register("LuaDumpFile", DumpObjectFunction);
}

}  // namespace LuaLayer
